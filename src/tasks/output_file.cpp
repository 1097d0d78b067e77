// The "Go !" sequence and the one-line test file it writes.
#include "tasks/output_file.h"

#include "app/state.h"
#include "tasks/image_copy.h"

namespace tasks {

using app::State;
using platform::Text;

namespace {

// Runs the output command in a fixed order: probe or create the image folder, copy the images,
// then confirm and write the test file. ConfirmOutputFile hands its answer to RunOutputSequence
// through State.OutputFileApproved, which the first clears on entry and the second clears after
// use.
constexpr int kTestFile = 0;

}  // namespace

void ConfirmOutputFile(Text path) {
  // Cleared first, so a refusal leaves 0 and an earlier approval cannot carry over.
  State.OutputFileApproved = 0;
  if (platform::ProbePath(path) == platform::kProbeNothing) {
    State.OutputFileApproved = 1;
    return;
  }
  // A folder in the file's place is asked about like a file; creating the file then fails.
  const Text question = u"File '" + path + u"' already exists !\nOverwrite ?";
  if (platform::ShowMessage(u" Information ", question, platform::kButtonsYesNo) ==
      platform::kAnswerYes) {
    State.OutputFileApproved = 1;
  } else {
    platform::ShowMessage(u" Information ", u"Creating file cancelled !", platform::kButtonsOk);
  }
}

void WriteTextLine(int fileNumber, Text text) { platform::WriteNumberedLine(fileNumber, text); }

void RunOutputSequence() {
  const Text imageFolder = app::SaveFolder() + u"img";
  State.LastProbe = platform::ProbePath(imageFolder);
  // Any other result, such as a file of that name, matches neither branch; the sequence still goes
  // on to the copy.
  if (State.LastProbe == platform::kProbeFolder) {
    platform::ShowMessage(u"Information", u"Directory already exists !", platform::kButtonsOk);
  } else if (State.LastProbe == platform::kProbeNothing) {
    platform::MakeFolder(imageFolder);
  }

  CopyImagesToOutput(app::ImagesFolder(), app::SaveFolder());

  const Text testFile = app::SaveFolder() + u"test2.txt";
  ConfirmOutputFile(testFile);
  if (State.OutputFileApproved == 1) {
    if (platform::CreateNumberedFile(kTestFile, testFile)) {
      WriteTextLine(kTestFile, u"test OK ! +++");
      platform::CloseNumberedFile(kTestFile);
    } else {
      platform::ShowMessage(u" Information", u"Could't create " + testFile + u" !",
                            platform::kButtonsOk);
    }
    // The approval is used up whether or not the file could be created.
    State.OutputFileApproved = 0;
  }
}

}  // namespace tasks
