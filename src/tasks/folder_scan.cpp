// The folder walk shared by the survey and the image copy, and the name rules they judge by.
#include "tasks/folder_scan.h"

#include <string_view>

namespace tasks {

namespace {

constexpr int kScan = 0;

// A folder of a million entries takes seconds to walk; the window is kept alive this often.
constexpr unsigned kEntriesBetweenKeepAlives = 1024;

bool EndsAName(char16_t c) { return c == u'.' || c == u' ' || c == u'/' || c == u'\\'; }

}  // namespace

Text ExtensionOf(const Text& name) {
  if (name.empty()) return Text();
  size_t i = name.size() - 1;
  while (i > 0 && !EndsAName(name[i])) --i;
  if (name[i] != u'.' || i == 0 || name[i - 1] == u'/' || name[i - 1] == u'\\') return Text();
  // Entry names never hold a double quote; a path-like text stops at one.
  const std::u16string_view extension = std::u16string_view(name).substr(i + 1);
  return Text(extension.substr(0, extension.find(u'"')));
}

ImageKind ImageKindOf(const Text& extension) {
  // Views compare lengths before units, so most extensions are settled at once; this runs for
  // every entry of a folder the survey walks.
  using namespace std::string_view_literals;
  const std::u16string_view e = extension;
  if (e == u"jpg"sv || e == u"jpeg"sv || e == u"JPG"sv || e == u"JPEG"sv) return ImageKind::Jpeg;
  if (e == u"png"sv || e == u"PNG"sv) return ImageKind::Png;
  return ImageKind::Other;
}

void ScanFolder(const Text& folder, const std::function<void(const Text& name)>& step) {
  platform::StartFolderScan(kScan, folder, u"*.*");
  unsigned entries = 0;
  while (platform::NextFolderEntry(kScan)) {
    if (++entries % kEntriesBetweenKeepAlives == 0) platform::KeepWindowAlive();
    const Text& name = platform::FolderEntryName(kScan);
    if (name == u"." || name == u"..") continue;
    step(name);
  }
  platform::FinishFolderScan(kScan);
}

}  // namespace tasks
