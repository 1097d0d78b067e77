// The Windows file-system backend's one state record: which file number and which scan number
// is bound to what, with the handles owned by small RAII guards.
#pragma once

#include <windows.h>

#include <map>

#include "platform/platform.h"
#include "platform/win32/guards.h"

namespace platform::win32 {

// An open walk over one folder's entries.
struct FolderScan {
  FindGuard Search;  // empty when the folder opened but nothing matched the pattern
  WIN32_FIND_DATAW Found{};
  bool FirstPending = false;  // FindFirstFileW has already given the first entry
  bool HasCurrent = false;
};

struct FileBackendState {
  std::map<int, FileGuard> Files;
  std::map<int, FolderScan> Scans;
};

FileBackendState& FileState();

}  // namespace platform::win32
