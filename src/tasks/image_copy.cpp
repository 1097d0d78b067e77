// The image copy: flat, one question per file that would be replaced, quiet about the copies it
// cannot make by their nature, and one box for those it could not make for want of room or for
// a failing drive, which would otherwise read as success.
#include "tasks/image_copy.h"

#include <string>

#include "tasks/folder_scan.h"

namespace tasks {

namespace {

void Add(platform::CopyFailures& all, const platform::CopyFailures& more) {
  if (more.Count == 0) return;
  if (all.Count == 0) all.First = more.First;
  all.Count += more.Count;
}

// The one box after the copy when pictures the user wanted could not be copied.
void TellFailures(const platform::CopyFailures& failures, const Text& outputImageFolder) {
  if (failures.Count == 0) return;
  Text text;
  if (failures.Count == 1) {
    const Text& target = failures.First;
    // The name stands alone, as in the question about it.
    const bool inFolder = target.compare(0, outputImageFolder.size(), outputImageFolder) == 0;
    text = u"File '" + (inFolder ? target.substr(outputImageFolder.size()) : target) +
           u"' could not be copied !";
  } else {
    const std::string count = std::to_string(failures.Count);
    text = Text(count.begin(), count.end()) + u" files could not be copied !";
  }
  platform::ShowMessage(u" Information ", text, platform::kButtonsOk);
}

}  // namespace

void CopyImagesToOutput(Text imagesFolder, Text saveFolder) {
  if (imagesFolder.empty()) {
    platform::ShowMessage(u" Information ", u"Not valid images directory !", platform::kButtonsOk);
    return;
  }
  const Text outputImageFolder = saveFolder + u"img" + platform::kFolderSeparator;
  platform::CopyFailures failures;
  ScanFolder(imagesFolder, [&](const Text& name) {
    if (ImageKindOf(ExtensionOf(name)) == ImageKind::Other) return;
    const Text target = outputImageFolder + name;
    // Only a file is asked about; over a folder the copy simply fails.
    if (platform::ProbePath(target) >= 0) {
      // What was approved before this question is on the disk while it waits.
      Add(failures, platform::SettleCopies());
      const Text question = u"File '" + name + u"' already exists !\nOverwrite ?";
      if (platform::ShowMessage(u" Information ", question, platform::kButtonsYesNo) !=
          platform::kAnswerYes) {
        return;
      }
    }
    platform::CopyFileOver(imagesFolder + name, target);
    // Thousands of files make a long command: the window goes on answering between them.
    platform::KeepWindowAlive();
  });
  Add(failures, platform::SettleCopies());
  TellFailures(failures, outputImageFolder);
}

}  // namespace tasks
