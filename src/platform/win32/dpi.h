// The window layer's side of display scaling: the DPI of a monitor and of a window, the message
// font for a DPI, the outer size of a window at a DPI, and the relayout when the DPI changes.
// The functions of newer Windows 10 builds are looked up at run time, each with a fall-back.
#pragma once

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/ui_state.h"

namespace platform::win32 {

// A display as the window layer measures it: its size in physical pixels and its DPI.
struct DisplayMeasure {
  DisplaySize Pixels;
  int Dpi = 96;
};

// Display `index` (0 the primary), or 0 x 0 when there is none; defined with the displays.
DisplayMeasure MeasureDisplay(int64_t index);

// The effective DPI of a monitor, and of a window (the monitor it is on, as Windows keeps it).
int MonitorDpi(HMONITOR monitor);
int WindowDpi(HWND window);

// The outer rectangle of a window of this style whose client area is `rect`, at `dpi`.
bool OuterRectForDpi(RECT& rect, DWORD style, int dpi);

// The work area of the monitor `window` is on, or of the primary monitor when it is null.
RECT WorkAreaOf(HWND window);

// The DPI the layout is converted at for a window at `dpi`: grown by the user's text size
// (TextScaledDpi of the message font at `dpi`).
int WantedLayoutDpi(int dpi);

// `wanted`, lowered (not below `dpi`) until a window of this style whose client area is
// `clientUnits` fits `workArea`.
int FittingLayoutDpi(int wanted, int dpi, DisplaySize clientUnits, DWORD style,
                     const RECT& workArea);

// Makes `dpi` the state's DPI: the layout DPI for it, the message font for it (made only when
// the DPI, the layout DPI or, with `settingsChanged`, the system's fonts are new to the state;
// the old one freed after the controls have let go of it) and every control moved to its
// rectangle at the layout DPI with that font.
void UseDpi(UiState& state, int dpi, bool settingsChanged = false);

// WM_DPICHANGED: the window takes the rectangle the system suggests for the new DPI and its
// controls and font follow. https://learn.microsoft.com/windows/win32/hidpi/wm-dpichanged
LRESULT OnDpiChanged(HWND window, WPARAM wParam, LPARAM lParam);

// WM_SETTINGCHANGE: a new message font (the "Text size" setting) gives the window a new layout
// DPI, font and size, its top-left corner kept.
// https://learn.microsoft.com/windows/win32/winmsg/wm-settingchange
LRESULT OnSettingChange(HWND window, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win32
