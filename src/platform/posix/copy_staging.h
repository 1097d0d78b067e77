// The private folder in which the copies into one folder write their new content when it needs
// a name before it is complete, and the removal of such folders that a crashed or killed run
// left behind.
#pragma once

#include <string>

namespace platform::posix {

// Readies the staging of copies into `folder` (as the copy names it: "" for the current folder,
// else ending in '/'): the first copy into it in a sequence of copies first removes the
// abandoned staging folders found there.
void PrepareStaging(const std::string& folder);

// Where the next temporary of a copy into the prepared folder is made: the staging folder of
// this sequence (made on first use, ending in '/'), or, where no folder can be made, the target
// folder itself, then with `own` false.
std::string TemporaryFolder(bool* own);

}  // namespace platform::posix
