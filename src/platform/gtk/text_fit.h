// The font of the program's own controls, chosen so that every fixed text is drawn whole inside
// its rectangle and no control grows past it, and the wrapping that keeps boxes on the screen.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/guards.h"
#include "platform/platform.h"

namespace platform::gtk {

// The desktop's font family at the largest size, not above the desktop's own, at which every
// fixed text measured so far fits its control; one size for the whole window, as Windows' dialog
// font is one font. It only ever shrinks while the window lives.
struct ControlFont {
  ObjectGuard Style;  // the CSS provider every control takes its font from
  std::string Family;
  double DesktopPixels = 0;  // the desktop font's size in logical pixels
  double Pixels = 0;         // the size in use
};

// Starts over from the desktop's font (`gtk-font-name`), for a new window.
void StartControlFont(ControlFont& font);

// Lets `control` take its font from `font`.
void UseControlFont(ControlFont& font, GtkWidget* control);

// A button or label showing the fixed `text` in `rect`: the font shrinks until the text fits
// whole, and a button gets as much of its usual side padding as the rectangle leaves room for.
void FitFixedText(ControlFont& font, GtkWidget* control, Rect rect, const std::string& text);

// A path field in `rect`: its text may scroll sideways, but its line must fit the height.
void FitFieldHeight(ControlFont& font, GtkWidget* field, Rect rect);

// A label that may hold a long path: wraps between words and, where one word is too long for a
// line, inside it, so the dialog it is in stays within `maxWidth` logical pixels.
void WrapLongText(GtkWidget* label, int maxWidth);

// The work area of the monitor `widget` is on (or of the primary monitor when it is on none yet),
// in logical pixels.
GdkRectangle WorkAreaFor(GtkWidget* widget);

}  // namespace platform::gtk
