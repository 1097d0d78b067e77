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
HFONT CreateMessageFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto forDpi = Lookup<ForDpi>(User32(), "SystemParametersInfoForDpi");
  if (forDpi != nullptr &&
      forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))) {
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
  }
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return nullptr;
  }
  metrics.lfMessageFont.lfHeight = ::MulDiv(metrics.lfMessageFont.lfHeight, dpi, ScreenDpi());
  return ::CreateFontIndirectW(&metrics.lfMessageFont);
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

void UseDpi(UiState& state, int dpi) {
  FontGuard fresh;
  HFONT font = state.Font;
  if (font == nullptr || dpi != state.FontDpi) {
    fresh.Reset(CreateMessageFont(dpi));
    font = fresh ? fresh.Get() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  }
  state.Dpi = dpi;
  for (size_t n = 0; n < state.Controls.size(); ++n) {
    const HWND control = state.Controls[n].Get();
    if (control == nullptr) continue;
    const Rect place = ToPixels(state.Places[n], dpi);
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

}  // namespace platform::win32
