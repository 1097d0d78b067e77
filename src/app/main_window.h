// Construction: window 0, menu bar 0 and controls 0-7, built from the tables in State.
#pragma once

namespace app {

// Opens the main window with its menu bar and controls and focuses "Images folder". False when
// the window or the menu bar cannot be made; the caller then goes straight to shut-down.
bool BuildMainWindow();

}  // namespace app
