// The real window layer under Wine's virtual display: the main window, the menu bar and the
// eight controls as the program builds them, re-creation under a number, the keyboard, and the
// events WaitForEvent gives.
#include <windows.h>

// These need <windows.h> first.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/state.h"
#include "platform/platform.h"
#include "platform/win32/display_scale.h"
#include "platform/win32/dpi.h"
#include "platform/win32/ui_state.h"
#include "support/event_order.h"
#include "win32/window_text.h"

namespace {

using testing_support::ClassOf;
using testing_support::WindowText;

using platform::win32::ControlHandle;
using platform::win32::MainWindowHandle;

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
      // (there is no LBS_DISABLENOSCROLL), so they cannot be read back. Of no size, it is no
      // Tab stop (checked below).
      {7, L"ListBox", kBase | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE},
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
    if (c.Class == L"Static" || c.Class == L"ListBox") {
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

HFONT FontOf(HWND control) {
  return reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
}

LONG FontHeight(HFONT font) {
  LOGFONTW description{};
  return ::GetObjectW(font, sizeof description, &description) != 0 ? description.lfHeight : 0;
}

// Wine has one DPI for every monitor and tells no window that it changed, so the message a
// window gets when dragged to a monitor of another scale is sent here by hand: the window takes
// the suggested rectangle, every control its rectangle at the new DPI and the message font made
// for it, once per DPI; a field re-created afterwards is made the same way.
TEST_F(MainWindowTest, DpiChangeTakesTheSuggestedRectangleAndRescalesControlsAndFont) {
  const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  HFONT previous = FontOf(ControlHandle(0));
  for (const int dpi : {144, 192, 96}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    const auto scaled = [dpi](int64_t units) { return ::MulDiv(static_cast<int>(units), dpi, 96); };
    RECT suggested{0, 0, scaled(500), scaled(300)};
    ASSERT_TRUE(::AdjustWindowRectExForDpi(&suggested, static_cast<DWORD>(style), FALSE, 0,
                                           static_cast<UINT>(dpi)));
    ::OffsetRect(&suggested, 40 - suggested.left, 30 - suggested.top);
    const WPARAM dpis = MAKEWPARAM(dpi, dpi);
    ::SendMessageW(window_, WM_DPICHANGED, dpis, reinterpret_cast<LPARAM>(&suggested));

    RECT outer{};
    ASSERT_TRUE(::GetWindowRect(window_, &outer));
    EXPECT_TRUE(::EqualRect(&outer, &suggested));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                             static_cast<UINT>(dpi)));
    const HFONT font = FontOf(ControlHandle(0));
    EXPECT_NE(font, previous);
    EXPECT_EQ(FontHeight(font), metrics.lfMessageFont.lfHeight);
    for (int n = 0; n < app::kControlCount; ++n) {
      SCOPED_TRACE("control " + std::to_string(n));
      const app::LayoutRow& row = app::State.LayoutTable[static_cast<size_t>(n)];
      RECT place{};
      ::GetWindowRect(ControlHandle(n), &place);
      ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
      EXPECT_EQ(place.left, scaled(row.X));
      EXPECT_EQ(place.top, scaled(row.Y));
      EXPECT_EQ(place.right - place.left, scaled(row.Width));
      EXPECT_EQ(place.bottom - place.top, scaled(row.Height));
      EXPECT_EQ(FontOf(ControlHandle(n)), font);
    }

    // The same DPI again makes no new font.
    ::SendMessageW(window_, WM_DPICHANGED, dpis, reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(FontOf(ControlHandle(0)), font);

    const app::LayoutRow& field = app::State.LayoutTable[app::SaveFolderField];
    ASSERT_TRUE(platform::CreatePathField(app::SaveFolderField,
                                          {field.X, field.Y, field.Width, field.Height},
                                          u"D:\\Photos\\", platform::kReadOnlyFlag));
    RECT fresh{};
    ::GetWindowRect(ControlHandle(app::SaveFolderField), &fresh);
    ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&fresh), 2);
    EXPECT_EQ(fresh.left, scaled(field.X));
    EXPECT_EQ(fresh.top, scaled(field.Y));
    EXPECT_EQ(fresh.right - fresh.left, scaled(field.Width));
    EXPECT_EQ(fresh.bottom - fresh.top, scaled(field.Height));
    EXPECT_EQ(FontOf(ControlHandle(app::SaveFolderField)), font);
    previous = font;
  }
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

