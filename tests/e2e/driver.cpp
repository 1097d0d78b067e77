// How the driver finds, reads and operates orvanta.exe's windows from another process, the
// ways known to work under Wine: posted clicks and commands, WM_GETTEXT, BFFM_SETSELECTIONW with
// the path written into the program's memory.
#include "driver.h"

#include "menu_probe.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace e2e {

namespace {

// Box reads its text through this identifier, and NextBox takes the presence of this child as part
// of the proof that a box is complete.
constexpr int kBoxTextId = 0xFFFF;  // the static that holds a message box's text
constexpr int kBoxIconId = 1088;    // the static for the icon (MB_ICON*)
// Bounds one sent message; SMTO_ABORTIFHUNG gives up earlier when the receiving thread is already
// known to hang.
constexpr UINT kSendTimeoutMs = 5000;

// The step between two looks in the polling loops. With a 15 s deadline this allows at most about
// 300 looks.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// The buffer starts zeroed, so a window that has vanished gives an empty name, which matches none
// of the classes compared here.
std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  ::GetClassNameW(window, name, 128);
  return name;
}

// Lists direct children, not grandchildren, from the top of the Z order down.
// FolderBrowser::Prompt depends on this order. The list is a snapshot, so callers can send
// messages to the windows while walking it.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

HWND ChildOfClass(HWND parent, const wchar_t* className) {
  for (const HWND child : Children(parent)) {
    if (ClassOf(child) == className) return child;
  }
  return nullptr;
}

// Strips the mnemonic markers from a label: "&Yes" becomes "Yes". The text is taken by value, so
// the caller's string stays as it was.
std::wstring WithoutAmpersands(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  return text;
}

struct TopLevelSearch {
  DWORD processId;
  std::vector<HWND> found;
};

// EnumWindows runs this once per top-level window. Returning TRUE keeps the enumeration going
// after a match. The context points at a local of VisibleTopLevel, which is valid because
// EnumWindows returns only after the last callback.
BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<TopLevelSearch*>(context);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && ::IsWindowVisible(window)) search->found.push_back(window);
  return TRUE;
}

std::vector<HWND> VisibleTopLevel(DWORD processId) {
  TopLevelSearch search{processId, {}};
  ::EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

// --- Logging and checks

std::string Utf8(const std::wstring& text) {
  // WideCharToMultiByte treats a length of 0 as an error, so empty text has to leave here.
  if (text.empty()) return {};
  // The first call only measures. With an explicit length no terminator is counted, so the size is
  // exactly that of the string: a single L'é' gives 2 bytes.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
  return bytes;
}

// Works on UTF-8 bytes. The bytes of a multi-byte character are all 0x80 or above, so none can be
// mistaken for a line feed or carriage return.
std::string Shown(const std::wstring& text) {
  std::string shown;
  for (const char c : Utf8(text)) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += c;
    }
  }
  return shown;
}

