// The ways of naming a finished copy that the Linux backend falls back through, chosen by the
// tests as file systems without some of them would leave them.
#pragma once

#include "platform/posix/file_copy.h"

namespace testing_support {

inline platform::posix::CopyWays Ways(bool unnamedFile, bool renameNoReplace, bool link) {
  platform::posix::CopyWays ways;
  ways.UnnamedFile = unnamedFile;
  ways.RenameNoReplace = renameNoReplace;
  ways.Link = link;
  return ways;
}

// While it lives, the copies use `ways`; then again whatever the system offers.
class CopyWaysGuard {
 public:
  explicit CopyWaysGuard(const platform::posix::CopyWays& ways) {
    platform::posix::CopyWaysForTests() = ways;
  }
  ~CopyWaysGuard() { platform::posix::CopyWaysForTests() = {}; }
  CopyWaysGuard(const CopyWaysGuard&) = delete;
  CopyWaysGuard& operator=(const CopyWaysGuard&) = delete;
};

}  // namespace testing_support
