// The file copy on Windows.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/text.h"

namespace platform {

bool CopyFileOver(const Text& source, const Text& target) {
  // Fail-if-exists FALSE replaces a file at the target; a copy onto the source itself fails
  // with a sharing violation and leaves it intact.
  // https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-copyfilew
  return ::CopyFileW(win32::WideOf(source).c_str(), win32::WideOf(target).c_str(), FALSE) != 0;
}

}  // namespace platform
