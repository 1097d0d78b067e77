// The copy of the images folder's JPEG and PNG files into the output image folder.
#pragma once

#include "platform/platform.h"

namespace tasks {

// Copies every JPEG and PNG entry of `imagesFolder` to `saveFolder` + "img" + separator under
// the same name, asking before a file already there is replaced. Failed copies are silent.
void CopyImagesToOutput(platform::Text imagesFolder, platform::Text saveFolder);

}  // namespace tasks
