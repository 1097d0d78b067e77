// The main window as Active Accessibility presents it under Wine's virtual display: the name
// each path field gets by the z-order rule, before and after the field is re-created, and the
// busy state and its events while a command works.
#include <windows.h>

// These need <windows.h> first.
#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/state.h"
#include "platform/platform.h"
#include "platform/win32/keep_alive.h"
#include "platform/win32/ui_state.h"
#include "support/event_order.h"
#include "win32/window_text.h"

namespace {

using testing_support::ClassOf;
using testing_support::WindowText;

using platform::win32::ControlHandle;
using platform::win32::MainWindowHandle;

// Spelled out: with this tool chain IID_IAccessible from the import libraries has resolved
// wrongly (E_NOINTERFACE).
constexpr IID kIAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The name Active Accessibility gives an edit control on Windows: the text of the nearest
// static control before it in the z-order, looking no further back than a control that starts
// a group and takes the focus; none when there is no such static.
// https://learn.microsoft.com/windows/win32/winauto/how-to-label-a-control
std::wstring NameByZOrderRule(HWND field) {
  for (HWND before = ::GetWindow(field, GW_HWNDPREV); before != nullptr;
       before = ::GetWindow(before, GW_HWNDPREV)) {
    if (::_wcsicmp(ClassOf(before).c_str(), L"Static") == 0) return WindowText(before);
    const LONG style = ::GetWindowLongW(before, GWL_STYLE);
    if ((style & (WS_GROUP | WS_TABSTOP)) == (WS_GROUP | WS_TABSTOP)) return L"";
  }
  return L"";
}

struct Accessible {
  IAccessible* Object = nullptr;
  explicit Accessible(HWND window) {
    ::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                 reinterpret_cast<void**>(&Object));
  }
  ~Accessible() {
    if (Object != nullptr) Object->Release();
  }
  Accessible(const Accessible&) = delete;
  Accessible& operator=(const Accessible&) = delete;

  static VARIANT Self() {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
  }
  // The name oleacc gives, or nothing when it gives none.
  std::wstring Name() const {
    BSTR name = nullptr;
    if (Object == nullptr || Object->get_accName(Self(), &name) != S_OK || name == nullptr) {
      return L"";
    }
    std::wstring text = name;
    ::SysFreeString(name);
    return text;
  }
  // The state oleacc gives, -1 when it gives none.
  LONG State() const {
    VARIANT state{};
    if (Object == nullptr || FAILED(Object->get_accState(Self(), &state)) || state.vt != VT_I4) {
      return -1;
    }
    return state.lVal;
  }
};

// The program's own start-up and construction; shut-down without ending the process.
class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartUp();
    ASSERT_TRUE(app::BuildMainWindow());
    window_ = MainWindowHandle();
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { platform::PlatformShutdown(); }

  void ExpectFieldsNamed(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(NameByZOrderRule(ControlHandle(app::ImagesFolderField)), L"Images folder :");
    EXPECT_EQ(NameByZOrderRule(ControlHandle(app::SaveFolderField)), L"Save files folder :");
    // The same names read through oleacc, where it gives one (Wine's names the fields after
    // the labels as they stand in the z-order).
    const std::pair<int, const wchar_t*> fields[] = {
        {app::ImagesFolderField, L"Images folder :"},
        {app::SaveFolderField, L"Save files folder :"}};
    for (const auto& [field, name] : fields) {
      const Accessible object(ControlHandle(field));
      if (!object.Name().empty()) {
        EXPECT_EQ(object.Name(), name) << "oleacc, field " << field;
      }
      // A read-only edit control says so by itself.
      if (object.State() >= 0) {
        EXPECT_NE(object.State() & STATE_SYSTEM_READONLY, 0) << field;
      }
    }
  }

  // The controls the focus visits, Tab after Tab, starting after the focused one.
  std::vector<int> TabOrder() {
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) {
      ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, 1);
      ::PostMessageW(::GetFocus(), WM_KEYUP, VK_TAB, 0xC0000001);
      ::PostMessageW(window_, WM_CLOSE, 0, 0);
      test_support::ControlSourcesUntilClose();
      order.push_back(::GetDlgCtrlID(::GetFocus()));
    }
    return order;
  }

  HWND window_ = nullptr;
};

