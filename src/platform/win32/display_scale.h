// Conversions between the program's units (1/96 inch: a pixel at 100 %) and a display's
// physical pixels at its DPI. Pure, so that every scale can be tested without a display.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::win32 {

inline constexpr int kBaseDpi = 96;

// A length of `units` 1/96 inch in pixels at `dpi`, rounded half away from zero, as MulDiv.
int64_t ToPixels(int64_t units, int dpi);

// A length of `pixels` at `dpi` in 1/96 inch, rounded the same way.
int64_t ToUnits(int64_t pixels, int dpi);

// Every edge and length of the rectangle in pixels, each rounded on its own: at 150 % the
// table's {10, 25, 100, 19} is {15, 38, 150, 29}.
Rect ToPixels(Rect units, int dpi);

// The size of a display as windows are placed in it. `mode` is the display's current mode
// (EnumDisplaySettingsW) and `seen` its rectangle from GetMonitorInfoW, both physical pixels for
// this per-monitor aware program; either is 0 x 0 when it could not be read. The rectangle is
// preferred (it is the monitor the window lands on), the mode stands in for it.
DisplaySize PlacementSize(DisplaySize mode, DisplaySize seen);

// A display of `pixels` at `dpi` measured in 1/96 inch.
DisplaySize ToUnits(DisplaySize pixels, int dpi);

// The DPI the layout's rectangles are converted at for the user's text size: `dpi` grown by
// the message font's height at that DPI (`fontHeight`, a LOGFONT height, negative for the
// character height) against the default message font's, 9 points (12 pixels at 96 dpi). The
// "Text size" setting of Windows enlarges that font; a font no larger than the default leaves
// `dpi` as it is. https://learn.microsoft.com/windows/win32/uxguide/vis-fonts
int TextScaledDpi(int dpi, int fontHeight);

// Where a window's edge goes in pixels. The program places a window in 1/96 inch by
// (display - size) / 2, truncating; scaling that result would round twice and could land a
// pixel off the same rule worked in pixels. So the offset from that centred place is what is
// scaled: a window the program centred is at (displayPixels - ToPixels(size)) / 2 exactly, and
// any other place keeps its distance from there. `place`, `size` and `displayUnits` are
// 1/96 inch, `displayPixels` the same display in pixels.
int64_t PlaceInPixels(int64_t place, int64_t size, int64_t displayUnits, int64_t displayPixels,
                      int dpi);

}  // namespace platform::win32
