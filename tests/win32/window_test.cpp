// The real window layer under Wine's virtual display: the main window, the menu bar and the
// eight controls as the program builds them, re-creation under a number, the keyboard, and the
// events WaitForEvent gives.
#include <windows.h>

// These need <windows.h> first.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/state.h"
#include "platform/platform.h"
#include "platform/win32/display_scale.h"
#include "platform/win32/ui_state.h"
#include "support/event_order.h"

namespace {

using platform::win32::ControlHandle;
using platform::win32::MainWindowHandle;

std::wstring WindowText(HWND window) {
  wchar_t buffer[512] = {};
  ::GetWindowTextW(window, buffer, 512);
  return buffer;
}

std::wstring ClassOf(HWND window) {
  wchar_t buffer[64] = {};
  ::GetClassNameW(window, buffer, 64);
  return buffer;
}

// The width of an icon's image, 0 when there is no icon.
LONG IconWidth(ULONG_PTR classIcon) {
  ICONINFO info{};
  if (classIcon == 0 || !::GetIconInfo(reinterpret_cast<HICON>(classIcon), &info)) return 0;
  BITMAP bitmap{};
  ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

std::wstring Wide(const platform::Text& text) { return std::wstring(text.begin(), text.end()); }

// The program's own start-up and construction; shut-down without ending the process.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartUp();
    ASSERT_TRUE(app::BuildMainWindow());
    window_ = MainWindowHandle();
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { platform::PlatformShutdown(); }

  // Posts a close request behind whatever is queued and collects the control events the
  // backend gives until the CloseEvent, which must come.
  std::vector<int64_t> ControlEventsUntilClose() {
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
    return test_support::ControlSourcesUntilClose();
  }

  void PressKey(WPARAM key) {
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, key, 1);
    ::PostMessageW(::GetFocus(), WM_KEYUP, key, 0xC0000001);
    ControlEventsUntilClose();
  }

  HWND window_ = nullptr;
};

