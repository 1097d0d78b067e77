// The monitors of the X display, primary first, read afresh on every call. Sizes are GTK's
// logical pixels, the unit the window is laid out in, so a desktop scale (GDK_SCALE) changes
// both alike. Positions the program gives count from the primary monitor's corner, which on
// Windows is always the screen's (0, 0) but here may lie anywhere on the X screen.
#include <gtk/gtk.h>

#include "platform/gtk/text_scale.h"
#include "platform/gtk/ui_state.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The monitor behind a number: 0 is the primary monitor (monitor 0 when none is marked
// primary), the others follow in GDK's order.
GdkMonitor* MonitorOf(int64_t index) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || index < 0) return nullptr;
  const int count = gdk_display_get_n_monitors(display);
  if (index >= count) return nullptr;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (primary == nullptr) primary = gdk_display_get_monitor(display, 0);
  if (index == 0) return primary;
  int number = 0;
  for (int k = 0; k < count; ++k) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, k);
    if (monitor == primary) continue;
    if (++number == index) return monitor;
  }
  return nullptr;
}

}  // namespace

namespace gtk {

GdkRectangle PrimaryMonitorArea() {
  GdkRectangle area{0, 0, 0, 0};
  if (GdkMonitor* primary = MonitorOf(0)) gdk_monitor_get_geometry(primary, &area);
  return area;
}

}  // namespace gtk

int64_t CountDisplays() {
  GdkDisplay* display = gdk_display_get_default();
  return display == nullptr ? 0 : gdk_display_get_n_monitors(display);
}

DisplaySize GetDisplaySize(int64_t index) {
  GdkMonitor* monitor = MonitorOf(index);
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // Larger text makes the window larger, so the display holds fewer of the layout's units.
  const double scale = gtk::DesktopTextScale();
  return {gtk::UnitsAt(area.width, scale), gtk::UnitsAt(area.height, scale)};
}

}  // namespace platform
