// Pieces of the folder chooser that can be checked without showing it.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform::gtk {

// The response of the chooser's Select button. Not GTK_RESPONSE_ACCEPT: for that one the chooser
// decides itself, and makes a folder typed that does not exist before answering it; with a
// response of the program's own the answer is the program's to check.
inline constexpr int kChooseFolderResponse = 1;

// The folder the chooser opens at for `initialPath`: its file-system bytes, or nothing for the
// empty text or a text no path can hold. Not cut: Linux paths are not limited to 259 units, and
// a cut path would name another folder.
std::optional<std::string> ChooserStartFolder(const Text& initialPath);

// The path the program gets for the folder the chooser answered (file-system bytes, lossless):
// one trailing "/" appended unless it already ends in one, so the root "/" stays as it is.
Text ChosenFolderText(const std::string& folder);

}  // namespace platform::gtk
