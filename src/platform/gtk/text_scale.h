// The user's text size as the window layer applies it: the layout's rectangles grow by the
// factor of GTK's text settings, as the Windows layout grows by the display's DPI, so that text
// the user asked to be larger comes out larger and whole. At factor 1 nothing is converted.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

#include "platform/platform.h"

namespace platform::gtk {

// The factor of the desktop's text settings: GTK's font resolution (Xft/DPI from the settings
// daemon, which is what GNOME's text-scaling-factor becomes, times GDK_DPI_SCALE) over 96.
// Never below 1: a smaller text setting leaves the rectangles as the layout gives them.
double DesktopTextScale();

// The factor the window is laid out at: `wanted`, lowered where a client area of `client` units
// would not fit `workArea` (logical pixels); never below 1. The fitting of the controls' font
// then shrinks the text to the rectangles, as it does at factor 1.
double LayoutTextScale(double wanted, DisplaySize client, const GdkRectangle& workArea);

// A length of `units` at `scale`, rounded half away from zero; each edge and length of a
// rectangle rounded on its own.
int64_t Scaled(int64_t units, double scale);
Rect Scaled(Rect units, double scale);

// A length of `pixels` in units at `scale`, rounded the same way.
int64_t UnitsAt(int64_t pixels, double scale);

// Where a window's edge goes in logical pixels: a window the program centred on a display of
// `displayUnits` (`displayPixels` at `scale`) is centred in pixels, and any other place keeps
// its distance from there, scaled; the win32 backend's PlaceInPixels does the same with a DPI.
int64_t PlaceScaled(int64_t place, int64_t size, int64_t displayUnits, int64_t displayPixels,
                    double scale);

}  // namespace platform::gtk
