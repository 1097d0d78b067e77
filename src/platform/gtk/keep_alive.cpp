// Keeping the main window alive while a command works on the program's one thread. Every few
// tens of milliseconds the work lets GLib run what is due: GDK reads the display's events and
// answers the "are you alive" ping (the window manager's _NET_WM_PING on X11, the compositor's
// xdg_wm_base ping on Wayland), handles expose and configure, the frame clock paints, and the
// accessibility bus is served. User input is copied aside instead of being handled, and handled
// in its order once the command has returned, as Windows keeps input queued while a thread
// peeks only at sent messages and paint (the win32 backend does that).
#include "platform/gtk/keep_alive.h"

#include "platform/gtk/accessibility.h"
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

// The GDK event handler while a pump runs. https://docs.gtk.org/gdk3/func.event_handler_set.html
void HoldInput(GdkEvent* event, gpointer) {
  if (ui == nullptr || !IsUserInput(event->type)) {
    gtk_main_do_event(event);
    return;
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

// GTK's own handler takes no data argument; this is what gtk_init installs.
void HandleNormally(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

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
    gtk_main_do_event(event);  // an event of a window destroyed meanwhile is dropped there
    gdk_event_free(event);
  }
}

DialogInputFilter::DialogInputFilter() {
  if (ui != nullptr) {
    for (const GdkEvent* event : ui->Alive.HeldInput) {
      if (event->type == GDK_KEY_PRESS) downBefore_.insert(event->key.hardware_keycode);
      if (event->type == GDK_KEY_RELEASE) downBefore_.erase(event->key.hardware_keycode);
    }
  }
  gdk_event_handler_set(Filter, this, nullptr);
}

DialogInputFilter::~DialogInputFilter() { RestoreDefaultHandler(); }

void DialogInputFilter::Filter(GdkEvent* event, gpointer self) {
  auto& filter = *static_cast<DialogInputFilter*>(self);
  const bool press = event->type == GDK_KEY_PRESS;
  if (ui == nullptr || !(press || event->type == GDK_KEY_RELEASE)) {
    gtk_main_do_event(event);
    return;
  }
  const guint16 key = event->key.hardware_keycode;
  const bool heldDown = filter.downBefore_.count(key) != 0;
  GdkWindow* main = MainGdkWindow();
  const bool forMain = main != nullptr && event->key.window != nullptr &&
                       gdk_window_get_toplevel(event->key.window) == main;
  if (press && heldDown) return;  // a repeat of the press held already
  if (!heldDown && !forMain) {
    gtk_main_do_event(event);
    return;
  }
  if (press) {
    filter.downBefore_.insert(key);
  } else {
    filter.downBefore_.erase(key);
  }
  ui->Alive.HeldInput.push_back(gdk_event_copy(event));
}

void DialogComesUp() {
  if (!ui) return;
  ShowNormalCursor(ui->Alive);
  ReportBusy(false);
}

}  // namespace gtk

void KeepWindowAlive() {
  using gtk::ui;
  if (!ui || !ui->MainWindow) return;
  gtk::KeepAliveState& alive = ui->Alive;
  const gint64 now = g_get_monotonic_time();
  if (now - alive.LastPump < gtk::kPumpIntervalMicroseconds) return;
  if (!alive.Busy) gtk::ShowBusyCursor(alive);
  // Assistive technology sees no cursor: the window itself says it is busy.
  gtk::ReportBusy(true);
  gdk_event_handler_set(gtk::HoldInput, nullptr, nullptr);
  for (int i = 0; i < gtk::kMostDispatchesPerPump && g_main_context_iteration(nullptr, FALSE);
       ++i) {
  }
  gtk::RestoreDefaultHandler();
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  // Counted from the pump's end: a slow pump does not make the work pump back to back.
  alive.LastPump = g_get_monotonic_time();
}

}  // namespace platform