TEST_F(AccessibilityTest, EachFieldIsNamedByTheLabelAboveItAlsoWhenReCreated) {
  ExpectFieldsNamed("after construction");
  // A folder chosen: the field is made again under its number, as the folder buttons do.
  const auto row = [](int number) {
    const app::LayoutRow& r = app::State.LayoutTable[static_cast<size_t>(number)];
    return platform::Rect{r.X, r.Y, r.Width, r.Height};
  };
  ASSERT_TRUE(platform::CreatePathField(5, row(5), u"D:\\Photos\\", platform::kReadOnlyFlag));
  ExpectFieldsNamed("after the images folder field was re-created");
  ASSERT_TRUE(platform::CreatePathField(6, row(6), u"D:\\Out\\", platform::kReadOnlyFlag));
  ASSERT_TRUE(platform::CreatePathField(5, row(5), u"D:\\Photos\\", platform::kReadOnlyFlag));
  ExpectFieldsNamed("after both fields were re-created");
}

// The labels' moves in the z-order leave the Tab order alone, and a field made again when a
// folder is chosen keeps its place in it, so the order the user learnt stays.
TEST_F(AccessibilityTest, NamingAndFieldsMadeAgainLeaveTheTabOrderAlone) {
  EXPECT_EQ(TabOrder(), (std::vector<int>{2, 5, 6, 0, 1, 2}));
  const auto row = [](int number) {
    const app::LayoutRow& r = app::State.LayoutTable[static_cast<size_t>(number)];
    return platform::Rect{r.X, r.Y, r.Width, r.Height};
  };
  ASSERT_TRUE(platform::CreatePathField(5, row(5), u"D:\\Photos\\", platform::kReadOnlyFlag));
  platform::FocusControl(app::ImagesFolderButton);
  EXPECT_EQ(TabOrder(), (std::vector<int>{2, 5, 6, 0, 1, 2}));
  ASSERT_TRUE(platform::CreatePathField(6, row(6), u"D:\\Out\\", platform::kReadOnlyFlag));
  ASSERT_TRUE(platform::CreatePathField(5, row(5), u"D:\\Photos\\", platform::kReadOnlyFlag));
  platform::FocusControl(app::ImagesFolderButton);
  EXPECT_EQ(TabOrder(), (std::vector<int>{2, 5, 6, 0, 1, 2}));
  ExpectFieldsNamed("after both fields were made again");
}

// The state-change events of the main window's client object, as a screen reader's in-context
// hook receives them.
std::vector<std::pair<HWND, LONG>>* stateChanges = nullptr;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                         DWORD) {
  if (stateChanges != nullptr && event == EVENT_OBJECT_STATECHANGE && child == CHILDID_SELF) {
    stateChanges->emplace_back(window, object);
  }
}

// While a command works the main window reports busy with an event; a box coming up and the
// command's end clear it, each with an event, and nothing is reported twice.
TEST_F(AccessibilityTest, BusyWhileACommandWorksClearedForABoxAndAtTheEnd) {
  std::vector<std::pair<HWND, LONG>> changes;
  stateChanges = &changes;
  const HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE,
                                               ::GetModuleHandleW(nullptr), OnWinEvent,
                                               ::GetCurrentProcessId(), 0, WINEVENT_INCONTEXT);
  ASSERT_NE(hook, nullptr);
  const auto busyEvents = [&] {
    size_t count = 0;
    for (const auto& [window, object] : changes) {
      if (window == window_ && object == OBJID_CLIENT) ++count;
    }
    changes.clear();
    return count;
  };
  // The state oleacc gives the window's client object, for the record: Wine's oleacc does not
  // apply the annotated state that Windows' does, so only the events are checked.
  const auto busyBit = [&] {
    const LONG state = Accessible(window_).State();
    return state < 0 ? -1 : (state & STATE_SYSTEM_BUSY) != 0 ? 1 : 0;
  };
  std::printf("oleacc's busy bit: idle %d", busyBit());

  // A click starts a command, which works past one pump interval.
  ::PostMessageW(ControlHandle(app::GoButton), BM_CLICK, 0, 0);
  ASSERT_EQ(platform::WaitForEvent(), platform::kControlEvent);
  busyEvents();
  ::Sleep(120);
  platform::KeepWindowAlive();
  EXPECT_EQ(busyEvents(), 1u) << "no event when the command became busy";
  std::printf(", working %d", busyBit());
  ::Sleep(120);
  platform::KeepWindowAlive();
  EXPECT_EQ(busyEvents(), 0u) << "busy reported again while it was";

  platform::win32::DialogComesUp();
  EXPECT_EQ(busyEvents(), 1u) << "no event when a box came up";
  std::printf(", box up %d\n", busyBit());
  ::Sleep(120);
  platform::KeepWindowAlive();  // the box answered, the command works on
  EXPECT_EQ(busyEvents(), 1u);

  ::PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(platform::WaitForEvent(), platform::kCloseEvent);  // the command has returned
  EXPECT_EQ(busyEvents(), 1u) << "no event when the command ended";
  ::UnhookWinEvent(hook);
  stateChanges = nullptr;
}

}  // namespace
