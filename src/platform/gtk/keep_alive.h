// Keeping the main window alive while a command works: the pumping of the events that are not
// user input, the input held back meanwhile, and the busy cursor.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace platform::gtk {

// Who took the press of a key that is down now.
enum class KeyTaker {
  MainWindow,    // handled by the main window as it came
  Held,          // held for the main window until the command ends (its release is held with it)
  Box,           // answered, or went to, a box that was up and shown
  Elsewhere,     // went to another program: the key was down when one of ours got the keyboard
  ScreenReader,  // taken by assistive technology while input was held: the program never saw it
};

struct KeyDown {
  KeyTaker Taker = KeyTaker::MainWindow;
  // The turn of input it was pressed in: a turn ends whenever input is held or a box comes.
  uint64_t Turn = 0;
};

// Part of the backend's one state record (UiState::Alive).
struct KeepAliveState {
  KeepAliveState() = default;
  ~KeepAliveState();
  KeepAliveState(const KeepAliveState&) = delete;
  KeepAliveState& operator=(const KeepAliveState&) = delete;

  gint64 LastPump = 0;   // g_get_monotonic_time() of the last pump or of the command's start
  gint64 LastServe = 0;  // ... of the last look for requests between pumps
  bool Busy = false;     // the busy cursor is shown
  // Copies of the user's input that arrived while the command worked, in the order made. Its
  // keys have been offered to assistive technology already, as they came.
  std::vector<GdkEvent*> HeldInput;
  // The windows inside the main window that had cursors of their own (the entries' text areas),
  // with those cursors, while the busy cursor covers them.
  std::vector<std::pair<GdkWindow*, GdkCursor*>> CoveredCursors;
  // Every key of the keyboard that is down now, by hardware key code, whichever window or dialog
  // its press went to. X repeats a held key as further presses without releases (GDK asks the
  // server for detectable auto-repeat): a press of a key already here is a repeat.
  std::map<guint16, KeyDown> KeysDown;
  uint64_t Turn = 0;
  bool HandlingRepeat = false;  // the key press being handled now is a repeat
};

// From the main window's creation on, every key press and release the program gets passes the
// record of keys down (KeepAliveState::KeysDown), whatever handles it: before any command, in
// a command's pumps and while a box is up. And each one reaches assistive technology's key
// listeners once, when it comes: a screen reader on X11 hears the keyboard through the
// program's own event handling, and must hear its own commands while input is held.
void WatchKeys();

// While a key-press handler runs: true when that press is a repeat of a key held down. A
// button runs once per press, so the main window's buttons take no repeat.
bool HandlingKeyRepeat();

// WaitForEvent hands an event to the program: a command may start working now.
void CommandStarts();

// WaitForEvent is about to wait: the command is over, so the cursor is normal again and the input
// held back meanwhile is handled now, in its order, ahead of anything newer.
void CommandEnds();

// A message box or the folder browser comes up: the cursor over the main window is normal while
// it is up. The held input stays held until the command ends.
void DialogComesUp();

// Nobody reads a message box and answers it within this time of its first frame: the quickest
// answer to a light, with no reading at all, takes about 200 ms. A key pressed sooner was typed
// ahead, with the click that asked for the command (a tool such as xdotool types 90 ms after
// the frame of a box that its click brought). The folder chooser, which asks nothing, takes keys
// from its first frame on. The win32 backend allows the same.
inline constexpr int kBoxReadingMilliseconds = 200;

// While it lives (around the run of a box or the folder chooser, already shown), the dialog gets
// only the keys the user can have meant for it: those pressed while it was up and painted, a
// moment after its first frame. A key that reaches the main window was typed while that still
// had the focus, and a key pressed before that moment was typed before the dialog could have
// been read (with the click that asked for the command): both are held for the main
// window with the rest of the command's input (the dialog's grab would hand them to the
// dialog's default button), their releases with them. The repeats of a key pressed before the
// dialog (for a button, an earlier box, the main window) are dropped until it is released.
// `readingMilliseconds` after the first frame count as before it. A click on the main window,
// or the keyboard given to it, brings the dialog back to the top and does nothing else.
class DialogInputFilter {
 public:
  DialogInputFilter(GtkWidget* dialog, int readingMilliseconds);
  ~DialogInputFilter();
  DialogInputFilter(const DialogInputFilter&) = delete;
  DialogInputFilter& operator=(const DialogInputFilter&) = delete;

 private:
  static void Filter(GdkEvent* event, gpointer self);
  // Whether the key was pressed once the user could have read the dialog.
  bool Seen(const GdkEvent* press) const;
  static gboolean OnDrawn(GtkWidget* dialog, cairo_t*, gpointer self);
  static void OnPainted(GdkFrameClock* clock, gpointer self);

  GtkWidget* dialog_;
  gulong drawn_ = 0;                // the handler that notes the dialog drawn
  bool drawing_ = false;            // the frame clock's cycle now has drawn the dialog
  GdkFrameClock* clock_ = nullptr;  // the dialog's, which paints its frames
  gulong painted_ = 0;              // the handler that notes the first frame
  bool shown_ = false;              // the dialog has painted its first frame
  bool timed_ = false;              // ... at shownAt_, the display server's time (X11)
  guint32 shownAt_ = 0;
  gint64 shownSince_ = 0;  // g_get_monotonic_time() of the first frame
  gint32 reading_;         // milliseconds after the first frame that count as before it
  uint64_t turn_ = 0;      // the turn of input that is this dialog's
};

}  // namespace platform::gtk
