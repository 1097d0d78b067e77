// The controls' font, measured with Pango against the rectangles of the layout, and the
// wrapping of long texts in dialogs.
#include "platform/gtk/text_fit.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace platform::gtk {

namespace {

// Sizes are tried a quarter pixel apart, down to a size that is still legible; a text that does
// not fit even then is cut with an ellipsis by its label rather than overflowing.
constexpr double kSizeStep = 0.25;
constexpr double kSmallestPixels = 7.0;
// A button's side padding: the theme-like 4 pixels when the rectangle leaves room, at least 1.
constexpr int kWidestPadding = 4;
constexpr int kNarrowestPadding = 1;
constexpr char kPaddingClass[] = "orvanta-padding-%d";

struct Box {
  int Width = 0;
  int Height = 0;
  // Room around the content box (padding and border) that a letter's ink may still use.
  int SideRoom = 0;
  int EndRoom = 0;
};

// The content box of `control` in `rect`: what the theme's border and padding leave, with
// `sidePadding` in place of the padding on the left and right when it is not negative.
Box ContentBox(GtkWidget* control, Rect rect, int sidePadding) {
  GtkStyleContext* style = gtk_widget_get_style_context(control);
  const GtkStateFlags state = gtk_style_context_get_state(style);
  GtkBorder border{};
  GtkBorder padding{};
  gtk_style_context_get_border(style, state, &border);
  gtk_style_context_get_padding(style, state, &padding);
  if (sidePadding >= 0) {
    padding.left = static_cast<gint16>(sidePadding);
    padding.right = static_cast<gint16>(sidePadding);
  }
  Box box;
  box.Width =
      static_cast<int>(rect.Width) - border.left - border.right - padding.left - padding.right;
  box.Height =
      static_cast<int>(rect.Height) - border.top - border.bottom - padding.top - padding.bottom;
  box.SideRoom = std::min(border.left + padding.left, border.right + padding.right);
  box.EndRoom = std::min(border.top + padding.top, border.bottom + padding.bottom);
  return box;
}

// The desktop's font at `pixels` logical pixels. Owned by the caller.
PangoFontDescription* FontAt(const ControlFont& font, double pixels) {
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.Family.c_str());
  // The same rounding GTK applies to a CSS size in pixels, so what is measured is what is drawn.
  pango_font_description_set_absolute_size(description, std::round(pixels * PANGO_SCALE));
  return description;
}

// An entry asks for the font's ascent plus descent whatever text it holds, so a path field's line
// must fit that. Pango works the metrics out by laying out a sample sentence, which costs more
// than the measurement itself: fixed texts, whose labels ask for their own line, go without.
int EntryLineHeight(GtkWidget* control, const PangoFontDescription* description) {
  PangoContext* context = gtk_widget_get_pango_context(control);
  PangoFontMetrics* metrics =
      pango_context_get_metrics(context, description, pango_context_get_language(context));
  const int height = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics) +
                                       pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  return height;
}

// What a text needs of a box at one size.
struct Fit {
  bool Fits = false;
  // How many times too large the text's extent is for the box (1 or less when only its ink
  // oversteps).
  double Overflow = 1;
};

// Whether `text` at `pixels` fits `box`: its logical extent inside the content box, its ink no
// further out than the border, and, when `widthCounts`, its width too. A field's line
// (`entryLine`) must also hold the font's ascent plus descent.
Fit Measure(const ControlFont& font, GtkWidget* control, const std::string& text, double pixels,
            const Box& box, bool widthCounts, bool entryLine) {
  PangoFontDescription* description = FontAt(font, pixels);
  PangoLayout* layout = gtk_widget_create_pango_layout(control, text.c_str());
  pango_layout_set_font_description(layout, description);
  PangoRectangle ink{};
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  int height = logical.height;
  if (entryLine) height = std::max(height, EntryLineHeight(control, description));
  g_object_unref(layout);
  pango_font_description_free(description);
  // Extents come in whole pixels, rounded up: half a pixel less is nearer the text's own size.
  Fit fit;
  if (box.Height > 0) fit.Overflow = (height - 0.5) / box.Height;
  if (widthCounts && box.Width > 0) {
    fit.Overflow = std::max(fit.Overflow, (logical.width - 0.5) / box.Width);
  }
  if (box.Height <= 0 || height > box.Height) return fit;
  if (ink.height > 0 && (ink.y < -box.EndRoom || ink.y + ink.height > box.Height + box.EndRoom)) {
    return fit;
  }
  if (widthCounts) {
    if (logical.width > box.Width) return fit;
    if (ink.width != 0 && (ink.x < -box.SideRoom || ink.x + ink.width > box.Width + box.SideRoom)) {
      return fit;
    }
  }
  fit.Fits = true;
  return fit;
}

// The largest of the sizes `from`, `from` - kSizeStep, ... (down to kSmallestPixels) at which
// `measure` fits; the smallest of them when none does. Each size Pango has not drawn yet costs a
// font match and glyphs of its own, so instead of walking down step by step from `from`, the
// walk starts at the step the overflow at `from` points to (a text's extents grow in proportion
// to its size, give or take the hinting) and moves from there by single steps: up while the next
// larger size fits, or down until one fits.
template <typename MeasureAt>
double LargestFitting(double from, MeasureAt measure) {
  const int lowest = static_cast<int>(std::floor((from - kSmallestPixels) / kSizeStep + 1e-9));
  if (lowest <= 0) return from;
  const auto sizeAt = [&](int steps) { return from - steps * kSizeStep; };
  const Fit first = measure(from);
  if (first.Fits) return from;
  int steps = 1;
  if (first.Overflow > 1) {
    steps = static_cast<int>(std::ceil((from - from / first.Overflow) / kSizeStep - 1e-9));
    steps = std::clamp(steps, 1, lowest);
  }
  if (measure(sizeAt(steps)).Fits) {
    while (steps > 1 && measure(sizeAt(steps - 1)).Fits) --steps;
    return sizeAt(steps);
  }
  while (steps < lowest && !measure(sizeAt(steps + 1)).Fits) ++steps;
  return sizeAt(std::min(steps + 1, lowest));
}

