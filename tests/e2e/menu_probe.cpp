// A hook library that the driver places into orvanta.exe's user-interface thread to read its menu
// bar: Wine keeps menus private to their process, so GetMenuItemCount and friends fail from the
// driver. Read-only; it writes the menu as text into the driver's shared memory and signals.
#include <windows.h>

#include <algorithm>
#include <string>

#include "menu_probe.h"

namespace {

std::wstring Describe(HMENU menu, int depth) {
  std::wstring text;
  const int count = ::GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    wchar_t label[256] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU | MIIM_BITMAP;
    item.dwTypeData = label;
    item.cch = 256;
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item)) continue;
    text += std::wstring(static_cast<size_t>(depth) * 2, L' ');
    if (item.hSubMenu == nullptr) text += std::to_wstring(item.wID) + L" ";
    text += label;
    // Anything beyond a plain enabled text item is spelled out, so that it shows in a mismatch.
    if (item.fType != MFT_STRING) text += L" [type " + std::to_wstring(item.fType) + L"]";
    if (item.fState != MFS_ENABLED) text += L" [state " + std::to_wstring(item.fState) + L"]";
    if (item.hbmpItem != nullptr) text += L" [image]";
    text += L"\n";
    if (item.hSubMenu != nullptr) text += Describe(item.hSubMenu, depth + 1);
  }
  return text;
}

void Report(HWND window) {
  const HANDLE mapping = ::OpenFileMappingW(FILE_MAP_WRITE, FALSE, e2e::kMenuProbeMemory);
  const HANDLE done = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, e2e::kMenuProbeDone);
  if (mapping != nullptr && done != nullptr) {
    const HMENU bar = ::GetMenu(window);
    std::wstring text = bar == nullptr ? L"(no menu bar)\n" : Describe(bar, 0);
    text.resize(std::min<size_t>(text.size(), e2e::kMenuProbeChars - 1));
    if (auto* shared = static_cast<wchar_t*>(::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0))) {
      text.copy(shared, text.size());
      shared[text.size()] = L'\0';
      ::UnmapViewOfFile(shared);
    }
    ::SetEvent(done);
  }
  if (done != nullptr) ::CloseHandle(done);
  if (mapping != nullptr) ::CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    MenuProbeHook(int code, WPARAM removed, LPARAM message) {
  if (code == HC_ACTION && removed == PM_REMOVE) {
    const MSG* msg = reinterpret_cast<const MSG*>(message);
    if (msg->message == ::RegisterWindowMessageW(e2e::kMenuProbeMessage)) Report(msg->hwnd);
  }
  return ::CallNextHookEx(nullptr, code, removed, message);
}
