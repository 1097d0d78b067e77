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
  // Each numbered file gets its name as it closes.
  win32::FileState().Files.clear();
  win32::FileState().Scans.clear();
  win32::EndCopyStaging();
}

}  // namespace internal

}  // namespace platform
