// What the window layer tells assistive technology beyond what GTK tells by itself: each path
// field named by the label above it, the read-only state of a field that cannot be typed into,
// the main window's busy state while a command works, and nothing at all of the list of no size.
#pragma once

#include <gtk/gtk.h>

#include "platform/gtk/ui_state.h"

namespace platform::gtk {

// A new top-level window whose accessible object can report the busy state.
GtkWidget* NewAccessibleWindow();

// A new entry whose accessible object reports the read-only state while it is not editable (a
// plain GtkEntry then reports neither editable nor read-only).
GtkWidget* NewAccessibleEntry();

// A new scrolled window for a list nobody can see (of no size): assistive technology is offered
// neither the list inside it nor the window itself as something shown.
GtkWidget* NewUnseenList();

// After a control is made: each path field gets the name of the label above it and the
// labelled-by / label-for relations with it, a re-created field or label included.
void DescribeControls(UiState& state);

// The main window reports busy, or no longer does, with the state-changed event, and its
// accessible name says "busy" after the title meanwhile (what a screen reader speaks); repeated
// calls with the same value do nothing.
void ReportBusy(bool busy);

}  // namespace platform::gtk