void LoadStyle(ControlFont& font) {
  std::string family;
  for (const char c : font.Family) {
    if (c != '"' && c != '\\') family += c;
  }
  // No transitions: a theme that animates "all" would take a shrinking font through sizes in
  // between, which need more room than the rectangle has, for a fraction of a second.
  std::string css = "* { transition: none; font-family: \"" + family + "\"; font-size: ";
  char size[32];
  std::snprintf(size, sizeof size, "%.10fpx; }\n", font.Pixels);
  css += size;
  // The side paddings a button can be given, the usual one first.
  for (int padding = kNarrowestPadding; padding <= kWidestPadding; ++padding) {
    char rule[96];
    char name[32];
    std::snprintf(name, sizeof name, kPaddingClass, padding);
    std::snprintf(rule, sizeof rule, "button.%s { padding-left: %dpx; padding-right: %dpx; }\n",
                  name, padding, padding);
    css += rule;
  }
  gtk_css_provider_load_from_data(GTK_CSS_PROVIDER(font.Style.Get()), css.c_str(), -1, nullptr);
}

// Shrinks the window's font to `pixels` when that is smaller than the size in use; every
// control using it is restyled.
void ShrinkTo(ControlFont& font, double pixels) {
  if (pixels >= font.Pixels) return;
  font.Pixels = pixels;
  LoadStyle(font);
}

}  // namespace

void StartControlFont(ControlFont& font) {
  if (!font.Style) {
    GtkCssProvider* style = gtk_css_provider_new();
    font.Style.Reset(style);
    g_object_unref(style);  // the guard holds its own reference
  }
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  PangoFontDescription* desktop = pango_font_description_from_string(name ? name : "Sans 10");
  g_free(name);
  const char* family = pango_font_description_get_family(desktop);
  font.Family = family != nullptr && *family != '\0' ? family : "Sans";
  double size = pango_font_description_get_size(desktop) / static_cast<double>(PANGO_SCALE);
  if (size <= 0) size = 10;
  if (!pango_font_description_get_size_is_absolute(desktop)) {
    // Points to logical pixels at the screen's font resolution, as GTK converts the setting.
    double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
    if (dpi <= 0) dpi = 96;
    size = size * dpi / 72;
  }
  pango_font_description_free(desktop);
  // In whole Pango units (1/1024 pixel), as GTK rounds a CSS size: they print exactly with ten
  // decimals, so the CSS size is the size measured, and at the desktop's own size the controls
  // share the font the menu bar already loaded.
  font.DesktopPixels = std::round(size * PANGO_SCALE) / PANGO_SCALE;
  font.Pixels = font.DesktopPixels;
  LoadStyle(font);
}

void UseControlFont(ControlFont& font, GtkWidget* control) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(control),
                                 GTK_STYLE_PROVIDER(font.Style.Get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void FitFixedText(ControlFont& font, GtkWidget* control, Rect rect, const std::string& text) {
  if (!GTK_IS_BUTTON(control)) {
    const Box box = ContentBox(control, rect, -1);
    ShrinkTo(font, LargestFitting(font.Pixels, [&](double pixels) {
               return Measure(font, control, text, pixels, box, true, false);
             }));
    return;
  }
  const Box narrowest = ContentBox(control, rect, kNarrowestPadding);
  ShrinkTo(font, LargestFitting(font.Pixels, [&](double pixels) {
             return Measure(font, control, text, pixels, narrowest, true, false);
           }));
  int padding = kWidestPadding;
  while (padding > kNarrowestPadding &&
         !Measure(font, control, text, font.Pixels, ContentBox(control, rect, padding), true, false)
              .Fits) {
    --padding;
  }
  char name[32];
  std::snprintf(name, sizeof name, kPaddingClass, padding);
  gtk_style_context_add_class(gtk_widget_get_style_context(control), name);
}

void FitFieldHeight(ControlFont& font, GtkWidget* field, Rect rect) {
  const Box box = ContentBox(field, rect, -1);
  const char* text = GTK_IS_ENTRY(field) ? gtk_entry_get_text(GTK_ENTRY(field)) : "";
  ShrinkTo(font, LargestFitting(font.Pixels, [&](double pixels) {
             return Measure(font, field, text, pixels, box, false, true);
           }));
}

GdkRectangle WorkAreaFor(GtkWidget* widget) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (widget != nullptr) {
    if (GdkWindow* window = gtk_widget_get_window(widget)) {
      monitor = gdk_display_get_monitor_at_window(display, window);
    }
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

void WrapLongText(GtkWidget* label, int maxWidth) {
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // A path has no spaces: without breaks inside words its one long line would set the width.
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  // The label's natural width is this many of its widest characters; keep it within maxWidth.
  PangoContext* context = gtk_widget_get_pango_context(label);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
  const int charWidth =
      PANGO_PIXELS_CEIL(std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                 pango_font_metrics_get_approximate_digit_width(metrics)));
  pango_font_metrics_unref(metrics);
  if (charWidth <= 0) return;
  const int fitting = std::max(1, maxWidth / charWidth);
  const int current = gtk_label_get_max_width_chars(GTK_LABEL(label));
  gtk_label_set_max_width_chars(GTK_LABEL(label),
                                current > 0 ? std::min(current, fitting) : fitting);
}

}  // namespace platform::gtk
