// The "Images folder" and "Save files folder" buttons: the folder browser and the path fields.
#pragma once

#include "platform/platform.h"

namespace tasks {

// Asks for a folder, starting at `initialPath`, and leaves the answer in State.ChosenFolder:
// the chosen path, or `initialPath` unchanged after a cancel (which is said in a box).
void ChooseFolder(platform::Text initialPath);

// The command of a folder button: `field` is the path field's number, 5 (images folder, with
// the survey) or 6 (save folder).
void FolderButtonCommand(int field);

void ImagesFolderButtonCommand();
void SaveFolderButtonCommand();

}  // namespace tasks
