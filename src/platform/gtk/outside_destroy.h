// The main window destroyed by another X client (as `xdotool windowclose` does): the program
// takes it as closed instead of waiting forever for a window that can raise nothing.
#pragma once

#include <gtk/gtk.h>

namespace platform::gtk {

// Starts watching the shown main window; a destruction from outside then queues a CloseEvent.
void WatchForOutsideDestroy(GtkWidget* window);

// Stops watching; called at shut-down after the widgets are gone.
void StopWatchingForOutsideDestroy();

}  // namespace platform::gtk