// Flushes after the line, so the log already holds the last step when the driver stops or waits in
// the next one.
void Log(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Fail(const std::string& what) { throw Failure(what); }

void ExpectEqual(const std::wstring& actual, const std::wstring& expected,
                 const std::string& what) {
  if (actual != expected) {
    Fail(what + ": expected \"" + Shown(expected) + "\", got \"" + Shown(actual) + "\"");
  }
}

// long long holds a whole DWORD without a change of sign: exit code 0xC0000005 is reported as
// 3221225477, not as a negative number.
void ExpectEqual(long long actual, long long expected, const std::string& what) {
  if (actual != expected) {
    Fail(what + ": expected " + std::to_string(expected) + ", got " + std::to_string(actual));
  }
}

// --- Box

Box::Box(Program& program, HWND window) : program_(program), window_(window) {
  // Title, text and button handles are read once, here. Title() and Text() therefore still work
  // after the box has closed.
  title_ = program.TextOf(window);
  text_ = program.TextOf(::GetDlgItem(window, kBoxTextId));
  bool yes = false;
  for (const HWND child : Children(window)) {
    if (ClassOf(child) != L"Button") continue;
    // The identifiers decide the kind: one button with IDYES makes it a Yes/No box, and everything
    // else counts as OK.
    const int id = ::GetDlgCtrlID(child);
    buttons_.emplace_back(id, child);
    yes = yes || id == IDYES;
  }
  kind_ = yes ? Buttons::YesNo : Buttons::Ok;
}

// Title and text come from the snapshot, but labels, icon, owner and the main window's state are
// asked of the live windows. Call this while the box is up, before Press. The first mismatch
// throws, so later checks are not reached.
void Box::Expect(const std::wstring& title, const std::wstring& text, Buttons buttons) const {
  const std::string which = "box \"" + Shown(title) + "\"";
  ExpectEqual(title_, title, "title of the box");
  ExpectEqual(text_, text, "text of " + which);

  std::vector<std::pair<int, std::wstring>> seen;
  for (const auto& [id, button] : buttons_) {
    seen.emplace_back(id, WithoutAmpersands(program_.TextOf(button)));
  }
  // Sorting by identifier makes the comparison independent of the order in which the buttons were
  // created; IDYES (6) then comes before IDNO (7), as in the wanted list.
  std::sort(seen.begin(), seen.end());
  std::vector<std::pair<int, std::wstring>> wanted;
  if (buttons == Buttons::YesNo) {
    wanted = {{IDYES, L"Yes"}, {IDNO, L"No"}};
  } else {
    // A box with OK alone may give its button IDOK or IDCANCEL.
    wanted = {{seen.size() == 1 && seen[0].first == IDCANCEL ? IDCANCEL : IDOK, L"OK"}};
  }
  if (seen != wanted) {
    std::string got;
    for (const auto& [id, label] : seen) got += " " + std::to_string(id) + "=" + Utf8(label);
    Fail("buttons of " + which + ": expected " +
         (buttons == Buttons::YesNo ? "Yes (6) and No (7)" : "OK alone") + ", got" + got);
  }

  // No icon: the icon static, where there is one, holds no image.
  if (const HWND icon = ::GetDlgItem(window_, kBoxIconId); icon != nullptr) {
    DWORD_PTR image = 0;
    ::SendMessageTimeoutW(icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &image);
    if (image != 0) Fail(which + " shows an icon");
  }
  // Owned by the main window, which stays disabled while the box is up.
  if (::GetWindow(window_, GW_OWNER) != program_.MainWindow()) {
    Fail(which + " is not owned by the main window");
  }
  if (::IsWindowEnabled(program_.MainWindow()))
    Fail("main window enabled while " + which + " is up");
}

// Finds the button by identifier, with one exception: Answer::Ok also accepts a lone button. If
// the single button is IDCANCEL (2), it does not equal IDOK (1), but the size of 1 selects it.
// Answer::Ok on a Yes/No box finds nothing and fails.
void Box::Press(Answer answer) {
  const int id = static_cast<int>(answer);
  HWND button = nullptr;
  for (const auto& [buttonId, handle] : buttons_) {
    if (buttonId == id || (answer == Answer::Ok && buttons_.size() == 1)) button = handle;
  }
  if (button == nullptr) Fail("box \"" + Shown(title_) + "\" has no button " + std::to_string(id));
  const char* label = answer == Answer::Yes ? "Yes" : answer == Answer::No ? "No" : "OK";
  Log("box \"" + Shown(title_) + "\": \"" + Shown(text_) + "\" [" +
      (kind_ == Buttons::YesNo ? "Yes/No" : "OK") + "] -> " + label);
  ::PostMessageW(button, BM_CLICK, 0, 0);
  // Waiting here keeps a following NextBox from finding the same box again.
  program_.WaitUntilGone(window_, "box \"" + Shown(title_) + "\"");
}

// --- FolderBrowser

FolderBrowser::FolderBrowser(Program& program, HWND window) : program_(program), window_(window) {}

// Returns an empty string when no visible static has a text.
std::wstring FolderBrowser::Prompt() const {
  // The instruction is the first static with a text, above the tree; the status line below it
  // stays empty and the "Folder:" caption comes after the tree.
  for (const HWND child : Children(window_)) {
    if (ClassOf(child) != L"Static" || !::IsWindowVisible(child)) continue;
    const std::wstring text = program_.TextOf(child);
    if (!text.empty()) return text;
  }
  return {};
}

// Without an edit box ChildOfClass gives null, which TextOf turns into an empty string; Select
// then simply keeps polling until its deadline.
std::wstring FolderBrowser::FolderName() const {
  return program_.TextOf(ChildOfClass(window_, L"Edit"));
}

// Copies the path into the program, sends the address and polls the edit box for shownName. The
// path itself cannot be compared, since the edit box shows a display name.
void FolderBrowser::Select(const std::wstring& path, const std::wstring& shownName) {
  // BFFM_SETSELECTIONW carries a pointer that the browser reads in its own process.
  const SIZE_T bytes = (path.size() + 1) * sizeof(wchar_t);
  void* remote = ::VirtualAllocEx(program_.Process(), nullptr, bytes, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
  if (remote == nullptr) Fail("VirtualAllocEx failed, error " + std::to_string(::GetLastError()));
  if (!::WriteProcessMemory(program_.Process(), remote, path.c_str(), bytes, nullptr)) {
    Fail("WriteProcessMemory failed, error " + std::to_string(::GetLastError()));
  }
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(window_, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored);
  const auto deadline = Clock::now() + kStepTimeout;
  // The remote copy stays allocated during this wait and is released once the selection shows.
  while (FolderName() != shownName) {
    if (Clock::now() > deadline) {
      Fail("the folder browser did not select \"" + Shown(path) + "\": its edit box shows \"" +
           Shown(FolderName()) + "\"");
    }
    Pause();
  }
  ::VirtualFreeEx(program_.Process(), remote, 0, MEM_RELEASE);
  Log("folder browser: selected \"" + Shown(path) + "\"");
}

// Logs before posting, so that a browser that fails to close still leaves the pressed button in
// the log.
void FolderBrowser::PressAndWaitGone(int id, const char* label) {
  Log(std::string("folder browser -> ") + label);
  ::PostMessageW(::GetDlgItem(window_, id), BM_CLICK, 0, 0);
  program_.WaitUntilGone(window_, "the folder browser");
}

void FolderBrowser::Ok() { PressAndWaitGone(IDOK, "OK"); }
void FolderBrowser::Cancel() { PressAndWaitGone(IDCANCEL, "Cancel"); }

// --- Program

Program::Program(const std::wstring& exe, const std::wstring& workingFolder,
                 const std::wstring& shots)
    : shots_(shots) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The quotes keep a path with spaces together as the first argument. CreateProcessW may write
  // into the command line, so it gets a modifiable string rather than a constant.
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.c_str(), &startup, &info)) {
    Fail("cannot start " + Utf8(exe) + ", error " + std::to_string(::GetLastError()));
  }
  // The process handle stays open until the destructor, which keeps the exit code readable after
  // the program ends. Of the thread only the identifier is needed, for the focus query and the
  // menu hook; both expect this first thread to own the main window.
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  threadId_ = info.dwThreadId;
  ::CloseHandle(info.hThread);
  Log("started " + Utf8(exe) + " in " + Utf8(workingFolder));

  // The first start in a fresh Wine session also starts Wine's own services.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (main_ == nullptr) {
    CheckAlive("its main window");
    for (const HWND window : VisibleTopLevel(processId_)) {
      // The main window is recognised as visible, without an owner and not of the dialog class
      // #32770. A message box shown during startup is thus not taken for it.
      if (::GetWindow(window, GW_OWNER) == nullptr && ClassOf(window) != L"#32770") main_ = window;
    }
    if (main_ == nullptr) {
      if (Clock::now() > deadline) Fail("the program showed no window within 60 s");
      Pause();
    }
  }
  // The window is shown before its controls exist, and Wine's WaitForInputIdle returns before
  // the event loop runs. Construction ends by focusing a control: wait for that, and for the
  // loop to answer a sent message. A program that never gets there is left to the checks.
  const auto ready = Clock::now() + kStepTimeout;
  while (FocusedControl() < 0 && Clock::now() < ready) {
    CheckAlive("the end of construction");
    Pause();
  }
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored);
}

