// The main of every test program: anything the scripted user interface did not expect (a box
// with no answer, a wait on an empty queue) becomes a failure of the running test.
#include <gtest/gtest.h>

#include "platform/scripted/scripted.h"

namespace {

class ScriptedReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { platform::scripted::Reset(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::scripted::SetFailureHandler(
      [](const std::string& what) { ADD_FAILURE() << "scripted user interface: " << what; });
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScriptedReset);
  return RUN_ALL_TESTS();
}
