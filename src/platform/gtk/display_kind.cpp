// The display's backend, asked at run time as GDK documents it: a backend's type checks exist
// only where GTK was built with that backend, so the program also builds and runs on a GTK that
// has one of them only. https://docs.gtk.org/gdk3/x11.html
#include "platform/gtk/display_kind.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace platform::gtk {

namespace {

// `name` is "value", or is not set; on one line whatever the value holds.
std::string StateOf(const char* name, const char* value) {
  if (value == nullptr || value[0] == '\0') return std::string(name) + " is not set";
  std::string shown = value;
  for (char& c : shown) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return std::string(name) + " is \"" + shown + "\"";
}

}  // namespace

bool OnX11() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

std::string NoDisplayMessage(const char* backend, const char* wayland, const char* x11) {
  const std::string displays = StateOf("WAYLAND_DISPLAY", wayland) + ", " + StateOf("DISPLAY", x11);
  // GDK_BACKEND narrows the backends tried to those it names: in a Wayland session without X,
  // GDK_BACKEND=x11 is the cause although WAYLAND_DISPLAY is fine.
  // https://docs.gtk.org/gtk3/running.html
  if (backend != nullptr && backend[0] != '\0') {
    return "orvanta: cannot open a display: " + StateOf("GDK_BACKEND", backend) +
           ", so only the display kinds it names were tried (" + displays +
           "); unset GDK_BACKEND to let the program use Wayland or X11";
  }
  return "orvanta: cannot open a display: neither Wayland nor X11 could be opened (" + displays +
         ")";
}

}  // namespace platform::gtk