// The list of no size is no stop: it would take the focus and show it nowhere.
TEST_F(MainWindowTest, TabAndShiftTabFollowCreationOrderAndSkipLabelsAndTheList) {
  const int forward[] = {2, 5, 6, 0, 1, 2};
  for (const int expected : forward) {
    PressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), ControlHandle(expected)) << "Tab towards " << expected;
  }
  BYTE keys[256] = {};
  ASSERT_TRUE(::GetKeyboardState(keys));
  keys[VK_SHIFT] = 0x80;
  ASSERT_TRUE(::SetKeyboardState(keys));
  const int backward[] = {1, 0, 6, 5};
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

// The size a display is placed by: its monitor's rectangle, or its mode where that is missing.
TEST(Win32Displays, PlacementSizeIsTheMonitorsRectangleOrElseTheMode) {
  using platform::DisplaySize;
  const struct {
    const char* What;
    DisplaySize Mode;
    DisplaySize Seen;
    DisplaySize Placed;
  } cases[] = {
      {"both known", {1920, 1080}, {1920, 1080}, {1920, 1080}},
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

// Rectangles of 1/96 inch in pixels: each edge and length rounded on its own, half away from
// zero; displays the other way.
TEST(Win32DisplayScale, RectanglesAndDisplaysAtEachScale) {
  using platform::Rect;
  const struct {
    int Dpi;
    Rect Pixels;                    // of the "Images folder" button, {10, 25, 100, 19}
    platform::DisplaySize Display;  // 1920 x 1080 in 1/96 inch
  } cases[] = {
      {96, {10, 25, 100, 19}, {1920, 1080}},
      {120, {13, 31, 125, 24}, {1536, 864}},
      {144, {15, 38, 150, 29}, {1280, 720}},
      {192, {20, 50, 200, 38}, {960, 540}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("dpi " + std::to_string(c.Dpi));
    const Rect pixels = platform::win32::ToPixels(Rect{10, 25, 100, 19}, c.Dpi);
    EXPECT_EQ(pixels.X, c.Pixels.X);
    EXPECT_EQ(pixels.Y, c.Pixels.Y);
    EXPECT_EQ(pixels.Width, c.Pixels.Width);
    EXPECT_EQ(pixels.Height, c.Pixels.Height);
    const platform::DisplaySize units = platform::win32::ToUnits({1920, 1080}, c.Dpi);
    EXPECT_EQ(units.Width, c.Display.Width);
    EXPECT_EQ(units.Height, c.Display.Height);
  }
  EXPECT_EQ(platform::win32::ToPixels(-5, 144), -8);
  EXPECT_EQ(platform::win32::ToUnits(1366, 144), 911);
}

// A window the program centred in 1/96 inch lands where the same rule, worked in the display's
// pixels with the scaled size, puts it: (display - size) / 2, truncating toward zero. Scaling
// the 1/96-inch place instead would miss by a pixel: 648 and 353 for 1920 x 1080 at 125 %.
TEST(Win32DisplayScale, CentredPlaceFollowsTheRuleInPixels) {
  const struct {
    int64_t DisplayPixels;
    int64_t Size;
    int Dpi;
    int64_t Expected;
  } cases[] = {
      {1920, 500, 96, 710},  {1025, 500, 96, 262},  {1080, 300, 96, 390},   {1920, 500, 120, 647},
      {1080, 300, 120, 352}, {1024, 500, 120, 199}, {1920, 500, 144, 585},  {1366, 500, 144, 308},
      {768, 300, 144, 159},  {1920, 500, 192, 460}, {3840, 500, 192, 1420}, {0, 500, 144, -375},
      {400, 500, 120, -112},
  };
  for (const auto& c : cases) {
    const int64_t displayUnits = platform::win32::ToUnits(c.DisplayPixels, c.Dpi);
    // The program's own rule, in 1/96 inch.
    const int64_t place = (displayUnits - c.Size) / 2;
    EXPECT_EQ(platform::win32::PlaceInPixels(place, c.Size, displayUnits, c.DisplayPixels, c.Dpi),
              c.Expected)
        << c.DisplayPixels << " pixels at " << c.Dpi << " dpi";
  }
  // A place off the centre keeps its distance from it: the left edge of the display stays there.
  EXPECT_EQ(platform::win32::PlaceInPixels(0, 500, 1280, 1920, 144), 0);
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

struct ChildControl {
  RECT Place{};
  SIZE Text{};
};

struct ChildReport {
  int Dpi = -1;
  long long DisplayWidth = -1;
  long long DisplayHeight = -1;
  long Left = -1;
  long Top = -1;
  long ClientWidth = -1;
  long ClientHeight = -1;
  long MenuBarHeight = -1;
  std::vector<ChildControl> Controls;
};

// Runs the program's start-up and construction in a process of its own (the child beside this
// test program, with the program's manifest), which reports what it built.
ChildReport StartUpInAChild() {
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
  ChildReport report;
  if (!::CreateProcessW(child.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start the child, error " << ::GetLastError();
    return report;
  }
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  EXPECT_EQ(exitCode, 0u);
  if (FILE* in = ::_wfopen(result, L"r")) {
    EXPECT_EQ(std::fscanf(in, "%d %lld %lld %ld %ld %ld %ld %ld", &report.Dpi, &report.DisplayWidth,
                          &report.DisplayHeight, &report.Left, &report.Top, &report.ClientWidth,
                          &report.ClientHeight, &report.MenuBarHeight),
              8);
    int number = 0;
    ChildControl control;
    while (std::fscanf(in, "%d %ld %ld %ld %ld %ld %ld", &number, &control.Place.left,
                       &control.Place.top, &control.Place.right, &control.Place.bottom,
                       &control.Text.cx, &control.Text.cy) == 7) {
      EXPECT_EQ(number, static_cast<int>(report.Controls.size()));
      report.Controls.push_back(control);  // right and bottom hold width and height
    }
    std::fclose(in);
  }
  ::DeleteFileW(result);
  return report;
}

// What the child built at `dpi` with the layout drawn at `layoutDpi` (the DPI grown by the
// user's text size): the client area, every control's rectangle and the window's place are the
// 100 % ones scaled (rounded), the place worked by the centring rule in the display's pixels, and
// every fixed text fits its control in the control's own font.
void ExpectWholeWindowScaled(const ChildReport& report, int dpi, int layoutDpi) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  ASSERT_TRUE(::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
  const int displayWidth = static_cast<int>(mode.dmPelsWidth);
  const int displayHeight = static_cast<int>(mode.dmPelsHeight);
  app::StartUp();  // the table, at 1/96 inch, as the child fills it
  const auto table = app::State.LayoutTable;
  const auto scaled = [layoutDpi](int64_t units) {
    return ::MulDiv(static_cast<int>(units), layoutDpi, 96);
  };
  EXPECT_EQ(report.Dpi, dpi);
  EXPECT_EQ(report.DisplayWidth, ::MulDiv(displayWidth, 96, layoutDpi));
  EXPECT_EQ(report.DisplayHeight, ::MulDiv(displayHeight, 96, layoutDpi));
  EXPECT_EQ(report.Left, (displayWidth - scaled(500)) / 2);
  EXPECT_EQ(report.Top, (displayHeight - scaled(300)) / 2);
  EXPECT_EQ(report.ClientWidth, scaled(500));
  // The menu bar, attached after, takes its height from the client area.
  EXPECT_GT(report.MenuBarHeight, 0);
  EXPECT_GE(report.ClientHeight + report.MenuBarHeight, scaled(300) - 1);
  EXPECT_LE(report.ClientHeight + report.MenuBarHeight, scaled(300) + 1);
  ASSERT_EQ(report.Controls.size(), table.size());
  for (size_t n = 0; n < table.size(); ++n) {
    SCOPED_TRACE("control " + std::to_string(n));
    const app::LayoutRow& row = table[n];
    const ChildControl& control = report.Controls[n];
    EXPECT_EQ(control.Place.left, scaled(row.X));
    EXPECT_EQ(control.Place.top, scaled(row.Y));
    EXPECT_EQ(control.Place.right, scaled(row.Width));
    EXPECT_EQ(control.Place.bottom, scaled(row.Height));
    const app::ControlKind kind = app::ControlKindOf(static_cast<int>(n));
    if (kind != app::ControlKind::Button && kind != app::ControlKind::Label) continue;
    // A push button draws its text inside a border and a focus rectangle, a few pixels at
    // 100 % and scaled with the rest.
    const LONG margin = kind == app::ControlKind::Button ? 2 * scaled(3) : 0;
    EXPECT_GT(control.Text.cx, 0);
    EXPECT_LE(control.Text.cx + margin, control.Place.right) << Wide(row.Text);
    EXPECT_LE(control.Text.cy, control.Place.bottom) << Wide(row.Text);
  }
}

// The layout is in 1/96 inch and scales whole with the display.
// Wine gives a scale per process from LogPixels; Windows would give it per display.
TEST(Win32Displays, ScaledDisplayScalesTheWholeWindowAndItsTextsFit) {
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    const DisplayScaleGuard scale(static_cast<DWORD>(dpi));
    ExpectWholeWindowScaled(StartUpInAChild(), dpi, dpi);
  }
}

// Sets the message font's height for this program and every one started from now on, and puts
// the old font back, as Windows' "Text size" setting changes it. Saved to the user's profile
// (SPIF_UPDATEINIFILE): Wine keeps a change made without it in a key of its own that would
// outlive the test and win over the profile.
class MessageFontGuard {
 public:
  explicit MessageFontGuard(LONG height) {
    original_.cbSize = sizeof original_;
    EXPECT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof original_, &original_, 0));
    NONCLIENTMETRICSW metrics = original_;
    metrics.lfMessageFont.lfHeight = height;
    EXPECT_TRUE(::SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof metrics, &metrics,
                                        SPIF_UPDATEINIFILE));
  }
  ~MessageFontGuard() {
    ::SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof original_, &original_,
                            SPIF_UPDATEINIFILE);
  }
  MessageFontGuard(const MessageFontGuard&) = delete;
  MessageFontGuard& operator=(const MessageFontGuard&) = delete;

 private:
  NONCLIENTMETRICSW original_{};
};

