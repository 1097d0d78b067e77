// The modal dialogs: the message box and the folder browser, with the owner rule and the lock
// on the thread's other windows that both follow.
#include <windows.h>

// These need <windows.h> first.
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "platform/platform.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/text.h"
#include "platform/win32/ui_state.h"

namespace platform {

namespace win32 {

std::wstring BrowserPreselection(const Text& initialPath) {
  Text cut = initialPath.substr(0, MAX_PATH - 1);
  if (cut.size() > 3 && cut.back() == u'\\') cut.pop_back();
  return WideOf(cut);
}

}  // namespace win32

namespace {

using win32::WideOf;

// The foreground window when it belongs to this process, else none.
HWND DialogOwner() {
  const HWND foreground = ::GetForegroundWindow();
  if (foreground == nullptr) return nullptr;
  DWORD process = 0;
  ::GetWindowThreadProcessId(foreground, &process);
  return process == ::GetCurrentProcessId() ? foreground : nullptr;
}

// While a box is up: the thread's other visible, enabled top-level windows are disabled and its
// topmost windows lowered to non-topmost; both are undone when the lock ends.
class WindowLock {
 public:
  WindowLock() {
    foreground_ = ::GetForegroundWindow();
    ::EnumWindows(Visit, reinterpret_cast<LPARAM>(this));
  }
  ~WindowLock() {
    for (const HWND window : lowered_) {
      if (::IsWindow(window)) {
        ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
    }
    for (const HWND window : disabled_) {
      if (::IsWindow(window)) ::EnableWindow(window, TRUE);
    }
  }
  WindowLock(const WindowLock&) = delete;
  WindowLock& operator=(const WindowLock&) = delete;

 private:
  static BOOL CALLBACK Visit(HWND window, LPARAM self) {
    reinterpret_cast<WindowLock*>(self)->Lock(window);
    return TRUE;
  }

  void Lock(HWND window) {
    if (::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId()) return;
    if (window != foreground_ && ::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
      ::EnableWindow(window, FALSE);
      disabled_.push_back(window);
    }
    if (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) {
      ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      lowered_.push_back(window);
    }
  }

  HWND foreground_ = nullptr;
  std::vector<HWND> disabled_;
  std::vector<HWND> lowered_;
};

// The item list the browser returns belongs to the caller, who frees it with CoTaskMemFree.
// https://learn.microsoft.com/windows/win32/api/shlobj_core/nf-shlobj_core-shbrowseforfolderw
struct ItemListTraits {
  using Handle = PIDLIST_ABSOLUTE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::CoTaskMemFree(h); }
};
using ItemListGuard = win32::Guard<ItemListTraits>;

// BFFM_INITIALIZED comes once the tree exists; lpData carries the preselection.
// https://learn.microsoft.com/windows/win32/api/shlobj_core/ns-shlobj_core-browseinfow
int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    ::SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

}  // namespace

int ShowMessage(const Text& title, const Text& text, int buttons) {
  win32::DialogComesUp();
  const HWND owner = DialogOwner();
  const WindowLock lock;
  const win32::DialogInputFilter filter(win32::kBoxReadingMilliseconds);
  const UINT type = buttons == kButtonsYesNo ? MB_YESNO : MB_OK;
  return ::MessageBoxW(owner, WideOf(text).c_str(), WideOf(title).c_str(), type);
}

Text FolderDialog(const Text& prompt, const Text& initialPath) {
  win32::DialogComesUp();
  const std::wstring instruction = WideOf(prompt);
  const std::wstring preselection = win32::BrowserPreselection(initialPath);
  wchar_t displayName[MAX_PATH] = {};

  BROWSEINFOW request{};
  request.hwndOwner = DialogOwner();
  request.pidlRoot = nullptr;  // browsing starts at the desktop
  request.pszDisplayName = displayName;
  request.lpszTitle = instruction.c_str();
  request.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;  // 0x50; any item may be confirmed
  request.lpfn = BrowseCallback;
  request.lParam = reinterpret_cast<LPARAM>(preselection.c_str());

  ItemListGuard chosen;
  {
    const WindowLock lock;
    const win32::DialogInputFilter filter(0);
    chosen.Reset(::SHBrowseForFolderW(&request));
  }
  if (!chosen) return Text();  // cancelled, or the browser could not be shown

  // An item without a file-system path (a printer, the network) gives the empty text, which
  // the program treats as a cancel.
  wchar_t path[MAX_PATH] = {};
  if (!::SHGetPathFromIDListW(chosen.Get(), path) || path[0] == L'\0') return Text();
  Text folder = win32::TextOf(path);
  if (folder.back() != u'\\') folder += u'\\';
  return folder;
}

}  // namespace platform
