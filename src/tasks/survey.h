// The survey of a newly chosen images folder: entries, PNG files and JPEG files, in one box.
#pragma once

#include "platform/platform.h"

namespace tasks {

// Counts the folder's entries and its PNG and JPEG names and reports them in a message box.
void SurveyImageFolder(platform::Text folder);

}  // namespace tasks
