// The message box and the folder browser under Wine: a helper thread finds the dialog while the
// main thread waits inside it, checks the owner and the window lock, then answers.
#include <windows.h>

// These need <windows.h> first.
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/ui_state.h"
#include "win32/window_text.h"

namespace {

using testing_support::WindowText;

using platform::Text;

// The first visible dialog (#32770) of this process, waiting up to ten seconds for it.
HWND WaitForDialog() {
  for (int i = 0; i < 1000; ++i) {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND window, LPARAM out) -> BOOL {
          DWORD process = 0;
          ::GetWindowThreadProcessId(window, &process);
          wchar_t name[16] = {};
          ::GetClassNameW(window, name, 16);
          if (process == ::GetCurrentProcessId() && std::wstring(name) == L"#32770" &&
              ::IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (found != nullptr) return found;
    ::Sleep(10);
  }
  return nullptr;
}

// Runs `inspect` on the dialog from a helper thread while the main thread shows it; `inspect`
// answers the dialog. Results are read after the join.
class DialogDriver {
 public:
  explicit DialogDriver(std::function<void(HWND)> inspect)
      : thread_([this, inspect] {
          const HWND dialog = WaitForDialog();
          found_ = dialog != nullptr;
          if (dialog != nullptr) inspect(dialog);
        }) {}
  ~DialogDriver() {
    if (thread_.joinable()) thread_.join();
  }
  bool Found() {
    if (thread_.joinable()) thread_.join();
    return found_;
  }

 private:
  std::atomic<bool> found_{false};
  std::thread thread_;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::PlatformStartup();
    ASSERT_TRUE(platform::CreateMainWindow(0, {100, 100, 500, 300}, u"Orvanta", 0xCB0000));
    window_ = platform::win32::MainWindowHandle();
    ::SetForegroundWindow(window_);
    // A second top-level window of the thread, topmost, to watch the lock on.
    other_ = ::CreateWindowExW(WS_EX_TOPMOST, L"Static", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50,
                               50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other_, nullptr);
    ::SetForegroundWindow(window_);
    ASSERT_EQ(::GetForegroundWindow(), window_);
  }
  void TearDown() override {
    if (other_ != nullptr) ::DestroyWindow(other_);
    platform::PlatformShutdown();
  }

  struct LockSeen {
    std::atomic<HWND> Owner{nullptr};
    std::atomic<bool> OtherEnabled{true};
    std::atomic<bool> OtherTopmost{true};
    std::atomic<bool> MainEnabled{true};
  };

  void See(HWND dialog, LockSeen& seen) {
    seen.Owner = ::GetWindow(dialog, GW_OWNER);
    seen.OtherEnabled = ::IsWindowEnabled(other_) != FALSE;
    seen.OtherTopmost = (::GetWindowLongPtrW(other_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    seen.MainEnabled = ::IsWindowEnabled(window_) != FALSE;
  }

  void ExpectLockedThenRestored(const LockSeen& seen) {
    EXPECT_EQ(seen.Owner.load(), window_);
    EXPECT_FALSE(seen.MainEnabled);
    EXPECT_FALSE(seen.OtherEnabled);
    EXPECT_FALSE(seen.OtherTopmost);
    EXPECT_TRUE(::IsWindowEnabled(window_));
    EXPECT_TRUE(::IsWindowEnabled(other_));
    EXPECT_TRUE(::GetWindowLongPtrW(other_, GWL_EXSTYLE) & WS_EX_TOPMOST);
  }

  HWND window_ = nullptr;
  HWND other_ = nullptr;
};

TEST_F(DialogTest, MessageBoxShowsTextButtonsAndGivesTheAnswer) {
  const struct {
    int Buttons;
    int Press;
    bool HasNo;
  } cases[] = {{platform::kButtonsOk, IDOK, false},
               {platform::kButtonsYesNo, IDYES, true},
               {platform::kButtonsYesNo, IDNO, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("press " + std::to_string(c.Press));
    ::SetForegroundWindow(window_);
    LockSeen seen;
    std::wstring title, text;
    std::atomic<bool> hasNo{false}, hasIcon{true};
    DialogDriver driver([&](HWND box) {
      See(box, seen);
      title = WindowText(box);
      wchar_t buffer[256] = {};
      ::GetDlgItemTextW(box, 0xFFFF, buffer, 256);
      text = buffer;
      hasNo = ::GetDlgItem(box, IDNO) != nullptr;
      // The icon is a static with id 0x14 only when a box has one.
      const HWND icon = ::GetDlgItem(box, 0x14);
      hasIcon = icon != nullptr && ::IsWindowVisible(icon);
      ::PostMessageW(::GetDlgItem(box, c.Press), BM_CLICK, 0, 0);
    });
    const int answer = platform::ShowMessage(u" Information ", u"Selection canceled !", c.Buttons);
    ASSERT_TRUE(driver.Found());
    EXPECT_EQ(answer, c.Press);
    EXPECT_EQ(title, L" Information ");
    EXPECT_EQ(text, L"Selection canceled !");
    EXPECT_EQ(hasNo.load(), c.HasNo);
    EXPECT_FALSE(hasIcon.load());
    ExpectLockedThenRestored(seen);
  }
}

TEST_F(DialogTest, EventsRaisedWhileTheBoxIsUpComeAfterwardsInOrder) {
  DialogDriver driver([&](HWND box) {
    ::PostMessageW(window_, WM_COMMAND, MAKEWPARAM(3, 0), 0);
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
    ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(platform::ShowMessage(u"About...", u"Brannoc", platform::kButtonsOk),
            platform::kAnswerOk);
  ASSERT_TRUE(driver.Found());
  EXPECT_EQ(platform::WaitForEvent(), platform::kMenuEvent);
  EXPECT_EQ(platform::EventSource(), 3);
  EXPECT_EQ(platform::WaitForEvent(), platform::kCloseEvent);
}

// The folder to pick exists before the program starts (see tests/CMakeLists.txt): Wine's browser
// may fail to select a folder made while it runs.
class BrowserTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    const std::wstring folder = ORVANTA_BROWSE_FOLDER;
    folder_ = Text(folder.begin(), folder.end());
    ASSERT_NE(::GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  }

  // The text of the tree's selected item once it equals `name` (or is any text, for an empty
  // `name`), waiting up to ten seconds.
  static std::wstring SelectedItem(HWND browser, const std::wstring& name) {
    std::wstring text;
    for (int i = 0; i < 1000; ++i) {
      const HWND tree = ::FindWindowExW(browser, nullptr, WC_TREEVIEWW, nullptr);
      const HTREEITEM item = tree == nullptr ? nullptr : TreeView_GetSelection(tree);
      if (item != nullptr) {
        wchar_t buffer[MAX_PATH] = {};
        TVITEMW query{};
        query.mask = TVIF_TEXT;
        query.hItem = item;
        query.pszText = buffer;
        query.cchTextMax = MAX_PATH;
        TreeView_GetItem(tree, &query);
        text = buffer;
        if (name.empty() ? !text.empty() : text == name) return text;
      }
      ::Sleep(10);
    }
    return text;
  }

  Text folder_;
};

// Wine's browser sometimes stops expanding the tree part-way when it selects a deep folder
// (seen under load: "bench" beside "build"), although the program asked for the right path at
// BFFM_INITIALIZED. The request itself is checked by BrowserPreselectionTest; here the driver
// repeats the selection when Wine dropped it, says so, and the returned path is checked.
TEST_F(BrowserTest, PreselectsTheInitialFolderAndReturnsItWithOneBackslash) {
  LockSeen seen;
  std::wstring prompt, selected;
  DialogDriver driver([&](HWND browser) {
    See(browser, seen);
    selected = SelectedItem(browser, L"Photos");
    // Under a heavy load a repeated request can stop short as well (seen at " (Z:)").
    const std::wstring again(folder_.begin(), folder_.end());
    std::wstring reached = selected;
    for (int attempt = 0; attempt < 3 && reached != L"Photos"; ++attempt) {
      ::SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(again.c_str()));
      reached = SelectedItem(browser, L"Photos");
    }
    // The prompt is the static text above the tree.
    for (HWND child = ::GetWindow(browser, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (WindowText(child) == L" Choisissez un r\u00e9pertoire ") prompt = WindowText(child);
    }
    ::PostMessageW(::GetDlgItem(browser, IDOK), BM_CLICK, 0, 0);
  });
  // The initial path ends in a backslash, which the preselection drops.
  const Text chosen = platform::FolderDialog(u" Choisissez un r\u00e9pertoire ", folder_ + u"\\");
  ASSERT_TRUE(driver.Found());
  if (selected != L"Photos") {
    std::printf("note: Wine did not apply the preselection (tree stopped at \"%ls\")\n",
                selected.c_str());
  }
  EXPECT_EQ(prompt, L" Choisissez un r\u00e9pertoire ");
  EXPECT_EQ(chosen, folder_ + u"\\");
  ExpectLockedThenRestored(seen);
}

TEST(BrowserPreselectionTest, CutTo259UnitsAndOneTrailingBackslashDropped) {
  const Text long300 = u"C:\\" + Text(296, u'a') + u"\\";          // 300 units
  const Text cutAtSeparator = u"C:\\" + Text(255, u'b') + u"\\x";  // unit 259 is a backslash
  const struct {
    Text Initial;
    std::wstring Expected;
  } cases[] = {
      {u"C:\\Photos\\", L"C:\\Photos"},
      {u"C:\\Photos", L"C:\\Photos"},
      {u"C:\\Photos\\\\", L"C:\\Photos\\"},  // one backslash only
      {u"C:\\", L"C:\\"},
      {u"C:\\a\\", L"C:\\a"},  // 5 units: more than 3
      {u"", L""},
      {long300, L"C:\\" + std::wstring(256, L'a')},
      {cutAtSeparator, L"C:\\" + std::wstring(255, L'b')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::win32::BrowserPreselection(c.Initial), c.Expected) << std::string(
        c.Initial.begin(), c.Initial.begin() + std::min<size_t>(20, c.Initial.size()));
  }
}

TEST_F(BrowserTest, CancelGivesTheEmptyText) {
  DialogDriver driver([&](HWND browser) {
    SelectedItem(browser, L"Photos");
    ::PostMessageW(::GetDlgItem(browser, IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(platform::FolderDialog(u"prompt", folder_), Text());
  EXPECT_TRUE(driver.Found());
  EXPECT_TRUE(::IsWindowEnabled(window_));
}

TEST_F(BrowserTest, DriveRootIsReturnedWithItsOwnBackslash) {
  DialogDriver driver([&](HWND browser) {
    SelectedItem(browser, L"");  // waits for the tree; the drive's display name varies
    ::PostMessageW(::GetDlgItem(browser, IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(platform::FolderDialog(u"prompt", u"C:\\"), u"C:\\");
  EXPECT_TRUE(driver.Found());
}

}  // namespace
