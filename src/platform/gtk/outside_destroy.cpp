// The main window destroyed by another X client. Left to GDK, the DestroyNotify makes it warn
// "GdkWindow ... unexpectedly destroyed" and GTK then tears the widget down over a GdkWindow
// without a frame clock, with GLib-GObject criticals. So the notification is taken out before
// GDK sees it and the program is told the window closed; GTK keeps its widgets until shut-down
// destroys them as usual.
// Every request made for the window after it vanished fails with an X error: those made before
// the notification arrives (focus and pointer handling, the busy cursor), then the paint and the
// shut-down's own destruction. GDK ends the process (_exit(1)) on an X error that no error trap
// covers, which would cut a copy short, so one trap stays open while the window exists. It
// passes over every X error meanwhile: a window can vanish under any request, and the program
// has nothing to tell the user about one.
// https://docs.gtk.org/gdk3-x11/method.X11Display.error_trap_push.html
#include "platform/gtk/outside_destroy.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "platform/gtk/ui_state.h"
#include "platform/platform.h"

namespace platform::gtk {

namespace {

Window watched = 0;
bool filtering = false;
GdkDisplay* trapped = nullptr;  // the display whose X errors the open trap covers

// https://docs.gtk.org/gdk3/method.Window.add_filter.html
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != DestroyNotify || watched == 0 || event->xdestroywindow.window != watched) {
    return GDK_FILTER_CONTINUE;
  }
  watched = 0;
  if (ui) ui->Events.push_back({kCloseEvent, 0, 0});
  return GDK_FILTER_REMOVE;
}

}  // namespace

void WatchForOutsideDestroy(GtkWidget* window) {
  // On Wayland no other client can destroy the window: nothing to watch there.
  GdkWindow* native = gtk_widget_get_window(window);
  if (native == nullptr || !GDK_IS_X11_WINDOW(native)) return;
  watched = gdk_x11_window_get_xid(native);
  if (!filtering) {
    gdk_window_add_filter(nullptr, OnXEvent, nullptr);
    filtering = true;
  }
  if (trapped == nullptr) {
    trapped = gdk_window_get_display(native);
    gdk_x11_display_error_trap_push(trapped);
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