Program::~Program() {
  // A zero wait only asks for the state: WAIT_TIMEOUT means still running. ExpectExit sets exited_
  // once it has seen the end, which spares the question.
  if (!exited_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    // Only after a failed scenario: the program we started must not outlive the driver.
    ::TerminateProcess(process_, 99);
    ::WaitForSingleObject(process_, 5000);
  }
  ::CloseHandle(process_);
}

// Called inside the waiting loops, so a program that crashes is reported at once with its exit
// code and not as a missed deadline.
void Program::CheckAlive(const std::string& waitingFor) const {
  if (::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    Fail("the program ended (exit code " + std::to_string(code) + ") while waiting for " +
         waitingFor);
  }
}

// Does not return null: Fail throws when no child matches, so callers use the handle without a
// test.
HWND Program::Control(int id) const {
  // Controls are found by identifier among the main window's own children; GetDlgItem would
  // do the same, but an identifier 0 deserves no doubt.
  for (const HWND child : Children(main_)) {
    if (::GetDlgCtrlID(child) == id) return child;
  }
  Fail("the main window has no control " + std::to_string(id));
}

// Asks for the length, then for the text. Windows carries the WM_GETTEXT buffer across processes
// itself, so a local buffer is enough here, unlike the pointer in FolderBrowser::Select. A null
// window counts as having no text.
std::wstring Program::TextOf(HWND window) const {
  if (window == nullptr) return {};
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &length)) {
    Fail("the program does not answer WM_GETTEXTLENGTH");
  }
  // WM_GETTEXT counts the terminator in the buffer size but not in its result: a text of 5
  // characters needs 6, the answer is 5, and the resize drops the terminator.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied);
  text.resize(copied);
  return text;
}

