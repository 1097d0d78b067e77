// Keeping the main window alive while a command works on the program's one thread. Every few
// tens of milliseconds the work lets GLib run what is due: GDK reads the display's events and
// answers the "are you alive" ping (the window manager's _NET_WM_PING on X11, the compositor's
// xdg_wm_base ping on Wayland), handles expose and configure, the frame clock paints, and the
// accessibility bus is served. User input is copied aside instead of being handled, and handled
// in its order once the command has returned, as Windows keeps input queued while a thread
// peeks only at sent messages and paint (the win32 backend does that). Assistive technology
// hears every key at once all the same, and its requests are answered between the pumps too.
#include "platform/gtk/keep_alive.h"

#include <atk/atk.h>

#include <iterator>
#include <vector>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/gtk/accessibility.h"
#include "platform/gtk/display_kind.h"
#include "platform/gtk/ui_state.h"
#include "platform/platform.h"

namespace platform {

namespace gtk {

namespace {

// Well inside the window manager's or compositor's patience (GNOME asks after 5 s) and the user's
// eye, while the work pays for no more than about twenty pumps a second.
constexpr gint64 kPumpIntervalMicroseconds = 50000;

// One pump dispatches at most this many sources, so a flood of events cannot keep the work from
// going on; what is left waits for the next pump.
constexpr int kMostDispatchesPerPump = 200;

// Between pumps the work looks this often whether anything waits (a request of assistive
// technology on its bus, mostly), which costs a poll without waiting. A screen reader walks a
// window with hundreds of requests one after the other, each waiting for the answer to the one
// before: answered only at the pumps, a walk of a tenth of a second took six.
constexpr gint64 kServeIntervalMicroseconds = 1000;

// Once something was dispatched, what follows within a millisecond is dispatched too, for at
// most this long a turn: the next request of a walk comes a fraction of a millisecond after
// the answer to the one before, and so a walk is answered at nearly its idle pace, while the
// work loses at most a millisecond when nothing follows.
constexpr gint64 kFollowingMicroseconds = 10000;
constexpr int kFollowingWaitMilliseconds = 1;

// --- Keys and assistive technology
//
// GTK 3 offers each key event to assistive technology inside gtk_main_do_event, before any
// widget sees it: its own snooper calls the listeners registered with
// atk_add_key_event_listener (the AT-SPI bridge's, which asks the screen reader on the bus
// whether the key is one of its commands), then the key snoopers of gtk_key_snooper_install,
// and only then, unless one of them took the key, the window. A key held for after the command
// is offered now: handed to gtk_main_do_event while the program's own snooper, the first key
// snooper, stops it before any widget. Replayed later, it goes to the widgets by
// gtk_propagate_event, the step of gtk_main_do_event after the snoopers, so the screen reader
// never hears it twice. https://docs.gtk.org/gtk3/func.key_snooper_install.html
// https://docs.gtk.org/atk/func.add_key_event_listener.html

bool offering = false;       // a key is being offered to assistive technology alone
bool offerHeard = false;     // ... and reached the listeners
bool offerPassedOn = false;  // ... and none of them took it

gint NoteKeyHeard(AtkKeyEventStruct*, gpointer) {
  if (offering) offerHeard = true;
  return FALSE;
}

gint StopOfferedKey(GtkWidget*, GdkEventKey*, gpointer) {
  if (!offering) return FALSE;
  offerPassedOn = true;
  return TRUE;
}

void ListenForOfferedKeys() {
  static bool listening = false;
  if (listening) return;
  listening = true;
  atk_add_key_event_listener(NoteKeyHeard, nullptr);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_key_snooper_install(StopOfferedKey, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Offers a key event to assistive technology only; true when a listener took it (a screen
// reader's own command, which the program would never have seen).
bool OfferToScreenReader(GdkEvent* event) {
  offering = true;
  offerHeard = false;
  offerPassedOn = false;
  gtk_main_do_event(event);
  offering = false;
  return offerHeard && !offerPassedOn;
}

// A held key, offered already, to the widgets: to the grab's widget when one holds the input
// and the key's window is not inside it, as gtk_main_do_event chooses, with the focus shown.
void DeliverOfferedKey(GdkEvent* event) {
  GtkWidget* widget = gtk_get_event_widget(event);
  if (widget == nullptr) return;  // its window is gone
  GtkWidget* target = widget;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (GTK_IS_WINDOW(top)) {
    GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(top)));
    if (grab != nullptr &&
        !(gtk_widget_is_sensitive(widget) && gtk_widget_is_ancestor(widget, grab))) {
      target = grab;
    }
    GtkWidget* targetTop = gtk_widget_get_toplevel(target);
    if (event->type == GDK_KEY_PRESS && GTK_IS_WINDOW(targetTop)) {
      gtk_window_set_focus_visible(GTK_WINDOW(targetTop), TRUE);
    }
  }
  gtk_propagate_event(target, event);
}

bool IsUserInput(GdkEventType type) {
  switch (type) {
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
    case GDK_SCROLL:
    case GDK_PROXIMITY_IN:
    case GDK_PROXIMITY_OUT:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
    case GDK_PAD_BUTTON_PRESS:
    case GDK_PAD_BUTTON_RELEASE:
    case GDK_PAD_RING:
    case GDK_PAD_STRIP:
    case GDK_PAD_GROUP_MODE:
    // The close box: a request of the user, which must come after the clicks made before it.
    case GDK_DELETE:
      return true;
    default:
      return false;
  }
}

bool IsKey(const GdkEvent* event) {
  return event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE;
}

// The record of the key of `event` while it is down, or null when it is up.
KeyDown* DownAlready(KeepAliveState& alive, const GdkEvent* event) {
  const auto down = alive.KeysDown.find(event->key.hardware_keycode);
  return down != alive.KeysDown.end() ? &down->second : nullptr;
}

void NotePress(KeepAliveState& alive, const GdkEvent* event, KeyTaker taker, uint64_t turn) {
  alive.KeysDown[event->key.hardware_keycode] = KeyDown{taker, turn};
}

// Who took the press of the key that `event` releases (the main window when nobody saw it).
KeyTaker NoteRelease(KeepAliveState& alive, const GdkEvent* event) {
  const KeyDown* down = DownAlready(alive, event);
  const KeyTaker taker = down != nullptr ? down->Taker : KeyTaker::MainWindow;
  alive.KeysDown.erase(event->key.hardware_keycode);
  return taker;
}

// While none of the program's windows has the keyboard, its keys go to another program. When one
// of them gets the keyboard back, a key no longer down is forgotten, or its next press would pass
// for a repeat; and a key down now that the record lacks was pressed elsewhere: X repeats it to
// the new focus as presses, which are of no press of ours and must answer nothing (a box that
// comes up, or is gone back to, while the user holds Return in another window). X tells which
// keys are down now (a key released since, whose release is still on its way, is forgotten a
// little early: no harm; one pressed for us since, whose press is still on its way, counts as
// pressed elsewhere: that press is lost, the next one counts). On Wayland GDK makes the repeats
// itself and stops them when the keyboard goes, so no repeat crosses a change of the keyboard's
// window and nothing down before needs remembering.
// https://www.x.org/releases/current/doc/man/man3/XQueryKeymap.3.xhtml
void ForgetKeysReleasedElsewhere(KeepAliveState& alive, const GdkEvent* event) {
  if (event->type != GDK_FOCUS_CHANGE || !event->focus_change.in) return;
#ifdef GDK_WINDOWING_X11
  if (OnX11()) {
    char keys[32] = {};
    XQueryKeymap(gdk_x11_display_get_xdisplay(gdk_display_get_default()), keys);
    const auto pressed = [&keys](guint16 code) {
      return code < 256 && (keys[code / 8] & (1 << (code % 8))) != 0;
    };
    for (auto down = alive.KeysDown.begin(); down != alive.KeysDown.end();) {
      down = pressed(down->first) ? std::next(down) : alive.KeysDown.erase(down);
    }
    for (guint16 code = 0; code < 256; ++code) {
      // emplace leaves a key the record has as it is
      if (pressed(code)) alive.KeysDown.emplace(code, KeyDown{KeyTaker::Elsewhere, alive.Turn});
    }
    return;
  }
#endif
  alive.KeysDown.clear();
}

// The GDK event handler while a pump runs. https://docs.gtk.org/gdk3/func.event_handler_set.html
void HoldInput(GdkEvent* event, gpointer) {
  if (ui != nullptr) ForgetKeysReleasedElsewhere(ui->Alive, event);
  if (ui == nullptr || !IsUserInput(event->type)) {
    gtk_main_do_event(event);
    return;
  }
  if (IsKey(event)) {
    const bool screenReaderTook = OfferToScreenReader(event);
    if (ui == nullptr) return;
    // A key held down repeats its one press, which is held already or was someone else's.
    if (event->type == GDK_KEY_PRESS) {
      if (DownAlready(ui->Alive, event) != nullptr) return;
      if (screenReaderTook) {
        NotePress(ui->Alive, event, KeyTaker::ScreenReader, ui->Alive.Turn);
        return;
      }
      NotePress(ui->Alive, event, KeyTaker::Held, ui->Alive.Turn);
    } else if (NoteRelease(ui->Alive, event) != KeyTaker::Held && screenReaderTook) {
      // Taken as it would have been outside a command; but the release of a held press is
      // held with it, or the key would stay down for the program.
      return;
    }
  }
  std::vector<GdkEvent*>& held = ui->Alive.HeldInput;
  // Only the last of a run of pointer motions over one window matters, as GDK itself compresses
  // them; a mouse moved through a long copy would otherwise pile up thousands.
  if (event->type == GDK_MOTION_NOTIFY && !held.empty() && held.back()->type == GDK_MOTION_NOTIFY &&
      held.back()->any.window == event->any.window) {
    gdk_event_free(held.back());
    held.pop_back();
  }
  held.push_back(gdk_event_copy(event));
}

// What gtk_init installs (gtk_main_do_event, which takes no data argument), with the record of
// keys down kept. A repeat goes on only when the main window handled the key's press and no
// command has held input or shown a box since: a list or a field scrolls on while the key is
// held, but a key the user pressed for something else (a button, a box) does not run on into
// what came after it.
void HandleNormally(GdkEvent* event, gpointer) {
  if (ui != nullptr) ForgetKeysReleasedElsewhere(ui->Alive, event);
  if (ui == nullptr || !IsKey(event)) {
    gtk_main_do_event(event);
    return;
  }
  KeepAliveState& alive = ui->Alive;
  if (event->type == GDK_KEY_RELEASE) {
    NoteRelease(alive, event);
    gtk_main_do_event(event);
    return;
  }
  const KeyDown* down = DownAlready(alive, event);
  if (down == nullptr) {
    NotePress(alive, event, KeyTaker::MainWindow, alive.Turn);
    gtk_main_do_event(event);
    return;
  }
  if (down->Taker != KeyTaker::MainWindow || down->Turn != alive.Turn) {
    OfferToScreenReader(event);
    return;
  }
  alive.HandlingRepeat = true;
  gtk_main_do_event(event);
  if (ui != nullptr) ui->Alive.HandlingRepeat = false;
}

void RestoreDefaultHandler() { gdk_event_handler_set(HandleNormally, nullptr, nullptr); }

// The windows below `window` that show a cursor of their own, which would win over the
// top-level's busy cursor where the pointer is over them.
void CollectOwnCursors(GdkWindow* window, std::vector<std::pair<GdkWindow*, GdkCursor*>>& out) {
  GList* children = gdk_window_peek_children(window);
  for (GList* child = children; child != nullptr; child = child->next) {
    auto* childWindow = static_cast<GdkWindow*>(child->data);
    if (GdkCursor* own = gdk_window_get_cursor(childWindow)) {
      out.emplace_back(GDK_WINDOW(g_object_ref(childWindow)), GDK_CURSOR(g_object_ref(own)));
    }
    CollectOwnCursors(childWindow, out);
  }
}

GdkWindow* MainGdkWindow() {
  GtkWidget* window = MainWindowWidget();
  if (window == nullptr || gtk_widget_in_destruction(window)) return nullptr;
  GdkWindow* native = gtk_widget_get_window(window);
  return native != nullptr && !gdk_window_is_destroyed(native) ? native : nullptr;
}

// "progress" is the arrow with a busy sign, Windows' IDC_APPSTARTING, which the win32 backend
// shows: the window still moves and paints, and clicks are kept for afterwards.
// https://docs.gtk.org/gdk3/ctor.Cursor.new_from_name.html
void ShowBusyCursor(KeepAliveState& alive) {
  GdkWindow* top = MainGdkWindow();
  if (top == nullptr) return;
  GdkCursor* busy = gdk_cursor_new_from_name(gdk_window_get_display(top), "progress");
  if (busy == nullptr) return;  // a cursor theme without it: the normal cursor stays
  alive.Busy = true;
  CollectOwnCursors(top, alive.CoveredCursors);
  gdk_window_set_cursor(top, busy);
  for (const auto& [window, own] : alive.CoveredCursors) gdk_window_set_cursor(window, busy);
  g_object_unref(busy);
}

void ReleaseCoveredCursors(KeepAliveState& alive, bool restore) {
  for (const auto& [window, own] : alive.CoveredCursors) {
    if (restore && !gdk_window_is_destroyed(window)) gdk_window_set_cursor(window, own);
    g_object_unref(own);
    g_object_unref(window);
  }
  alive.CoveredCursors.clear();
}

void ShowNormalCursor(KeepAliveState& alive) {
  if (!alive.Busy) return;
  alive.Busy = false;
  if (GdkWindow* top = MainGdkWindow()) gdk_window_set_cursor(top, nullptr);
  ReleaseCoveredCursors(alive, true);
}

}  // namespace

KeepAliveState::~KeepAliveState() {
  for (GdkEvent* event : HeldInput) gdk_event_free(event);
  ReleaseCoveredCursors(*this, false);
}

void CommandStarts() {
  if (ui) ui->Alive.LastPump = g_get_monotonic_time();
}

void CommandEnds() {
  if (!ui) return;
  ShowNormalCursor(ui->Alive);
  ReportBusy(false);
  // Taken out first: the handlers may run a nested loop, and nothing new may join this batch.
  std::vector<GdkEvent*> held = std::move(ui->Alive.HeldInput);
  ui->Alive.HeldInput.clear();
  for (GdkEvent* event : held) {
    // An event of a window destroyed meanwhile is dropped there.
    if (IsKey(event)) {
      DeliverOfferedKey(event);
    } else {
      gtk_main_do_event(event);
    }
    gdk_event_free(event);
  }
}

void WatchKeys() {
  ListenForOfferedKeys();
  RestoreDefaultHandler();
}

bool HandlingKeyRepeat() { return ui != nullptr && ui->Alive.HandlingRepeat; }

namespace {

// A copy of a key event for the main window, which had the focus when it was typed, or which
// takes it in place of a dialog that could not yet be seen. Null when there is no main window.
GdkEvent* KeyForMainWindow(const GdkEvent* event, GdkWindow* main) {
  if (main == nullptr) return nullptr;
  GdkEvent* copy = gdk_event_copy(event);
  if (copy->key.window != main) {
    if (copy->key.window != nullptr) g_object_unref(copy->key.window);
    copy->key.window = GDK_WINDOW(g_object_ref(main));
  }
  return copy;
}

}  // namespace

DialogInputFilter::DialogInputFilter(GtkWidget* dialog, int readingMilliseconds)
    : dialog_(dialog), reading_(readingMilliseconds) {
  // A new turn: the repeats of every key down now belong to a press made before this dialog.
  if (ui != nullptr) turn_ = ++ui->Alive.Turn;
  // The first frame, not the dialog's creation or its mapping, is when the user can see it: the
  // end of the frame clock's first cycle that drew it ("draw"; a cycle can lay the dialog out
  // before anything is drawn). https://docs.gtk.org/gdk3/signal.FrameClock.after-paint.html
  // https://docs.gtk.org/gtk3/signal.Widget.draw.html
  drawn_ = g_signal_connect(dialog, "draw", G_CALLBACK(OnDrawn), this);
  if (GdkWindow* window = gtk_widget_get_window(dialog)) {
    clock_ = gdk_window_get_frame_clock(window);
    if (clock_ != nullptr) {
      g_object_ref(clock_);
      painted_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(OnPainted), this);
    }
  }
  // A dialog not shown on a window of its own (none happens here) would never be seen painted:
  // its keys are taken from now, as before, rather than never.
  if (clock_ == nullptr) {
    shown_ = true;
    shownSince_ = g_get_monotonic_time();
  }
  gdk_event_handler_set(Filter, this, nullptr);
}

DialogInputFilter::~DialogInputFilter() {
  RestoreDefaultHandler();
  g_signal_handler_disconnect(dialog_, drawn_);
  if (clock_ != nullptr) {
    g_signal_handler_disconnect(clock_, painted_);
    g_object_unref(clock_);
  }
}

gboolean DialogInputFilter::OnDrawn(GtkWidget*, cairo_t*, gpointer self) {
  static_cast<DialogInputFilter*>(self)->drawing_ = true;
  return FALSE;
}

void DialogInputFilter::OnPainted(GdkFrameClock*, gpointer self) {
  auto& filter = *static_cast<DialogInputFilter*>(self);
  if (filter.shown_ || !filter.drawing_) return;
  filter.shown_ = true;
  filter.shownSince_ = g_get_monotonic_time();
#ifdef GDK_WINDOWING_X11
  // Keys carry the X server's time of their press, and the program may read one typed just
  // before the frame only after it painted: the server's time once it has the frame's drawing
  // (the request below goes after it) is the boundary. The window has GDK's property-change
  // mask, which GTK relies on for the same call when it presents a window.
  // https://docs.gtk.org/gdk3-x11/func.x11_get_server_time.html
  GdkWindow* window = gtk_widget_get_window(filter.dialog_);
  if (OnX11() && window != nullptr) {
    filter.shownAt_ = gdk_x11_get_server_time(window);
    filter.timed_ = true;
  }
#endif
}

bool DialogInputFilter::Seen(const GdkEvent* press) const {
  if (!shown_) return false;
  // Server times of 32 bits wrap after 49 days: compared by their difference.
  if (timed_) return static_cast<gint32>(press->key.time - shownAt_) > reading_;
  return g_get_monotonic_time() - shownSince_ > gint64{reading_} * 1000;
}

// A click on the main window, or the main window given the keyboard, while a dialog is up: a
// compositor that keeps no modal dialog above its parent (sway) has just raised the main window
// over it, where the dialog can be neither seen nor answered. GTK's grab keeps the click from the
// main window's controls; the dialog comes back to the top and takes the keyboard.
namespace {

bool ReachesMainWindowUnderDialog(const GdkEvent* event) {
  const bool click = event->type == GDK_BUTTON_PRESS || event->type == GDK_TOUCH_BEGIN;
  const bool focus = event->type == GDK_FOCUS_CHANGE && event->focus_change.in;
  if (!click && !focus) return false;
  GdkWindow* main = MainGdkWindow();
  return main != nullptr && event->any.window != nullptr &&
         gdk_window_get_toplevel(event->any.window) == main;
}

}  // namespace

void DialogInputFilter::Filter(GdkEvent* event, gpointer self) {
  auto& filter = *static_cast<DialogInputFilter*>(self);
  if (ui != nullptr) ForgetKeysReleasedElsewhere(ui->Alive, event);
  if (ReachesMainWindowUnderDialog(event)) {
    const guint32 time = gdk_event_get_time(event);
    gtk_main_do_event(event);
    gtk_window_present_with_time(GTK_WINDOW(filter.dialog_),
                                 time != GDK_CURRENT_TIME ? time : gtk_get_current_event_time());
    return;
  }
  if (ui == nullptr || !IsKey(event)) {
    gtk_main_do_event(event);
    return;
  }
  KeepAliveState& alive = ui->Alive;
  GdkWindow* main = MainGdkWindow();
  const bool forMain = main != nullptr && event->key.window != nullptr &&
                       gdk_window_get_toplevel(event->key.window) == main;
  if (event->type == GDK_KEY_PRESS) {
    if (const KeyDown* down = DownAlready(alive, event)) {
      // A repeat: the dialog's own only when this dialog took the press.
      if (down->Taker == KeyTaker::Box && down->Turn == filter.turn_) {
        gtk_main_do_event(event);
      } else {
        OfferToScreenReader(event);
      }
      return;
    }
    if (filter.Seen(event) && !forMain) {
      NotePress(alive, event, KeyTaker::Box, filter.turn_);
      gtk_main_do_event(event);
      return;
    }
    if (OfferToScreenReader(event)) {
      if (ui != nullptr) NotePress(ui->Alive, event, KeyTaker::ScreenReader, ui->Alive.Turn);
      return;
    }
    if (ui == nullptr) return;
    NotePress(alive, event, KeyTaker::Held, alive.Turn);
  } else if (NoteRelease(alive, event) != KeyTaker::Held) {
    gtk_main_do_event(event);  // nothing presses on a release: the dialog may see it
    return;
  } else {
    OfferToScreenReader(event);
    if (ui == nullptr) return;
  }
  if (GdkEvent* held = KeyForMainWindow(event, MainGdkWindow())) alive.HeldInput.push_back(held);
}

void DialogComesUp() {
  if (!ui) return;
  ShowNormalCursor(ui->Alive);
  ReportBusy(false);
}

}  // namespace gtk

namespace gtk {

namespace {

// One pass of the default main context that waits at most `milliseconds` for something to
// become ready (g_main_context_iteration waits without a bound or not at all); true when it
// dispatched. https://docs.gtk.org/glib/method.MainContext.prepare.html
bool DispatchWithin(int milliseconds) {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return false;
  gint priority = 0;
  g_main_context_prepare(context, &priority);
  std::vector<GPollFD> fds(16);
  gint timeout = 0;
  gint count = 0;
  while ((count = g_main_context_query(context, priority, &timeout, fds.data(),
                                       static_cast<gint>(fds.size()))) >
         static_cast<gint>(fds.size())) {
    fds.resize(static_cast<size_t>(count));
  }
  if (timeout < 0 || timeout > milliseconds) timeout = milliseconds;
  g_main_context_get_poll_func(context)(fds.data(), static_cast<guint>(count), timeout);
  const bool ready = g_main_context_check(context, priority, fds.data(), count) != FALSE;
  if (ready) g_main_context_dispatch(context);
  g_main_context_release(context);
  return ready;
}

// Runs what is due, the user's input held.
void Dispatch(KeepAliveState& alive) {
  // A new turn: the repeats of the keys down now are of presses made before input was held.
  ++alive.Turn;
  gdk_event_handler_set(HoldInput, nullptr, nullptr);
  int dispatched = 0;
  while (dispatched < kMostDispatchesPerPump && g_main_context_iteration(nullptr, FALSE)) {
    ++dispatched;
  }
  if (dispatched > 0) {
    const gint64 until = g_get_monotonic_time() + kFollowingMicroseconds;
    while (dispatched < kMostDispatchesPerPump && g_get_monotonic_time() < until &&
           DispatchWithin(kFollowingWaitMilliseconds)) {
      ++dispatched;
    }
  }
  RestoreDefaultHandler();
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

}  // namespace

}  // namespace gtk

void KeepWindowAlive() {
  using gtk::ui;
  if (!ui || !ui->MainWindow) return;
  gtk::KeepAliveState& alive = ui->Alive;
  const gint64 now = g_get_monotonic_time();
  if (now - alive.LastPump < gtk::kPumpIntervalMicroseconds) {
    if (now - alive.LastServe < gtk::kServeIntervalMicroseconds) return;
    alive.LastServe = now;
    if (g_main_context_pending(nullptr)) gtk::Dispatch(alive);
    return;
  }
  if (!alive.Busy) gtk::ShowBusyCursor(alive);
  // Assistive technology sees no cursor: the window itself says it is busy.
  gtk::ReportBusy(true);
  gtk::Dispatch(alive);
  // Counted from the pump's end: a slow pump does not make the work pump back to back.
  alive.LastPump = g_get_monotonic_time();
  alive.LastServe = alive.LastPump;
}

}  // namespace platform
