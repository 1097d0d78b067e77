// What the window tests read of a window: its text and its class name.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

inline std::wstring WindowText(HWND window) {
  wchar_t buffer[512] = {};
  ::GetWindowTextW(window, buffer, 512);
  return buffer;
}

inline std::wstring ClassOf(HWND window) {
  wchar_t buffer[64] = {};
  ::GetClassNameW(window, buffer, 64);
  return buffer;
}

}  // namespace testing_support
