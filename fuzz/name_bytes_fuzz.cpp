// Linux file names: every byte string a folder can hold (anything but "/" and NUL) becomes a
// text and goes back to the same bytes, and well-formed UTF-8 decodes as glibc's iconv decodes it.
#include <errno.h>
#include <iconv.h>

#include <optional>

#include "fuzz_target.h"
#include "platform/posix/names.h"

namespace {

using platform::Text;

// glibc's own decoder, independent of ours: nothing when it refuses the bytes.
std::optional<Text> IconvDecode(const std::string& bytes) {
  // Opened once and reset before each use: opening it costs more than most conversions.
  static const iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
  FUZZ_CHECK(converter != reinterpret_cast<iconv_t>(-1));
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::string out(bytes.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outPlace = out.data();
  size_t outLeft = out.size();
  const size_t result = iconv(converter, &in, &inLeft, &outPlace, &outLeft);
  if (result == static_cast<size_t>(-1)) return std::nullopt;
  Text text;
  for (size_t i = 0; i + 1 < out.size() - outLeft; i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(out[i]) |
                                  (static_cast<unsigned char>(out[i + 1]) << 8));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A folder entry's name: the input without the two bytes no name can hold.
  std::string name;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '/' && data[i] != '\0') name += static_cast<char>(data[i]);
  }

  const Text text = platform::posix::TextFromName(name);
  FUZZ_CHECK(platform::posix::NameFromText(text) == name);
  const std::optional<std::string> path = platform::posix::PathFromText(text);
  FUZZ_CHECK(path.has_value() && *path == name);
  FUZZ_CHECK(text.find(u'/') == Text::npos);
  // The text form is stable: converting the bytes again gives the same text.
  FUZZ_CHECK(platform::posix::TextFromName(*path) == text);

  // Surrogates come in pairs, except the escapes U+DC80..U+DCFF of single undecodable bytes.
  size_t escapes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (fuzz::IsHighSurrogate(text[i])) {
      FUZZ_CHECK(i + 1 < text.size() && fuzz::IsLowSurrogate(text[i + 1]));
      ++i;
    } else if (fuzz::IsLowSurrogate(text[i])) {
      FUZZ_CHECK(text[i] >= 0xDC80 && text[i] <= 0xDCFF);
      ++escapes;
    }
  }
  // Where glibc takes the bytes as UTF-8, both decoders agree and nothing is escaped; where it
  // refuses them, something had to be.
  const std::optional<Text> decoded = IconvDecode(name);
  if (decoded) {
    FUZZ_CHECK(*decoded == text);
    FUZZ_CHECK(escapes == 0);
  } else {
    FUZZ_CHECK(escapes > 0);
  }
  return 0;
}
