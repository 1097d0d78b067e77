// Construction of the main window from MenuTable and LayoutTable.
#include "app/main_window.h"

#include "app/state.h"

namespace app {

namespace {

constexpr uint32_t kMainWindowStyle = 0xCB0000;  // caption, system menu, minimise, maximise

platform::Rect RectOf(const LayoutRow& row) { return {row.X, row.Y, row.Width, row.Height}; }

}  // namespace

bool BuildMainWindow() {
  const platform::Rect frame{State.WindowX, State.WindowY, State.WindowWidth, State.WindowHeight};
  if (!platform::CreateMainWindow(0, frame, u"Orvanta", kMainWindowStyle)) return false;
  if (!platform::CreateMenuBar(0, 0)) return false;

  const MenuTable& menus = State.MenuTable;
  for (int m = 0; m < 2; ++m) {
    platform::AddMenuTitle(menus.MenuTitles[m]);
    for (int k = 0; k < menus.MenuItemCounts[m]; ++k) {
      platform::AddMenuItem(menus.MenuItemIds[m][k], menus.MenuItemTexts[m][k]);
    }
  }

  // A control that cannot be made is simply missing; the program runs on without it.
  for (int n = 0; n < kControlCount; ++n) {
    const LayoutRow& row = State.LayoutTable[n];
    switch (ControlKindOf(n)) {
      case ControlKind::Button:
        platform::CreateButton(n, RectOf(row), row.Text);
        break;
      case ControlKind::Label:
        platform::CreateLabel(n, RectOf(row), row.Text);
        break;
      case ControlKind::PathField:
        platform::CreatePathField(n, RectOf(row), row.Text, platform::kReadOnlyFlag);
        break;
      case ControlKind::List:
        platform::CreateList(n, RectOf(row));
        platform::AppendListItem(n, -1, row.Text);
        break;
    }
  }
  platform::FocusControl(ImagesFolderButton);
  return true;
}

}  // namespace app
