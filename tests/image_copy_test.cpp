// The copy of the images into the output image folder, and its questions.
#include "tasks/image_copy.h"

#include <string>

#include "support/scenario.h"
#include "tasks/folder_scan.h"

namespace {

using namespace testing_support;

class ImageCopyTest : public ScenarioTest {
 protected:
  void SetUp() override {
    work.MakeFolder(u"images");
    work.MakeFolder(u"save/img");
  }
  void Copy() { tasks::CopyImagesToOutput(images, save); }
  static ui::MessageRecord Overwrite(const Text& name) {
    return Box(u" Information ", u"File '" + name + u"' already exists !\nOverwrite ?",
               kButtonsYesNo);
  }
  // The order in which the file system hands the images over, which the questions follow.
  std::vector<Text> WalkOrder() {
    std::vector<Text> names;
    tasks::ScanFolder(images, [&](const Text& name) { names.push_back(name); });
    return names;
  }

  Text images = work / Folder(u"images");
  Text save = work / Folder(u"save");
};

TEST_F(ImageCopyTest, CopiesJpegAndPngFilesQuietlyAndNothingElse) {
  work.WriteFile(u"images/a.jpg", "jpeg bytes");
  work.WriteFile(u"images/b.PNG", "png bytes");
  work.WriteFile(u"images/c.gif", "gif");
  work.WriteFile(u"images/d.Jpg", "not an image by name");
  work.MakeFolder(u"images/sub");
  work.WriteFile(u"images/sub/e.jpg", "never reached: the copy is flat");
  Copy();
  EXPECT_TRUE(ui::Messages().empty());
  EXPECT_THAT(work.List(u"save/img"), testing::ElementsAre(u"a.jpg", u"b.PNG"));
  EXPECT_EQ(work.ReadFile(u"save/img/a.jpg"), "jpeg bytes");
  EXPECT_EQ(work.ReadFile(u"save/img/b.PNG"), "png bytes");
  EXPECT_EQ(work.ReadFile(u"images/a.jpg"), "jpeg bytes");
}

TEST_F(ImageCopyTest, AsksBeforeEachReplacementInWalkOrder) {
  for (const Text name : {u"a.jpg", u"b.png", u"c.jpeg", u"d.JPG"}) {
    work.WriteFile(u"images/" + name, "new " + std::string(name.begin(), name.end()));
  }
  work.WriteFile(u"save/img/a.jpg", "old a");
  work.WriteFile(u"save/img/b.png", "old b");
  work.WriteFile(u"save/img/c.jpeg", "");  // an empty file is still a file
  // Yes for a.jpg and c.jpeg, No for b.png; d.JPG is new and needs no question.
  std::vector<ui::MessageRecord> expected;
  for (const Text& name : WalkOrder()) {
    if (name == u"d.JPG") continue;
    expected.push_back(Overwrite(name));
    ui::AnswerMessage(name == u"b.png" ? kAnswerNo : kAnswerYes);
  }
  Copy();
  EXPECT_EQ(ui::Messages(), expected);
  EXPECT_EQ(work.ReadFile(u"save/img/a.jpg"), "new a.jpg");
  EXPECT_EQ(work.ReadFile(u"save/img/b.png"), "old b");
  EXPECT_EQ(work.ReadFile(u"save/img/c.jpeg"), "new c.jpeg");
  EXPECT_EQ(work.ReadFile(u"save/img/d.JPG"), "new d.JPG");
}

TEST_F(ImageCopyTest, AFolderInTheTargetsPlaceIsNotAskedAboutAndStays) {
  work.WriteFile(u"images/a.jpg", "a");
  work.MakeFolder(u"save/img/a.jpg");
  work.MakeFolder(u"images/x.png");  // a folder named like an image: its copy fails quietly
  Copy();
  EXPECT_TRUE(ui::Messages().empty());
  EXPECT_TRUE(work.IsFolder(u"save/img/a.jpg"));
  EXPECT_THAT(work.List(u"save/img/a.jpg"), testing::IsEmpty());
  EXPECT_THAT(work.List(u"save/img"), testing::ElementsAre(u"a.jpg"));
}

TEST_F(ImageCopyTest, CopyingTheOutputFolderOntoItselfChangesNothing) {
  work.WriteFile(u"save/img/a.jpg", "a");
  work.WriteFile(u"save/img/b.png", "b");
  images = work / Folder(u"save/img");
  ui::AnswerMessage(kAnswerYes);
  ui::AnswerMessage(kAnswerNo);
  Copy();
  EXPECT_THAT(ui::Messages(),
              testing::UnorderedElementsAre(Overwrite(u"a.jpg"), Overwrite(u"b.png")));
  EXPECT_EQ(work.ReadFile(u"save/img/a.jpg"), "a");
  EXPECT_EQ(work.ReadFile(u"save/img/b.png"), "b");
  EXPECT_THAT(work.List(u"save/img"), testing::ElementsAre(u"a.jpg", u"b.png"));
}

TEST_F(ImageCopyTest, AMissingOutputFolderMeansQuietFailures) {
  work.WriteFile(u"images/a.jpg", "a");
  save = work / Folder(u"elsewhere");
  Copy();
  EXPECT_TRUE(ui::Messages().empty());
  EXPECT_FALSE(work.Exists(u"elsewhere"));
}

TEST_F(ImageCopyTest, AMissingImagesFolderDoesNothingAtAll) {
  images = work / Folder(u"missing");
  Copy();
  EXPECT_TRUE(ui::Messages().empty());
  EXPECT_THAT(work.List(u"save/img"), testing::IsEmpty());
}

// Another program moves the next image's source away while the user reads the question about
// the image before it: that copy fails without a message and leaves nothing, and the walk goes
// on with the image after.
TEST_F(ImageCopyTest, ASourceThatVanishesDuringAQuestionIsPassedOverQuietly) {
  for (const Text name : {u"a.jpg", u"b.png", u"c.jpg"}) {
    work.WriteFile(u"images/" + name, "new " + std::string(name.begin(), name.end()));
  }
  const std::vector<Text> order = WalkOrder();
  ASSERT_EQ(order.size(), 3u);
  work.WriteFile(u"save/img/" + order[0], "old");
  ui::AnswerMessage(kAnswerYes, {},
                    [&] { std::filesystem::remove(PathOf(work / u"images/" + order[1])); });
  Copy();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(Overwrite(order[0])));
  EXPECT_THAT(work.List(u"save/img"), testing::UnorderedElementsAre(order[0], order[2]));
  for (const Text& name : {order[0], order[2]}) {
    EXPECT_EQ(work.ReadFile(u"save/img/" + name), work.ReadFile(u"images/" + name));
  }
}

TEST_F(ImageCopyTest, TheEmptyImagesPathIsNotAFolder) {
  ui::AnswerMessage(kAnswerOk);
  images.clear();
  Copy();
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(Box(u" Information ", u"Not valid images directory !")));
}

TEST_F(ImageCopyTest, TheWindowIsKeptAliveAfterEachCopyAndDuringALongWalk) {
  // Only the walk: 2,100 entries that are no images.
  for (int i = 0; i < 2100; ++i) {
    const std::string number = std::to_string(i);
    work.WriteFile(u"images/note" + Text(number.begin(), number.end()) + u".txt", "");
  }
  Copy();
  EXPECT_GE(ui::KeepAliveCount(), 2);
  const int afterWalk = ui::KeepAliveCount();
  // Three images more: one call after each copy, besides the walk's.
  for (const char16_t* name : {u"a.jpg", u"b.png", u"c.JPEG"}) {
    work.WriteFile(u"images/" + Text(name), "picture");
  }
  Copy();
  EXPECT_GE(ui::KeepAliveCount() - afterWalk, afterWalk + 3);
}

}  // namespace
