// The window layer: window 0 with its menu bar, controls 0-7, and the events the window
// procedure queues for WaitForEvent.
#include <windows.h>

// These need <windows.h> first.
#include <windowsx.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/win32/accessibility.h"
#include "platform/win32/display_scale.h"
#include "platform/win32/dpi.h"
#include "platform/win32/resource.h"
#include "platform/win32/text.h"
#include "platform/win32/ui_state.h"

namespace platform {

namespace win32 {

namespace {

constexpr wchar_t kMainWindowClass[] = L"OrvantaMainWindow";

HWND ControlSlot(int number) {
  if (number < 0 || number >= kControlSlots) {
    std::fprintf(stderr, "win32 user interface: no control number %d\n", number);
    std::abort();
  }
  return Ui().Controls[static_cast<size_t>(number)].Get();
}

int Pixels(int64_t value) { return static_cast<int>(value); }

// --- Window procedure: one handler per message.

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  const HWND control = reinterpret_cast<HWND>(lParam);
  if (control != nullptr) {
    // Any notification counts; the program tells the controls apart by number only.
    ui->Events.push_back({kControlEvent, LOWORD(wParam), control});
  } else if (HIWORD(wParam) == 0) {
    ui->Events.push_back({kMenuEvent, LOWORD(wParam), nullptr});
  } else {
    return ::DefWindowProcW(window, WM_COMMAND, wParam, lParam);
  }
  return 0;
}

LRESULT OnClose() {
  // The window stays: the program decides, and destroys it at shut-down.
  ui->Events.push_back({kCloseEvent, 0, nullptr});
  return 0;
}

// Dialog managers keep the focused control across deactivation; a plain window does not, so the
// window does it itself.
// https://learn.microsoft.com/windows/win32/dlgbox/dlgbox-programming-considerations
LRESULT OnActivate(HWND window, WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    const HWND focus = ::GetFocus();
    ui->FocusBeforeDeactivation = focus != nullptr && ::IsChild(window, focus) ? focus : nullptr;
    return 0;
  }
  const HWND remembered = ui->FocusBeforeDeactivation;
  if (remembered != nullptr && ::IsWindow(remembered) && ::IsChild(window, remembered)) {
    ::SetFocus(remembered);
    return 0;
  }
  return ::DefWindowProcW(window, WM_ACTIVATE, wParam, lParam);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // During shut-down the state is already gone while the windows are destroyed.
  if (ui != nullptr) {
    switch (message) {
      case WM_COMMAND:
        return OnCommand(window, wParam, lParam);
      case WM_CLOSE:
        return OnClose();
      case WM_ACTIVATE:
        return OnActivate(window, wParam, lParam);
      case WM_DPICHANGED:
        return OnDpiChanged(window, wParam, lParam);
      case WM_ENTERMENULOOP:
        MenuLoopStarts();
        break;
      case WM_EXITMENULOOP:
        MenuLoopEnds();
        break;
      case WM_SETCURSOR:
        // Clicks taken out of the queue while a command works ask for the cursor again.
        if (KeepBusyCursor(LOWORD(lParam))) return TRUE;
        break;
      case WM_SETTINGCHANGE:
        OnSettingChange(window, wParam, lParam);
        break;  // the default handling too
      default:
        break;
    }
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// --- Controls

// `rect` is in 1/96 inch; the control is made at the window's current layout DPI with its font.
bool MakeControl(int number, const wchar_t* className, const Text& text, DWORD style,
                 DWORD extendedStyle, Rect rect) {
  ControlSlot(number);  // checks the number
  UiState& state = Ui();
  if (!state.MainWindow) return false;
  const Rect place = ToPixels(rect, state.LayoutDpi);
  const HWND control = ::CreateWindowExW(
      extendedStyle, className, WideOf(text).c_str(), style, Pixels(place.X), Pixels(place.Y),
      Pixels(place.Width), Pixels(place.Height), state.MainWindow.Get(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(number)), state.Instance, nullptr);
  if (control == nullptr) return false;
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.Font), TRUE);
  // The new control takes the number before the old one goes, so whatever the old one still
  // reports, now or from the queue, no longer matches its number and is dropped.
  WindowGuard old = std::move(state.Controls[static_cast<size_t>(number)]);
  // A new child window goes to the bottom of the z-order, which the dialog manager's Tab order
  // follows: a path field made again when a folder is chosen would move behind the list and
  // "Go !". It takes its predecessor's place instead, so the order stays as the user learnt
  // it; the gtk backend keeps its focus chain the same way.
  // https://learn.microsoft.com/windows/win32/dlgbox/dlgbox-programming-considerations
  if (old) {
    const HWND before = ::GetWindow(old.Get(), GW_HWNDPREV);
    ::SetWindowPos(control, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
  state.Controls[static_cast<size_t>(number)].Reset(control);
  state.Places[static_cast<size_t>(number)] = rect;
  old.Reset();
  DescribeControls(state);
  return true;
}

// An event of a control that has since been replaced or destroyed is stale.
bool IsCurrent(const QueuedEvent& event) {
  if (event.Control == nullptr) return true;
  if (event.Source < 0 || event.Source >= kControlSlots) return false;
  return ui->Controls[static_cast<size_t>(event.Source)].Get() == event.Control;
}

// Enter and Escape would make the dialog manager send IDOK and IDCANCEL, which are the control
// numbers of the two folder buttons here; the window has no default or cancel button.
bool ForDialogManager(const MSG& message) {
  if (message.message != WM_KEYDOWN) return true;
  return message.wParam != VK_RETURN && message.wParam != VK_ESCAPE;
}

// Enter on a focused push button presses it, as in any dialog, and runs its command exactly as
// Space does: one click per press, reported as the button's own BN_CLICKED. Enter anywhere
// else (a path field, the list) presses nothing. True when the key was Enter on a button.
// https://learn.microsoft.com/windows/win32/dlgbox/dlgbox-programming-considerations
bool PressFocusedButton(HWND window, const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN) return false;
  const HWND button = message.hwnd;
  if (button == nullptr || ::GetParent(button) != window || !::IsWindowEnabled(button)) {
    return false;
  }
  const LRESULT code = ::SendMessageW(button, WM_GETDLGCODE, 0, 0);
  if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) == 0) return false;
  // Bit 30 marks a key held down and repeating: still the same press.
  // https://learn.microsoft.com/windows/win32/inputdev/wm-keydown
  if ((message.lParam & (LPARAM{1} << 30)) == 0) {
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
  }
  return true;
}

}  // namespace

