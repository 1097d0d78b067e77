// The one crossing between the program's UTF-16 text and the bytes of Linux file names.
// Every name the file system can hold round-trips: bytes that are not valid UTF-8 become lone
// surrogates U+DC80..U+DCFF and go back to the same bytes (the scheme of Python's PEP 383).
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::posix {

Text TextFromName(const std::string& bytes);
std::string NameFromText(const Text& text);

}  // namespace platform::posix
