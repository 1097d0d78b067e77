// "Go !": the output image folder, the image copy, and the test file in the save folder.
#pragma once

#include "platform/platform.h"

namespace tasks {

// The command of "Go !".
void RunOutputSequence();

// Leaves in State.OutputFileApproved whether the file at `path` may be created: 1 when nothing
// is there or the user agreed to replace it, else 0.
void ConfirmOutputFile(platform::Text path);

// Writes `text` and a line end to the open numbered file.
void WriteTextLine(int fileNumber, platform::Text text);

}  // namespace tasks
