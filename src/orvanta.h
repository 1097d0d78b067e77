// The program's main procedure, shared by the Windows entry point and the tests.
#pragma once

namespace app {

// Runs Orvanta from start-up to shut-down and returns its exit code, which is always 0.
int RunOrvanta();

}  // namespace app
