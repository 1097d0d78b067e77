// The size of a display in the coordinates this program's windows are placed in.
#include "platform/win32/display_scale.h"

namespace platform::win32 {

namespace {

bool Known(DisplaySize size) { return size.Width > 0 && size.Height > 0; }

}  // namespace

DisplaySize PlacementSize(DisplaySize mode, DisplaySize seen) {
  // The rectangle is what windows are placed in, at any scale and any DPI awareness; at 100 %
  // it equals the mode. The mode stands in only when the rectangle cannot be had, as it did
  // before the system scaled displays.
  if (Known(seen)) return seen;
  return Known(mode) ? mode : DisplaySize{};
}

}  // namespace platform::win32
