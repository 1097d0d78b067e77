// Keeping the main window alive while a command works: the pumping of the events that are not
// user input, the input held back meanwhile, and the busy cursor.
#pragma once

#include <gtk/gtk.h>

#include <set>
#include <utility>
#include <vector>

namespace platform::gtk {

// Part of the backend's one state record (UiState::Alive).
struct KeepAliveState {
  KeepAliveState() = default;
  ~KeepAliveState();
  KeepAliveState(const KeepAliveState&) = delete;
  KeepAliveState& operator=(const KeepAliveState&) = delete;

  gint64 LastPump = 0;  // g_get_monotonic_time() of the last pump or of the command's start
  bool Busy = false;    // the busy cursor is shown
  // Copies of the user's input that arrived while the command worked, in the order made.
  std::vector<GdkEvent*> HeldInput;
  // The windows inside the main window that had cursors of their own (the entries' text areas),
  // with those cursors, while the busy cursor covers them.
  std::vector<std::pair<GdkWindow*, GdkCursor*>> CoveredCursors;
};

// WaitForEvent hands an event to the program: a command may start working now.
void CommandStarts();

// WaitForEvent is about to wait: the command is over, so the cursor is normal again and the input
// held back meanwhile is handled now, in its order, ahead of anything newer.
void CommandEnds();

// A message box or the folder browser comes up: the cursor over the main window is normal while
// it is up. The held input stays held until the command ends.
void DialogComesUp();

// While it lives (around the run of a box or the folder chooser), the dialog gets only the keys
// the user can have meant for it. A key that reaches the main window was typed while that still
// had the focus, before the dialog could be seen: it is held for the main window with the rest
// of the command's input (the dialog's grab would hand it to the dialog's default button). A key
// held down since before the dialog repeats as further presses without releases: those are the
// one press already held, dropped, and its release is held with it.
class DialogInputFilter {
 public:
  DialogInputFilter();
  ~DialogInputFilter();
  DialogInputFilter(const DialogInputFilter&) = delete;
  DialogInputFilter& operator=(const DialogInputFilter&) = delete;

 private:
  static void Filter(GdkEvent* event, gpointer self);

  std::set<guint16> downBefore_;  // keys whose press is held and whose release has not come
};

}  // namespace platform::gtk