bool RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // The icon at the two sizes the system asks for: large for Alt+Tab and the taskbar, small for
  // the title bar. LoadImageW picks the nearest image of the icon group; a shared icon needs no
  // DestroyIcon. https://learn.microsoft.com/windows/win32/api/winuser/ns-winuser-wndclassexw
  windowClass.hIcon = static_cast<HICON>(::LoadImageW(
      instance, MAKEINTRESOURCEW(IDI_ORVANTA), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
      ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR | LR_SHARED));
  windowClass.hIconSm = static_cast<HICON>(::LoadImageW(
      instance, MAKEINTRESOURCEW(IDI_ORVANTA), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
      ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kMainWindowClass;
  return ::RegisterClassExW(&windowClass) != 0;
}

void UnregisterMainWindowClass(HINSTANCE instance) {
  ::UnregisterClassW(kMainWindowClass, instance);
}

HWND MainWindowHandle() { return ui ? ui->MainWindow.Get() : nullptr; }

HWND ControlHandle(int number) {
  if (!ui || number < 0 || number >= kControlSlots) return nullptr;
  return ui->Controls[static_cast<size_t>(number)].Get();
}

}  // namespace win32

using win32::Ui;
using win32::UiState;
using win32::WideOf;

bool CreateMainWindow(int number, Rect placeClientSize, const Text& title, uint32_t style) {
  if (number != 0) {
    std::fprintf(stderr, "win32 user interface: only window 0 exists, not %d\n", number);
    std::abort();
  }
  UiState& state = Ui();
  // The window goes on the primary display, at that display's DPI, in its physical pixels, by
  // the same centring rule the program worked in 1/96 inch on the same measure of the display.
  // The user's text size grows the layout as the DPI does (GetDisplaySize measured the display
  // that way), as far as the window fits the display's work area.
  const win32::DisplayMeasure display = win32::MeasureDisplay(0);
  const int dpi = display.Dpi;
  const int wanted = win32::WantedLayoutDpi(dpi);
  const DisplaySize displayUnits = win32::ToUnits(display.Pixels, wanted);
  const DisplaySize clientUnits{placeClientSize.Width, placeClientSize.Height};
  const RECT workArea = win32::WorkAreaOf(nullptr);
  const int layout = win32::FittingLayoutDpi(wanted, dpi, clientUnits, style, workArea);
  const Rect client = win32::ToPixels(placeClientSize, layout);
  // The client size becomes the outer size for this style; the menu bar comes later and does
  // not count.
  // https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-adjustwindowrectexfordpi
  RECT outer{0, 0, win32::Pixels(client.Width), win32::Pixels(client.Height)};
  if (!win32::OuterRectForDpi(outer, style, dpi)) return false;
  const int64_t x = win32::PlaceInPixels(placeClientSize.X, placeClientSize.Width,
                                         displayUnits.Width, display.Pixels.Width, layout);
  const int64_t y = win32::PlaceInPixels(placeClientSize.Y, placeClientSize.Height,
                                         displayUnits.Height, display.Pixels.Height, layout);
  const HWND window =
      ::CreateWindowExW(0, win32::kMainWindowClass, WideOf(title).c_str(), style, win32::Pixels(x),
                        win32::Pixels(y), outer.right - outer.left, outer.bottom - outer.top,
                        nullptr, nullptr, state.Instance, nullptr);
  if (window == nullptr) return false;
  for (win32::WindowGuard& control : state.Controls) control.Reset();
  state.ClientUnits = clientUnits;
  state.MainWindow.Reset(window);
  win32::UseDpi(state, dpi);
  state.MenuBar = nullptr;
  state.CurrentMenu = nullptr;
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::UpdateWindow(window);
  return true;
}

