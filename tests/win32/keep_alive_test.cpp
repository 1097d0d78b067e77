// The Win32 window layer while a command works for long: messages sent from outside are
// answered and the window is painted, clicks, keys and the close request made meanwhile wait for
// the command's end in their order without answering a box it shows, and the busy cursor comes
// and goes.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/state.h"
#include "platform/platform.h"
#include "platform/win32/ui_state.h"
#include "support/event_order.h"

namespace {

using platform::win32::ControlHandle;
using platform::win32::MainWindowHandle;

// A command that works for long: short steps of work, the window kept alive between them, as
// the copy does between files. Ends when `done` holds, or after ten seconds; true when it held.
bool WorkUntil(const std::function<bool()>& done) {
  const ULONGLONG deadline = ::GetTickCount64() + 10000;
  while (::GetTickCount64() < deadline) {
    if (done()) return true;
    ::Sleep(2);
    platform::KeepWindowAlive();
  }
  return done();
}

// What another program does to find out whether the window hangs: WM_NULL, given up after one
// second. Run from a thread of its own, so the program's thread must answer it as it would
// another process. Counts the answers of `probes` probes.
class HangProbe {
 public:
  HangProbe(HWND window, int probes)
      : thread_([this, window, probes] {
          for (int i = 0; i < probes; ++i) {
            DWORD_PTR result = 0;
            if (::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result)) {
              ++answered_;
            }
          }
          done_ = true;
        }) {}
  ~HangProbe() { thread_.join(); }
  HangProbe(const HangProbe&) = delete;
  HangProbe& operator=(const HangProbe&) = delete;
  bool Done() const { return done_; }
  int Answered() const { return answered_; }

 private:
  std::atomic<int> answered_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

bool IsBusyCursor(HCURSOR cursor) { return cursor == ::LoadCursorW(nullptr, IDC_APPSTARTING); }

class KeepAliveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartUp();
    ASSERT_TRUE(app::BuildMainWindow());
    window_ = MainWindowHandle();
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { platform::PlatformShutdown(); }

  // "Go !" is clicked and the program takes the event: its command starts.
  static void StartCommand() {
    ::SendMessageW(ControlHandle(0), BM_CLICK, 0, 0);
    ASSERT_EQ(platform::WaitForEvent(), platform::kControlEvent);
    ASSERT_EQ(platform::EventSource(), 0);
  }

  HWND window_ = nullptr;
};

TEST_F(KeepAliveTest, ProbesFromOutsideAreAnsweredAndTheWindowIsPaintedWhileTheCommandWorks) {
  StartCommand();
  ::InvalidateRect(window_, nullptr, TRUE);
  const HangProbe probe(window_, 3);
  // The command goes on until the probes are done, so every answer came while it worked.
  EXPECT_TRUE(WorkUntil([&] { return probe.Done(); }));
  EXPECT_EQ(probe.Answered(), 3);
  // The command also goes on until the window has painted what was invalid.
  RECT stillInvalid{};
  EXPECT_TRUE(WorkUntil([&] { return !::GetUpdateRect(window_, &stillInvalid, FALSE); }))
      << "the window was not painted";
}

TEST_F(KeepAliveTest, ClicksAndTheCloseRequestDuringTheCommandComeAfterItInOrder) {
  StartCommand();
  // Posted as the end-to-end driver clicks, then the window menu's Close.
  ::PostMessageW(ControlHandle(0), BM_CLICK, 0, 0);
  ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  // An answered probe shows that the window layer looked at its queue after the posts.
  const HangProbe probe(window_, 1);
  ASSERT_TRUE(WorkUntil([&] { return probe.Done(); }));
  EXPECT_EQ(probe.Answered(), 1);
  EXPECT_TRUE(platform::win32::ui->Events.empty()) << "input was handled during the command";
  // Once the command has returned: the click, then the close.
  EXPECT_EQ(test_support::ControlSourcesUntilClose(), std::vector<int64_t>{0});
}

