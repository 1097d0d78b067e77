// Pieces of the folder chooser that can be checked without showing it.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform::gtk {

// The folder the chooser opens at for `initialPath`: its file-system bytes, or nothing for the
// empty text or a text no path can hold. Not cut: Linux paths are not limited to 259 units, and
// a cut path would name another folder.
std::optional<std::string> ChooserStartFolder(const Text& initialPath);

// The path the program gets for the folder the chooser answered (file-system bytes, lossless):
// one trailing "/" appended unless it already ends in one, so the root "/" stays as it is.
Text ChosenFolderText(const std::string& folder);

}  // namespace platform::gtk
