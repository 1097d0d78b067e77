// Which of GDK's display backends the program runs on, decided when GTK starts. What only X11
// offers (placing a window, seeing it destroyed by another client) is used only there. And what
// the user is told when no display opens.
#pragma once

#include <string>

namespace platform::gtk {

// Whether the default display is an X11 one; false on Wayland and before start-up.
bool OnX11();

// The one line (no line feed) saying why no display could be opened, from the values of
// GDK_BACKEND, WAYLAND_DISPLAY and DISPLAY (null when unset): what was asked for, and the state
// of each variable that decides it.
std::string NoDisplayMessage(const char* backend, const char* wayland, const char* x11);

}  // namespace platform::gtk
