// What the window layer tells assistive technology beyond what the standard controls tell by
// themselves: each path field named by the label above it, and the main window's busy state
// while a command works.
#pragma once

#include <windows.h>

#include "platform/win32/ui_state.h"

namespace platform::win32 {

// After a control is made: each edit control gets the label above it as its name, by the
// z-order rule of Active Accessibility (the label immediately before the field) and by direct
// annotation, a re-created field or label included. The Tab order of the controls that take
// the focus does not change: only labels are moved in the z-order.
void DescribeControls(UiState& state);

// The main window's client object reports STATE_SYSTEM_BUSY, or no longer does, with
// EVENT_OBJECT_STATECHANGE; repeated calls with the same value do nothing.
void ReportBusy(bool busy);

}  // namespace platform::win32
