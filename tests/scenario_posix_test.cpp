// Scenarios that only Linux can stage: names that are not valid UTF-8, a read-only file that
// the root user could otherwise write, read-only pictures, and symbolic links where the program
// writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/posix/names.h"
#include "support/scenario.h"
#include "tasks/folder_scan.h"
#include "tasks/image_copy.h"

namespace {

using namespace testing_support;

class PosixScenarioTest : public ScenarioTest {
 protected:
  void SetUp() override {
    work.MakeFolder(u"images");
    work.MakeFolder(u"files/img");
  }
  std::string Bytes(const Text& path) { return platform::posix::NameFromText(path); }
  void Link(const char* pointsTo, const Text& relative) {
    ASSERT_EQ(::symlink(pointsTo, Bytes(work / relative).c_str()), 0);
  }
  bool IsLink(const Text& relative) { return IsLinkAt(work / relative); }
  bool IsLinkAt(const Text& path) {
    struct stat info {};
    return ::lstat(Bytes(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }
  // Writes a picture as a camera or another program leaves it: nobody may write to it.
  void WriteReadOnly(const Text& relative, const std::string& bytes) {
    ::chmod(Bytes(work / relative).c_str(), 0644);
    work.WriteFile(relative, bytes);
    ASSERT_EQ(::chmod(Bytes(work / relative).c_str(), 0444), 0);
  }
  // "Go !" with "img" already in the save folder of `root`, answering Yes to replacing the test
  // file, which then cannot be created: the user is told so.
  void GoAndSeeTheTestFileRefused(const TempFolder& root) {
    const Text testFile = root / Folder(u"files") + u"test2.txt";
    ui::Click(0);
    ui::AnswerMessage(kAnswerOk);
    ui::AnswerMessage(kAnswerYes);
    ui::AnswerMessage(kAnswerOk);
    ui::CloseWindow();
    RunProgram();
    EXPECT_THAT(ui::Messages(),
                testing::ElementsAre(Box(u"Information", u"Directory already exists !"),
                                     Overwrite(testFile),
                                     Box(u" Information", u"Could't create " + testFile + u" !")));
  }
  void CopyImages() {
    tasks::CopyImagesToOutput(work / Folder(u"images"), work / Folder(u"files"));
  }
  static ui::MessageRecord Overwrite(const Text& name) {
    return Box(u" Information ", u"File '" + name + u"' already exists !\nOverwrite ?",
               kButtonsYesNo);
  }
};

TEST_F(PosixScenarioTest, ANameThatIsNotUtf8IsCountedAskedAboutAndCopiedByteForByte) {
  const std::string rawName = "caf\xE9-\xFF.jpg";  // Latin-1 bytes, invalid as UTF-8
  for (const Text folder : {u"images/", u"files/img/"}) {
    const std::string path = Bytes(work / folder) + rawName;
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, folder[0] == u'i' ? "new" : "old", 3), 3);
    ::close(fd);
  }
  const Text shownName = platform::posix::TextFromName(rawName);
  ui::Click(1);
  ui::AnswerBrowser(work / Folder(u"images"));
  ui::AnswerMessage(kAnswerOk);
  ui::Click(0);
  ui::AnswerMessage(kAnswerOk);
  ui::AnswerMessage(kAnswerYes);
  ui::CloseWindow();
  RunProgram();
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(Box(u" Files number ", u"Number of files : 1\n0 PNG\n1 JPG"),
                                   Box(u"Information", u"Directory already exists !"),
                                   Overwrite(shownName)));
  char content[4] = {};
  const int fd = ::open((Bytes(work / u"files/img/") + rawName).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << "the copy must carry the same bytes in its name";
  EXPECT_EQ(::read(fd, content, 3), 3);
  ::close(fd);
  EXPECT_STREQ(content, "new");
}

TEST_F(PosixScenarioTest, AReadOnlyTestFileIsRefusedAndKeepsItsContent) {
  work.WriteFile(u"files/test2.txt", "precious");
  ASSERT_EQ(::chmod(Bytes(work / u"files/test2.txt").c_str(), 0444), 0);
  GoAndSeeTheTestFileRefused(work);
  EXPECT_EQ(work.ReadFile(u"files/test2.txt"), "precious");
}

TEST_F(PosixScenarioTest, TheCopyOfAReadOnlyImageCanBeReplacedOnYes) {
  WriteReadOnly(u"images/a.jpg", "first take");
  CopyImages();
  EXPECT_EQ(work.ReadFile(u"files/img/a.jpg"), "first take");

  WriteReadOnly(u"images/a.jpg", "second take");
  ui::AnswerMessage(kAnswerYes);
  CopyImages();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(Overwrite(u"a.jpg")));
  EXPECT_EQ(work.ReadFile(u"files/img/a.jpg"), "second take");
}

