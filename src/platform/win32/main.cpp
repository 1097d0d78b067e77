// The Windows entry point of orvanta.exe: a GUI-subsystem program with no command line of its own.
#include <windows.h>

#include "orvanta.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return app::RunOrvanta(); }