TEST_F(MainWindowTest, PlaceSizeStyleAndLook) {
  RECT outer{};
  ASSERT_TRUE(::GetWindowRect(window_, &outer));
  EXPECT_EQ(outer.left, app::State.WindowX);
  EXPECT_EQ(outer.top, app::State.WindowY);

  RECT client{};
  ASSERT_TRUE(::GetClientRect(window_, &client));
  EXPECT_EQ(client.right, 500);
  // The menu bar came after the window and took its height from the client area.
  MENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  ASSERT_TRUE(::GetMenuBarInfo(window_, OBJID_MENU, 0, &bar));
  const LONG barHeight = bar.rcBar.bottom - bar.rcBar.top;
  EXPECT_GT(barHeight, 0);
  EXPECT_LT(client.bottom, 300);
  EXPECT_GE(client.bottom + barHeight, 299);
  EXPECT_LE(client.bottom + barHeight, 301);

  const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  EXPECT_EQ(style & 0xCB0000, 0xCB0000);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_CHILD | WS_POPUP), 0);
  EXPECT_TRUE(style & WS_VISIBLE);
  const LONG_PTR extended = ::GetWindowLongPtrW(window_, GWL_EXSTYLE);
  EXPECT_EQ(extended & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE), 0);

  EXPECT_EQ(WindowText(window_), L"Orvanta");
  EXPECT_EQ(::GetActiveWindow(), window_);
  EXPECT_FALSE(::IsIconic(window_));
  EXPECT_EQ(::GetClassLongPtrW(window_, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
  // The program's own icon: large for the taskbar and Alt+Tab, small for the title bar.
  EXPECT_EQ(IconWidth(::GetClassLongPtrW(window_, GCLP_HICON)), ::GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(IconWidth(::GetClassLongPtrW(window_, GCLP_HICONSM)), ::GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(reinterpret_cast<HCURSOR>(::GetClassLongPtrW(window_, GCLP_HCURSOR)),
            ::LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(MainWindowTest, MenuBarHoldsFileAndHelp) {
  const HMENU bar = ::GetMenu(window_);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(::GetMenuItemCount(bar), 2);
  const struct {
    int Menu;
    std::wstring Title;
    std::vector<std::pair<UINT, std::wstring>> Items;
  } menus[] = {{0, L"File", {{0, L"New"}, {2, L"Load"}, {4, L"Quit"}}},
               {1, L"Help", {{1, L"Help"}, {3, L"About"}}}};
  for (const auto& menu : menus) {
    wchar_t text[64] = {};
    ::GetMenuStringW(bar, static_cast<UINT>(menu.Menu), text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), menu.Title);
    const HMENU popup = ::GetSubMenu(bar, menu.Menu);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(::GetMenuItemCount(popup), static_cast<int>(menu.Items.size()));
    for (size_t k = 0; k < menu.Items.size(); ++k) {
      EXPECT_EQ(::GetMenuItemID(popup, static_cast<int>(k)), menu.Items[k].first);
      ::GetMenuStringW(popup, static_cast<UINT>(k), text, 64, MF_BYPOSITION);
      EXPECT_EQ(std::wstring(text), menu.Items[k].second);
    }
  }
}

TEST_F(MainWindowTest, EachControlAsTheLayoutSays) {
  constexpr DWORD kBase = WS_CHILD | WS_VISIBLE | WS_GROUP;
  const struct {
    int Number;
    std::wstring Class;
    DWORD Style;
    DWORD Extended;
  } controls[] = {
      {0, L"Button", kBase | WS_TABSTOP | BS_PUSHBUTTON, 0},
      {1, L"Button", kBase | WS_TABSTOP | BS_PUSHBUTTON, 0},
      {2, L"Button", kBase | WS_TABSTOP | BS_PUSHBUTTON, 0},
      {3, L"Static", kBase | SS_NOPREFIX | SS_LEFT, 0},
      {4, L"Static", kBase | SS_NOPREFIX | SS_LEFT, 0},
      {5, L"Edit", kBase | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE},
      {6, L"Edit", kBase | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE},
      // A list box drops WS_VSCROLL and WS_HSCROLL from its style while it hides the bars
      // (there is no LBS_DISABLENOSCROLL), so they cannot be read back.
      {7, L"ListBox", kBase | WS_TABSTOP | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
       WS_EX_CLIENTEDGE},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE("control " + std::to_string(c.Number));
    const HWND control = ControlHandle(c.Number);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(::GetParent(control), window_);
    EXPECT_EQ(::GetDlgItem(window_, c.Number), control);
    EXPECT_EQ(::GetDlgCtrlID(control), c.Number);
    EXPECT_EQ(ClassOf(control), c.Class);
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE));
    EXPECT_EQ(style & c.Style, c.Style);
    if (c.Class == L"Static") {
      EXPECT_EQ(style & WS_TABSTOP, 0u);
    }
    const DWORD extended = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_EXSTYLE));
    EXPECT_EQ(extended & WS_EX_CLIENTEDGE, c.Extended);

    const app::LayoutRow& row = app::State.LayoutTable[static_cast<size_t>(c.Number)];
    if (c.Class != L"ListBox") {
      EXPECT_EQ(WindowText(control), Wide(row.Text));
    }
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, row.X);
    EXPECT_EQ(place.top, row.Y);
    EXPECT_EQ(place.right - place.left, row.Width);
    EXPECT_EQ(place.bottom - place.top, row.Height);
    EXPECT_NE(::SendMessageW(control, WM_GETFONT, 0, 0), 0);
  }
  // The list holds one item, and it is empty.
  EXPECT_EQ(::SendMessageW(ControlHandle(7), LB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(::SendMessageW(ControlHandle(7), LB_GETTEXTLEN, 0, 0), 0);
}

TEST_F(MainWindowTest, ImagesFolderButtonHasTheFocus) {
  EXPECT_EQ(::GetFocus(), ControlHandle(app::ImagesFolderButton));
}

TEST_F(MainWindowTest, RecreatedFieldReplacesTheOldAndItsPendingEventsAreDropped) {
  const HWND old = ControlHandle(5);
  // A notification of the old field is waiting when the field is re-created.
  ::SendMessageW(window_, WM_COMMAND, MAKEWPARAM(5, EN_SETFOCUS), reinterpret_cast<LPARAM>(old));
  ASSERT_TRUE(platform::CreatePathField(5, {120, 25, 350, 19}, u"D:\\Photos\\", 0x800));
  const HWND fresh = ControlHandle(5);
  EXPECT_NE(fresh, old);
  EXPECT_FALSE(::IsWindow(old));
  EXPECT_EQ(::GetDlgItem(window_, 5), fresh);
  EXPECT_EQ(WindowText(fresh), L"D:\\Photos\\");
  // A notification of the new one after that is delivered.
  ::SendMessageW(window_, WM_COMMAND, MAKEWPARAM(5, EN_SETFOCUS), reinterpret_cast<LPARAM>(fresh));
  EXPECT_EQ(ControlEventsUntilClose(), std::vector<int64_t>{5});
}

TEST_F(MainWindowTest, CloseRequestGivesCloseEventAndTheWindowStays) {
  ::PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(platform::WaitForEvent(), platform::kCloseEvent);
  EXPECT_EQ(platform::EventSource(), 0);
  EXPECT_TRUE(::IsWindow(window_));
  EXPECT_TRUE(::IsWindowVisible(window_));
}

TEST_F(MainWindowTest, MenuAndButtonCommandsBecomeEventsInOrder) {
  ::PostMessageW(window_, WM_COMMAND, MAKEWPARAM(3, 0), 0);
  ::PostMessageW(ControlHandle(0), BM_CLICK, 0, 0);
  ::PostMessageW(window_, WM_COMMAND, MAKEWPARAM(4, 0), 0);
  test_support::ExpectNextEvents(
      {{platform::kMenuEvent, 3}, {platform::kControlEvent, 0}, {platform::kMenuEvent, 4}});
}

TEST_F(MainWindowTest, SpaceClicksTheFocusedButton) {
  ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_SPACE, 1);
  ::PostMessageW(::GetFocus(), WM_KEYUP, VK_SPACE, 0xC0000001);
  EXPECT_EQ(ControlEventsUntilClose(), std::vector<int64_t>{app::ImagesFolderButton});
}

