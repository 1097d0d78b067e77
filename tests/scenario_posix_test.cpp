// Scenarios that only Linux can stage: names that are not valid UTF-8, and a read-only file
// that the root user could otherwise write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/names.h"
#include "support/scenario.h"
#include "tasks/image_copy.h"

namespace {

using namespace testing_support;

class PosixScenarioTest : public ScenarioTest {
 protected:
  std::string Bytes(const Text& path) { return platform::posix::NameFromText(path); }
};

TEST_F(PosixScenarioTest, ANameThatIsNotUtf8IsCountedAskedAboutAndCopiedByteForByte) {
  work.MakeFolder(u"images");
  work.MakeFolder(u"files/img");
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
              testing::ElementsAre(
                  Box(u" Files number ", u"Number of files : 1\n0 PNG\n1 JPG"),
                  Box(u"Information", u"Directory already exists !"),
                  Box(u" Information ", u"File '" + shownName + u"' already exists !\nOverwrite ?",
                      kButtonsYesNo)));
  char content[4] = {};
  const int fd = ::open((Bytes(work / u"files/img/") + rawName).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << "the copy must carry the same bytes in its name";
  EXPECT_EQ(::read(fd, content, 3), 3);
  ::close(fd);
  EXPECT_STREQ(content, "new");
}

TEST_F(PosixScenarioTest, AReadOnlyTestFileIsRefusedAndKeepsItsContent) {
  work.MakeFolder(u"images");
  work.MakeFolder(u"files/img");
  work.WriteFile(u"files/test2.txt", "precious");
  ASSERT_EQ(::chmod(Bytes(work / u"files/test2.txt").c_str(), 0444), 0);
  const Text testFile = work / Folder(u"files") + u"test2.txt";
  ui::Click(0);
  ui::AnswerMessage(kAnswerOk);
  ui::AnswerMessage(kAnswerYes);
  ui::AnswerMessage(kAnswerOk);
  ui::CloseWindow();
  RunProgram();
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(
                  Box(u"Information", u"Directory already exists !"),
                  Box(u" Information ", u"File '" + testFile + u"' already exists !\nOverwrite ?",
                      kButtonsYesNo),
                  Box(u" Information", u"Could't create " + testFile + u" !")));
  EXPECT_EQ(work.ReadFile(u"files/test2.txt"), "precious");
}

}  // namespace
