// The image folder survey.
#include "tasks/survey.h"

#include <cstdint>
#include <string>

#include "tasks/folder_scan.h"

namespace tasks {

namespace {

// Counts the entries of one folder walk and reports the totals in a message box. SurveyImageFolder
// gives ScanFolder a lambda that updates three local counters by reference, and Decimal turns them
// into text after the walk.
Text Decimal(int64_t n) {
  const std::string digits = std::to_string(n);
  return Text(digits.begin(), digits.end());
}

}  // namespace

void SurveyImageFolder(Text folder) {
  if (folder.empty()) {
    platform::ShowMessage(u" Information ", u"Not valid directory !", platform::kButtonsOk);
    return;
  }
  int64_t entries = 0;
  int64_t jpegs = 0;
  int64_t pngs = 0;
  ScanFolder(folder, [&](const Text& name) {
    // Counted before classification, so subfolders and other files are part of the total.
    ++entries;
    switch (ImageKindOf(ExtensionOf(name))) {
      case ImageKind::Jpeg:
        ++jpegs;
        break;
      case ImageKind::Png:
        ++pngs;
        break;
      case ImageKind::Other:
        break;
    }
  });
  const Text report = u"Number of files : " + Decimal(entries) + u"\n" + Decimal(pngs) + u" PNG\n" +
                      Decimal(jpegs) + u" JPG";
  platform::ShowMessage(u" Files number ", report, platform::kButtonsOk);
}

}  // namespace tasks