// A message font 1.5 times the default 9 points (18 pixels at 96 dpi, where the default is 12)
// lays the whole window out 1.5 times larger, as a display at 144 dpi does, texts whole.
TEST(Win32Displays, LargerTextGrowsTheWholeWindowAndItsTextsFit) {
  const MessageFontGuard text(-18);
  const DisplayScaleGuard scale(96);
  ExpectWholeWindowScaled(StartUpInAChild(), 96, 144);
}

// The message font against the 9-point default at each DPI; a font no larger leaves the DPI.
TEST(Win32DisplayScale, TextSizeGrowsTheLayoutDpi) {
  const struct {
    int Dpi;
    int FontHeight;
    int Expected;
  } cases[] = {
      {96, -12, 96},   {96, -11, 96},   {96, 12, 96},    {96, -18, 144},  {96, -24, 192},
      {120, -15, 120}, {120, -18, 144}, {144, -27, 216}, {144, -18, 144}, {192, -48, 384},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::win32::TextScaledDpi(c.Dpi, c.FontHeight), c.Expected)
        << c.FontHeight << " at " << c.Dpi << " dpi";
  }
}

// Text too large for the window to fit the work area: the layout DPI is the largest at which
// the window still fits, and never below the display's.
TEST(Win32DisplayScale, LayoutStaysInsideTheWorkArea) {
  constexpr DWORD kStyle = 0xCB0000;
  const platform::DisplaySize client{500, 300};
  const auto outerAt = [&](int layoutDpi) {
    RECT outer{0, 0, ::MulDiv(500, layoutDpi, 96), ::MulDiv(300, layoutDpi, 96)};
    EXPECT_TRUE(::AdjustWindowRectExForDpi(&outer, kStyle, FALSE, 0, 96));
    return outer;
  };
  const RECT work{0, 0, 1280, 690};
  const int layout = platform::win32::FittingLayoutDpi(288, 96, client, kStyle, work);
  EXPECT_LT(layout, 288);
  RECT outer = outerAt(layout);
  EXPECT_LE(outer.bottom - outer.top, 690);
  EXPECT_LE(outer.right - outer.left, 1280);
  outer = outerAt(layout + 1);
  EXPECT_GT(outer.bottom - outer.top, 690);
  EXPECT_EQ(platform::win32::FittingLayoutDpi(144, 96, client, kStyle, work), 144);
  EXPECT_EQ(platform::win32::FittingLayoutDpi(288, 96, client, kStyle, RECT{0, 0, 400, 200}), 96);
}

