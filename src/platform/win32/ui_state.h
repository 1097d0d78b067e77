// The user-interface backend's one state record: what each number of the program stands for
// natively (window 0, menu bar 0, controls 0-7), the DPI and font, and the queue of events.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/platform.h"
#include "platform/win32/guards.h"
#include "platform/win32/keep_alive.h"

namespace platform::win32 {

inline constexpr int kControlSlots = 8;

struct QueuedEvent {
  int64_t Kind = 0;
  int64_t Source = 0;
  HWND Control = nullptr;  // the control that raised it; null for menu and close events
};

// Declaration order is release order reversed: controls go before the window, the font last.
struct UiState {
  HINSTANCE Instance = nullptr;
  bool ComReady = false;
  FontGuard OwnedFont;
  HFONT Font = nullptr;  // OwnedFont, or the stock font that nobody frees
  int FontDpi = 0;       // the DPI Font was made for
  int Dpi = 96;          // the main window's DPI
  // The DPI the controls' rectangles are scaled to: Dpi grown by the user's text size, as far as
  // the window fits its monitor's work area.
  int LayoutDpi = 96;
  DisplaySize ClientUnits;  // the main window's client size as the program asked for it
  WindowGuard MainWindow;
  HMENU MenuBar = nullptr;      // attached: destroyed with the window
  HMENU CurrentMenu = nullptr;  // the drop-down that AddMenuItem fills
  std::array<WindowGuard, kControlSlots> Controls;
  std::array<Rect, kControlSlots> Places;  // each control's rectangle in 1/96 inch
  HWND FocusBeforeDeactivation = nullptr;
  std::deque<QueuedEvent> Events;
  int64_t LastSource = 0;
  KeepAliveState Alive;
};

// Present between PlatformStartup and PlatformShutdown.
extern std::unique_ptr<UiState> ui;

// The state, asserting that start-up has run.
UiState& Ui();

// Window layer pieces that start-up and shut-down need.
bool RegisterMainWindowClass(HINSTANCE instance);
void UnregisterMainWindowClass(HINSTANCE instance);

// For the backend's own tests: the native window behind a number, null when there is none.
HWND MainWindowHandle();
HWND ControlHandle(int number);

}  // namespace platform::win32
