// The displays attached to the desktop, primary first, read afresh on every call, and measured
// in physical pixels with their DPI, and in the 1/96-inch units the program places windows in.
#include <windows.h>

#include <cwchar>
#include <optional>

#include "platform/platform.h"
#include "platform/win32/display_scale.h"
#include "platform/win32/dpi.h"

namespace platform {

namespace {

// Calls `visit` with the device name of each display attached to the desktop, the primary
// display first, until it returns true; gives the number of displays visited. Only the devices
// are listed here: asking for a mode goes to the display server, so that is left to the one
// display the caller wants.
template <typename Visit>
int64_t VisitAttachedDisplays(Visit visit) {
  int64_t visited = 0;
  const auto walk = [&](bool primary) {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    for (DWORD index = 0; ::EnumDisplayDevicesW(nullptr, index, &device, 0); ++index) {
      const bool attached = (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0;
      const bool isPrimary = (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
      if (attached && isPrimary == primary) {
        if (visit(visited++, device.DeviceName)) return true;
      }
      device = DISPLAY_DEVICEW{};
      device.cb = sizeof device;
    }
    return false;
  };
  // The primary display is number 0 whatever its place in the enumeration.
  if (!walk(true)) walk(false);
  return visited;
}

std::optional<DisplaySize> CurrentMode(const wchar_t* deviceName) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (!::EnumDisplaySettingsW(deviceName, ENUM_CURRENT_SETTINGS, &mode)) return std::nullopt;
  return DisplaySize{mode.dmPelsWidth, mode.dmPelsHeight};
}

// The display's rectangle, in physical pixels for this per-monitor aware program, and its
// DPI: its monitor is the one that names the same device.
// https://learn.microsoft.com/windows/win32/api/winuser/ns-winuser-monitorinfoexw
struct Seen {
  DisplaySize Size;
  int Dpi = 0;
};

std::optional<Seen> SeenMonitor(const wchar_t* deviceName) {
  struct Search {
    const wchar_t* DeviceName;
    std::optional<Seen> Found;
  } search{deviceName, std::nullopt};
  const auto visit = [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
    auto& wanted = *reinterpret_cast<Search*>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info) || std::wcscmp(info.szDevice, wanted.DeviceName) != 0) {
      return TRUE;
    }
    wanted.Found = Seen{
        {info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top},
        win32::MonitorDpi(monitor)};
    return FALSE;
  };
  ::EnumDisplayMonitors(nullptr, nullptr, visit, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

DisplaySize ScreenSize() {
  return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

int64_t CountDisplays() {
  const int64_t count = VisitAttachedDisplays([](int64_t, const wchar_t*) { return false; });
  return count > 0 ? count : 1;  // the screen stands in when no display is reported
}

namespace win32 {

DisplayMeasure MeasureDisplay(int64_t index) {
  const HMONITOR primaryMonitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const DisplayMeasure screen{ScreenSize(), MonitorDpi(primaryMonitor)};
  if (index < 0) return {};
  bool found = false;
  std::optional<DisplaySize> mode;
  std::optional<Seen> seen;
  const int64_t count = VisitAttachedDisplays([&](int64_t number, const wchar_t* deviceName) {
    if (number != index) return false;
    found = true;
    mode = CurrentMode(deviceName);
    seen = SeenMonitor(deviceName);
    return true;
  });
  if (count == 0) return index == 0 ? screen : DisplayMeasure{};
  if (!found) return {};
  const DisplaySize size =
      PlacementSize(mode.value_or(DisplaySize{}), seen ? seen->Size : DisplaySize{});
  // A display that cannot be measured: the primary one is the screen; another is 0 x 0.
  if (size.Width == 0 && index == 0) return screen;
  // Without its monitor the display's DPI is unknown; the primary one's is the best guess.
  return {size, seen && seen->Dpi > 0 ? seen->Dpi : screen.Dpi};
}

}  // namespace win32

DisplaySize GetDisplaySize(int64_t index) {
  // In units at the DPI the layout is drawn at, the user's text size included: a window made
  // larger for larger text leaves fewer units of the display around it.
  const win32::DisplayMeasure display = win32::MeasureDisplay(index);
  return win32::ToUnits(display.Pixels, win32::WantedLayoutDpi(display.Dpi));
}

}  // namespace platform
