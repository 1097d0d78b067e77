// Keeping the main window alive while a command works on the program's one thread. Windows calls
// a window "Not Responding" once its thread has not looked at its queue for 5 s
// (https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-ishungappwindow). Every few
// tens of milliseconds the work handles sent messages and paint: the system's requests are
// answered and the window is redrawn.
// The user's input is not left in the queue meanwhile: Windows hands queued keys to whatever has
// the focus when they are taken out, so a box that the command shows later would take keys and
// clicks made before it existed (Enter answering "Overwrite ?" unread). Keyboard and mouse input,
// and the messages posted to the window (a click posted as BM_CLICK, WM_CLOSE, the window menu's
// commands), are taken out at every pump and before a dialog comes up, and held; the wait after
// the command hands them back one at a time, each after the command of the one before. The gtk
// backend holds its input the same way.
#include "platform/win32/keep_alive.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/accessibility.h"
#include "platform/win32/ui_state.h"

namespace platform {

namespace win32 {

namespace {

// Well inside the 5 s after which the window counts as hung, while the work pays for no more
// than about twenty pumps a second. GetTickCount64 is cheap and fine enough at this scale.
constexpr ULONGLONG kPumpIntervalMilliseconds = 50;

// One pump handles at most this many messages of each kind, so a flood cannot keep the work
// from going on.
constexpr int kMostMessagesPerPump = 200;

// Before a dialog everything goes, up to what a queue can hold of posted messages at all
// (https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-postmessagew).
constexpr int kMostMessagesBeforeADialog = 10000;

constexpr UINT kSystemTimer = 0x0118;  // WM_SYSTIMER: the caret's blink

// Pointer motion says where the pointer went, which a later click says again: dropped, so a
// mouse moved through a long copy piles nothing up.
bool IsMotion(UINT message) { return message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE; }

HeldMessage Held(const MSG& message) {
  HeldMessage held;
  held.Message = message;
  // The state as of this message, which taking it out of the queue has just brought up to date.
  // https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-getkeyboardstate
  ::GetKeyboardState(held.Keys.data());
  return held;
}

// Takes the user's input and the messages posted to the main window and its controls out of
// the thread's queue, at most `most` of each, and holds them in the order they were made. Posted
// messages and input wait in separate queues, so the two are merged by their time. Timers are
// handled at once (a caret keeps blinking); WM_QUIT stays in the queue for the wait.
void HoldInput(KeepAliveState& alive, HWND main, int most) {
  std::vector<HeldMessage> batch;
  MSG message{};
  for (int i = 0; i < most && ::PeekMessageW(&message, main, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE);
       ++i) {
    if (message.message == WM_QUIT) {
      // Not this pump's to take: the wait after the command ends the program on it.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (message.message == WM_TIMER || message.message == kSystemTimer) {
      ::DispatchMessageW(&message);
    } else {
      batch.push_back(Held(message));
    }
  }
  for (int i = 0; i < most && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT);
       ++i) {
    if (!IsMotion(message.message)) batch.push_back(Held(message));
  }
  // Tick counts wrap after 49 days: compared by their difference.
  std::stable_sort(batch.begin(), batch.end(), [](const HeldMessage& a, const HeldMessage& b) {
    return static_cast<LONG>(a.Message.time - b.Message.time) < 0;
  });
  alive.Held.insert(alive.Held.end(), batch.begin(), batch.end());
}

bool IsButtonUp(UINT message) { return message == WM_LBUTTONUP || message == WM_NCLBUTTONUP; }

// The system command of a title-bar button, 0 for other parts of the frame.
// https://learn.microsoft.com/windows/win32/inputdev/wm-nchittest
WPARAM TitleBarCommand(HWND window, WPARAM hitTest) {
  switch (hitTest) {
    case HTCLOSE:
      return SC_CLOSE;
    case HTMINBUTTON:
      return SC_MINIMIZE;
    case HTMAXBUTTON:
      return ::IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE;
    default:
      return 0;
  }
}

// A press on the title bar whose release is held after it was a whole click there, made while
// the command worked. Handled as queued, the system's own tracking loop would wait for a
// release that has already been: a press on a title-bar button becomes its command when it
// was released on the same button, and nothing when released elsewhere (as the system cancels
// it); a press on the caption (a click, or a drag made while the window could not follow)
// becomes nothing. Other presses, and one whose release is not held (the button is still down),
// are handled as they are.
void TranslateTitleBarClick(KeepAliveState& alive, HeldMessage& held) {
  MSG& press = held.Message;
  if (press.message != WM_NCLBUTTONDOWN) return;
  const WPARAM command = TitleBarCommand(press.hwnd, press.wParam);
  if (command == 0 && press.wParam != HTCAPTION) return;
  const auto release = std::find_if(alive.Held.begin(), alive.Held.end(), [](const auto& later) {
    return IsButtonUp(later.Message.message);
  });
  if (release == alive.Held.end()) return;
  const bool sameButton =
      release->Message.message == WM_NCLBUTTONUP && release->Message.wParam == press.wParam;
  alive.Held.erase(release);
  if (command != 0 && sameButton) {
    press.message = WM_SYSCOMMAND;
    press.wParam = command;
  } else {
    press.message = WM_NULL;
    press.wParam = 0;
  }
}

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
  if (ui->MainWindow) HoldInput(ui->Alive, ui->MainWindow.Get(), kMostMessagesBeforeADialog);
  ShowNormalCursor(ui->Alive);
  ReportBusy(false);
}

namespace {

DialogInputFilter* activeFilter = nullptr;

bool IsKeyboard(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

bool IsKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

bool IsUserInput(UINT message) {
  if (IsKeyboard(message)) return true;
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return !IsMotion(message);
  return message >= WM_NCLBUTTONDOWN && message <= WM_NCXBUTTONDBLCLK;
}

// A key goes to the focus of the moment it is handled, as the system gives keys out of the
// queue: a Tab held before it has moved the focus since this key was taken out.
void FollowFocus(MSG& message) {
  if (!IsKeyboard(message.message) || message.hwnd == nullptr) return;
  const HWND main = ui->MainWindow.Get();
  const HWND focus = ::GetFocus();
  if (main == nullptr || focus == nullptr || focus == message.hwnd) return;
  const auto ours = [main](HWND window) { return window == main || ::IsChild(main, window); };
  if (ours(focus) && ours(message.hwnd)) message.hwnd = focus;
}

// Mouse input goes to the window that holds the mouse (SetCapture) when it is handled, as the
// system gives it out of the queue: a button that a held press has just pressed waits for the
// release, which was taken out for the window under the pointer. In client coordinates of the
// holder; a release over the frame becomes the client area's release.
// https://learn.microsoft.com/windows/win32/inputdev/about-mouse-input#mouse-capture
void FollowCapture(HeldMessage& held) {
  MSG& message = held.Message;
  const HWND main = ui->MainWindow.Get();
  const HWND capture = ::GetCapture();
  if (main == nullptr || capture == nullptr || capture == message.hwnd) return;
  if (capture != main && !::IsChild(main, capture)) return;
  UINT client = message.message;
  WPARAM flags = message.wParam;
  if (client >= WM_NCLBUTTONDOWN && client <= WM_NCXBUTTONDBLCLK) {
    client = client - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    flags = 0;
    const std::pair<int, WPARAM> keys[] = {{VK_LBUTTON, MK_LBUTTON},
                                           {VK_RBUTTON, MK_RBUTTON},
                                           {VK_MBUTTON, MK_MBUTTON},
                                           {VK_SHIFT, MK_SHIFT},
                                           {VK_CONTROL, MK_CONTROL}};
    for (const auto& [key, bit] : keys) {
      if (held.Keys[static_cast<size_t>(key)] & 0x80) flags |= bit;
    }
  } else if (client < WM_MOUSEFIRST || client > WM_MOUSELAST || client == WM_MOUSEWHEEL ||
             client == WM_MOUSEHWHEEL) {
    return;  // not mouse input, or the wheel, which goes to the focus in screen coordinates
  }
  POINT point = message.pt;
  ::ScreenToClient(capture, &point);
  message.hwnd = capture;
  message.message = client;
  message.wParam = flags;
  message.lParam = MAKELPARAM(point.x, point.y);
}

// A key of the user's that came while a dialog was being made goes to the control of the main
// window that had the focus, as it would have without the dialog.
void HoldForMainWindow(const MSG& message) {
  const HWND focus = ui ? ui->FocusBeforeDeactivation : nullptr;
  if (focus == nullptr || !::IsWindow(focus)) return;
  HeldMessage held = Held(message);
  held.Message.hwnd = focus;
  ui->Alive.Held.push_back(held);
}

}  // namespace

DialogInputFilter::DialogInputFilter(LONG readingMilliseconds)
    : reading_(readingMilliseconds),
      hook_(::SetWindowsHookExW(WH_MSGFILTER, Filter, nullptr, ::GetCurrentThreadId())),
      outer_(activeFilter) {
  // What the keys taken out of the queue so far left down. A key held down repeats as key-downs
  // without releases between them; Windows marks them with bit 30 of lParam, Wine 8 does not for
  // input it is given (SendInput), so they are known by the release that has not come.
  // https://learn.microsoft.com/windows/win32/inputdev/wm-keydown
  for (int key = 1; key < 256; ++key) {
    downBefore_[static_cast<size_t>(key)] = (::GetKeyState(key) & 0x8000) != 0;
  }
  activeFilter = this;
}

DialogInputFilter::~DialogInputFilter() {
  if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
  activeFilter = outer_;
}

LRESULT CALLBACK DialogInputFilter::Filter(int code, WPARAM wParam, LPARAM lParam) {
  if (code == MSGF_DIALOGBOX && activeFilter != nullptr &&
      activeFilter->Drops(*reinterpret_cast<const MSG*>(lParam))) {
    return TRUE;  // handled: the dialog neither translates nor dispatches it
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

namespace {

// Whether `message`, taken out by a dialog's loop, shows the dialog painted: its first WM_PAINT
// (the loop takes input before paint, so every key taken before it was made before the frame),
// or the dialog up with nothing left to paint (should it have been painted outside the loop).
// https://learn.microsoft.com/windows/win32/gdi/wm-paint
bool ShowsDialogPainted(const MSG& message) {
  if (message.hwnd == nullptr) return false;
  const HWND dialog = ::GetAncestor(message.hwnd, GA_ROOT);
  if (dialog == nullptr || dialog == ui->MainWindow.Get() || !::IsWindowVisible(dialog)) {
    return false;
  }
  return message.message == WM_PAINT || !::GetUpdateRect(dialog, nullptr, FALSE);
}

}  // namespace

bool DialogInputFilter::Drops(const MSG& message) {
  // The dialog is up and shown with its first frame, not its creation.
  if (!painted_ && ShowsDialogPainted(message)) {
    painted_ = true;
    paintedAt_ = ::GetTickCount();
  }
  if (!IsUserInput(message.message)) return false;
  // Tick counts wrap after 49 days: compared by their difference.
  const bool early = !painted_ || static_cast<LONG>(message.time - paintedAt_) <= reading_;
  if (!IsKeyboard(message.message)) return early;
  // A key pressed before the dialog could be seen, and its release, were meant for the main
  // window: held for it like the keys before (DialogComesUp). Its repeats are that same press.
  const size_t key = static_cast<size_t>(message.wParam & 0xFF);
  if (IsKeyDown(message.message)) {
    if (!early && !downBefore_[key]) {
      // Bit 30, the key down before this message, on a key whose press this dialog never had:
      // the repeat of a press made in another program's window, the key still held when the
      // focus came here. It answers nothing, and its later repeats go with it.
      const bool repeat = (message.lParam & (LPARAM{1} << 30)) != 0;
      if (!repeat || downHere_[key]) {
        downHere_[key] = true;
        return false;
      }
      downBefore_[key] = true;
      return true;
    }
    if (!early) return true;
    downBefore_[key] = true;
  } else if (message.message == WM_KEYUP || message.message == WM_SYSKEYUP) {
    downHere_[key] = false;
    if (!early && !downBefore_[key]) return false;
    downBefore_[key] = false;
  } else {
    return early;  // a character: its key, held, gives it again
  }
  HoldForMainWindow(message);
  return true;
}

void MenuLoopStarts() {
  if (!ui) return;
  std::deque<HeldMessage>& queue = ui->Alive.Held;
  // Only the keys up to the next click: a click goes back to the wait in its place.
  while (!queue.empty() && IsKeyboard(queue.front().Message.message)) {
    const MSG& key = queue.front().Message;
    ::PostMessageW(key.hwnd, key.message, key.wParam, key.lParam);
    queue.pop_front();
  }
}

void MenuLoopEnds() {
  if (!ui || !ui->MainWindow) return;
  // The menu's choice is posted behind the keys it did not take; it stays for the wait.
  std::vector<HeldMessage> left;
  MSG message{};
  while (::PeekMessageW(&message, ui->MainWindow.Get(), WM_KEYFIRST, WM_KEYLAST,
                        PM_REMOVE | PM_QS_POSTMESSAGE)) {
    left.push_back(Held(message));
  }
  ui->Alive.Held.insert(ui->Alive.Held.begin(), left.begin(), left.end());
}

bool TakeHeldMessage(HeldMessage& held) {
  if (!ui) return false;
  std::deque<HeldMessage>& queue = ui->Alive.Held;
  // What came since the last pump goes behind what is held; what the held message posts when it
  // is handled is then all that the queue holds of posted messages (HandleWhatItPosted).
  if (!queue.empty() && ui->MainWindow) {
    HoldInput(ui->Alive, ui->MainWindow.Get(), kMostMessagesBeforeADialog);
  }
  while (!queue.empty()) {
    held = queue.front();
    queue.pop_front();
    // The control it was meant for may have been re-created since: dropped, like its events.
    if (held.Message.hwnd != nullptr && !::IsWindow(held.Message.hwnd)) continue;
    TranslateTitleBarClick(ui->Alive, held);
    FollowFocus(held.Message);
    FollowCapture(held);
    return true;
  }
  return false;
}

HeldKeyboard::HeldKeyboard(const HeldMessage& held) {
  restore_ = ::GetKeyboardState(live_.data()) != FALSE;
  std::array<BYTE, 256> keys = held.Keys;
  ::SetKeyboardState(keys.data());
}

HeldKeyboard::~HeldKeyboard() {
  if (restore_) ::SetKeyboardState(live_.data());
}

bool KeepBusyCursor(WORD hitTest) {
  if (!ui || !ui->Alive.Busy || hitTest != HTCLIENT) return false;
  ::SetCursor(BusyCursor());
  return true;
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
  win32::HoldInput(alive, ui->MainWindow.Get(), win32::kMostMessagesPerPump);
  // Counted from the pump's end: a slow pump does not make the work pump back to back.
  alive.LastPump = ::GetTickCount64();
}

}  // namespace platform
