// The display's backend, asked at run time as GDK documents it: a backend's type checks exist
// only where GTK was built with that backend, so the program also builds and runs on a GTK that
// has one of them only. https://docs.gtk.org/gdk3/x11.html
#include "platform/gtk/display_kind.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace platform::gtk {

bool OnX11() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

}  // namespace platform::gtk