// Enter presses the focused button exactly as Space does: one click per press, even while the
// key repeats. On a path field or the list it presses nothing, and above all never "Images
// folder", whose number is IDOK's. Escape presses nothing anywhere.
TEST_F(MainWindowTest, EnterPressesTheFocusedButtonOnly) {
  const auto press = [](WPARAM key) {
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, key, 1);
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, key, 0x40000001);  // held down: a repeat
    ::PostMessageW(::GetFocus(), WM_KEYUP, key, 0xC0000001);
  };
  for (const int button : {0, 1, 2}) {
    platform::FocusControl(button);
    ControlEventsUntilClose();
    press(VK_RETURN);
    EXPECT_EQ(ControlEventsUntilClose(), std::vector<int64_t>{button}) << "Enter on " << button;
    press(VK_ESCAPE);
    EXPECT_EQ(ControlEventsUntilClose(), std::vector<int64_t>{}) << "Escape on " << button;
  }
  for (const int other : {5, 6, 7}) {
    platform::FocusControl(other);
    ControlEventsUntilClose();
    for (const WPARAM key : {VK_RETURN, VK_ESCAPE}) {
      press(key);
      for (const int64_t source : ControlEventsUntilClose()) {
        EXPECT_GE(source, 5) << "key " << key << " on " << other << " ran button " << source;
      }
      EXPECT_EQ(::GetFocus(), ControlHandle(other));
    }
  }
}

TEST_F(MainWindowTest, TabAndShiftTabFollowCreationOrderAndSkipLabels) {
  const int forward[] = {2, 5, 6, 7, 0, 1};
  for (const int expected : forward) {
    PressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), ControlHandle(expected)) << "Tab towards " << expected;
  }
  BYTE keys[256] = {};
  ASSERT_TRUE(::GetKeyboardState(keys));
  keys[VK_SHIFT] = 0x80;
  ASSERT_TRUE(::SetKeyboardState(keys));
  const int backward[] = {0, 7, 6};
  for (const int expected : backward) {
    PressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), ControlHandle(expected)) << "Shift+Tab towards " << expected;
  }
  keys[VK_SHIFT] = 0;
  ::SetKeyboardState(keys);
}

