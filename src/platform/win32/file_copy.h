// What the tests need to reach inside the Windows file copy: the moment between the finished
// data and the naming of the copy (the posix backend offers the same).
#pragma once

#include <functional>

namespace platform::win32 {

struct CopyWays {
  // Called with the data complete, just before the copy takes the target's name.
  std::function<void()> BeforeNaming;
};

// The ways every copy of this process takes; no hook unless a test sets one.
CopyWays& CopyWaysForTests();

}  // namespace platform::win32
