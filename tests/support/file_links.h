// Links made by a test where the program is to write: a hard link and a symbolic link, on the
// file system the test runs on.
#pragma once

#include "platform/platform.h"

namespace testing_support {

using platform::Text;

// A second name `at` for the file `existing`. True when it was made.
bool MakeHardLink(const Text& existing, const Text& at);

// A symbolic link `at` that leads to `pointsTo` (relative to the link's folder). True when it
// was made and leads there.
bool MakeSymbolicLink(const Text& pointsTo, const Text& at);

}  // namespace testing_support
