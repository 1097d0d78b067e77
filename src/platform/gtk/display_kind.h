// Which of GDK's display backends the program runs on, decided when GTK starts. What only X11
// offers (placing a window, seeing it destroyed by another client) is used only there.
#pragma once

namespace platform::gtk {

// Whether the default display is an X11 one; false on Wayland and before start-up.
bool OnX11();

}  // namespace platform::gtk
