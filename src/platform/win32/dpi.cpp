// Display scaling for the window layer. orvanta.exe declares itself per-monitor DPI aware (v2)
// in its manifest, so the system neither stretches its window nor scales its coordinates: the
// window layer turns the program's 1/96-inch rectangles into pixels at the window's DPI itself.
// https://learn.microsoft.com/windows/win32/hidpi/high-dpi-desktop-application-development-on-windows
#include "platform/win32/dpi.h"

#include "platform/win32/display_scale.h"

namespace platform::win32 {

namespace {

// A function of a system library, or null where this Windows has none. GetProcAddress's
// result goes through void (*)(), the type GCC lets stand for any function.
template <typename Function>
Function Lookup(HMODULE library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

HMODULE User32() { return ::GetModuleHandleW(L"user32.dll"); }

// Loaded once for GetDpiForMonitor (Windows 8.1 and later) and kept for the process.
HMODULE Shcore() {
  static const HMODULE library =
      ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return library;
}

// The DPI of the screen as a whole: the system DPI, what windows had before per-monitor DPI.
int ScreenDpi() {
  const HDC screen = ::GetDC(nullptr);
  const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kBaseDpi;
}

// The message font of the theme at `dpi`: the font dialogs and message boxes use, which is the
// one the layout's rectangles were drawn for. Older Windows 10 builds give the metrics only at
// the system DPI, so the height is scaled from there.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-systemparametersinfofordpi
bool MessageFontAt(int dpi, LOGFONTW& font) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto forDpi = Lookup<ForDpi>(User32(), "SystemParametersInfoForDpi");
  if (forDpi != nullptr &&
      forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))) {
    font = metrics.lfMessageFont;
    return true;
  }
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return false;
  }
  font = metrics.lfMessageFont;
  font.lfHeight = ::MulDiv(font.lfHeight, dpi, ScreenDpi());
  return true;
}

// The message font at `dpi`, for rectangles at `layoutDpi`: when the window could not grow as
// far as the user's text size asks (`wanted`), the font shrinks by as much, so the texts stay
// whole in their rectangles.
HFONT CreateMessageFont(int dpi, int layoutDpi, int wanted) {
  LOGFONTW font{};
  if (!MessageFontAt(dpi, font)) return nullptr;
  if (layoutDpi < wanted) font.lfHeight = ::MulDiv(font.lfHeight, layoutDpi, wanted);
  return ::CreateFontIndirectW(&font);
}

// The layout DPI of the state's window at `dpi`.
int LayoutDpiOf(const UiState& state, int dpi, int wanted) {
  const HWND window = state.MainWindow.Get();
  if (window == nullptr) return wanted;
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  return FittingLayoutDpi(wanted, dpi, state.ClientUnits, style, WorkAreaOf(window));
}

}  // namespace

int MonitorDpi(HMONITOR monitor) {
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto forMonitor = Lookup<ForMonitor>(Shcore(), "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  if (monitor != nullptr && forMonitor != nullptr &&
      SUCCEEDED(forMonitor(monitor, kEffectiveDpi, &x, &y)) && y > 0) {
    return static_cast<int>(y);
  }
  return ScreenDpi();
}

int WindowDpi(HWND window) {
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto forWindow = Lookup<ForWindow>(User32(), "GetDpiForWindow");
  const UINT dpi = forWindow != nullptr ? forWindow(window) : 0;
  if (dpi > 0) return static_cast<int>(dpi);
  return MonitorDpi(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY));
}

bool OuterRectForDpi(RECT& rect, DWORD style, int dpi) {
  using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto forDpi = Lookup<ForDpi>(User32(), "AdjustWindowRectExForDpi");
  if (forDpi != nullptr && forDpi(&rect, style, FALSE, 0, static_cast<UINT>(dpi))) return true;
  return ::AdjustWindowRectEx(&rect, style, FALSE, 0) != 0;
}

// The work area of the monitor `window` is on, or of the primary monitor.
RECT WorkAreaOf(HWND window) {
  const HMONITOR monitor = window != nullptr
                               ? ::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                               : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) return RECT{};
  return info.rcWork;
}

int WantedLayoutDpi(int dpi) {
  LOGFONTW font{};
  return MessageFontAt(dpi, font) ? TextScaledDpi(dpi, font.lfHeight) : dpi;
}

int FittingLayoutDpi(int wanted, int dpi, DisplaySize clientUnits, DWORD style,
                     const RECT& workArea) {
  const LONG workWidth = workArea.right - workArea.left;
  const LONG workHeight = workArea.bottom - workArea.top;
  if (clientUnits.Width <= 0 || clientUnits.Height <= 0 || workWidth <= 0 || workHeight <= 0) {
    return wanted;
  }
  int layout = wanted;
  for (; layout > dpi; --layout) {
    RECT outer{0, 0, static_cast<LONG>(ToPixels(clientUnits.Width, layout)),
               static_cast<LONG>(ToPixels(clientUnits.Height, layout))};
    if (!OuterRectForDpi(outer, style, dpi)) break;
    if (outer.right - outer.left <= workWidth && outer.bottom - outer.top <= workHeight) break;
  }
  return layout;
}

void UseDpi(UiState& state, int dpi, bool settingsChanged) {
  const int wanted = WantedLayoutDpi(dpi);
  const int layout = LayoutDpiOf(state, dpi, wanted);
  FontGuard fresh;
  HFONT font = state.Font;
  if (font == nullptr || dpi != state.FontDpi || layout != state.LayoutDpi || settingsChanged) {
    fresh.Reset(CreateMessageFont(dpi, layout, wanted));
    font = fresh ? fresh.Get() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  }
  state.Dpi = dpi;
  state.LayoutDpi = layout;
  for (size_t n = 0; n < state.Controls.size(); ++n) {
    const HWND control = state.Controls[n].Get();
    if (control == nullptr) continue;
    const Rect place = ToPixels(state.Places[n], layout);
    ::SetWindowPos(control, nullptr, static_cast<int>(place.X), static_cast<int>(place.Y),
                   static_cast<int>(place.Width), static_cast<int>(place.Height),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  if (font != state.Font) {
    // The controls hold the new font now, so the old one can go.
    state.Font = font;
    state.FontDpi = dpi;
    state.OwnedFont = std::move(fresh);
  }
}

LRESULT OnDpiChanged(HWND window, WPARAM wParam, LPARAM lParam) {
  // The high word is the vertical DPI; Windows keeps both the same.
  if (ui != nullptr) UseDpi(*ui, HIWORD(wParam));
  const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
  if (suggested != nullptr) {
    ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 0;
}

LRESULT OnSettingChange(HWND window, WPARAM wParam, LPARAM) {
  // The "Text size" setting and any other change of the system's fonts come as this action.
  if (ui == nullptr || wParam != SPI_SETNONCLIENTMETRICS) return 0;
  const int before = ui->LayoutDpi;
  UseDpi(*ui, ui->Dpi, true);
  if (ui->LayoutDpi == before) return 0;
  // The client area the program asked for, at the new layout DPI, without the menu bar, as the
  // window was made.
  RECT outer{0, 0, static_cast<LONG>(ToPixels(ui->ClientUnits.Width, ui->LayoutDpi)),
             static_cast<LONG>(ToPixels(ui->ClientUnits.Height, ui->LayoutDpi))};
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  if (OuterRectForDpi(outer, style, ui->Dpi)) {
    ::SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 0;
}

}  // namespace platform::win32
