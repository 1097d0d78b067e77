// UTF-16 <-> file-name bytes, lossless in both directions for every name Linux can hold.
#include "platform/posix/names.h"

namespace platform::posix {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // byte b (0x80..0xFF) that is not UTF-8 -> 0xDC00 + b

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when it is not one. Rejects
// overlong forms, encoded surrogates and code points above U+10FFFF, so that every decoded
// sequence encodes back to the same bytes.
size_t SequenceLength(const std::string& bytes, size_t i, char32_t& codePoint) {
  const auto byteAt = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byteAt(i);
  size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if (!IsContinuation(byteAt(i + k))) return 0;
    codePoint = (codePoint << 6) | (byteAt(i + k) & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

Text TextFromName(const std::string& bytes) {
  Text text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    const size_t length = SequenceLength(bytes, i, c);
    if (length == 0) {
      text += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      text += static_cast<char16_t>(0xD800 + (c >> 10));
      text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      text += static_cast<char16_t>(c);
    }
    i += length;
  }
  return text;
}

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 to UTF-8; `onLoneSurrogate(bytes, unit)` decides what a surrogate that is half of no
// pair becomes, the one thing in which file names and file content differ.
template <typename OnLoneSurrogate>
std::string EncodeUtf8(const Text& text, OnLoneSurrogate onLoneSurrogate) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      onLoneSurrogate(bytes, unit);
    } else {
      AppendUtf8(bytes, unit);
    }
  }
  return bytes;
}

}  // namespace

std::string NameFromText(const Text& text) {
  return EncodeUtf8(text, [](std::string& bytes, char16_t unit) {
    if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
      bytes += static_cast<char>(unit - kEscapeBase);  // an escaped byte goes back as itself
    } else {
      // Other lone surrogates cannot come from a file name; they are written as their
      // three-byte form so that nothing is dropped silently.
      AppendUtf8(bytes, unit);
    }
  });
}

std::optional<std::string> PathFromText(const Text& text) {
  if (text.find(u'\0') != Text::npos) return std::nullopt;
  return NameFromText(text);
}

std::string Utf8FromText(const Text& text) {
  return EncodeUtf8(text, [](std::string& bytes, char16_t) { AppendUtf8(bytes, 0xFFFD); });
}

}  // namespace platform::posix
