// Keeping the main window alive while a command works: paint and sent messages handled between
// steps of the work, the user's input taken out of the queue and held for after the command,
// and the busy cursor.
#pragma once

#include <windows.h>

#include <array>
#include <deque>

namespace platform::win32 {

// A message of the user's taken out of the thread's queue while a command worked, with the
// keyboard state of that moment: shifted keys, Alt and typed characters are read from it.
struct HeldMessage {
  MSG Message{};
  std::array<BYTE, 256> Keys{};
};

// Part of the backend's one state record (UiState::Alive).
struct KeepAliveState {
  ULONGLONG LastPump = 0;        // GetTickCount64() of the last pump or of the command's start
  bool Busy = false;             // the busy cursor is shown
  std::deque<HeldMessage> Held;  // oldest first
};

// WaitForEvent hands an event to the program: a command may start working now.
void CommandStarts();

// WaitForEvent is about to wait: the command is over and the cursor is normal again. The input
// held meanwhile is handled next, message by message (TakeHeldMessage), before the queue.
void CommandEnds();

// A message box or the folder browser comes up: the input made so far is taken out of the queue
// and held, so that only input made while the dialog is up answers it; the cursor over the main
// window is normal while it is up.
void DialogComesUp();

// Nobody reads a message box and answers it within this time of its first frame: the quickest
// answer to a light, with no reading at all, takes about 200 ms. Input sooner was made ahead,
// with the click that asked for the command (a tool such as xdotool types 90 ms after the frame
// of a box that its click brought). The folder browser, which asks nothing, takes input from its
// first frame on. The gtk backend allows the same.
inline constexpr LONG kBoxReadingMilliseconds = 200;

// While it lives (around a message box or the folder browser), the dialog's own loop does not
// get input that the user cannot have meant for it: what was made before the dialog's first
// frame and in the moment after it (while the dialog was being made and painted, before it can
// have been read; keys are held for the main window, clicks dropped), and the repeats and
// release of a key held down since before the dialog, whoever took its press (Enter held down
// answering "Overwrite ?"; the release is held with its press).
// The dialog loop shows each message to the thread's WH_MSGFILTER hook first (MSGF_DIALOGBOX).
// https://learn.microsoft.com/windows/win32/winmsg/messageproc
// `readingMilliseconds` after the first frame count as before it.
class DialogInputFilter {
 public:
  explicit DialogInputFilter(LONG readingMilliseconds);
  ~DialogInputFilter();
  DialogInputFilter(const DialogInputFilter&) = delete;
  DialogInputFilter& operator=(const DialogInputFilter&) = delete;

 private:
  static LRESULT CALLBACK Filter(int code, WPARAM wParam, LPARAM lParam);
  bool Drops(const MSG& message);

  LONG reading_;
  HHOOK hook_ = nullptr;
  DialogInputFilter* outer_ = nullptr;
  bool painted_ = false;                // the dialog has had its first frame
  DWORD paintedAt_ = 0;                 // GetTickCount() then
  std::array<bool, 256> downBefore_{};  // pressed before the dialog, not released since
  std::array<bool, 256> downHere_{};    // pressed for the dialog, not released since
};

// The oldest held message, as WaitForEvent is to handle it now; false when none is held. Input
// that came since the last pump is held first, behind the rest. A click
// on a button of the title bar whose release is held too becomes that button's system command:
// handled as it was queued, it would start a loop waiting for a release that has already been.
bool TakeHeldMessage(HeldMessage& held);

// A menu's own loop starts or ends (WM_ENTERMENULOOP, WM_EXITMENULOOP of the main window). A held
// key (Alt) may open a menu while later held keys (Down, Enter) wait: the loop reads the queue,
// so those keys are posted back for it, and what it leaves is held again, first.
void MenuLoopStarts();
void MenuLoopEnds();

// While it lives, the thread's keyboard state is the one of the held message; then it is again
// what it was before.
class HeldKeyboard {
 public:
  explicit HeldKeyboard(const HeldMessage& held);
  ~HeldKeyboard();
  HeldKeyboard(const HeldKeyboard&) = delete;
  HeldKeyboard& operator=(const HeldKeyboard&) = delete;

 private:
  std::array<BYTE, 256> live_{};
  bool restore_ = false;
};

// WM_SETCURSOR of the main window for this hit-test code: true when the busy cursor was set,
// which the window then keeps.
bool KeepBusyCursor(WORD hitTest);

}  // namespace platform::win32
