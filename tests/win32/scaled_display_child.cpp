// A second program for the window tests: starts up and builds the main window as orvanta.exe
// does, under whatever display scale the prefix sets, and writes what it measured and where the
// window went to the file named by its argument: "width height left top".
#include <windows.h>

#include <cstdio>

#include "app/main_window.h"
#include "app/state.h"
#include "platform/platform.h"
#include "platform/win32/ui_state.h"

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  // What Windows gives a program that declares no DPI awareness, as orvanta.exe declares none.
  // Wine makes such a program aware of every display's scale and refuses to change the
  // process's awareness afterwards, so the one thread that does everything is made unaware.
  if (::SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE) == nullptr) return 3;
  app::StartUp();
  if (!app::BuildMainWindow()) return 4;
  RECT outer{};
  if (!::GetWindowRect(platform::win32::MainWindowHandle(), &outer)) return 5;
  platform::PlatformShutdown();
  FILE* out = ::_wfopen(argv[1], L"w");
  if (out == nullptr) return 6;
  std::fprintf(out, "%lld %lld %ld %ld\n", static_cast<long long>(app::State.DisplayWidth),
               static_cast<long long>(app::State.DisplayHeight), outer.left, outer.top);
  return std::fclose(out) == 0 ? 0 : 7;
}
