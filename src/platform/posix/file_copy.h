// What the tests need to reach inside the Linux file copy: the fallbacks a given file system
// never takes, the moments between blocks of the data, and the moment between the finished data
// and the naming of the copy.
#pragma once

#include <functional>

namespace platform::posix {

struct CopyWays {
  bool UnnamedFile = true;      // O_TMPFILE, linked under the target's name
  bool RenameNoReplace = true;  // renameat2(RENAME_NOREPLACE)
  bool Link = true;             // link + unlink of the temporary name
  // Called between two blocks of the data, where the window gets its turn.
  std::function<void()> BetweenBlocks;
  // Called with the data complete, just before the copy joins the batch that will name it.
  std::function<void()> BeforeNaming;
  // Called where a batch's data is flushed, just before the flush: on the flush's own thread
  // when the batch may take a while, so that a test can make the drive slow.
  std::function<void()> WhileFlushing;
};

// The ways every copy of this process may use; all of them unless a test says otherwise.
CopyWays& CopyWaysForTests();

}  // namespace platform::posix
