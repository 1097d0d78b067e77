// Start-up: the tables, the initial folder paths and the window placement.
#include "app/state.h"

#include "support/scenario.h"

namespace {

using namespace testing_support;
using app::State;

// Inherits the scenario fixture, so each test starts in its own temporary working folder, the one
// that StartUp derives its paths from.
class StartUpTest : public ScenarioTest {};

// Identifiers run across the menus, item by item: item i of menu m gets 2 * i + m, so About (i =
// 1, m = 1) is 3 and Quit (i = 2, m = 0) is 4. The shorter Help menu has its third text left
// empty, and its count of 2 marks where it ends.
TEST_F(StartUpTest, MenuIdentifiersInterleaveTheTwoMenus) {
  app::StartUp();
  EXPECT_EQ(State.MenuNew, 0);
  EXPECT_EQ(State.MenuHelp, 1);
  EXPECT_EQ(State.MenuLoad, 2);
  EXPECT_EQ(State.MenuAbout, 3);
  EXPECT_EQ(State.MenuQuit, 4);
  const app::MenuTable& m = State.MenuTable;
  EXPECT_EQ(m.MenuTitles[0], u"File");
  EXPECT_EQ(m.MenuTitles[1], u"Help");
  EXPECT_EQ(m.MenuItemCounts[0], 3);
  EXPECT_EQ(m.MenuItemCounts[1], 2);
  EXPECT_THAT(m.MenuItemTexts[0], testing::ElementsAre(u"New", u"Load", u"Quit"));
  EXPECT_THAT(m.MenuItemTexts[1], testing::ElementsAre(u"Help", u"About", u""));
}

TEST_F(StartUpTest, LayoutRowsAndInitialPathsFromTheWorkingFolder) {
  app::StartUp();
  EXPECT_EQ(ui::StartupCount(), 1);
  EXPECT_EQ(State.StartFolder, work.Path());
  const Text sep(1, platform::kFolderSeparator);
  struct Row {
    int64_t x, y, w, h;
    Text text;
  };
  // Indexed by n without a bounds check below, so it needs a row for every n under kControlCount,
  // in table order.
  const Row expected[] = {
      {10, 200, 100, 19, u"Go !"},
      {10, 25, 100, 19, u"Images folder"},
      {10, 70, 100, 19, u"Save files folder"},
      {120, 7, 280, 19, u"Images folder :"},
      {120, 52, 280, 19, u"Save files folder :"},
      {120, 25, 350, 19, work.Path() + u"images" + sep},
      {120, 70, 350, 19, work.Path() + u"files" + sep},
      {0, 0, 0, 0, u""},
  };
  for (int n = 0; n < app::kControlCount; ++n) {
    SCOPED_TRACE(n);
    const app::LayoutRow& row = State.LayoutTable[static_cast<size_t>(n)];
    EXPECT_EQ(row.X, expected[n].x);
    EXPECT_EQ(row.Y, expected[n].y);
    EXPECT_EQ(row.Width, expected[n].w);
    EXPECT_EQ(row.Height, expected[n].h);
    EXPECT_EQ(row.Text, expected[n].text);
  }
  // The folder getters must agree with rows 5 and 6, the rows that hold the two paths.
  EXPECT_EQ(app::ImagesFolder(), State.LayoutTable[5].Text);
  EXPECT_EQ(app::SaveFolder(), State.LayoutTable[6].Text);
  // Start-up neither checks nor creates the two folders.
  EXPECT_FALSE(work.Exists(u"images"));
  EXPECT_FALSE(work.Exists(u"files"));
  EXPECT_EQ(State.ChosenFolder, u"");
  EXPECT_EQ(State.OutputFileApproved, 0);
  EXPECT_EQ(State.QuitRequested, 0);
}

TEST_F(StartUpTest, StartingAgainClearsWhatTheLastRunLeft) {
  app::StartUp();
  // Values that differ from the start-up ones, so that a field the second StartUp skipped would
  // show.
  State.ChosenFolder = u"left over";
  State.QuitRequested = 1;
  State.LastProbe = 42;
  app::StartUp();
  EXPECT_EQ(State.ChosenFolder, u"");
  EXPECT_EQ(State.QuitRequested, 0);
  EXPECT_EQ(State.LastProbe, 0);
}

// A root such as "/" already ends in its separator: adding another would give "//" and
// "//images/".
TEST_F(StartUpTest, ARootWorkingFolderKeepsItsSingleSeparator) {
  const std::filesystem::path root = std::filesystem::current_path().root_path();
  WorkingFolderGuard inRoot(root);
  app::StartUp();
  const Text rootText = TextOf(root);
  ASSERT_EQ(rootText.back(), platform::kFolderSeparator);
  EXPECT_EQ(State.StartFolder, rootText);
  EXPECT_EQ(app::ImagesFolder(), rootText + Folder(u"images"));
  EXPECT_EQ(app::SaveFolder(), rootText + Folder(u"files"));
}

// One case: the displays to script, and the window corner expected from them.
struct Placement {
  std::vector<platform::DisplaySize> displays;
  int64_t x, y;
};

class PlacementTest : public ScenarioTest, public testing::WithParamInterface<Placement> {};

// Each coordinate is half of what the display leaves over: (1920 - 500) / 2 = 710 and (1080 - 300)
// / 2 = 390. An odd remainder tells truncation from rounding down: (499 - 500) / 2 must give 0,
// not -1.
TEST_P(PlacementTest, OuterCornerFromTheClientSizeTruncatedTowardZero) {
  // Must come before StartUp, which computes the placement.
  ui::SetDisplays(GetParam().displays);
  app::StartUp();
  EXPECT_EQ(State.DisplayCount, static_cast<int64_t>(GetParam().displays.size()));
  EXPECT_EQ(State.WindowWidth, 500);
  EXPECT_EQ(State.WindowHeight, 300);
  EXPECT_EQ(State.WindowX, GetParam().x);
  EXPECT_EQ(State.WindowY, GetParam().y);
}

// A display smaller than the window gives a negative corner, and having none counts as a size of 0
// x 0, hence -250 and -150.
INSTANTIATE_TEST_SUITE_P(
    Displays, PlacementTest,
    testing::Values(Placement{{{1920, 1080}}, 710, 390}, Placement{{{1366, 768}}, 433, 234},
                    Placement{{{1025, 768}}, 262, 234}, Placement{{{499, 299}}, 0, 0},
                    Placement{{{400, 200}}, -50, -50},
                    // only display 0 counts
                    Placement{{{800, 600}, {3840, 2160}}, 150, 150}, Placement{{}, -250, -150}),
    [](const auto& test) {
      // GoogleTest needs unique names of letters, digits and underscores, for example
      // 2DisplaysFirst800x600; the empty list is named first because displays[0] would not exist.
      const auto& displays = test.param.displays;
      if (displays.empty()) return std::string("NoDisplay");
      return std::to_string(displays.size()) + "DisplaysFirst" + std::to_string(displays[0].Width) +
             "x" + std::to_string(displays[0].Height);
    });

}  // namespace
