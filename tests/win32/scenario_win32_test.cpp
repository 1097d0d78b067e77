// Scenarios that only Windows can stage: a file another program holds open with no sharing.
#include <windows.h>

#include <algorithm>

#include "platform/win32/guards.h"
#include "support/scenario.h"
#include "tasks/folder_scan.h"
#include "tasks/image_copy.h"

namespace {

using namespace testing_support;

class Win32ScenarioTest : public ScenarioTest {};

// Another program locks the next image's source while the user reads the question about the
// image before it: that copy fails without a message and leaves nothing, and the walk goes on.
TEST_F(Win32ScenarioTest, ASourceLockedDuringAQuestionIsPassedOverQuietly) {
  work.MakeFolder(u"images");
  work.MakeFolder(u"save/img");
  for (const Text name : {u"a.jpg", u"b.png", u"c.jpg"}) {
    work.WriteFile(u"images/" + name, "new " + std::string(name.begin(), name.end()));
  }
  std::vector<Text> order;
  tasks::ScanFolder(work / Folder(u"images"), [&](const Text& name) { order.push_back(name); });
  ASSERT_EQ(order.size(), 3u);
  work.WriteFile(u"save/img/" + order[0], "old");
  platform::win32::FileGuard lock;
  ui::AnswerMessage(kAnswerYes, {}, [&] {
    const std::wstring path = PathOf(work / u"images/" + order[1]).wstring();
    lock.Reset(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  });
  tasks::CopyImagesToOutput(work / Folder(u"images"), work / Folder(u"save"));
  ASSERT_TRUE(lock) << "the source could not be locked";
  lock.Reset();
  EXPECT_EQ(ui::Messages().size(), 1u);
  std::vector<Text> copied = {order[0], order[2]};
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(work.List(u"save/img"), copied);
  for (const Text& name : copied) {
    EXPECT_EQ(work.ReadFile(u"save/img/" + name), work.ReadFile(u"images/" + name));
  }
}

}  // namespace