bool CreateMenuBar(int menuNumber, int windowNumber) {
  if (menuNumber != 0 || windowNumber != 0) {
    std::fprintf(stderr, "win32 user interface: only menu bar 0 on window 0 exists\n");
    std::abort();
  }
  UiState& state = Ui();
  if (!state.MainWindow) return false;
  win32::MenuGuard bar(::CreateMenu());
  // SetMenu keeps the outer size, so the client area loses the menu bar's height.
  if (!bar || !::SetMenu(state.MainWindow.Get(), bar.Get())) return false;
  state.MenuBar = bar.Release();
  state.CurrentMenu = nullptr;
  return true;
}

void AddMenuTitle(const Text& title) {
  UiState& state = Ui();
  if (state.MenuBar == nullptr) return;
  win32::MenuGuard popup(::CreatePopupMenu());
  if (!popup) return;
  if (!::AppendMenuW(state.MenuBar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup.Get()),
                     WideOf(title).c_str())) {
    return;
  }
  state.CurrentMenu = popup.Release();  // now part of the bar
  ::DrawMenuBar(state.MainWindow.Get());
}

void AddMenuItem(int64_t identifier, const Text& text) {
  UiState& state = Ui();
  if (state.CurrentMenu == nullptr) return;
  ::AppendMenuW(state.CurrentMenu, MF_STRING, static_cast<UINT_PTR>(identifier),
                WideOf(text).c_str());
}

bool CreateButton(int number, Rect rect, const Text& text) {
  return win32::MakeControl(number, L"Button", text,
                            WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON, 0, rect);
}

bool CreateLabel(int number, Rect rect, const Text& text) {
  return win32::MakeControl(number, L"Static", text,
                            WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, rect);
}

bool CreatePathField(int number, Rect rect, const Text& text, uint32_t flags) {
  return win32::MakeControl(number, L"Edit", text,
                            WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL | flags,
                            WS_EX_CLIENTEDGE, rect);
}

bool CreateList(int number, Rect rect) {
  // A list of no size cannot be seen or clicked; as a Tab stop it would take the focus and show
  // the user nothing at all, so it is none. The gtk backend does the same.
  const DWORD tabStop = rect.Width > 0 && rect.Height > 0 ? WS_TABSTOP : 0;
  return win32::MakeControl(number, L"ListBox", Text(),
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_GROUP | tabStop |
                                LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                            WS_EX_CLIENTEDGE, rect);
}

void AppendListItem(int number, int64_t position, const Text& text) {
  const HWND list = win32::ControlSlot(number);
  if (list == nullptr) return;
  // LB_INSERTSTRING with -1 appends, like LB_ADDSTRING without sorting.
  ::SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(position),
                 reinterpret_cast<LPARAM>(WideOf(text).c_str()));
}

void FocusControl(int number) {
  const HWND control = win32::ControlSlot(number);
  if (control != nullptr) ::SetFocus(control);
}

namespace win32 {

namespace {

// One message from the queue, or held from a command's time, the way a dialog's loop handles it.
// The dialog manager gives Tab, Shift+Tab and Space on buttons to a plain window too.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-isdialogmessagew
void HandleMessage(HWND window, MSG& message) {
  if (window != nullptr && PressFocusedButton(window, message)) return;
  if (window != nullptr && ForDialogManager(message) && ::IsDialogMessageW(window, &message)) {
    return;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

// What handling a held message has just posted belongs to it and comes before the next held
// one: the characters of a key (TranslateMessage), the close that Alt+F4 posts. Whatever else was
// queued has just been held behind it (TakeHeldMessage).
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-translatemessage
void HandleWhatItPosted(HWND window) {
  MSG message{};
  while (::PeekMessageW(&message, window, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));  // for the wait to end on
      return;
    }
    HandleMessage(window, message);
  }
}

}  // namespace

}  // namespace win32

int64_t WaitForEvent() {
  UiState& state = Ui();
  win32::CommandEnds();
  for (;;) {
    while (!state.Events.empty()) {
      const win32::QueuedEvent event = state.Events.front();
      state.Events.pop_front();
      if (!win32::IsCurrent(event)) continue;
      state.LastSource = event.Source;
      win32::CommandStarts();
      return event.Kind;
    }
    const HWND window = state.MainWindow.Get();
    // Input held while the last command worked comes first, one message at a time: a message
    // that gives an event ends the wait, so the next one waits for that event's command.
    if (win32::HeldMessage held; win32::TakeHeldMessage(held)) {
      const win32::HeldKeyboard keyboard(held);
      win32::HandleMessage(window, held.Message);
      if (window != nullptr) win32::HandleWhatItPosted(window);
      continue;
    }
    MSG message{};
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // WM_QUIT or a broken queue: nothing more can come, so the program should end.
      state.LastSource = 0;
      return kCloseEvent;
    }
    win32::HandleMessage(window, message);
  }
}

int64_t EventSource() { return Ui().LastSource; }

}  // namespace platform