// Returns -1 when there is no focus or it lies outside the main window's direct children, for
// example on a button of a message box. A negative value is used because 0 can be a control's
// identifier.
int Program::FocusedControl() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(threadId_, &info) || info.hwndFocus == nullptr) return -1;
  if (::GetParent(info.hwndFocus) != main_) return -1;
  return ::GetDlgCtrlID(info.hwndFocus);
}

// Reading the label for the log already looks the control up, so a missing control fails before a
// click is posted.
void Program::Click(int control) {
  Log("click \"" + Utf8(ControlText(control)) + "\" (control " + std::to_string(control) + ")");
  ::PostMessageW(Control(control), BM_CLICK, 0, 0);
}

// A zero high word and a zero lParam are how WM_COMMAND marks a menu choice. The menu is not
// opened, and the item's enabled state is not consulted.
void Program::ChooseMenu(int itemId) {
  Log("menu item " + std::to_string(itemId));
  ::PostMessageW(main_, WM_COMMAND, MAKEWPARAM(itemId, 0), 0);
}

// Enters through the system command, as the title bar's close button does; default handling turns
// SC_CLOSE into WM_CLOSE.
void Program::PressCloseBox() {
  Log("close box");
  ::PostMessageW(main_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void Program::PressKey(WORD key, const std::string& name) {
  Log("key " + name);
  INPUT keys[2] = {};
  for (INPUT& input : keys) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  }
  // Both entries carry the same key; this flag makes the second the release. Without it the key
  // would stay down for the input that follows.
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  if (::SendInput(2, keys, sizeof(INPUT)) != 2) Fail("SendInput refused the key " + name);
}

// Moves, presses and releases in one SendInput call, then watches the pointer to learn whether the
// input arrived. After three attempts it returns without failing; the last log line shows where
// the pointer is and where it was aimed.
void Program::ClickWithMouse(int control) {
  const HWND target = Control(control);
  Log("mouse click on \"" + Utf8(TextOf(target)) + "\" (control " + std::to_string(control) + ")");
  RECT rect{};
  ::GetWindowRect(target, &rect);
  // Absolute positions are in 65536ths of the primary screen, rounded up: Wine rounds them down
  // to pixels again. https://learn.microsoft.com/windows/win32/api/winuser/ns-winuser-mouseinput
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  const long x = (rect.left + rect.right) / 2;
  const long y = (rect.top + rect.bottom) / 2;
  INPUT mouse[3] = {};
  for (INPUT& input : mouse) {
    input.type = INPUT_MOUSE;
    // With a width of 1280 and x = 101 the exact value is 5171.2. Rounded up, 5172 * 1280 / 65536
    // gives pixel 101 again; rounded down, 5171 would give 100 and the comparison below would not
    // match.
    input.mi.dx = static_cast<LONG>((x * 65536 + width - 1) / width);
    input.mi.dy = static_cast<LONG>((y * 65536 + height - 1) / height);
  }
  // The move comes first. The two button events lack MOUSEEVENTF_MOVE, so they act where the
  // pointer then is.
  mouse[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  mouse[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  mouse[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  // Under load Wine sometimes drops the whole injected click (the pointer never moves): it is
  // sent again only when the pointer has not come after a second, so never twice.
  POINT pointer{};
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (::SendInput(3, mouse, sizeof(INPUT)) != 3) Fail("SendInput refused the mouse click");
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    do {
      ::GetCursorPos(&pointer);
      if (pointer.x == x && pointer.y == y) break;
      ::Sleep(10);
    } while (Clock::now() < deadline);
    // The break above leaves only the inner loop; the same test here ends the attempts.
    if (pointer.x == x && pointer.y == y) break;
    Log("the click was dropped (pointer still at " + std::to_string(pointer.x) + "," +
        std::to_string(pointer.y) + "): sent again");
  }
  Log("pointer at " + std::to_string(pointer.x) + "," + std::to_string(pointer.y) + ", aimed at " +
      std::to_string(x) + "," + std::to_string(y));
}

// Message boxes and the folder browser share the class #32770; a tree view among the direct
// children tells them apart. *isBrowser is written only when a dialog is found, so callers set it
// beforehand.
HWND Program::FindDialog(bool* isBrowser) const {
  for (const HWND window : VisibleTopLevel(processId_)) {
    if (ClassOf(window) != L"#32770") continue;
    *isBrowser = ChildOfClass(window, L"SysTreeView32") != nullptr;
    return window;
  }
  return nullptr;
}

// Polls until a complete box is up. Complete means that the text static exists and the title is
// not empty, so a box without a title would run into the deadline. The test must come before Box
// is built, because its constructor reads the texts just once.
Box Program::NextBox() {
  const auto deadline = Clock::now() + kStepTimeout;
  for (;;) {
    CheckAlive("a message box");
    bool isBrowser = false;
    if (const HWND dialog = FindDialog(&isBrowser); dialog != nullptr) {
      if (isBrowser) Fail("the folder browser came where a message box was expected");
      // The box exists before its text is set; wait until it is complete.
      if (::GetDlgItem(dialog, kBoxTextId) != nullptr && !TextOf(dialog).empty()) {
        return Box(*this, dialog);
      }
    }
    if (Clock::now() > deadline) Fail("no message box came within 15 s");
    Pause();
  }
}

// The box is returned still open; the caller has to press a button before the program can go on.
// It refers to this Program and must not outlive it.
Box Program::ExpectBox(const std::wstring& title, const std::wstring& text, Buttons buttons) {
  Box box = NextBox();
  box.Expect(title, text, buttons);
  return box;
}

FolderBrowser Program::ExpectFolderBrowser() {
  const auto deadline = Clock::now() + kStepTimeout;
  for (;;) {
    CheckAlive("the folder browser");
    bool isBrowser = false;
    if (const HWND dialog = FindDialog(&isBrowser); dialog != nullptr) {
      if (!isBrowser) {
        // Built just to put the title and text of the wrong dialog into the failure message.
        const Box box(*this, dialog);
        Fail("a message box (\"" + Shown(box.Title()) + "\": \"" + Shown(box.Text()) +
             "\") came where the folder browser was expected");
      }
      if (::GetWindow(dialog, GW_OWNER) != main_)
        Fail("the folder browser is not owned by the main window");
      if (::IsWindowEnabled(main_)) Fail("main window enabled while the folder browser is up");
      FolderBrowser browser(*this, dialog);
      Log("folder browser: \"" + Shown(browser.Prompt()) + "\", shows \"" +
          Shown(browser.FolderName()) + "\"");
      return browser;
    }
    if (Clock::now() > deadline) Fail("no folder browser came within 15 s");
    Pause();
  }
}

// Call it with every expected dialog already closed. A leftover box is what NextBox finds first,
// and its title gives it away. The marker is closed at the end, so the next step starts with no
// box from here.
void Program::ExpectNothingMoreShown() {
  Log("nothing more? (Help > About as a marker)");
  ChooseMenu(3);
  Box marker = NextBox();
  // Tested ahead of Expect so that the failure quotes the unexpected box with its text, not just a
  // title mismatch.
  if (marker.Title() != L"About...") {
    Fail("unexpected box \"" + Shown(marker.Title()) + "\": \"" + Shown(marker.Text()) + "\"");
  }
  marker.Expect(L"About...", L"Brannoc", Buttons::Ok);
  marker.Press(Answer::Ok);
}

// kStepTimeout counts milliseconds, so its 15000 goes to the wait unchanged. exited_ is set before
// the code is compared, so it is right even when the comparison throws.
void Program::ExpectExit(DWORD code) {
  if (::WaitForSingleObject(process_, static_cast<DWORD>(kStepTimeout.count())) != WAIT_OBJECT_0) {
    Fail("the program did not end within 15 s");
  }
  exited_ = true;
  DWORD actual = 0;
  ::GetExitCodeProcess(process_, &actual);
  ExpectEqual(actual, code, "exit code");
  Log("program ended, exit code " + std::to_string(actual));
}

// A hidden window counts as gone, in line with FindDialog, which sees only visible ones. The
// window is tested before the process, so a click that closes the box and ends the program can be
// followed by ExpectExit.
void Program::WaitUntilGone(HWND window, const std::string& what) {
  const auto deadline = Clock::now() + kStepTimeout;
  while (::IsWindow(window) && ::IsWindowVisible(window)) {
    CheckAlive(what + " to close");
    if (Clock::now() > deadline) Fail(what + " did not close within 15 s");
    Pause();
  }
}

// Loads the probe here to get the hook's address, hooks the program's user-interface thread, posts
// the probe message to the main window and waits for the event. The hook then runs inside the
// program and leaves the menu as text in shared memory.
std::wstring Program::MenuDump() {
  wchar_t self[MAX_PATH * 4] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring library = self;
  // Keeps the folder with its backslash: "Z:\t\driver.exe" becomes "Z:\t\". The library must
  // therefore lie next to the driver.
  library = library.substr(0, library.find_last_of(L'\\') + 1);
  // The range constructor widens the name character by character; sizeof includes the terminator,
  // hence the - 1.
  library += std::wstring(kMenuProbeLibrary, kMenuProbeLibrary + sizeof kMenuProbeLibrary - 1);
  const HMODULE module = ::LoadLibraryW(library.c_str());
  if (module == nullptr) Fail("cannot load " + Utf8(library));
  const auto hook = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(::GetProcAddress(module, "MenuProbeHook")));

  const HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              kMenuProbeChars * sizeof(wchar_t), kMenuProbeMemory);
  // Memory and event must exist before the message is posted, because the hook opens both by name
  // and reports nothing if either is missing. The event is manual-reset and starts unsignalled.
  const HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, kMenuProbeDone);
  // If the export is not found, installed stays null and the failure below reports it.
  const HHOOK installed =
      hook ? ::SetWindowsHookExW(WH_GETMESSAGE, hook, module, threadId_) : nullptr;
  std::wstring text;
  bool answered = false;
  if (installed != nullptr && mapping != nullptr && done != nullptr) {
    ::PostMessageW(main_, ::RegisterWindowMessageW(kMenuProbeMessage), 0, 0);
    // The hook signals after writing, so the memory must not be read before this wait succeeds.
    answered =
        ::WaitForSingleObject(done, static_cast<DWORD>(kStepTimeout.count())) == WAIT_OBJECT_0;
    if (answered) {
      // The probe cuts the text to kMenuProbeChars - 1 and terminates it, so reading it as a C
      // string ends inside the mapping.
      if (auto* shared =
              static_cast<const wchar_t*>(::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0))) {
        text = shared;
        ::UnmapViewOfFile(shared);
      }
    }
  }
  // Cleanup comes before the two failures, which throw and would skip it. The hook is removed
  // while its library is still loaded.
  if (installed != nullptr) ::UnhookWindowsHookEx(installed);
  if (done != nullptr) ::CloseHandle(done);
  if (mapping != nullptr) ::CloseHandle(mapping);
  ::FreeLibrary(module);
  if (installed == nullptr) Fail("cannot hook the program's thread to read its menu");
  if (!answered) Fail("the menu probe did not answer within 15 s");
  return text;
}

