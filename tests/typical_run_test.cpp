// The typical session from start to Quit: choose both folders, survey, "Go !" twice.
#include "app/state.h"
#include "support/scenario.h"

namespace {

using namespace testing_support;

// Plays whole sessions against the scripted user interface and real files. Each test lays out its
// folders, queues the clicks, menu choices and answers, and only then calls RunProgram, which
// works through them. Afterwards it checks the recorded boxes and the files left on disk. The
// answers must be queued in the order the program shows its boxes.
class TypicalRunTest : public ScenarioTest {};

TEST_F(TypicalRunTest, FromStartToQuit) {
  work.MakeFolder(u"camera/holiday");
  work.WriteFile(u"camera/IMG_0001.JPG", "first");
  work.WriteFile(u"camera/IMG_0002.jpeg", "second");
  work.WriteFile(u"camera/map.png", "map");
  work.WriteFile(u"camera/notes.txt", "notes");
  work.MakeFolder(u"out");
  const Text camera = work / Folder(u"camera");
  const Text out = work / Folder(u"out");

  ui::Click(1);  // Images folder
  ui::AnswerBrowser(camera);
  ui::AnswerMessage(kAnswerOk);  // the survey
  ui::Click(2);                  // Save files folder
  ui::AnswerBrowser(out);
  ui::Click(0);       // Go !
  ui::ChooseMenu(3);  // About
  ui::AnswerMessage(kAnswerOk);
  // The first "Go !" needs no answer because nothing exists yet. This one brings six boxes: the
  // folder notice, three image questions, the question about test2.txt and the cancellation
  // notice.
  ui::Click(0);  // Go ! again: everything exists now; keep the old files
  ui::AnswerMessage(kAnswerOk);
  for (int i = 0; i < 3; ++i) ui::AnswerMessage(kAnswerNo);
  ui::AnswerMessage(kAnswerNo);
  ui::AnswerMessage(kAnswerOk);
  ui::ChooseMenu(4);  // Quit
  RunProgram();

  const std::vector<ui::MessageRecord>& boxes = ui::Messages();
  // One survey, one About and six from the second "Go !" make 8. The assertion stops the test here
  // if boxes are lacking, before they are indexed below.
  ASSERT_EQ(boxes.size(), 8u);
  // The 5 entries are the holiday folder, two JPEG files, map.png and notes.txt, so folders and
  // other files count in the total.
  EXPECT_EQ(boxes[0], Box(u" Files number ", u"Number of files : 5\n1 PNG\n2 JPG"));
  EXPECT_EQ(boxes[1], Box(u"About...", u"Brannoc"));
  EXPECT_EQ(boxes[2], Box(u"Information", u"Directory already exists !"));
  // Boxes 3 to 5 are the image questions, compared in any order so that the test does not depend
  // on which image is copied first.
  std::vector<ui::MessageRecord> questions(boxes.begin() + 3, boxes.begin() + 6);
  EXPECT_THAT(
      questions,
      testing::UnorderedElementsAre(
          Box(u" Information ", u"File 'IMG_0001.JPG' already exists !\nOverwrite ?",
              kButtonsYesNo),
          Box(u" Information ", u"File 'IMG_0002.jpeg' already exists !\nOverwrite ?",
              kButtonsYesNo),
          Box(u" Information ", u"File 'map.png' already exists !\nOverwrite ?", kButtonsYesNo)));
  // This question carries the full path, while those for images give the bare file name.
  EXPECT_EQ(boxes[6],
            Box(u" Information ", u"File '" + out + u"test2.txt' already exists !\nOverwrite ?",
                kButtonsYesNo));
  EXPECT_EQ(boxes[7], Box(u" Information ", u"Creating file cancelled !"));

  EXPECT_EQ(ui::ControlRecord(5).Caption, camera);
  EXPECT_EQ(ui::ControlRecord(6).Caption, out);
  EXPECT_THAT(work.List(u"out"), testing::ElementsAre(u"img", u"test2.txt"));
  // Neither notes.txt nor the holiday folder is copied.
  EXPECT_THAT(work.List(u"out/img"),
              testing::ElementsAre(u"IMG_0001.JPG", u"IMG_0002.jpeg", u"map.png"));
  EXPECT_EQ(work.ReadFile(u"out/img/IMG_0001.JPG"), "first");
  EXPECT_EQ(work.ReadFile(u"out/test2.txt"), "test OK ! +++\r\n");
}

// No save folder is chosen here, and the copies are expected in files/img under the test's folder.
TEST_F(TypicalRunTest, NamesBeyondAscii) {
  const Text summer = u"\u00e9t\u00e9.jpg";    // é
  const Text smile = u"smile \U0001F600.png";  // a surrogate pair
  work.MakeFolder(u"images");
  work.MakeFolder(u"files/img");
  work.WriteFile(u"images/" + summer, "summer");
  work.WriteFile(u"images/" + smile, "smile");
  // Only the smile is there beforehand, so it alone brings an overwrite question; summer is copied
  // without one.
  work.WriteFile(u"files/img/" + smile, "old smile");
  ui::Click(1);
  ui::AnswerBrowser(work / Folder(u"images"));
  ui::AnswerMessage(kAnswerOk);
  ui::Click(0);
  ui::AnswerMessage(kAnswerOk);   // the img folder exists
  ui::AnswerMessage(kAnswerYes);  // replace the smile
  ui::CloseWindow();
  RunProgram();
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(
                  Box(u" Files number ", u"Number of files : 2\n1 PNG\n1 JPG"),
                  Box(u"Information", u"Directory already exists !"),
                  Box(u" Information ", u"File '" + smile + u"' already exists !\nOverwrite ?",
                      kButtonsYesNo)));
  EXPECT_EQ(work.ReadFile(u"files/img/" + summer), "summer");
  // The Yes answer replaced "old smile" with the source's bytes.
  EXPECT_EQ(work.ReadFile(u"files/img/" + smile), "smile");
}

}  // namespace