// Answers the box of this thread that is up with No, from inside the box's own loop: by then the
// box has taken whatever was in the queue when it came up.
int boxesAnsweredNo = 0;

BOOL CALLBACK AnswerNo(HWND window, LPARAM) {
  wchar_t className[16] = {};
  ::GetClassNameW(window, className, 16);
  if (std::wstring(className) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
  ++boxesAnsweredNo;
  ::PostMessageW(window, WM_COMMAND, IDNO, 0);
  return FALSE;
}

void CALLBACK AnswerNoLater(HWND, UINT, UINT_PTR, DWORD) {
  ::EnumThreadWindows(::GetCurrentThreadId(), AnswerNo, 0);
}

void PressKey(WORD key) {
  INPUT keys[2] = {};
  for (INPUT& input : keys) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  }
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(::SendInput(2, keys, sizeof(INPUT)), 2u);
}

// A user pressing Enter and Space on "Go !" again because nothing seems to happen: neither may
// answer the question that the command asks afterwards; both run "Go !" once it has returned.
TEST_F(KeepAliveTest, KeysMadeDuringTheCommandAnswerNoLaterBoxAndComeAfterIt) {
  ::SetForegroundWindow(window_);
  StartCommand();  // the click gave "Go !" the focus
  ASSERT_EQ(::GetFocus(), ControlHandle(0));
  PressKey(VK_RETURN);
  PressKey(VK_SPACE);
  const ULONGLONG workedFor = ::GetTickCount64() + 300;
  WorkUntil([&] { return ::GetTickCount64() >= workedFor; });

  boxesAnsweredNo = 0;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, AnswerNoLater);
  const int answer =
      platform::ShowMessage(u" Information ", u"Overwrite ?", platform::kButtonsYesNo);
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(answer, platform::kAnswerNo) << "a key made before the box answered it";
  EXPECT_EQ(boxesAnsweredNo, 1);

  // After the command: Enter's click, and Space's only once the command of Enter's has returned;
  // then the close asked for now.
  ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_EQ(platform::WaitForEvent(), platform::kControlEvent) << "the close came first";
  EXPECT_EQ(platform::EventSource(), 0);
  EXPECT_TRUE(platform::win32::ui->Events.empty()) << "Space was handled during Enter's command";
  EXPECT_EQ(test_support::ControlSourcesUntilClose(), std::vector<int64_t>{0});
}

// While a box is up, from inside its own message loop: the cursor, then OK.
HCURSOR cursorUnderBox = nullptr;
bool boxSeen = false;

BOOL CALLBACK AnswerBoxOfThisThread(HWND window, LPARAM) {
  wchar_t className[16] = {};
  ::GetClassNameW(window, className, 16);
  if (std::wstring(className) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
  boxSeen = true;
  cursorUnderBox = ::GetCursor();
  ::PostMessageW(window, WM_COMMAND, IDOK, 0);
  return FALSE;
}

void CALLBACK LookAtTheBox(HWND, UINT, UINT_PTR, DWORD) {
  ::EnumThreadWindows(::GetCurrentThreadId(), AnswerBoxOfThisThread, 0);
}

TEST_F(KeepAliveTest, BusyCursorWhileWorkingNormalUnderABoxAndAfterTheCommand) {
  StartCommand();
  ASSERT_TRUE(WorkUntil([] { return IsBusyCursor(::GetCursor()); }));

  boxSeen = false;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, LookAtTheBox);
  platform::ShowMessage(u"Information", u"Directory already exists !", platform::kButtonsOk);
  ::KillTimer(nullptr, timer);
  EXPECT_TRUE(boxSeen);
  EXPECT_FALSE(IsBusyCursor(cursorUnderBox));

  // The work goes on after the box, busy again; the next wait brings the normal cursor back.
  ASSERT_TRUE(WorkUntil([] { return IsBusyCursor(::GetCursor()); }));
  ::PostMessageW(ControlHandle(0), BM_CLICK, 0, 0);
  EXPECT_EQ(platform::WaitForEvent(), platform::kControlEvent);
  EXPECT_FALSE(IsBusyCursor(::GetCursor()));
}

