// The flat walk over a folder's entries and the classification of entry names as images.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace tasks {

using platform::Text;

enum class ImageKind { Jpeg, Png, Other };

// The text after the last dot of an entry name; empty when there is no dot, when the last dot
// is the first character, or when a space follows it.
Text ExtensionOf(const Text& name);

// Exact, case-sensitive: "jpg", "jpeg", "JPG", "JPEG" are Jpeg; "png", "PNG" are Png.
ImageKind ImageKindOf(const Text& extension);

// Hands the name of every entry of `folder` except "." and ".." to `step`, in the order the
// file system delivers them, each step running to its end before the next. Names only:
// subfolders come through like files. A folder that cannot be read hands over nothing.
// Uses folder scan 0, so a step must not start another walk.
void ScanFolder(const Text& folder, const std::function<void(const Text& name)>& step);

}  // namespace tasks
