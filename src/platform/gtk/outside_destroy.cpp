// The main window destroyed by another X client. Left to GDK, the DestroyNotify makes it warn
// "GdkWindow ... unexpectedly destroyed" and GTK then tears the widget down over a GdkWindow
// without a frame clock, with GLib-GObject criticals. So the notification is taken out before
// GDK sees it: the program is told the window closed, and the X errors that the requests still
// made for the vanished window (paint, shut-down's own destruction) bring are ignored until the
// process ends; they concern a window that no longer exists and nothing else.
#include "platform/gtk/outside_destroy.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "platform/gtk/ui_state.h"
#include "platform/platform.h"

namespace platform::gtk {

namespace {

Window watched = 0;
bool filtering = false;
GdkDisplay* trapped = nullptr;  // the display whose X errors are ignored since the destruction

// https://docs.gtk.org/gdk3/method.Window.add_filter.html
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != DestroyNotify || watched == 0 || event->xdestroywindow.window != watched) {
    return GDK_FILTER_CONTINUE;
  }
  watched = 0;
  if (GdkDisplay* display = gdk_display_get_default(); display != nullptr && !trapped) {
    gdk_x11_display_error_trap_push(display);
    trapped = display;
  }
  if (ui) ui->Events.push_back({kCloseEvent, 0, 0});
  return GDK_FILTER_REMOVE;
}

}  // namespace

void WatchForOutsideDestroy(GtkWidget* window) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (native == nullptr || !GDK_IS_X11_WINDOW(native)) return;
  watched = gdk_x11_window_get_xid(native);
  if (!filtering) {
    gdk_window_add_filter(nullptr, OnXEvent, nullptr);
    filtering = true;
  }
}

void StopWatchingForOutsideDestroy() {
  watched = 0;
  if (filtering) {
    gdk_window_remove_filter(nullptr, OnXEvent, nullptr);
    filtering = false;
  }
  if (trapped != nullptr) {
    gdk_x11_display_error_trap_pop_ignored(trapped);
    trapped = nullptr;
  }
}

}  // namespace platform::gtk
