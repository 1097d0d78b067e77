// The size of a display in the coordinates this program's windows are placed in, worked out
// from what the system reports about the display. Pure, so that every scale can be tested.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

// `mode` is the display's current mode (EnumDisplaySettingsW), in physical pixels whatever the
// scale. `seen` is the display's rectangle as the system gives it to this program
// (GetMonitorInfoW). orvanta.exe declares no DPI awareness, so on a display scaled above 100 %
// Windows gives it a virtual desktop, stretched on the screen: 1920 x 1080 at 150 % is seen as
// 1280 x 720, and windows are placed in that space. Either is 0 x 0 when it could not be read.
// https://learn.microsoft.com/windows/win32/hidpi/high-dpi-desktop-application-development-on-windows
DisplaySize PlacementSize(DisplaySize mode, DisplaySize seen);

}  // namespace platform::win32
