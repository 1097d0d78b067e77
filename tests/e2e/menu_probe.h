// What the driver and the menu probe library agree on: the names of the shared memory, the
// event and the window message that asks the probe to report.
#pragma once

#include <windows.h>

#include <cstddef>

namespace e2e {

inline constexpr wchar_t kMenuProbeMemory[] = L"OrvantaE2EMenuProbeMemory";
inline constexpr wchar_t kMenuProbeDone[] = L"OrvantaE2EMenuProbeDone";
inline constexpr wchar_t kMenuProbeMessage[] = L"OrvantaE2EMenuProbe";
inline constexpr std::size_t kMenuProbeChars = 16384;
inline constexpr char kMenuProbeLibrary[] = "orvanta_e2e_menu_probe.dll";

}  // namespace e2e

// The hook procedure the library exports (WH_GETMESSAGE), looked up by this name.
extern "C" __declspec(dllexport) LRESULT CALLBACK
    MenuProbeHook(int code, WPARAM removed, LPARAM message);
