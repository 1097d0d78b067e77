// Keeping the main window alive while a command works on the program's one thread. Windows calls
// a window "Not Responding" once its thread has not looked at its queue for 5 s
// (https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-ishungappwindow). Every few
// tens of milliseconds the work peeks at sent messages and paint only: the system's requests are
// answered and the window is redrawn, while keyboard and mouse input, and messages posted to
// the window (a click posted as BM_CLICK), stay queued for the wait after the command, in their
// order. The gtk backend holds its input back the same way.
#include "platform/win32/keep_alive.h"

#include "platform/platform.h"
#include "platform/win32/accessibility.h"
#include "platform/win32/ui_state.h"

namespace platform {

namespace win32 {

namespace {

// Well inside the 5 s after which the window counts as hung, while the work pays for no more
// than about twenty pumps a second. GetTickCount64 is cheap and fine enough at this scale.
constexpr ULONGLONG kPumpIntervalMilliseconds = 50;

// One pump handles at most this many messages, so a flood cannot keep the work from going on.
constexpr int kMostMessagesPerPump = 200;

// The arrow with a busy sign rather than the hourglass: the window still moves and paints, and
// clicks are kept for afterwards. The gtk backend shows its "progress" cursor for the same
// reason. https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-loadcursorw
HCURSOR BusyCursor() { return ::LoadCursorW(nullptr, IDC_APPSTARTING); }

// The cursor the window under the pointer asks for, as after a mouse move: the system would
// only ask again at the next move.
// https://learn.microsoft.com/windows/win32/menurc/wm-setcursor
void ShowNormalCursor(KeepAliveState& alive) {
  if (!alive.Busy) return;
  alive.Busy = false;
  POINT pointer{};
  const HWND main = ui->MainWindow.Get();
  const HWND under = ::GetCursorPos(&pointer) ? ::WindowFromPoint(pointer) : nullptr;
  if (main != nullptr && under != nullptr && (under == main || ::IsChild(main, under))) {
    const LRESULT hit = ::SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(pointer.x, pointer.y));
    ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                   MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
  } else {
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  }
}

}  // namespace

void CommandStarts() {
  if (ui) ui->Alive.LastPump = ::GetTickCount64();
}

void CommandEnds() {
  if (!ui) return;
  ShowNormalCursor(ui->Alive);
  ReportBusy(false);
}

void DialogComesUp() {
  if (!ui) return;
  ShowNormalCursor(ui->Alive);
  ReportBusy(false);
}

}  // namespace win32

void KeepWindowAlive() {
  using win32::ui;
  if (!ui || !ui->MainWindow) return;
  win32::KeepAliveState& alive = ui->Alive;
  if (::GetTickCount64() - alive.LastPump < win32::kPumpIntervalMilliseconds) return;
  if (!alive.Busy) {
    alive.Busy = true;
    ::SetCursor(win32::BusyCursor());
  }
  // Assistive technology sees no cursor: the window itself says it is busy.
  win32::ReportBusy(true);
  // Sent messages are handled inside PeekMessageW itself; paint comes out to be dispatched.
  // https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-peekmessagew
  MSG message{};
  for (int i = 0;
       i < win32::kMostMessagesPerPump &&
       ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE);
       ++i) {
    if (message.message == WM_QUIT) {
      // Not this pump's to take: the wait after the command ends the program on it.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    ::DispatchMessageW(&message);
  }
  // Counted from the pump's end: a slow pump does not make the work pump back to back.
  alive.LastPump = ::GetTickCount64();
}

}  // namespace platform