// A name at a copy's target that points nowhere was put there by someone, not by a copy: it is
// asked about like a file. No keeps the link; Yes puts the copy in its place, and nothing
// appears where the link pointed.
TEST_F(PosixScenarioTest, ADanglingLinkAtACopysTargetIsAskedAbout) {
  work.WriteFile(u"images/a.jpg", "picture");
  Link("../gone.jpg", u"files/img/a.jpg");

  ui::AnswerMessage(kAnswerNo);
  CopyImages();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(Overwrite(u"a.jpg")));
  EXPECT_TRUE(IsLink(u"files/img/a.jpg"));

  ui::AnswerMessage(kAnswerYes);
  CopyImages();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(Overwrite(u"a.jpg"), Overwrite(u"a.jpg")));
  EXPECT_FALSE(IsLink(u"files/img/a.jpg"));
  EXPECT_EQ(work.ReadFile(u"files/img/a.jpg"), "picture");
  EXPECT_FALSE(work.Exists(u"files/gone.jpg"));
  EXPECT_THAT(work.List(u"files/img"), testing::ElementsAre(u"a.jpg"));
}

// The test file is never written through a link, live or dangling: the user is asked, and Yes
// replaces the link by the test file, with what it pointed to untouched.
TEST_F(PosixScenarioTest, ALinkNamedLikeTheTestFileIsReplacedNotFollowed) {
  const struct {
    const char* What;
    const char* PointsTo;
  } links[] = {{"to a file elsewhere", "../elsewhere.txt"}, {"dangling", "../gone.txt"}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.What);
    TempFolder root;
    const WorkingFolderGuard inRoot(PathOf(root.Path()));
    ui::Reset();
    root.MakeFolder(u"images");
    root.MakeFolder(u"files/img");
    root.WriteFile(u"elsewhere.txt", "precious");
    ASSERT_EQ(::symlink(link.PointsTo, Bytes(root / u"files/test2.txt").c_str()), 0);
    const Text testFile = root / Folder(u"files") + u"test2.txt";
    ui::Click(0);
    ui::AnswerMessage(kAnswerOk);   // the folder exists
    ui::AnswerMessage(kAnswerYes);  // replace test2.txt
    ui::CloseWindow();
    RunProgram();
    EXPECT_THAT(ui::Messages(),
                testing::ElementsAre(
                    Box(u"Information", u"Directory already exists !"),
                    Box(u" Information ", u"File '" + testFile + u"' already exists !\nOverwrite ?",
                        kButtonsYesNo)));
    EXPECT_EQ(root.ReadFile(u"elsewhere.txt"), "precious");
    EXPECT_FALSE(root.Exists(u"gone.txt"));
    EXPECT_FALSE(IsLinkAt(root / u"files/test2.txt"));
    EXPECT_EQ(root.ReadFile(u"files/test2.txt"), "test OK ! +++\r\n");
    EXPECT_EQ(root.List(u"files"), (std::vector<Text>{u"img", u"test2.txt"}));
  }
}

}  // namespace

// Two pictures whose names differ only in case, copied onto a drive that ignores case (exFAT,
// FAT): the second lands on the first, so the user is asked about it, though the first copy
// still waits in its batch, unnamed, when the second is probed. The sources are on the system's
// own temporary folder, which keeps both names apart.
TEST_F(PosixScenarioTest, APictureLandingOnAnotherOnlyByCaseIsAskedAbout) {
  work.WriteFile(u"files/img/Probe.x", "");
  const bool ignoresCase = work.Exists(u"files/img/PROBE.X");
  std::filesystem::remove(PathOf(work / u"files/img/Probe.x"));
  if (!ignoresCase) GTEST_SKIP() << "this file system keeps names that differ in case apart";
  char made[] = "/tmp/orvanta-case-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const FolderFiles images(TextOf(made) + u"/");
  images.WriteFile(u"A.jpg", "upper");
  images.WriteFile(u"a.jpg", "lower");
  std::vector<Text> order;
  tasks::ScanFolder(images.Path(), [&](const Text& name) {
    if (name != u"." && name != u"..") order.push_back(name);
  });
  ui::AnswerMessage(kAnswerYes);
  tasks::CopyImagesToOutput(images.Path(), work / Folder(u"files"));
  std::filesystem::remove_all(made);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(ui::Messages(),
            std::vector<ui::MessageRecord>{
                Box(u" Information ", u"File '" + order[1] + u"' already exists !\nOverwrite ?",
                    kButtonsYesNo)});
  EXPECT_EQ(work.List(u"files/img").size(), 1u);
  EXPECT_EQ(work.ReadFile(u"files/img/" + order[1]), order[1] == u"a.jpg" ? "lower" : "upper");
}
