// The event loop with its menu and control dispatch, and shut-down.
#pragma once

#include <cstdint>

namespace app {

struct UiEvent {
  int64_t Kind = 0;
  int64_t Source = 0;
};

// Waits for events and dispatches them until a CloseEvent or File > Quit.
void RunEventLoop();

// Releases the platform layer and ends the process with exit code 0.
void ShutDown();

}  // namespace app