void SendKey(WORD key, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = flags;
  ASSERT_EQ(::SendInput(1, &input, sizeof(INPUT)), 1u);
}

void WorkFor(ULONGLONG milliseconds) {
  const ULONGLONG until = ::GetTickCount64() + milliseconds;
  WorkUntil([&] { return ::GetTickCount64() >= until; });
}

// Tab then Space typed during the command: handled afterwards, Tab moves the focus from "Go !"
// to "Images folder" and Space presses the button that has the focus by then, as each key goes
// to the focus of the moment it is handled, never to the focus of the moment it was held.
TEST_F(KeepAliveTest, SpaceTypedAfterTabDuringTheCommandPressesTheButtonTabMovedTo) {
  ::SetForegroundWindow(window_);
  StartCommand();
  ASSERT_EQ(::GetFocus(), ControlHandle(0));
  PressKey(VK_TAB);
  PressKey(VK_SPACE);
  WorkFor(300);
  ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(test_support::ControlSourcesUntilClose(), std::vector<int64_t>{1})
      << "Space did not press the button that Tab had moved the focus to";
  EXPECT_EQ(::GetFocus(), ControlHandle(1));
}

// Enter pressed during the command and held down: its repeats, which keep coming while the box
// is up, are still that one press made before the box and do not answer it.
void CALLBACK RepeatEnter(HWND, UINT, UINT_PTR, DWORD) { SendKey(VK_RETURN, 0); }

TEST_F(KeepAliveTest, RepeatsOfAKeyPressedBeforeTheBoxDoNotAnswerIt) {
  ::SetForegroundWindow(window_);
  StartCommand();
  SendKey(VK_RETURN, 0);
  WorkFor(300);

  boxesAnsweredNo = 0;
  const UINT_PTR repeat = ::SetTimer(nullptr, 0, 40, RepeatEnter);
  const UINT_PTR answer = ::SetTimer(nullptr, 0, 600, AnswerNoLater);
  const int answered =
      platform::ShowMessage(u" Information ", u"Overwrite ?", platform::kButtonsYesNo);
  ::KillTimer(nullptr, repeat);
  ::KillTimer(nullptr, answer);
  SendKey(VK_RETURN, KEYEVENTF_KEYUP);
  EXPECT_EQ(answered, platform::kAnswerNo) << "a repeat of Enter answered the box";
  EXPECT_EQ(boxesAnsweredNo, 1);
}

// Return held down in another program's window while the box is up, and the focus then given
// back to the box: the key's repeats reach the box with bit 30 set (the key was down before),
// of a press the box never had, and answer nothing; the next real press of Return answers it.
bool boxUpAtRealPress = false;

void PostReturn(LPARAM flags) {
  const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16;
  const UINT message = (flags & (LPARAM{1} << 31)) != 0 ? WM_KEYUP : WM_KEYDOWN;
  ::PostMessageW(::GetFocus(), message, VK_RETURN, 1 | scan | flags);
}

void CALLBACK RepeatOfReturnFromElsewhere(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  PostReturn(LPARAM{1} << 30);
  PostReturn(LPARAM{1} << 30);
}

BOOL CALLBACK NoteBoxUp(HWND window, LPARAM) {
  wchar_t className[16] = {};
  ::GetClassNameW(window, className, 16);
  if (std::wstring(className) == L"#32770" && ::IsWindowVisible(window)) boxUpAtRealPress = true;
  return TRUE;
}

void CALLBACK ReleaseThenPressReturn(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  ::EnumThreadWindows(::GetCurrentThreadId(), NoteBoxUp, 0);
  PostReturn((LPARAM{1} << 30) | (LPARAM{1} << 31));
  PostReturn(0);
}

