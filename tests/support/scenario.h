// The frame of a scenario: the real program over the scripted user interface, started in a
// fresh working folder on the real file system.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orvanta.h"
#include "platform/scripted/scripted.h"
#include "support/temp_folder.h"

namespace testing_support {

namespace ui = platform::scripted;
using platform::kAnswerNo;
using platform::kAnswerOk;
using platform::kAnswerYes;
using platform::kButtonsOk;
using platform::kButtonsYesNo;
using platform::Text;

inline ui::MessageRecord Box(const Text& title, const Text& body, int buttons = kButtonsOk) {
  return {title, body, buttons};
}

class ScenarioTest : public ::testing::Test {
 protected:
  // Runs the program to its end; it must always exit with 0 after shutting the platform down.
  void RunProgram() {
    EXPECT_EQ(app::RunOrvanta(), 0);
    EXPECT_EQ(ui::ExitCode(), 0);
    EXPECT_EQ(ui::ShutdownCount(), 1);
  }

  void TearDown() override { EXPECT_EQ(ui::Leftovers(), "") << "the program left script unused"; }

  TempFolder work;  // the working folder the program starts in

 private:
  WorkingFolderGuard inWork{PathOf(work.Path())};
};

}  // namespace testing_support
