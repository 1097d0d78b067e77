// The displays attached to the desktop, primary first, read afresh on every call.
#include <windows.h>

#include <vector>

#include "platform/platform.h"

namespace platform {

namespace {

std::vector<DisplaySize> AttachedDisplays() {
  std::vector<DisplaySize> displays;
  DISPLAY_DEVICEW device{};
  device.cb = sizeof device;
  for (DWORD index = 0; ::EnumDisplayDevicesW(nullptr, index, &device, 0); ++index) {
    if (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) {
      DEVMODEW mode{};
      mode.dmSize = sizeof mode;
      if (::EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
        const DisplaySize size{mode.dmPelsWidth, mode.dmPelsHeight};
        // The primary display is number 0 whatever its place in the enumeration.
        if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
          displays.insert(displays.begin(), size);
        } else {
          displays.push_back(size);
        }
      }
    }
    device = DISPLAY_DEVICEW{};
    device.cb = sizeof device;
  }
  if (displays.empty()) {
    displays.push_back({::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
  }
  return displays;
}

}  // namespace

int64_t CountDisplays() { return static_cast<int64_t>(AttachedDisplays().size()); }

DisplaySize GetDisplaySize(int64_t index) {
  const std::vector<DisplaySize> displays = AttachedDisplays();
  if (index < 0 || index >= static_cast<int64_t>(displays.size())) return {};
  return displays[static_cast<size_t>(index)];
}

}  // namespace platform
