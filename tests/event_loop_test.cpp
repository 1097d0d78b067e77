// The event loop: menu boxes, the two ways out, and what is ignored.
#include "support/scenario.h"

namespace {

using namespace testing_support;
using platform::kCloseEvent;
using platform::kControlEvent;
using platform::kMenuEvent;

class EventLoopTest : public ScenarioTest {};

struct MenuCase {
  int64_t id;
  Text title;
  Text text;
};

class MenuBoxTest : public EventLoopTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(MenuBoxTest, ShowsItsFixedBoxAndTheLoopGoesOn) {
  ui::ChooseMenu(GetParam().id);
  ui::AnswerMessage(kAnswerOk);
  ui::ChooseMenu(GetParam().id);  // still running: the same box again
  ui::AnswerMessage(kAnswerOk);
  ui::CloseWindow();
  RunProgram();
  const auto box = Box(GetParam().title, GetParam().text);
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(box, box));
}

INSTANTIATE_TEST_SUITE_P(Items, MenuBoxTest,
                         testing::Values(MenuCase{0, u"New...", u"Project ?"},
                                         MenuCase{2, u"Load...", u"Project ?"},
                                         MenuCase{1, u"Help...", u"... me !"},
                                         MenuCase{3, u"About...", u"Brannoc"}),
                         [](const auto& test) { return "Id" + std::to_string(test.param.id); });

TEST_F(EventLoopTest, QuitEndsAtOnceWithoutAQuestion) {
  ui::ChooseMenu(4);
  ui::ChooseMenu(3);  // never reached
  EXPECT_EQ(app::RunOrvanta(), 0);
  EXPECT_TRUE(ui::Messages().empty());
  EXPECT_EQ(ui::ExitCode(), 0);
  EXPECT_EQ(ui::ShutdownCount(), 1);
  EXPECT_EQ(ui::Leftovers(), "1 event(s) never taken; ");
  ui::Reset();  // the left-over event is the point of this test
}

TEST_F(EventLoopTest, CloseEndsAtOnceAndDispatchesNothing) {
  ui::PushEvent(kCloseEvent, 3);  // a close is a close, whatever its source
  ui::ChooseMenu(3);
  EXPECT_EQ(app::RunOrvanta(), 0);
  EXPECT_TRUE(ui::Messages().empty());
  EXPECT_EQ(ui::ExitCode(), 0);
  EXPECT_EQ(ui::Leftovers(), "1 event(s) never taken; ");
  ui::Reset();
}

TEST_F(EventLoopTest, UnknownMenuItemsControlsAndEventKindsAreIgnored) {
  for (const int64_t id : {-1, 5, 13100, 13116}) ui::ChooseMenu(id);
  for (const int64_t control : {3, 4, 5, 6, 7, 8, -1, 13101}) ui::Click(static_cast<int>(control));
  ui::PushEvent(0, 0);      // activation, repaints and the like
  ui::PushEvent(13102, 4);  // a kind next to the real ones
  ui::PushEvent(13099, 1);
  ui::ChooseMenu(3);  // proof that the loop is still alive
  ui::AnswerMessage(kAnswerOk);
  ui::CloseWindow();
  RunProgram();
  EXPECT_THAT(ui::Messages(), testing::ElementsAre(Box(u"About...", u"Brannoc")));
}

TEST_F(EventLoopTest, EventsRaisedWhileABoxIsUpAreHandledAfterItInOrder) {
  ui::ChooseMenu(1);
  // While "Help..." is up the user chooses About, then New, then closes the window.
  ui::AnswerMessage(kAnswerOk, {{kMenuEvent, 3}, {kMenuEvent, 0}, {kCloseEvent, 0}});
  ui::AnswerMessage(kAnswerOk);
  ui::AnswerMessage(kAnswerOk);
  RunProgram();
  EXPECT_THAT(ui::Messages(),
              testing::ElementsAre(Box(u"Help...", u"... me !"), Box(u"About...", u"Brannoc"),
                                   Box(u"New...", u"Project ?")));
}

TEST_F(EventLoopTest, ControlEventsFromLabelsFieldsAndTheListRunNothing) {
  for (int control = 3; control <= 7; ++control) ui::PushEvent(kControlEvent, control);
  ui::CloseWindow();
  RunProgram();
  EXPECT_TRUE(ui::Messages().empty());
  EXPECT_TRUE(ui::Browsers().empty());
  EXPECT_EQ(ui::ControlRecord(5).Creations, 1);
  EXPECT_EQ(ui::ControlRecord(6).Creations, 1);
}

}  // namespace
