// The least a Win32 program does to show a window: register a class, create the window shown,
// and pump messages until it is closed. The yardstick for the start-up of orvanta.exe. Built
// a second time with MINIMAL_WITH_PLATFORM_START, adding what orvanta.exe does before its
// window (the Common Controls 6 manifest, COM, the common controls, the shell's imports), so
// that the table shows how much of the start-up is the platform's and how much the program's.
#include <windows.h>

#ifdef MINIMAL_WITH_PLATFORM_START
// These need <windows.h> first.
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#endif

namespace {

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
#ifdef MINIMAL_WITH_PLATFORM_START
  (void)::CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES;
  ::InitCommonControlsEx(&controls);
  // Never taken; it makes the program import the shell as orvanta.exe does.
  if (commandLine != nullptr && commandLine[0] == L'\x1') {
    BROWSEINFOW browse{};
    ::SHBrowseForFolderW(&browse);
  }
#else
  (void)commandLine;
#endif
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"MinimalWindow";
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  if (::RegisterClassW(&windowClass) == 0) return 1;
  HWND window = ::CreateWindowExW(0, L"MinimalWindow", L"Minimal", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 500, 300, nullptr, nullptr,
                                  instance, nullptr);
  if (window == nullptr) return 1;
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
