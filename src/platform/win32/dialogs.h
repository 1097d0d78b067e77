// Pieces of the folder browser that can be checked without showing it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

// What the browser is asked to select for `initialPath`: at most its first 259 units, with one
// trailing backslash dropped when more than 3 units remain, so "C:\Photos\" gives "C:\Photos"
// and the drive root "C:\" is kept as it is.
std::wstring BrowserPreselection(const Text& initialPath);

}  // namespace platform::win32
