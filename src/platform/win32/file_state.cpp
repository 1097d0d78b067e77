// The file-system backend's state record, and its release at shut-down.
#include "platform/win32/file_state.h"

#include "platform/internal.h"

namespace platform {

namespace win32 {

FileBackendState& FileState() {
  static FileBackendState state;
  return state;
}

}  // namespace win32

namespace internal {

void ReleaseFileObjects() {
  // Numbered files are written straight through, so closing loses nothing.
  win32::FileState().Files.clear();
  win32::FileState().Scans.clear();
  win32::EndCopyStaging();
}

}  // namespace internal

}  // namespace platform
