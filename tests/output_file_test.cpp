// "Go !": the image folder, the copy and the test file, as the user meets them.
#include "tasks/output_file.h"
#include "app/state.h"
#include "support/scenario.h"

namespace {

using namespace testing_support;

constexpr char kTestLine[] = "test OK ! +++\r\n";  // 15 bytes, UTF-8, CR LF

// Each test scripts the whole session first, queueing clicks, box answers and the closing of the
// window, and only then runs the program. The boxes it showed are compared afterwards, in order,
// with the expected records below.
class GoTest : public ScenarioTest {
 protected:
  // files/img is not made here, so a run creates it silently; a test that expects dirExists has to
  // make it or click twice.
  void SetUp() override {
    work.MakeFolder(u"images");
    work.MakeFolder(u"files");
  }
  // Clicks "Go !" once per run and ends the program.
  void ClickGo(int times = 1) {
    for (int i = 0; i < times; ++i) ui::Click(0);
    // Queued last, because the close ends the run. Answers must be queued before ClickGo is
    // called, since it returns only when the program has finished.
    ui::CloseWindow();
    RunProgram();
    // The approval must be back at 0 however the run went: file written, refused or impossible to
    // create.
    EXPECT_EQ(app::State.OutputFileApproved, 0);
  }
  // Must stay above askTestFile and cannotCreate, which copy this path when they are built.
  // Changing testFile later does not alter them, so such a test builds its own records.
  Text testFile = work / Folder(u"files") + u"test2.txt";
  ui::MessageRecord dirExists = Box(u"Information", u"Directory already exists !");
  ui::MessageRecord askTestFile = Box(
      u" Information ", u"File '" + testFile + u"' already exists !\nOverwrite ?", kButtonsYesNo);
  ui::MessageRecord cancelled = Box(u" Information ", u"Creating file cancelled !");
  ui::MessageRecord cannotCreate = Box(u" Information", u"Could't create " + testFile + u" !");
};

TEST_F(GoTest, FirstRunIsSilentAndWritesExactlyOneLine) {
  work.WriteFile(u"images/a.jpg", "a");
  ClickGo();
  EXPECT_TRUE(ui::Messages().empty());
  EXPECT_TRUE(work.IsFolder(u"files/img"));
  EXPECT_EQ(work.ReadFile(u"files/img/a.jpg"), "a");
  EXPECT_EQ(work.ReadFile(u"files/test2.txt"), kTestLine);
  // The probe of files/img from before the folder was created.
  EXPECT_EQ(app::State.LastProbe, platform::kProbeNothing);
}

TEST_F(GoTest, SecondRunAsksAndYesLeavesTheSameFifteenBytes) {
  work.WriteFile(u"images/a.jpg", "a");
  ui::Click(0);
  ui::Click(0);
  // The first click shows no box and uses up no answer, so all three answers go to the second.
  ui::AnswerMessage(kAnswerOk);   // the folder exists
  ui::AnswerMessage(kAnswerYes);  // replace a.jpg
  ui::AnswerMessage(kAnswerYes);  // replace test2.txt
  ui::CloseWindow();
  RunProgram();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(
                                  dirExists,
                                  Box(u" Information ",
                                      u"File 'a.jpg' already exists !\nOverwrite ?", kButtonsYesNo),
                                  askTestFile));
  // Still 15 bytes, not 30: the file is replaced, not appended to.
  EXPECT_EQ(work.ReadFile(u"files/test2.txt"), kTestLine);
  // The test file exists too by now, yet the value is still the one for files/img: the check of
  // the test file does not overwrite it.
  EXPECT_EQ(app::State.LastProbe, platform::kProbeFolder);
}

TEST_F(GoTest, NoToTheTestFileLeavesItUntouched) {
  work.MakeFolder(u"files/img");
  work.WriteFile(u"files/test2.txt", "keep me");
  ui::AnswerMessage(kAnswerOk);
  ui::AnswerMessage(kAnswerNo);
  ui::AnswerMessage(kAnswerOk);
  ClickGo();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(dirExists, askTestFile, cancelled));
  EXPECT_EQ(work.ReadFile(u"files/test2.txt"), "keep me");
  // File 0 is free again: a stray write reaches nothing.
  platform::WriteNumberedLine(0, u"stray");
  EXPECT_EQ(work.ReadFile(u"files/test2.txt"), "keep me");
}

