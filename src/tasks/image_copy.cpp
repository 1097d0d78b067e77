// The image copy: quiet, flat, one question per file that would be replaced.
#include "tasks/image_copy.h"

#include "tasks/folder_scan.h"

namespace tasks {

void CopyImagesToOutput(Text imagesFolder, Text saveFolder) {
  if (imagesFolder.empty()) {
    platform::ShowMessage(u" Information ", u"Not valid images directory !", platform::kButtonsOk);
    return;
  }
  const Text outputImageFolder = saveFolder + u"img" + platform::kFolderSeparator;
  ScanFolder(imagesFolder, [&](const Text& name) {
    if (ImageKindOf(ExtensionOf(name)) == ImageKind::Other) return;
    const Text target = outputImageFolder + name;
    // Only a file is asked about; over a folder the copy simply fails.
    if (platform::ProbePath(target) >= 0) {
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
}

}  // namespace tasks
