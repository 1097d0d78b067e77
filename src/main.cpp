// Orvanta's four phases: start-up, construction, the event loop, shut-down.
#include "orvanta.h"

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/state.h"

namespace app {

int RunOrvanta() {
  StartUp();
  if (BuildMainWindow()) RunEventLoop();
  ShutDown();
  return 0;
}

}  // namespace app