TEST_F(MainWindowTest, FocusComesBackAfterDeactivation) {
  platform::FocusControl(6);
  ASSERT_EQ(::GetFocus(), ControlHandle(6));
  const HWND other = ::CreateWindowExW(0, L"Static", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                       nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ::SetActiveWindow(other);
  EXPECT_NE(::GetFocus(), ControlHandle(6));
  ::SetActiveWindow(window_);
  EXPECT_EQ(::GetFocus(), ControlHandle(6));
  ::DestroyWindow(other);
}

// The primary display is number 0 and is the screen; indexes past either end have no size.
TEST(Win32Displays, PrimaryIsTheScreenAndOutsideIndexesAreEmpty) {
  const int64_t count = platform::CountDisplays();
  ASSERT_GE(count, 1);
  const platform::DisplaySize primary = platform::GetDisplaySize(0);
  EXPECT_EQ(primary.Width, ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(primary.Height, ::GetSystemMetrics(SM_CYSCREEN));
  for (const int64_t outside : {int64_t{-1}, count, count + 5}) {
    const platform::DisplaySize none = platform::GetDisplaySize(outside);
    EXPECT_EQ(none.Width, 0) << "index " << outside;
    EXPECT_EQ(none.Height, 0) << "index " << outside;
  }
}

// The size a display is placed by, from its mode (physical pixels) and its rectangle as this
// DPI-unaware program is given it.
TEST(Win32Displays, PlacementSizeIsTheSizeTheProgramSees) {
  using platform::DisplaySize;
  const struct {
    const char* What;
    DisplaySize Mode;
    DisplaySize Seen;
    DisplaySize Placed;
  } cases[] = {
      {"100 %", {1920, 1080}, {1920, 1080}, {1920, 1080}},
      {"125 %", {1920, 1080}, {1536, 864}, {1536, 864}},
      {"150 %", {1920, 1080}, {1280, 720}, {1280, 720}},
      {"175 %, not a whole division", {1920, 1080}, {1097, 617}, {1097, 617}},
      {"200 % on 4K", {3840, 2160}, {1920, 1080}, {1920, 1080}},
      {"two displays: the first at 100 %", {2560, 1440}, {2560, 1440}, {2560, 1440}},
      {"two displays: the second at 150 %", {3840, 2160}, {2560, 1440}, {2560, 1440}},
      {"rectangle not found: the mode", {1920, 1080}, {0, 0}, {1920, 1080}},
      {"mode unreadable: the rectangle", {0, 0}, {1280, 720}, {1280, 720}},
      {"nothing known", {0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    const DisplaySize placed = platform::win32::PlacementSize(c.Mode, c.Seen);
    EXPECT_EQ(placed.Width, c.Placed.Width) << c.What;
    EXPECT_EQ(placed.Height, c.Placed.Height) << c.What;
  }
}

// Sets the display scale for every program started from now on, and puts the old one back.
// Wine takes its scale from LogPixels, which each new process reads; Windows sets it per display
// in its settings.
class DisplayScaleGuard {
 public:
  explicit DisplayScaleGuard(DWORD dpi) {
    EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    DWORD size = sizeof previous_;
    hadOne_ = ::RegQueryValueExW(key_, kValue, nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&previous_), &size) == ERROR_SUCCESS;
    EXPECT_EQ(Set(dpi), ERROR_SUCCESS);
  }
  ~DisplayScaleGuard() {
    if (hadOne_) {
      Set(previous_);
    } else {
      ::RegDeleteValueW(key_, kValue);
    }
    ::RegCloseKey(key_);
  }
  DisplayScaleGuard(const DisplayScaleGuard&) = delete;
  DisplayScaleGuard& operator=(const DisplayScaleGuard&) = delete;

 private:
  static constexpr const wchar_t* kValue = L"LogPixels";
  LSTATUS Set(DWORD dpi) {
    return ::RegSetValueExW(key_, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                            sizeof dpi);
  }
  HKEY key_ = nullptr;
  DWORD previous_ = 0;
  bool hadOne_ = false;
};

struct ChildPlacement {
  long long Width = -1;
  long long Height = -1;
  long Left = -1;
  long Top = -1;
};

// Runs the program's start-up and construction in a process of its own (the child beside this
// test program, which asks for what Windows gives a program declaring no DPI awareness).
ChildPlacement StartUpInAChild() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring child = self;
  child.resize(child.find_last_of(L"\\/") + 1);
  child += L"win32_scaled_display_child.exe";
  wchar_t folder[MAX_PATH] = {};
  wchar_t result[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  ::GetTempFileNameW(folder, L"dpi", 0, result);
  std::wstring commandLine = L"\"" + child + L"\" \"" + result + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ChildPlacement placement;
  if (!::CreateProcessW(child.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start the child, error " << ::GetLastError();
    return placement;
  }
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  EXPECT_EQ(exitCode, 0u);
  if (FILE* in = ::_wfopen(result, L"r")) {
    EXPECT_EQ(std::fscanf(in, "%lld %lld %ld %ld", &placement.Width, &placement.Height,
                          &placement.Left, &placement.Top),
              4);
    std::fclose(in);
  }
  ::DeleteFileW(result);
  return placement;
}

// A program that declares no DPI awareness is given a smaller desktop on a scaled display
// (1920 x 1080 at 150 % is 1280 x 720 to it) while the display's mode stays physical. The
// window must be measured and placed in the same space: centred at every scale.
TEST(Win32Displays, ScaledDisplayCentresTheWindowInTheProgramsOwnCoordinates) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  ASSERT_TRUE(::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
  for (const DWORD dpi : {96u, 120u, 144u, 192u}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    const DisplayScaleGuard scale(dpi);
    const ChildPlacement placed = StartUpInAChild();
    const long long width = ::MulDiv(static_cast<int>(mode.dmPelsWidth), 96, static_cast<int>(dpi));
    const long long height =
        ::MulDiv(static_cast<int>(mode.dmPelsHeight), 96, static_cast<int>(dpi));
    EXPECT_EQ(placed.Width, width);
    EXPECT_EQ(placed.Height, height);
    EXPECT_EQ(placed.Left, (width - 500) / 2);
    EXPECT_EQ(placed.Top, (height - 300) / 2);
  }
}

TEST_F(MainWindowTest, CommonControlsSixAreLoaded) {
  // BCM_GETIDEALSIZE is answered by version 6 only; this program embeds the product's manifest.
  SIZE ideal{};
  const bool answered =
      ::SendMessageW(ControlHandle(0), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) != 0;
  EXPECT_TRUE(answered);
}

}  // namespace
