// The pair of conversions between UTF-16 text and Linux file-name bytes, and the UTF-8 of text
// written into files.
#include "platform/posix/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Text;
using platform::posix::NameFromText;
using platform::posix::PathFromText;
using platform::posix::TextFromName;
using platform::posix::Utf8FromText;

struct NameCase {
  const char* What;
  std::string Bytes;
  Text Expected;
};

// Every name the file system can hold maps to one text and back to the same bytes.
TEST(NamesTest, NamesRoundTrip) {
  const NameCase cases[] = {
      {"ASCII", "photo.jpg", u"photo.jpg"},
      {"empty", "", u""},
      {"two-byte e acute", "caf\xC3\xA9.png", u"caf\u00E9.png"},
      {"three-byte euro sign", "\xE2\x82\xAC", u"\u20AC"},
      {"emoji as a surrogate pair", "\xF0\x9F\x98\x80.jpg", u"\U0001F600.jpg"},
      {"lone continuation byte", "a\x80z", u"a\xDC80z"},
      {"0xFF, never in UTF-8", "\xFF.jpg", u"\xDCFF.jpg"},
      {"truncated three-byte sequence", "\xE2\x82", u"\xDCE2\xDC82"},
      {"truncated before an ASCII byte", "\xC3.", u"\xDCC3."},
      {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"encoded surrogate U+D800", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"valid after invalid", "\xFF\xC3\xA9", u"\xDCFF\u00E9"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(TextFromName(c.Bytes), c.Expected);
    EXPECT_EQ(NameFromText(c.Expected), c.Bytes);
  }
}

// Lone surrogates that no name produces still turn into bytes rather than vanishing.
TEST(NamesTest, ForeignLoneSurrogatesAreKept) {
  EXPECT_EQ(NameFromText(u"a\xD800"), "a\xED\xA0\x80");
  EXPECT_EQ(NameFromText(u"\xDC10"), "\xED\xB0\x90");
}

TEST(NamesTest, PathWithNulIsRefused) {
  EXPECT_FALSE(PathFromText(Text(u"a\0b", 3)).has_value());
  EXPECT_EQ(PathFromText(u"/tmp/x\u00E9"), std::optional<std::string>("/tmp/x\xC3\xA9"));
}

// File content follows the Windows converter: pairs become four bytes, a lone surrogate
// becomes U+FFFD (EF BF BD); the escapes of undecodable name bytes are not undone there.
TEST(NamesTest, ContentUtf8ReplacesLoneSurrogates) {
  const struct {
    Text Input;
    std::string Expected;
  } cases[] = {
      {u"test OK ! +++", "test OK ! +++"},
      {u"", ""},
      {u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"},
      {u"a\xD800z", "a\xEF\xBF\xBDz"},
      {u"\xDCFF", "\xEF\xBF\xBD"},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // low before high is no pair
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8FromText(c.Input), c.Expected);
}

}  // namespace
