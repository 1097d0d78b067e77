// The copy of the images folder's JPEG and PNG files into the output image folder.
#pragma once

#include "platform/platform.h"

namespace tasks {

// Copies every JPEG and PNG entry of `imagesFolder` to `saveFolder` + "img" + separator under
// the same name, asking before a file already there is replaced. Copies refused by their nature
// are silent; those lost to the drive (no room, an error) are told in one box at the end.
void CopyImagesToOutput(platform::Text imagesFolder, platform::Text saveFolder);

}  // namespace tasks
