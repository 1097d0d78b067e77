// The private folder in which the copies into one folder write their new content when it needs
// a name before it is complete, and the removal of such folders that a crashed or killed run
// left behind.
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform::posix {

// Readies the staging of copies into `folder` (as the copy names it: "" for the current folder,
// else ending in '/'): the first copy into it in a sequence of copies first removes the
// abandoned staging folders found there.
void PrepareStaging(const std::string& folder);

// Where the next temporary of a copy into the prepared folder is made, as a folder `directory`
// and the start of the temporary's name relative to it: the staging folder of this sequence
// (made on first use), open, where the names start with nothing; or, where no folder can be
// made, AT_FDCWD and the target folder itself, then with `own` false. The copies reach their
// temporaries through the staging folder's descriptor, never through its name: what takes that
// name while they run (another folder, a link to one) is not theirs to write, name or delete.
std::string TemporaryFolder(bool* own, int* directory);

// Claims of names. Where the file system can neither rename without replacing nor link, a copy
// onto a free name first claims it with an empty file (O_EXCL) and then renames over it. So that
// a kill in between leaves no empty picture under its name, the claim is recorded in the live
// staging folder first (RecordClaim with `made` null), then with the empty file's time once it
// exists; ForgetClaim drops the record once the name holds the copy or is free again. False when
// no staging folder is in use or the record cannot be written, and where a lock may be local to
// this machine (sshfs), where no run could remove a killed run's claim: then nothing may be
// claimed.
bool RecordClaim(const std::string& name, const struct stat* made);
void ForgetClaim();
// In the folder open as `folder`, for each staging folder proven abandoned (the rule of the
// staging folders), removes the name its record claims if that is still the empty claim: a
// regular file of 0 bytes, not a link, with the claim's time when that was recorded, else with a
// time within seconds of the record's own. Then the
// record goes, so the folder can be removed as usual.
void RemoveAbandonedClaims(int folder);

// For tests: the next removal of a staging folder stops before its step `n` (1: its temporaries
// are deleted; 2: its marker is out of it; 3: the folder itself is gone), its descriptors closed
// as a kill there would leave it; -1 (the default) for never. It goes back to -1 once it stops.
int& StagingRemovalStopForTests();
// For tests: the next making of a staging folder stops after its step `n` (1: the marker is
// named; 2: the folder is made), its descriptors closed as a kill there would leave it, and
// the copies go on without it; -1 (the default) for never. It goes back to -1 once it stops.
int& StagingMakingStopForTests();

}  // namespace platform::posix
