// The event loop: menu choices become fixed messages or the quit request, button clicks run the
// commands the folder tasks attach to the buttons.
#include "app/event_loop.h"

#include <array>

#include "app/state.h"
#include "tasks/folder_chooser.h"
#include "tasks/output_file.h"

namespace app {

namespace {

using Command = void (*)();

// The commands the folder tasks attach to the buttons, by control number. An empty slot does
// nothing, like a label or a path field.
constexpr std::array<Command, kControlCount> kControlCommands = {
    tasks::RunOutputSequence,
    tasks::ImagesFolderButtonCommand,
    tasks::SaveFolderButtonCommand,
};

void OnMenu(int64_t id) {
  // Compared in this order; the first match decides.
  if (id == State.MenuNew) {
    platform::ShowMessage(u"New...", u"Project ?", platform::kButtonsOk);
  } else if (id == State.MenuLoad) {
    platform::ShowMessage(u"Load...", u"Project ?", platform::kButtonsOk);
  } else if (id == State.MenuQuit) {
    State.QuitRequested = 1;
  } else if (id == State.MenuHelp) {
    platform::ShowMessage(u"Help...", u"... me !", platform::kButtonsOk);
  } else if (id == State.MenuAbout) {
    platform::ShowMessage(u"About...", u"Brannoc", platform::kButtonsOk);
  }
}

void OnControl(int64_t source) {
  if (source < 0 || source >= kControlCount) return;
  if (const Command command = kControlCommands[static_cast<size_t>(source)]) command();
}

}  // namespace

void RunEventLoop() {
  for (;;) {
    UiEvent event;
    event.Kind = platform::WaitForEvent();
    State.LastEventKind = event.Kind;
    if (event.Kind == platform::kMenuEvent) {
      event.Source = platform::EventSource();
      OnMenu(event.Source);
    } else if (event.Kind == platform::kControlEvent) {
      event.Source = platform::EventSource();
      OnControl(event.Source);
    }
    // Tested after the dispatch: a close dispatches nothing, and Quit ends right after its flag.
    if (State.LastEventKind == platform::kCloseEvent || State.QuitRequested == 1) return;
  }
}

void ShutDown() {
  platform::PlatformShutdown();
  platform::EndProcess(0);
}

}  // namespace app
