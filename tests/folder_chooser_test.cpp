// The two folder buttons: the browser, the cancel message, the survey and the path fields.
#include "tasks/folder_chooser.h"
#include "app/state.h"
#include "support/scenario.h"

namespace {

using namespace testing_support;

const Text kPrompt = u" Choisissez un r\u00e9pertoire ";
// The same text with the accented letter given as the single unit 0xE9, so comparing the two shows
// that the prompt holds one composed letter and not an e followed by a combining accent. The
// length adds up as 16 units before it, 1 for it and 9 after it, 26 in all.
const Text kPromptUnits = Text(u" Choisissez un r") + char16_t{0xE9} + u"pertoire ";

class FolderButtonTest : public ScenarioTest {
 protected:
  // The paths both fields hold before any choice; the tests compare against them to show that a
  // path was left alone.
  Text images = work / Folder(u"images");
  Text files = work / Folder(u"files");
  ui::MessageRecord cancelled = Box(u" Information ", u"Selection canceled !");
  ui::MessageRecord emptySurvey = Box(u" Files number ", u"Number of files : 0\n0 PNG\n0 JPG");
};

TEST_F(FolderButtonTest, ThePromptIsTwentySixUnitsWithItsSpaces) {
  EXPECT_EQ(kPrompt, kPromptUnits);
  EXPECT_EQ(kPrompt.size(), 26u);
}

TEST_F(FolderButtonTest, ChoosingTheImagesFolderShowsItAndItsSurvey) {
  work.MakeFolder(u"Photos");
  work.WriteFile(u"Photos/a.jpg", "a");
  work.WriteFile(u"Photos/b.png", "b");
  // Clicks and answers are queued before the program runs, so they must stand in the order the
  // program will ask for them: browser first, then the survey box.
  ui::Click(1);
  ui::AnswerBrowser(work / Folder(u"Photos"));
  ui::AnswerMessage(kAnswerOk);
  ui::CloseWindow();
  RunProgram();

  // The record's second part is the folder the browser was opened at, which is still the old path
  // here.
  EXPECT_THAT(ui::Browsers(), testing::ElementsAre(ui::BrowserRecord{kPrompt, images}));
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(Box(u" Files number ", u"Number of files : 2\n1 PNG\n1 JPG")));
  EXPECT_EQ(app::ImagesFolder(), work / Folder(u"Photos"));
  EXPECT_EQ(ui::ControlRecord(5).Caption, work / Folder(u"Photos"));
  EXPECT_EQ(ui::ControlRecord(5).Kind, ui::ObjectKind::PathField);
  EXPECT_EQ(ui::ControlRecord(5).Flags, platform::kReadOnlyFlag);
  EXPECT_EQ(ui::ControlRecord(5).Place.X, 120);
  EXPECT_EQ(ui::ControlRecord(5).Place.Width, 350);
  // One creation at start-up and one after the choice; the other field stays at one because its
  // button was not used.
  EXPECT_EQ(ui::ControlRecord(5).Creations, 2);
  EXPECT_EQ(ui::ControlRecord(6).Creations, 1);
  EXPECT_EQ(app::State.ActiveFieldIndex, 5);
}

TEST_F(FolderButtonTest, CancellingKeepsThePathSaysSoAndStillSurveys) {
  ui::Click(1);
  ui::CancelBrowser();
  // Two boxes need two answers: the cancel message comes first, then the survey of the unchanged
  // folder.
  ui::AnswerMessage(kAnswerOk);
  ui::AnswerMessage(kAnswerOk);
  ui::CloseWindow();
  RunProgram();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(cancelled, emptySurvey));
  EXPECT_EQ(app::ImagesFolder(), images);
  EXPECT_EQ(app::State.ChosenFolder, images);
  EXPECT_EQ(ui::ControlRecord(5).Caption, images);
  EXPECT_EQ(ui::ControlRecord(5).Creations, 2);  // re-created even though unchanged
}

TEST_F(FolderButtonTest, ABrowserThatCannotBeShownCountsAsACancel) {
  ui::Click(2);
  ui::BrowserUnavailable();
  // A single answer is enough because the save button brings up no survey after the cancel
  // message.
  ui::AnswerMessage(kAnswerOk);
  ui::CloseWindow();
  RunProgram();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(cancelled));
  EXPECT_EQ(app::SaveFolder(), files);
}

TEST_F(FolderButtonTest, TheSaveFolderNeverShowsASurvey) {
  ui::Click(2);
  ui::AnswerBrowser(work / Folder(u"out"));
  ui::Click(2);
  ui::CancelBrowser();
  ui::AnswerMessage(kAnswerOk);
  ui::CloseWindow();
  RunProgram();
  // The second browser opens at the folder picked by the first, so the choice had already taken
  // effect.
  EXPECT_THAT(ui::Browsers(),
              testing::ElementsAre(ui::BrowserRecord{kPrompt, files},
                                   ui::BrowserRecord{kPrompt, work / Folder(u"out")}));
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(cancelled));
  EXPECT_EQ(app::SaveFolder(), work / Folder(u"out"));
  EXPECT_EQ(ui::ControlRecord(6).Caption, work / Folder(u"out"));
  EXPECT_EQ(ui::ControlRecord(5).Caption, images);
  EXPECT_EQ(ui::ControlRecord(5).Creations, 1);
  EXPECT_EQ(app::State.ActiveFieldIndex, 6);
}

TEST_F(FolderButtonTest, APathInAnotherLetterCaseReplacesTheOldOne) {
  ui::Click(2);
  ui::AnswerBrowser(work / Folder(u"FILES"));
  ui::CloseWindow();
  RunProgram();
  EXPECT_EQ(app::SaveFolder(), work / Folder(u"FILES"));
}

TEST_F(FolderButtonTest, ALongPathIsRestoredWholeAfterACancel) {
  app::StartUp();
  // The 300 letters push the path past the classic Windows limit of 260 characters, so a cut-off
  // copy would fail the comparison below.
  const Text longPath = work.Path() + Text(300, u'x') + platform::kFolderSeparator;
  ui::CancelBrowser();
  ui::AnswerMessage(kAnswerOk);
  tasks::ChooseFolder(longPath);
  EXPECT_EQ(app::State.ChosenFolder, longPath);
  EXPECT_THAT(ui::Browsers(), testing::ElementsAre(ui::BrowserRecord{kPrompt, longPath}));
}

}  // namespace
