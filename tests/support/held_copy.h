// A copy made by another run of the program, held just before it names its copy: its staging
// folder and its complete temporary exist, as during a long copy. Natively the other run is a
// forked copy of the test process; under Wine it is tests/win32/copy_child.cpp in the same
// prefix. The tests of what one run may remove of another's use it.
#pragma once

#include "support/temp_folder.h"

namespace testing_support {

class HeldCopy {
 public:
  // Starts the copy of `source` onto `target` (probed first, as the program does, so an
  // existing target is replaced) and waits until it holds.
  HeldCopy(const Text& source, const Text& target);
  ~HeldCopy();  // ends it as Kill does, if it still runs
  HeldCopy(const HeldCopy&) = delete;
  HeldCopy& operator=(const HeldCopy&) = delete;

  // False when it could not be started or never reached the hold.
  bool Holding() const { return holding_; }
  // Ends it at once, as a crash does: SIGKILL natively, TerminateProcess under Wine.
  void Kill();
  // Lets it go on; true when it then reports its copy made.
  bool Finish();

 private:
  bool holding_ = false;
  struct Process;
  Process* process_ = nullptr;
};

}  // namespace testing_support
