// The one crossing between the program's UTF-16 text and the bytes of Linux file names.
// Every name the file system can hold round-trips: bytes that are not valid UTF-8 become lone
// surrogates U+DC80..U+DCFF and go back to the same bytes (the scheme of Python's PEP 383).
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform::posix {

Text TextFromName(const std::string& bytes);
std::string NameFromText(const Text& text);

// The bytes of a path for a system call; nothing for a text holding U+0000, which no Linux path
// can hold (passing it on would silently cut the path short and name another file).
std::optional<std::string> PathFromText(const Text& text);

// Text content (not names) as UTF-8 for files the program writes. A lone surrogate becomes
// U+FFFD, as the Windows converter does without WC_ERR_INVALID_CHARS, so both backends write
// the same bytes.
std::string Utf8FromText(const Text& text);

}  // namespace platform::posix
