// The working folder and the folder separator on Windows.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/text.h"

namespace platform {

const char16_t kFolderSeparator = u'\\';

Text WorkingFolder() {
  // GetCurrentDirectoryW returns the size needed, terminating zero included, when the buffer is
  // too small, so a folder longer than MAX_PATH is read whole rather than cut.
  // https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-getcurrentdirectory
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return Text();
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length);
  }
  Text folder = win32::TextOf(buffer);
  if (folder.back() != kFolderSeparator) folder += kFolderSeparator;
  return folder;
}

}  // namespace platform