TEST_F(KeepAliveTest, RepeatsOfAKeyPressedInAnotherWindowDoNotAnswerTheBox) {
  ::SetForegroundWindow(window_);
  StartCommand();
  boxUpAtRealPress = false;
  boxesAnsweredNo = 0;
  ::SetTimer(nullptr, 0, 500, RepeatOfReturnFromElsewhere);
  ::SetTimer(nullptr, 0, 900, ReleaseThenPressReturn);
  const UINT_PTR answer = ::SetTimer(nullptr, 0, 2000, AnswerNoLater);
  const int answered =
      platform::ShowMessage(u" Information ", u"Overwrite ?", platform::kButtonsYesNo);
  ::KillTimer(nullptr, answer);
  EXPECT_TRUE(boxUpAtRealPress) << "a repeat of a key pressed elsewhere answered the box";
  EXPECT_EQ(answered, platform::kAnswerYes) << "the real press of Return did not answer the box";
  EXPECT_EQ(boxesAnsweredNo, 0);
}

// Input that comes while the box is being made and shown, before the user can have seen it, does
// not answer it: Enter, Space, Y and a click where its Yes button comes.
enum class EarlyInput { Enter, Space, Y, ClickOnYes };
EarlyInput earlyInput = EarlyInput::Enter;
bool earlyInputSent = false;
HHOOK earlyHook = nullptr;

void ClickAt(HWND target) {
  RECT place{};
  ::GetWindowRect(target, &place);
  ::SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
  INPUT clicks[2] = {};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, clicks, sizeof(INPUT));
}

LRESULT CALLBACK SendEarlyInput(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && !earlyInputSent) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    ::GetClassNameW(box, className, 16);
    if (std::wstring(className) == L"#32770") {
      earlyInputSent = true;
      switch (earlyInput) {
        case EarlyInput::Enter:
          PressKey(VK_RETURN);
          break;
        case EarlyInput::Space:
          PressKey(VK_SPACE);
          break;
        case EarlyInput::Y:
          PressKey('Y');
          break;
        case EarlyInput::ClickOnYes:
          ClickAt(::GetDlgItem(box, IDYES));
          break;
      }
    }
  }
  return ::CallNextHookEx(earlyHook, code, wParam, lParam);
}

TEST_F(KeepAliveTest, InputMadeWhileTheBoxComesUpDoesNotAnswerIt) {
  // Keys were meant for the focused "Go !" and press it after the command; the click goes.
  const struct {
    EarlyInput Input;
    const char* Name;
    std::vector<int64_t> After;
  } cases[] = {{EarlyInput::Enter, "Enter", {0}},
               {EarlyInput::Space, "Space", {0}},
               {EarlyInput::Y, "Y", {}},
               {EarlyInput::ClickOnYes, "a click on Yes", {}}};
  for (const auto& c : cases) {
    ::SetForegroundWindow(window_);
    StartCommand();
    WorkFor(100);
    earlyInput = c.Input;
    earlyInputSent = false;
    earlyHook = ::SetWindowsHookExW(WH_CBT, SendEarlyInput, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(earlyHook, nullptr);
    boxesAnsweredNo = 0;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 500, AnswerNoLater);
    const int answered =
        platform::ShowMessage(u" Information ", u"Overwrite ?", platform::kButtonsYesNo);
    ::KillTimer(nullptr, timer);
    ::UnhookWindowsHookEx(earlyHook);
    EXPECT_TRUE(earlyInputSent) << c.Name;
    EXPECT_EQ(answered, platform::kAnswerNo) << c.Name << " made before the box showed answered it";
    ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(test_support::ControlSourcesUntilClose(), c.After) << c.Name << " afterwards";
  }
}

// Enter typed a moment after the box is up and painted (90 ms: as soon as a tool types after its
// click on "Go !"), before anyone can have read the box: it does not answer it, and is held for
// the focused "Go !".
void CALLBACK PressEnterOnce(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  PressKey(VK_RETURN);
}

TEST_F(KeepAliveTest, EnterTypedJustAfterTheBoxIsPaintedDoesNotAnswerIt) {
  ::SetForegroundWindow(window_);
  StartCommand();
  WorkFor(100);
  boxesAnsweredNo = 0;
  ::SetTimer(nullptr, 0, 90, PressEnterOnce);
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 600, AnswerNoLater);
  const int answered =
      platform::ShowMessage(u" Information ", u"Overwrite ?", platform::kButtonsYesNo);
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(answered, platform::kAnswerNo) << "Enter answered the box before it could be read";
  EXPECT_EQ(boxesAnsweredNo, 1);
  ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(test_support::ControlSourcesUntilClose(), std::vector<int64_t>{0});
}