// The "Text size" changed while the program runs: the system's WM_SETTINGCHANGE for the
// non-client metrics gives the controls their rectangles at the new size, the window its new
// client size and the font its new height; set back, all is as the table says again.
TEST_F(MainWindowTest, TextSizeChangedWhileRunningRelaysTheWindowOut) {
  const int dpi = static_cast<int>(::GetDpiForWindow(window_));
  std::optional<MessageFontGuard> text;
  for (const LONG height : {LONG{::MulDiv(-18, dpi, 96)}, LONG{0}}) {
    if (height != 0)
      text.emplace(height);
    else
      text.reset();
    NONCLIENTMETRICSW now{};
    now.cbSize = sizeof now;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof now, &now, 0));
    SCOPED_TRACE("message font " + std::to_string(now.lfMessageFont.lfHeight));
    ::SendMessageW(window_, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
    const int layoutDpi = platform::win32::TextScaledDpi(dpi, now.lfMessageFont.lfHeight);
    const auto scaled = [layoutDpi](int64_t units) {
      return ::MulDiv(static_cast<int>(units), layoutDpi, 96);
    };
    RECT client{};
    ::GetClientRect(window_, &client);
    MENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    ASSERT_TRUE(::GetMenuBarInfo(window_, OBJID_MENU, 0, &bar));
    EXPECT_EQ(client.right, scaled(500));
    EXPECT_NEAR(client.bottom + (bar.rcBar.bottom - bar.rcBar.top), scaled(300), 1);
    EXPECT_EQ(FontHeight(FontOf(ControlHandle(0))), now.lfMessageFont.lfHeight);
    for (int n = 0; n < app::kControlCount; ++n) {
      const app::LayoutRow& row = app::State.LayoutTable[static_cast<size_t>(n)];
      RECT place{};
      ::GetWindowRect(ControlHandle(n), &place);
      ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
      EXPECT_EQ(place.left, scaled(row.X)) << n;
      EXPECT_EQ(place.top, scaled(row.Y)) << n;
      EXPECT_EQ(place.right - place.left, scaled(row.Width)) << n;
      EXPECT_EQ(place.bottom - place.top, scaled(row.Height)) << n;
    }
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
