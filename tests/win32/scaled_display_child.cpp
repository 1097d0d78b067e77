// A second program for the window tests: starts up and builds the main window as orvanta.exe
// does (with the same manifest), under whatever display scale the prefix sets, and writes what
// it measured to the file named by its argument:
//   dpi displayWidth displayHeight outerLeft outerTop clientWidth clientHeight menuBarHeight
// then one line per control:
//   number left top width height textWidth textHeight
// with the control's rectangle in the window's client coordinates and the extent of its text in
// its own font (0 0 for the list, which has no text of its own).
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "app/state.h"
#include "platform/platform.h"
#include "platform/win32/ui_state.h"

namespace {

SIZE TextExtent(HWND control) {
  SIZE extent{};
  wchar_t text[512] = {};
  const int length = ::GetWindowTextW(control, text, 512);
  const HDC dc = ::GetDC(control);
  const HGDIOBJ previous =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  ::GetTextExtentPoint32W(dc, text, length, &extent);
  ::SelectObject(dc, previous);
  ::ReleaseDC(control, dc);
  return extent;
}

}  // namespace

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  app::StartUp();
  if (!app::BuildMainWindow()) return 4;
  const HWND window = platform::win32::MainWindowHandle();
  RECT outer{};
  RECT client{};
  MENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  if (!::GetWindowRect(window, &outer) || !::GetClientRect(window, &client) ||
      !::GetMenuBarInfo(window, OBJID_MENU, 0, &bar)) {
    return 5;
  }
  std::string report =
      std::to_string(::GetDpiForWindow(window)) + " " + std::to_string(app::State.DisplayWidth) +
      " " + std::to_string(app::State.DisplayHeight) + " " + std::to_string(outer.left) + " " +
      std::to_string(outer.top) + " " + std::to_string(client.right) + " " +
      std::to_string(client.bottom) + " " + std::to_string(bar.rcBar.bottom - bar.rcBar.top) + "\n";
  for (int number = 0; number < app::kControlCount; ++number) {
    const HWND control = platform::win32::ControlHandle(number);
    if (control == nullptr) return 6;
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    const SIZE extent = number == 7 ? SIZE{} : TextExtent(control);
    report += std::to_string(number) + " " + std::to_string(place.left) + " " +
              std::to_string(place.top) + " " + std::to_string(place.right - place.left) + " " +
              std::to_string(place.bottom - place.top) + " " + std::to_string(extent.cx) + " " +
              std::to_string(extent.cy) + "\n";
  }
  platform::PlatformShutdown();
  FILE* out = ::_wfopen(argv[1], L"w");
  if (out == nullptr) return 7;
  std::fputs(report.c_str(), out);
  return std::fclose(out) == 0 ? 0 : 8;
}
