// Start-up: the platform layer, the working folder, the primary display, and the tables.
#include "app/state.h"

namespace app {

AppState State;

ControlKind ControlKindOf(int row) {
  if (row <= SaveFolderButton) return ControlKind::Button;
  if (row <= SaveFolderLabel) return ControlKind::Label;
  if (row <= SaveFolderField) return ControlKind::PathField;
  return ControlKind::List;
}

namespace {

void FillMenuTable(AppState& s) {
  MenuTable& m = s.MenuTable;
  m.MenuTitles = {u"File", u"Help", u""};
  m.MenuItemCounts = {3, 2, 0};
  for (int menu = 0; menu < 2; ++menu) {
    for (int item = 0; item < m.MenuItemCounts[menu]; ++item) {
      m.MenuItemIds[menu][item] = menu + item * (m.MenuItemCounts[0] - 1);
    }
  }
  m.MenuItemTexts[0] = {u"New", u"Load", u"Quit"};
  m.MenuItemTexts[1] = {u"Help", u"About", u""};
  s.MenuNew = m.MenuItemIds[0][0];
  s.MenuLoad = m.MenuItemIds[0][1];
  s.MenuQuit = m.MenuItemIds[0][2];
  s.MenuHelp = m.MenuItemIds[1][0];
  s.MenuAbout = m.MenuItemIds[1][1];
}

void FillLayoutTable(AppState& s) {
  const Text sep(1, platform::kFolderSeparator);
  // Row 7, the list, keeps its zero geometry and empty text.
  s.LayoutTable[GoButton] = {10, 200, 100, 19, u"Go !"};
  s.LayoutTable[ImagesFolderButton] = {10, 25, 100, 19, u"Images folder"};
  s.LayoutTable[SaveFolderButton] = {10, 70, 100, 19, u"Save files folder"};
  s.LayoutTable[ImagesFolderLabel] = {120, 7, 280, 19, u"Images folder :"};
  s.LayoutTable[SaveFolderLabel] = {120, 52, 280, 19, u"Save files folder :"};
  // Plain concatenation: the folders need not exist and are neither checked nor created.
  s.LayoutTable[ImagesFolderField] = {120, 25, 350, 19, s.StartFolder + u"images" + sep};
  s.LayoutTable[SaveFolderField] = {120, 70, 350, 19, s.StartFolder + u"files" + sep};
}

}  // namespace

void StartUp() {
  State = AppState{};
  platform::PlatformStartup();
  State.StartFolder = platform::WorkingFolder();

  State.DisplayCount = platform::CountDisplays();
  const platform::DisplaySize primary = platform::GetDisplaySize(0);
  State.DisplayWidth = primary.Width;
  State.DisplayHeight = primary.Height;

  State.ChosenFolder.clear();
  State.OutputFileApproved = 0;
  State.WindowWidth = 500;
  State.WindowHeight = 300;
  // The outer corner is placed with the client size, so the frame sits slightly right of and
  // below the centre. C++ division truncates toward zero, as intended for narrow displays.
  State.WindowX = (State.DisplayWidth - State.WindowWidth) / 2;
  State.WindowY = (State.DisplayHeight - State.WindowHeight) / 2;

  FillMenuTable(State);
  FillLayoutTable(State);
  State.QuitRequested = 0;
}

}  // namespace app