void Program::Screenshot(const std::string& name) {
  // An empty shots_ turns screenshots off.
  if (shots_.empty()) return;
  // Let the last box paint itself first; the picture is for people, nothing checks it.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // shots_ is used as a bare prefix, so it must end with a separator: "Z:\s\" and "box" give
  // "Z:\s\box.request". Widening the name character by character suits ASCII names.
  const std::wstring request = shots_ + std::wstring(name.begin(), name.end()) + L".request";
  WriteBytes(request, name);
  const auto deadline = Clock::now() + kStepTimeout;
  // The request file is the whole handshake: its disappearance is taken as the sign that the
  // picture was made.
  while (::GetFileAttributesW(request.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (Clock::now() > deadline) {
      Log("screenshot " + name + ": nobody took it (no session script?)");
      ::DeleteFileW(request.c_str());
      return;
    }
    Pause();
  }
  Log("screenshot " + name + ".png");
}

// --- Files

std::optional<std::string> ReadBytes(const std::wstring& path) {
  // A file that another process holds open for writing cannot be opened with this sharing mode and
  // gives nullopt, like a missing one. An empty file gives an empty string instead.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  // A successful read of 0 bytes marks the end of the file. Appending by count keeps zero bytes in
  // the content.
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  ::CloseHandle(file);
  return bytes;
}

// Replaces an existing file completely and creates a missing one; the folder must already exist.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot write " + Utf8(path));
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// The folder must end with a backslash, since the pattern is appended directly. Subfolders are
// listed too, and a missing folder gives the same empty list as an empty one.
std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  // Makes the order independent of the file system. It goes by character code, so "B" comes before
  // "a".
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring CurrentFolder() {
  wchar_t buffer[MAX_PATH * 4] = {};
  ::GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  std::wstring folder = buffer;
  // A drive root such as "Z:\" already ends with the backslash; other folders come without it.
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder;
}

// "/tmp/a" becomes "Z:\tmp\a". A path that does not start with a slash is returned unchanged, so
// converting twice does no harm.
std::wstring WindowsPath(const std::wstring& path) {
  if (path.empty() || path[0] != L'/') return path;
  std::wstring windows = L"Z:" + path;
  std::replace(windows.begin(), windows.end(), L'/', L'\\');
  return windows;
}

}  // namespace e2e
