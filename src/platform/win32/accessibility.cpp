// Names and the busy state for Active Accessibility and UI Automation (which reads the standard
// controls through it). An edit control has no caption of its own: Windows names it after the
// nearest static text before it in the z-order, stopping at a control with WS_GROUP |
// WS_TABSTOP, and a control made later goes to the end of the z-order, so the layout's creation
// order would name the images folder field "Save files folder :" and leave the other unnamed.
// Nothing in Win32 marks a window busy but the cursor, which a screen reader does not see. The
// gtk backend does the same for AT-SPI.
// https://learn.microsoft.com/windows/win32/winauto/dynamic-annotation
#include "platform/win32/accessibility.h"

#include <windows.h>

// These need <windows.h> first.
#include <objbase.h>
#include <oleacc.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/field_labels.h"

namespace platform::win32 {

namespace {

// The identifiers of oleacc.h, spelled out here: with this tool chain the ones from the import
// libraries have resolved wrongly (E_NOINTERFACE for IID_IAccessible).
constexpr CLSID kAccPropServices = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID kIAccPropServices = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr IID kIAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr MSAAPROPID kNameProperty = {
    0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};
constexpr MSAAPROPID kStateProperty = {
    0xa8d4d5b0, 0x0a21, 0x42d0, {0xa5, 0xc0, 0x51, 0x4e, 0x98, 0x4f, 0x45, 0x7b}};

// The window whose client object was last reported busy, null when none is.
HWND busyWindow = nullptr;

// oleacc's AccessibleObjectFromWindow, looked up when first needed rather than imported: an
// import would load oleacc and oleaut32 before the program's first line, in the time to its
// window, for what is needed only once a command reports the window busy (by then the property
// services of DescribeControls have loaded oleacc anyway). Null where it cannot be had.
// GetProcAddress's result goes through void (*)(), the type GCC lets stand for any function.
using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
FromWindow AccessibleObjectFromWindowFunction() {
  static const FromWindow function = [] {
    const HMODULE library = ::LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) return static_cast<FromWindow>(nullptr);
    return reinterpret_cast<FromWindow>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library, "AccessibleObjectFromWindow")));
  }();
  return function;
}

// A COM interface pointer released on every path.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  void** Out() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

// Direct annotation: what oleacc answers for a window's object instead of the control's own
// value. Null where the system has none (COM not initialised, or an oleacc without it).
// https://learn.microsoft.com/windows/win32/api/oleacc/nn-oleacc-iaccpropservices
void PropertyServices(ComRef<IAccPropServices>& services) {
  ::CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER, kIAccPropServices,
                     services.Out());
}

bool IsClass(HWND window, const wchar_t* name) {
  wchar_t buffer[32] = {};
  ::GetClassNameW(window, buffer, 32);
  return ::_wcsicmp(buffer, name) == 0;
}

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Moves `label` to immediately before `field` in the z-order. A label takes no focus, so the
// Tab order, which follows the z-order of the controls that do, stays as it was; the label
// stays drawn over the field, as it was when made before it.
void PutLabelBefore(HWND label, HWND field) {
  const HWND before = ::GetWindow(field, GW_HWNDPREV);
  if (before == label) return;
  // SetWindowPos places the window after hWndInsertAfter; the top when nothing is before.
  ::SetWindowPos(label, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

}  // namespace

void DescribeControls(UiState& state) {
  std::vector<HWND> labels;
  std::vector<Rect> labelPlaces;
  for (size_t n = 0; n < state.Controls.size(); ++n) {
    const HWND control = state.Controls[n].Get();
    if (control != nullptr && IsClass(control, L"Static")) {
      labels.push_back(control);
      labelPlaces.push_back(state.Places[n]);
    }
  }
  ComRef<IAccPropServices> services;
  for (size_t n = 0; n < state.Controls.size(); ++n) {
    const HWND field = state.Controls[n].Get();
    if (field == nullptr || !IsClass(field, L"Edit")) continue;
    const int found = LabelAbove(state.Places[n], labelPlaces);
    if (found < 0) continue;
    const HWND label = labels[static_cast<size_t>(found)];
    PutLabelBefore(label, field);
    // The same name given directly, for clients that do not apply the z-order rule.
    if (!services) PropertyServices(services);
    if (services) {
      services->SetHwndPropStr(field, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kNameProperty,
                               TextOf(label).c_str());
    }
  }
}

void ReportBusy(bool busy) {
  const HWND window = ui ? ui->MainWindow.Get() : nullptr;
  const HWND target = busy ? window : busyWindow;
  if (busy ? busyWindow == window : busyWindow == nullptr) return;
  busyWindow = busy ? window : nullptr;
  if (target == nullptr || !::IsWindow(target)) return;
  ComRef<IAccPropServices> services;
  PropertyServices(services);
  if (services && busy) {
    // The annotated state replaces the whole state: the object's own, plus busy.
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT state{};
    state.vt = VT_I4;
    state.lVal = STATE_SYSTEM_BUSY;
    ComRef<IAccessible> client;
    VARIANT own{};
    const FromWindow fromWindow = AccessibleObjectFromWindowFunction();
    if (fromWindow != nullptr &&
        SUCCEEDED(
            fromWindow(target, static_cast<DWORD>(OBJID_CLIENT), kIAccessible, client.Out())) &&
        SUCCEEDED(client->get_accState(self, &own)) && own.vt == VT_I4) {
      state.lVal |= own.lVal;
    }
    services->SetHwndProp(target, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kStateProperty,
                          state);
  } else if (services) {
    services->ClearHwndProps(target, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                             &kStateProperty, 1);
  }
  // Clients that watch for it read the state again.
  // https://learn.microsoft.com/windows/win32/winauto/event-constants
  ::NotifyWinEvent(EVENT_OBJECT_STATECHANGE, target, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace platform::win32
