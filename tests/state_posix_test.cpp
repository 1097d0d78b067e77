// Start-up on Linux, where a working folder becomes unreadable when it is removed under us.
#include <unistd.h>

#include "app/state.h"
#include "support/scenario.h"

namespace {

using namespace testing_support;
using app::State;

class StartUpPosixTest : public ScenarioTest {};

TEST_F(StartUpPosixTest, AnUnreadableWorkingFolderGivesRelativePaths) {
  TempFolder doomed;
  WorkingFolderGuard inDoomed(PathOf(doomed.Path()));
  ASSERT_EQ(::rmdir(std::filesystem::current_path().c_str()), 0);
  app::StartUp();
  EXPECT_EQ(State.StartFolder, u"");
  EXPECT_EQ(app::ImagesFolder(), u"images/");
  EXPECT_EQ(app::SaveFolder(), u"files/");
}

}  // namespace
