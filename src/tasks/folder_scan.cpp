// The folder walk shared by the survey and the image copy, and the name rules they judge by.
#include "tasks/folder_scan.h"

namespace tasks {

namespace {

constexpr int kScan = 0;

bool EndsAName(char16_t c) { return c == u'.' || c == u' ' || c == u'/' || c == u'\\'; }

}  // namespace

Text ExtensionOf(const Text& name) {
  if (name.empty()) return Text();
  size_t i = name.size() - 1;
  while (i > 0 && !EndsAName(name[i])) --i;
  if (name[i] != u'.' || i == 0 || name[i - 1] == u'/' || name[i - 1] == u'\\') return Text();
  // Entry names never hold a double quote; a path-like text stops at one.
  const Text extension = name.substr(i + 1);
  return extension.substr(0, extension.find(u'"'));
}

ImageKind ImageKindOf(const Text& extension) {
  if (extension == u"jpg" || extension == u"jpeg" || extension == u"JPG" || extension == u"JPEG") {
    return ImageKind::Jpeg;
  }
  if (extension == u"png" || extension == u"PNG") return ImageKind::Png;
  return ImageKind::Other;
}

void ScanFolder(const Text& folder, const std::function<void(const Text& name)>& step) {
  platform::StartFolderScan(kScan, folder, u"*.*");
  while (platform::NextFolderEntry(kScan)) {
    const Text name = platform::FolderEntryName(kScan);
    if (name == u"." || name == u"..") continue;
    step(name);
  }
  platform::FinishFolderScan(kScan);
}

}  // namespace tasks
