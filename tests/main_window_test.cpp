// Construction: the window, the menu bar and one control per number, or an early shut-down.
#include "support/scenario.h"

namespace {

using namespace testing_support;
using ui::ObjectKind;

// Runs the whole program against a scripted user interface and then inspects what it recorded.
// Each test queues its events or failures first, because RunProgram returns only when the program
// has ended. The full run checks the window, the menus and all controls; the other two make one
// construction step fail and check that nothing after that step was made, focused or reported.
class ConstructionTest : public ScenarioTest {};

TEST_F(ConstructionTest, OneWindowMenuBarAndEightControls) {
  // Queued before the run: the event loop meets it once construction is finished and ends the
  // program.
  ui::CloseWindow();
  RunProgram();

  const ui::ObjectRecord& window = ui::Window();
  EXPECT_EQ(window.Kind, ObjectKind::MainWindow);
  EXPECT_EQ(window.Caption, u"Orvanta");
  EXPECT_EQ(window.Flags, 0xCB0000u);
  // Centred on the display: (1920 - 500) / 2 = 710 across and (1080 - 300) / 2 = 390 down.
  EXPECT_EQ(window.Place.X, 710);  // the default scripted display is 1920 x 1080
  EXPECT_EQ(window.Place.Y, 390);
  EXPECT_EQ(window.Place.Width, 500);
  EXPECT_EQ(window.Place.Height, 300);

  ASSERT_TRUE(ui::MenuBarAttached());
  // ASSERT, not EXPECT, because the lines below index both menus.
  ASSERT_EQ(ui::Menus().size(), 2u);
  using Items = std::vector<std::pair<int64_t, Text>>;
  // Item numbers run across both menus: the even ones are under File, the odd ones under Help.
  EXPECT_EQ(ui::Menus()[0].Title, u"File");
  EXPECT_EQ(ui::Menus()[0].Items, (Items{{0, u"New"}, {2, u"Load"}, {4, u"Quit"}}));
  EXPECT_EQ(ui::Menus()[1].Title, u"Help");
  EXPECT_EQ(ui::Menus()[1].Items, (Items{{1, u"Help"}, {3, u"About"}}));

  struct Expected {
    ObjectKind kind;
    platform::Rect place;
    Text text;
    uint32_t flags;
  };
  // The row is the control number, the same number that ui::Click takes, so the order of rows
  // matters.
  const Expected controls[] = {
      {ObjectKind::Button, {10, 200, 100, 19}, u"Go !", 0},
      {ObjectKind::Button, {10, 25, 100, 19}, u"Images folder", 0},
      {ObjectKind::Button, {10, 70, 100, 19}, u"Save files folder", 0},
      {ObjectKind::Label, {120, 7, 280, 19}, u"Images folder :", 0},
      {ObjectKind::Label, {120, 52, 280, 19}, u"Save files folder :", 0},
      {ObjectKind::PathField, {120, 25, 350, 19}, work / Folder(u"images"), 0x800},
      {ObjectKind::PathField, {120, 70, 350, 19}, work / Folder(u"files"), 0x800},
      {ObjectKind::List, {0, 0, 0, 0}, u"", 0},
  };
  EXPECT_EQ(ui::CreatedControlCount(), 8);
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    const ui::ObjectRecord& control = ui::ControlRecord(n);
    EXPECT_EQ(control.Kind, controls[n].kind);
    EXPECT_EQ(control.Creations, 1);
    EXPECT_EQ(control.Place.X, controls[n].place.X);
    EXPECT_EQ(control.Place.Y, controls[n].place.Y);
    EXPECT_EQ(control.Place.Width, controls[n].place.Width);
    EXPECT_EQ(control.Place.Height, controls[n].place.Height);
    EXPECT_EQ(control.Caption, controls[n].text);
    EXPECT_EQ(control.Flags, controls[n].flags);
  }
  EXPECT_THAT(ui::ControlRecord(7).ListItems, testing::ElementsAre(u""));
  EXPECT_EQ(ui::Focus(), 1);
}

TEST_F(ConstructionTest, NoWindowMeansStraightToShutDown) {
  ui::FailMainWindow();
  RunProgram();  // no event is scripted: the loop must not run
  EXPECT_FALSE(ui::MenuBarAttached());
  EXPECT_EQ(ui::CreatedControlCount(), 0);
  EXPECT_EQ(ui::Focus(), std::nullopt);
  EXPECT_TRUE(ui::Messages().empty());
}

TEST_F(ConstructionTest, NoMenuBarMeansStraightToShutDown) {
  ui::FailMenuBar();
  RunProgram();
  // Unlike the case above, the window already exists when the failure comes; only the controls and
  // the focus are missing.
  EXPECT_EQ(ui::Window().Kind, ObjectKind::MainWindow);
  EXPECT_TRUE(ui::Menus().empty());
  EXPECT_EQ(ui::CreatedControlCount(), 0);
  EXPECT_EQ(ui::Focus(), std::nullopt);
  EXPECT_TRUE(ui::Messages().empty());
}

}  // namespace