TEST_F(GoTest, AMissingSaveFolderCreatesNothingAndSaysTheFileFailed) {
  work.WriteFile(u"images/a.jpg", "a");
  testFile = work / Folder(u"nowhere") + u"test2.txt";
  cannotCreate = Box(u" Information", u"Could't create " + testFile + u" !");
  // Button 2 asks for the save folder, and the browser's answer names one that does not exist. The
  // image copy then fails without a box, leaving only the test file's message.
  ui::Click(2);
  ui::AnswerBrowser(work / Folder(u"nowhere"));
  ui::Click(0);
  ui::AnswerMessage(kAnswerOk);
  ui::CloseWindow();
  RunProgram();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(cannotCreate));
  EXPECT_FALSE(work.Exists(u"nowhere"));
}

TEST_F(GoTest, AFolderNamedLikeTheTestFileIsAskedAboutThenCannotBeCreated) {
  work.MakeFolder(u"files/img");
  work.MakeFolder(u"files/test2.txt");
  ui::AnswerMessage(kAnswerOk);
  ui::AnswerMessage(kAnswerYes);
  ui::AnswerMessage(kAnswerOk);
  ClickGo();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(dirExists, askTestFile, cannotCreate));
  EXPECT_TRUE(work.IsFolder(u"files/test2.txt"));
}

// Started in a folder 250 units deep, the default test file's path is 265 units long: the file
// there is asked about like any other, and No keeps it.
TEST_F(GoTest, ATestFileDeeperThan260UnitsIsAskedAboutBeforeItIsReplaced) {
  Text relative;
  while (work.Path().size() + relative.size() + 101 < 250) relative += Text(99, u'd') + u"/";
  relative += Text(250 - work.Path().size() - relative.size() - 1, u'w');
  work.MakeFolder(relative + u"/files");
  const FolderFiles deep(work / relative + Folder(u""));
  ASSERT_EQ(deep.Path().size(), size_t{250});
  deep.WriteFile(u"files/test2.txt", "keep me");
  testFile = deep / Folder(u"files") + u"test2.txt";
  ASSERT_EQ(testFile.size(), size_t{265});
  // The default folders follow the working folder, so this must be in force before the program
  // starts. No images folder exists here, hence no question about images.
  const WorkingFolderGuard inDeep(PathOf(deep.Path()));
  ui::AnswerMessage(kAnswerNo);
  ui::AnswerMessage(kAnswerOk);
  ClickGo();
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(
                  Box(u" Information ", u"File '" + testFile + u"' already exists !\nOverwrite ?",
                      kButtonsYesNo),
                  cancelled));
  EXPECT_EQ(deep.ReadFile(u"files/test2.txt"), "keep me");
  EXPECT_TRUE(deep.IsFolder(u"files/img"));
}

TEST_F(GoTest, AFileNamedImgIsLeftAloneAndTheRestGoesOn) {
  work.WriteFile(u"files/img", "not a folder");
  work.WriteFile(u"images/a.jpg", "a");
  ClickGo();
  EXPECT_TRUE(ui::Messages().empty());
  EXPECT_EQ(work.ReadFile(u"files/img"), "not a folder");
  EXPECT_EQ(work.ReadFile(u"files/test2.txt"), kTestLine);
  // For a plain file the probe gives its size: sizeof counts 13 with the terminating zero, so 12.
  EXPECT_EQ(app::State.LastProbe, static_cast<int64_t>(sizeof "not a folder" - 1));
}

TEST_F(GoTest, AnEmptyImagesPathIsReportedAndTheTestFileStillWritten) {
  app::StartUp();
  // Start-up fills the table, so the path is cleared after it and the sequence is called directly,
  // without the event loop.
  app::State.LayoutTable[app::ImagesFolderField].Text.clear();
  ui::AnswerMessage(kAnswerOk);
  tasks::RunOutputSequence();
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(Box(u" Information ", u"Not valid images directory !")));
  EXPECT_EQ(work.ReadFile(u"files/test2.txt"), kTestLine);
}

}  // namespace
