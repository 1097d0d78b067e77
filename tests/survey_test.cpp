// The survey box for a chosen images folder.
#include "tasks/survey.h"

#include "support/scenario.h"

namespace {

using namespace testing_support;

class SurveyTest : public ScenarioTest {
 protected:
  // Runs the survey and returns the one box it showed.
  ui::MessageRecord Survey(const Text& folder) {
    ui::AnswerMessage(kAnswerOk);
    tasks::SurveyImageFolder(folder);
    EXPECT_EQ(ui::Messages().size(), 1u);
    return ui::Messages().empty() ? ui::MessageRecord{} : ui::Messages().back();
  }
  static ui::MessageRecord Report(const Text& entries, const Text& pngs, const Text& jpegs) {
    return Box(u" Files number ",
               u"Number of files : " + entries + u"\n" + pngs + u" PNG\n" + jpegs + u" JPG");
  }
};

TEST_F(SurveyTest, CountsEntriesAndImagesByTheirNames) {
  for (const Text name : {u"a.jpg", u"b.PNG", u"c.Jpg", u"p.jpeg", u"q.JPEG", u"r.JPG", u"s.png",
                          u"t.Png", u"archive.tar.png", u"holiday photo.jpg", u"odd.jp g", u".png",
                          u"..png", u"trailing.", u"README", u"x.gif"}) {
    work.WriteFile(name, "x");
  }
  work.MakeFolder(u"sub");
  work.MakeFolder(u"x.jpeg");  // a folder named like an image counts as one
  // 18 entries; PNG: b.PNG s.png archive.tar.png ..png; JPEG: a.jpg p.jpeg q.JPEG r.JPG
  // "holiday photo.jpg" x.jpeg
  EXPECT_EQ(Survey(work.Path()), Report(u"18", u"4", u"6"));
}

TEST_F(SurveyTest, AnEmptyOrMissingFolderReportsThreeZeros) {
  work.MakeFolder(u"empty");
  EXPECT_EQ(Survey(work / Folder(u"empty")), Report(u"0", u"0", u"0"));
  ui::Reset();
  EXPECT_EQ(Survey(work / Folder(u"missing")), Report(u"0", u"0", u"0"));
}

TEST_F(SurveyTest, TheEmptyPathIsNotAFolder) {
  ui::AnswerMessage(kAnswerOk);
  tasks::SurveyImageFolder(u"");
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(Box(u" Information ", u"Not valid directory !")));
}

TEST_F(SurveyTest, NumbersArePlainDecimal) {
  for (int i = 0; i < 1234; ++i) work.WriteFile(u"f" + TextOf(std::to_string(i)) + u".png", "");
  EXPECT_EQ(Survey(work.Path()), Report(u"1234", u"1234", u"0"));
}

}  // namespace
