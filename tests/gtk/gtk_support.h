// What the GTK window-layer tests share: running the main loop for a bounded time, key presses
// sent to a window, and a driver that answers a modal dialog from inside the dialog's own loop.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gtk_test {

// Runs the main loop until `done` holds or `milliseconds` have passed; true when it held.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 10000);

// Runs the main loop until nothing more is pending.
void Settle();

// Presses and releases a key (with Shift held when asked) once `window` has the keyboard.
void PressKey(GtkWidget* window, guint keyval, bool shift = false);

// Holds a key down for `milliseconds` once `window` has the keyboard, the main loop running,
// then releases it: the X server repeats it meanwhile (as further presses) as for a user.
void HoldKey(GtkWidget* window, guint keyval, int milliseconds);

// Presses `keyval` while `modifier` (a key such as GDK_KEY_Control_L) is held.
void PressChord(GtkWidget* window, guint modifier, guint keyval);

// Types ASCII text with real key presses (Shift where the character needs it) once `window`
// has the keyboard.
void TypeText(GtkWidget* window, const std::string& text);

// The children of a container, in its order.
std::vector<GtkWidget*> ChildrenOf(GtkWidget* container);

// The one visible top-level window of this process of that type other than `besides`, or null.
GtkWidget* FindWindowOfType(GType type, GtkWidget* besides);

// Asks the main window to close behind whatever is queued and collects the sources of the
// control events WaitForEvent gives until the CloseEvent, which must come.
std::vector<int64_t> ControlEventsUntilClose(GtkWidget* mainWindow);

// Finds the first visible dialog of `type` while the calling code waits inside it (a modal run),
// waits until it is mapped, has the keyboard and was drawn a moment ago, then calls `inspect` once,
// which answers it. Found() tells afterwards whether it was ever found.
class DialogDriver {
 public:
  DialogDriver(GType type, std::function<void(GtkWidget*)> inspect);
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;
  bool Found() const { return found_; }

 private:
  static gboolean Tick(gpointer self);
  GType type_;
  std::function<void(GtkWidget*)> inspect_;
  guint source_ = 0;
  int ticks_ = 0;
  GtkWidget* drawn_ = nullptr;  // the dialog whose next frame is awaited
  bool painted_ = false;        // that frame has been drawn
  gint64 paintedAt_ = 0;        // when it was seen drawn
  bool found_ = false;
};

// openbox on this display, started before GTK and stopped by its pid whatever the outcome.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  // True once it has taken the display (within ten seconds of the start).
  bool Running() const { return running_; }

 private:
  GPid pid_ = 0;
  bool started_ = false;
  bool running_ = false;
};

// Monitors made on the test display through RandR, for as long as the object lives (the server
// drops them with the connection that made them).
class RandrMonitors {
 public:
  RandrMonitors();
  ~RandrMonitors();
  RandrMonitors(const RandrMonitors&) = delete;
  RandrMonitors& operator=(const RandrMonitors&) = delete;
  // Adds a monitor covering `area` of the X screen, showing the server's first output when
  // `withOutput` (that output's own monitor then goes); false without a display.
  bool Add(const char* name, GdkRectangle area, bool primary, bool withOutput);

 private:
  void* display_;  // the Xlib connection, kept out of this header for its macros
};

// The outer rectangle of a top-level window on the screen: the window manager's frame, or the
// window itself when there is none.
GdkRectangle FrameOf(GtkWidget* window);

// The main window is 500 x 300 inside its frame, and the menu bar, added after it, took its
// height from the client area below.
void ExpectClientArea(GtkWidget* window);

// UTF-8 as GTK shows it.
std::string Utf8(const char16_t* text);

}  // namespace gtk_test
