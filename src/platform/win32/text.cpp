// Conversion between Text and the wide strings of the Win32 API.
#include "platform/win32/text.h"

namespace platform::win32 {

std::wstring WideOf(const Text& text) { return std::wstring(text.begin(), text.end()); }

Text TextOf(const wchar_t* wide) { return wide == nullptr ? Text() : TextOf(std::wstring(wide)); }

Text TextOf(const std::wstring& wide) { return Text(wide.begin(), wide.end()); }

}  // namespace platform::win32
