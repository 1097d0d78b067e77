// "Go !" with the save folder on a small drive that fills up: what the user sees, and what is
// on the drive afterwards, byte for byte. The same bodies natively over the posix backend and,
// in the Windows build, over the win32 backend under Wine with the drive as a drive letter.
#include "support/scenario.h"
#include "support/small_drive.h"

namespace {

using namespace testing_support;

// Incompressible enough that no file system could store it in less room than its size.
std::string Pattern(size_t size, unsigned seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 7 + seed) & 0xFF);
  return data;
}

class FullDiskTest : public ScenarioTest {
 protected:
  void SetUp() override {
    if (!drive.Ready()) {
      if (HasFailure()) FAIL() << "no small drive";  // one was promised, but it is not right
      GTEST_SKIP() << drive.WhyNot();
    }
    work.MakeFolder(u"images");
  }
  // The user picks the drive's root as the save folder, clicks "Go !" and quits.
  void GoOnTheDrive() {
    ui::Click(2);
    ui::AnswerBrowser(drive.Path());
    ui::Click(0);
    ui::CloseWindow();
    RunProgram();
  }

  SmallDrive drive;
  const std::string oldPicture = Pattern(300 * 1024, 1);
  const std::string newPicture = Pattern(2 * 1024 * 1024, 2);
  const std::string smallPicture = Pattern(10 * 1024, 3);
  const std::string testLine = "test OK ! +++\r\n";
};

// The fault that lost a picture: Yes to replacing a.jpg on a drive without room for the new
// one. The old a.jpg stays whole, a new name that does not fit never appears, no temporary file
// is left, and the image after them that fits is still copied. The two that did not fit are
// told after the copy, in one box.
TEST_F(FullDiskTest, NoRoomForTheNewPictureKeepsTheOldOneWhole) {
  drive.MakeFolder(u"img");
  drive.WriteFile(u"img/a.jpg", oldPicture);
  work.WriteFile(u"images/a.jpg", newPicture);
  work.WriteFile(u"images/b.jpg", newPicture);
  work.WriteFile(u"images/c.png", smallPicture);
  ui::AnswerMessage(kAnswerOk);
  ui::AnswerMessage(kAnswerYes);
  ui::AnswerMessage(kAnswerOk);
  GoOnTheDrive();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(
                                  Box(u"Information", u"Directory already exists !"),
                                  Box(u" Information ",
                                      u"File 'a.jpg' already exists !\nOverwrite ?", kButtonsYesNo),
                                  Box(u" Information ", u"2 files could not be copied !")));
  EXPECT_EQ(drive.List(), (std::vector<Text>{u"img", u"test2.txt"}));
  EXPECT_EQ(drive.List(u"img"), (std::vector<Text>{u"a.jpg", u"c.png"}));
  EXPECT_TRUE(drive.ReadFile(u"img/a.jpg") == oldPicture) << "the old a.jpg was changed";
  EXPECT_TRUE(drive.ReadFile(u"img/c.png") == smallPicture);
  EXPECT_EQ(drive.ReadFile(u"test2.txt"), testLine);
  EXPECT_TRUE(work.ReadFile(u"images/a.jpg") == newPicture);
}

// A drive without a free byte: "img" is made (a folder needs a name, not room), every copy
// fails, which the user is told, and the test file is created but its line cannot be written,
// so the name is never given to it: no test2.txt rather than an empty one. A write failure of
// the test file is not reported.
TEST_F(FullDiskTest, NoRoomLeftIsToldAndLeavesNoFile) {
  drive.FillSpace(u"filler");
  const std::string filler = drive.ReadFile(u"filler");
  work.WriteFile(u"images/a.jpg", smallPicture);
  work.WriteFile(u"images/b.png", "b");
  ui::AnswerMessage(kAnswerOk);
  GoOnTheDrive();
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(Box(u" Information ", u"2 files could not be copied !")));
  EXPECT_EQ(drive.List(), (std::vector<Text>{u"filler", u"img"}));
  EXPECT_THAT(drive.List(u"img"), testing::IsEmpty());
  EXPECT_TRUE(drive.ReadFile(u"filler") == filler);
}

// One picture that does not fit is told by its name, after the copy and before the question
// about the test file; the pictures before and after it are copied.
TEST_F(FullDiskTest, OnePictureThatDoesNotFitIsToldByName) {
  work.WriteFile(u"images/a.jpg", smallPicture);
  work.WriteFile(u"images/b.jpg", newPicture);
  work.WriteFile(u"images/c.png", smallPicture);
  drive.WriteFile(u"test2.txt", "the user's own\r\n");
  ui::AnswerMessage(kAnswerOk);
  ui::AnswerMessage(kAnswerYes);
  GoOnTheDrive();
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(
                  Box(u" Information ", u"File 'b.jpg' could not be copied !"),
                  Box(u" Information ",
                      u"File '" + drive.Path() + u"test2.txt' already exists !\nOverwrite ?",
                      kButtonsYesNo)));
  EXPECT_EQ(drive.List(u"img"), (std::vector<Text>{u"a.jpg", u"c.png"}));
  EXPECT_TRUE(drive.ReadFile(u"img/a.jpg") == smallPicture);
  EXPECT_TRUE(drive.ReadFile(u"img/c.png") == smallPicture);
  EXPECT_EQ(drive.ReadFile(u"test2.txt"), testLine);
}

// A drive without a free name: "img" cannot be made, the copies fail without a message, and
// the test file cannot be created, which is the one failure the user is told about.
TEST_F(FullDiskTest, NoNameLeftMeansNoFolderAndTheTestFileCannotBeCreated) {
  const int names = drive.FillNames(u"");
  ASSERT_GT(names, 0);
  work.WriteFile(u"images/a.jpg", smallPicture);
  ui::AnswerMessage(kAnswerOk);
  GoOnTheDrive();
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(
                  Box(u" Information", u"Could't create " + drive.Path() + u"test2.txt !")));
  EXPECT_EQ(drive.List().size(), static_cast<size_t>(names));
  EXPECT_FALSE(drive.Exists(u"img"));
  EXPECT_FALSE(drive.Exists(u"test2.txt"));
}

}  // namespace
