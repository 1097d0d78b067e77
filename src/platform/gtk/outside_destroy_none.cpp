// The outside-destroy watch where GTK has no X11 backend: on Wayland no other client can
// destroy the program's window, so there is nothing to watch (outside_destroy.cpp is the X11
// one; on Wayland at run time it finds no X11 window and does nothing either).
#include "platform/gtk/outside_destroy.h"

namespace platform::gtk {

void WatchForOutsideDestroy(GtkWidget*) {}

void StopWatchingForOutsideDestroy() {}

}  // namespace platform::gtk
