// Start-up and shut-down of the Windows user interface, and the end of the process.
#include <windows.h>

// These need <windows.h> first.
#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/win32/dpi.h"
#include "platform/win32/ui_state.h"

namespace platform {

namespace win32 {

std::unique_ptr<UiState> ui;

UiState& Ui() {
  if (!ui) {
    std::fputs("win32 user interface used before PlatformStartup\n", stderr);
    std::abort();
  }
  return *ui;
}

}  // namespace win32

void PlatformStartup() {
  using win32::ui;
  ui = std::make_unique<win32::UiState>();
  ui->Instance = ::GetModuleHandleW(nullptr);
  // Apartment threaded, as the folder browser's new dialog style requires.
  // https://learn.microsoft.com/windows/win32/api/shlobj_core/nf-shlobj_core-shbrowseforfolderw
  ui->ComReady = SUCCEEDED(::CoInitialize(nullptr));
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES;
  ::InitCommonControlsEx(&controls);
  // The message font at the primary display's DPI, where the window will open.
  win32::UseDpi(*ui, win32::MeasureDisplay(0).Dpi);
  win32::RegisterMainWindowClass(ui->Instance);
}

void PlatformShutdown() {
  using win32::ui;
  internal::ReleaseFileObjects();
  if (!ui) return;
  const HINSTANCE instance = ui->Instance;
  const bool comReady = ui->ComReady;
  ui.reset();  // controls, window (with its menu bar), then the font
  win32::UnregisterMainWindowClass(instance);
  if (comReady) ::CoUninitialize();
}

void EndProcess(int exitCode) { ::ExitProcess(static_cast<UINT>(exitCode)); }

}  // namespace platform
