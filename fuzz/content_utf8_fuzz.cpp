// The UTF-8 written into files: the same bytes as glibc's iconv (UTF-16LE to UTF-8) gives for
// every text it accepts, and U+FFFD (EF BF BD) for each lone surrogate, as the Windows
// converter writes without WC_ERR_INVALID_CHARS.
#include <iconv.h>

#include <optional>

#include "fuzz_target.h"
#include "platform/posix/names.h"

namespace {

using platform::Text;

std::optional<std::string> IconvEncode(const Text& text) {
  std::string in;
  for (const char16_t unit : text) {
    in += static_cast<char>(unit & 0xFF);
    in += static_cast<char>(unit >> 8);
  }
  // Opened once and reset before each use: opening it costs more than most conversions.
  static const iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
  FUZZ_CHECK(converter != reinterpret_cast<iconv_t>(-1));
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::string out(text.size() * 3 + 4, '\0');
  char* inPlace = in.data();
  size_t inLeft = in.size();
  char* outPlace = out.data();
  size_t outLeft = out.size();
  const size_t result = iconv(converter, &inPlace, &inLeft, &outPlace, &outLeft);
  if (result == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text text = fuzz::UnitsFromBytes(data, size);
  const std::string ours = platform::posix::Utf8FromText(text);

  // The same text with every surrogate that is half of no pair replaced by U+FFFD.
  Text replaced;
  bool lone = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (fuzz::IsHighSurrogate(text[i]) && i + 1 < text.size() &&
        fuzz::IsLowSurrogate(text[i + 1])) {
      replaced += text.substr(i, 2);
      ++i;
    } else if (fuzz::IsHighSurrogate(text[i]) || fuzz::IsLowSurrogate(text[i])) {
      replaced += u'\uFFFD';
      lone = true;
    } else {
      replaced += text[i];
    }
  }

  // iconv refuses lone surrogates and takes everything else; on what it takes, both agree.
  const std::optional<std::string> original = IconvEncode(text);
  FUZZ_CHECK(original.has_value() == !lone);
  if (original) FUZZ_CHECK(*original == ours);
  const std::optional<std::string> expected = IconvEncode(replaced);
  FUZZ_CHECK(expected.has_value());
  FUZZ_CHECK(*expected == ours);
  return 0;
}
