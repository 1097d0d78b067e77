// Links on Linux: link(2) and symlink(2).
#include <unistd.h>

#include "platform/posix/names.h"
#include "support/file_links.h"

namespace testing_support {

// link(2) replaces nothing: an `at` that already exists, or lies on another file system, gives
// false.
bool MakeHardLink(const Text& existing, const Text& at) {
  return ::link(platform::posix::NameFromText(existing).c_str(),
                platform::posix::NameFromText(at).c_str()) == 0;
}

bool MakeSymbolicLink(const Text& pointsTo, const Text& at) {
  // symlink(2) stores this name without resolving it, so the working folder plays no part.
  return ::symlink(platform::posix::NameFromText(pointsTo).c_str(),
                   platform::posix::NameFromText(at).c_str()) == 0;
}

}  // namespace testing_support
