// The user-interface backend's one state record: what each number of the program stands for
// natively (window 0, menu bar 0, controls 0-7), the style of the controls, and the queue of
// events.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/gtk/guards.h"
#include "platform/gtk/keep_alive.h"
#include "platform/gtk/text_fit.h"
#include "platform/platform.h"

namespace platform::gtk {

inline constexpr int kControlSlots = 8;

struct QueuedEvent {
  int64_t Kind = 0;
  int64_t Source = 0;
  // The creation that raised it; 0 for menu and close events. Widget addresses are not used to
  // tell creations apart: a new widget may get the address of the one it replaced.
  uint64_t Creation = 0;
};

struct ControlSlot {
  WidgetGuard Widget;  // the child of the client area (for the list, its scrolled window)
  uint64_t Creation = 0;
  // Its place in the Tab order: the creation of the first control made under the number, kept
  // when the number is used again.
  uint64_t Order = 0;
};

// Declaration order is release order reversed: controls go before the window.
struct UiState {
  ObjectGuard Style;     // the CSS provider that lets controls take their exact sizes
  ControlFont Font;      // the font every control is drawn in
  double TextScale = 1;  // the user's text factor the window's rectangles are laid out at
  WidgetGuard MainWindow;
  GtkWidget* Column = nullptr;       // the window's vertical box: menu bar over client area
  GtkWidget* ClientArea = nullptr;   // the GtkFixed the controls are placed in
  GtkWidget* MenuBar = nullptr;      // child of Column: destroyed with the window
  GtkWidget* CurrentMenu = nullptr;  // the drop-down that AddMenuItem fills
  std::array<ControlSlot, kControlSlots> Controls;
  uint64_t LastCreation = 0;
  std::deque<QueuedEvent> Events;
  int64_t LastSource = 0;
  KeepAliveState Alive;  // released first: it holds references to windows
};

// Present between PlatformStartup and PlatformShutdown.
extern std::unique_ptr<UiState> ui;

// The state, asserting that start-up has run.
UiState& Ui();

// Text for GTK, which takes UTF-8 only: a lone surrogate (a file-name byte that is not UTF-8)
// is shown as U+FFFD. For display only; paths go back to the file system as the lossless Text.
std::string DisplayText(const Text& text);

// For the backend's own tests: the widgets behind the numbers, null when there is none. For the
// list this is its scrolled window; the tree view that takes the focus is its child.
GtkWidget* MainWindowWidget();
GtkWidget* ClientAreaWidget();
GtkWidget* MenuBarWidget();
GtkWidget* ControlWidget(int number);

// The primary monitor's rectangle (monitor 0 when none is marked primary) in logical pixels;
// the window is placed relative to its top-left corner. Empty when there is no monitor.
GdkRectangle PrimaryMonitorArea();

}  // namespace platform::gtk
