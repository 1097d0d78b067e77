// The private folder in which the copies into one folder write their new content before it is
// renamed into place, and the removal of such folders that a crashed or killed run left behind.
#pragma once

#include <string>

namespace platform::win32 {

// Readies the staging of copies into the folder of `target` (FileState().CopyStaging): the
// staging folder of this sequence of copies if it is for that folder, else a new one, made
// after removing the abandoned staging folders found there. Where no folder can be made, the
// temporaries go beside their targets. False when no full path can be made of `target`.
bool PrepareStaging(const std::wstring& target);

// The folder part of a path as CreateFileW resolves it: up to the last separator, "C:" for a
// drive-relative name, "" for a name alone.
std::wstring FolderOf(const std::wstring& path);

// For tests: the next removal of a staging folder stops before its step `n` (1: its temporaries
// are deleted; 2: its marker is out of it; 3: the folder itself is gone), its handles closed as
// a kill there would leave them; -1 (the default) for never. It goes back to -1 once it stops.
// The posix backend has the same.
int& StagingRemovalStopForTests();

}  // namespace platform::win32
