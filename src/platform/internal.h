// Hooks between backends that the program never sees.
#pragma once

namespace platform::internal {

// Closes every open numbered file and folder scan. Each file-system backend defines it; each
// user-interface backend calls it from PlatformShutdown, which releases everything in one step.
void ReleaseFileObjects();

}  // namespace platform::internal
