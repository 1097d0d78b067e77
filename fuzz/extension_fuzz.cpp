// The name rules of the folder walk, as properties that hold for every text: which part of a
// name is its extension, and which extensions make a JPEG or a PNG image.
#include <string_view>

#include "fuzz_target.h"
#include "tasks/folder_scan.h"

namespace {

using platform::Text;
using tasks::ImageKind;

bool EndsAName(char16_t c) { return c == u'.' || c == u' ' || c == u'/' || c == u'\\'; }
bool IsSlash(char16_t c) { return c == u'/' || c == u'\\'; }

// The classification table, compared exactly.
ImageKind KindInTable(std::u16string_view extension) {
  for (const std::u16string_view jpeg : {u"jpg", u"jpeg", u"JPG", u"JPEG"}) {
    if (extension == jpeg) return ImageKind::Jpeg;
  }
  for (const std::u16string_view png : {u"png", u"PNG"}) {
    if (extension == png) return ImageKind::Png;
  }
  return ImageKind::Other;
}

// Any text: the extension follows the last of ".", " ", "/" and "\" when that is a dot neither
// first nor after a slash; it runs to the end of the text or to a double quote, and is empty
// in every other case.
void CheckAnyText(const Text& name) {
  const Text extension = tasks::ExtensionOf(name);
  FUZZ_CHECK(extension.find(u'"') == Text::npos);
  size_t last = Text::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (EndsAName(name[i])) last = i;
  }
  if (last == Text::npos || last == 0 || name[last] != u'.' || IsSlash(name[last - 1])) {
    FUZZ_CHECK(extension.empty());
    return;
  }
  const std::u16string_view after = std::u16string_view(name).substr(last + 1);
  FUZZ_CHECK(after.substr(0, extension.size()) == extension);
  FUZZ_CHECK(extension.size() == after.size() || after[extension.size()] == u'"');
}

// An entry name (no slash, no backslash, no double quote): the text after the last dot, empty
// when there is no dot, when the last dot is the first character or when a space follows it.
void CheckEntryName(const Text& name) {
  const Text extension = tasks::ExtensionOf(name);
  const size_t dot = name.rfind(u'.');
  if (dot == Text::npos || dot == 0 || name.find(u' ', dot) != Text::npos) {
    FUZZ_CHECK(extension.empty());
  } else {
    FUZZ_CHECK(extension == name.substr(dot + 1));
    FUZZ_CHECK(extension.find(u'.') == Text::npos);
  }
  // Whatever comes before the last dot does not matter, so a known extension added at the end
  // decides the kind, in its exact spelling only.
  if (!name.empty()) {
    FUZZ_CHECK(tasks::ImageKindOf(tasks::ExtensionOf(name + u".jpeg")) == ImageKind::Jpeg);
    FUZZ_CHECK(tasks::ImageKindOf(tasks::ExtensionOf(name + u".PNG")) == ImageKind::Png);
    FUZZ_CHECK(tasks::ImageKindOf(tasks::ExtensionOf(name + u".Jpg")) == ImageKind::Other);
    FUZZ_CHECK(tasks::ExtensionOf(name + u".").empty());
    FUZZ_CHECK(tasks::ExtensionOf(name + u". png").empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text text = fuzz::UnitsFromBytes(data, size);
  CheckAnyText(text);
  FUZZ_CHECK(tasks::ImageKindOf(text) == KindInTable(text));
  const Text extension = tasks::ExtensionOf(text);
  FUZZ_CHECK(tasks::ImageKindOf(extension) == KindInTable(extension));

  Text entryName;
  for (const char16_t c : text) {
    if (!IsSlash(c) && c != u'"') entryName += c;
  }
  CheckEntryName(entryName);
  return 0;
}
