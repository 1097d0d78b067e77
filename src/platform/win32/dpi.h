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

// Makes `dpi` the state's DPI: the message font for it (made only when the DPI is new to the
// state, the old one freed after the controls have let go of it) and every control moved to its
// rectangle at that DPI with that font.
void UseDpi(UiState& state, int dpi);

// WM_DPICHANGED: the window takes the rectangle the system suggests for the new DPI and its
// controls and font follow. https://learn.microsoft.com/windows/win32/hidpi/wm-dpichanged
LRESULT OnDpiChanged(HWND window, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win32
