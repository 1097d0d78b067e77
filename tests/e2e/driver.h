// The end-to-end driver's view of the real orvanta.exe: starts it, finds its window, clicks,
// reads and answers its message boxes and folder browser, and reads files on disk. Every wait
// has a deadline; a broken expectation throws Failure and the scenario ends there.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// UTF-8 for what the driver prints; Wine hands a pipe or a file to stdout, never a console.
std::string Utf8(const std::wstring& text);
// Line feeds and carriage returns shown as \n and \r, so a box's text stays on one log line.
std::string Shown(const std::wstring& text);
void Log(const std::string& line);
[[noreturn]] void Fail(const std::string& what);
void ExpectEqual(const std::wstring& actual, const std::wstring& expected, const std::string& what);
void ExpectEqual(long long actual, long long expected, const std::string& what);

using Clock = std::chrono::steady_clock;
// Dialogs under Wine on a shared two-core machine take a second at worst; this is ample.
inline constexpr std::chrono::milliseconds kStepTimeout{15000};

enum class Buttons { Ok, YesNo };
enum class Answer { Ok = IDOK, Yes = IDYES, No = IDNO };

class Program;

// One message box of the program, as the user sees it.
class Box {
 public:
  Box(Program& program, HWND window);
  const std::wstring& Title() const { return title_; }
  const std::wstring& Text() const { return text_; }
  Buttons Kind() const { return kind_; }
  HWND Handle() const { return window_; }
  void Expect(const std::wstring& title, const std::wstring& text, Buttons buttons) const;
  // Clicks the button and waits until the box is gone.
  void Press(Answer answer);

 private:
  Program& program_;
  HWND window_;
  std::wstring title_;
  std::wstring text_;
  Buttons kind_ = Buttons::Ok;
  std::vector<std::pair<int, HWND>> buttons_;
};

// The system folder browser while the program shows it.
class FolderBrowser {
 public:
  FolderBrowser(Program& program, HWND window);
  std::wstring Prompt() const;
  // The edit box under the tree: the display name of the selected folder.
  std::wstring FolderName() const;
  // Selects the folder in the tree the way the program preselects one, then waits until the
  // edit box shows its name.
  void Select(const std::wstring& path, const std::wstring& shownName);
  void Ok();
  void Cancel();

 private:
  void PressAndWaitGone(int id, const char* label);
  Program& program_;
  HWND window_;
};

class Program {
 public:
  // Starts the program in its working folder and waits for its window.
  Program(const std::wstring& exe, const std::wstring& workingFolder, const std::wstring& shots);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  HWND MainWindow() const { return main_; }
  HANDLE Process() const { return process_; }
  DWORD ProcessId() const { return processId_; }
  DWORD ThreadId() const { return threadId_; }

  HWND Control(int id) const;
  // WM_GETTEXT: Wine keeps an edit control's text out of reach of GetWindowTextW from another
  // process, but answers the message for any window.
  std::wstring TextOf(HWND window) const;
  std::wstring ControlText(int id) const { return TextOf(Control(id)); }
  int FocusedControl() const;

  // Posted, not sent: a sent click would block while the modal box it opens is up.
  void Click(int control);
  void ChooseMenu(int itemId);
  void PressCloseBox();
  // Real input (SendInput), as the user's keyboard and mouse give it: a key goes to the focused
  // control of the foreground window, a click to the window under the pointer, which it moves
  // to the middle of the control first.
  void PressKey(WORD key, const std::string& name);
  void PressSpace() { PressKey(VK_SPACE, "Space"); }
  void ClickWithMouse(int control);

  // Whether a box or the folder browser is up now, without waiting.
  bool DialogUp() const {
    bool isBrowser = false;
    return FindDialog(&isBrowser) != nullptr;
  }
  // The next box or browser; fails when the other one, or nothing, comes.
  Box NextBox();
  Box ExpectBox(const std::wstring& title, const std::wstring& text, Buttons buttons);
  FolderBrowser ExpectFolderBrowser();
  // Help > About as a marker: events are handled in order, so an About box as the next box
  // proves that the command before it showed nothing more.
  void ExpectNothingMoreShown();
  void ExpectExit(DWORD code);

  // The menu bar as text, read inside the program (see menu_probe.cpp).
  std::wstring MenuDump();
  // Asks the session script for a picture of the screen; best effort, never fails a scenario.
  void Screenshot(const std::string& name);
  void WaitUntilGone(HWND window, const std::string& what);
  void CheckAlive(const std::string& waitingFor) const;

 private:
  HWND FindDialog(bool* isBrowser) const;

  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  DWORD threadId_ = 0;
  HWND main_ = nullptr;
  std::wstring shots_;
  bool exited_ = false;
};

// Files on disk, as the driver checks them.
std::optional<std::string> ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
std::vector<std::wstring> FolderEntries(const std::wstring& folder);
std::wstring CurrentFolder();  // with a trailing backslash
// A Unix path from the session script, as Wine's drive Z: shows it.
std::wstring WindowsPath(const std::wstring& path);

}  // namespace e2e