// File > Quit typed on the keyboard during the command (Alt, Down into File, Up to Quit, Enter):
// handled afterwards, it chooses Quit. The menu that Alt opens runs a loop of its own that reads
// the queue, not what is held, so it must get the keys typed after Alt; whatever the user then
// does to a menu left open (Escape), the held Enter never presses the focused "Go !".
bool menuWasOpen = false;

void CALLBACK CloseAMenuLeftOpen(HWND, UINT, UINT_PTR, DWORD) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (::GetGUIThreadInfo(::GetCurrentThreadId(), &gui) && (gui.flags & GUI_INMENUMODE) != 0) {
    menuWasOpen = true;
    PressKey(VK_ESCAPE);
    PressKey(VK_ESCAPE);
  }
}

TEST_F(KeepAliveTest, MenuCommandTypedDuringTheCommandChoosesItAfterward) {
  ::SetForegroundWindow(window_);
  StartCommand();
  ASSERT_EQ(::GetFocus(), ControlHandle(0));
  for (const WORD key : {VK_MENU, VK_DOWN, VK_UP, VK_RETURN}) PressKey(key);
  WorkFor(300);

  menuWasOpen = false;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 1500, CloseAMenuLeftOpen);
  ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  std::vector<std::pair<int64_t, int64_t>> events;
  for (int i = 0; i < 10; ++i) {
    const int64_t kind = platform::WaitForEvent();
    if (kind == platform::kCloseEvent) break;
    events.emplace_back(kind, platform::EventSource());
  }
  ::KillTimer(nullptr, timer);
  EXPECT_FALSE(menuWasOpen) << "the menu stayed open, waiting for keys that were held";
  const std::vector<std::pair<int64_t, int64_t>> quit{{platform::kMenuEvent, app::State.MenuQuit}};
  EXPECT_EQ(events, quit) << "events: " << ::testing::PrintToString(events)
                          << " (control 0 is \"Go !\")";
}

// A press on "Go !" dragged off and released on "Images folder" during the command is no click,
// as without the wait; and the button pressed keeps no hold on the mouse afterwards: the next
// click, on "Images folder", is that button's.
void MouseTo(HWND target) {
  RECT place{};
  ::GetWindowRect(target, &place);
  ::SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
}

void MouseButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  ASSERT_EQ(::SendInput(1, &input, sizeof(INPUT)), 1u);
}

void CALLBACK CloseMainWindow(HWND, UINT, UINT_PTR, DWORD) {
  ::PostMessageW(MainWindowHandle(), WM_CLOSE, 0, 0);
}

TEST_F(KeepAliveTest, PressDraggedOffAButtonDuringTheCommandLeavesTheMouseFree) {
  ::SetForegroundWindow(window_);
  StartCommand();
  MouseTo(ControlHandle(0));
  MouseButton(MOUSEEVENTF_LEFTDOWN);
  MouseTo(ControlHandle(1));
  MouseButton(MOUSEEVENTF_LEFTUP);
  WorkFor(300);
  ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(test_support::ControlSourcesUntilClose(), std::vector<int64_t>{});
  EXPECT_EQ(::GetCapture(), nullptr) << "\"Go !\" still holds the mouse";

  MouseButton(MOUSEEVENTF_LEFTDOWN);
  MouseButton(MOUSEEVENTF_LEFTUP);
  // A close request a second later, should the click give nothing.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 1000, CloseMainWindow);
  const int64_t kind = platform::WaitForEvent();
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(kind, platform::kControlEvent)
      << "the click on \"Images folder\" after the command was lost";
  EXPECT_EQ(platform::EventSource(), 1)
      << "the click on \"Images folder\" after the command was lost";
}

}  // namespace
