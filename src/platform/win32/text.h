// Text across the Win32 boundary: the program's UTF-16 text as the wide strings the API takes.
// char16_t and wchar_t are both UTF-16 code units on Windows; only the type differs.
#pragma once

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

std::wstring WideOf(const Text& text);
Text TextOf(const wchar_t* wide);
Text TextOf(const std::wstring& wide);

}  // namespace platform::win32
