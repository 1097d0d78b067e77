// The user's text factor and the conversions between the layout's units and logical pixels.
#include "platform/gtk/text_scale.h"

#include <algorithm>
#include <cmath>

namespace platform::gtk {

namespace {

constexpr double kBaseResolution = 96;

}  // namespace

double DesktopTextScale() {
  GdkScreen* screen = gdk_screen_get_default();
  // GTK gives the screen its resolution from the settings, which it reads when they are first
  // asked for.
  if (screen != nullptr) gtk_settings_get_for_screen(screen);
  const double resolution = screen != nullptr ? gdk_screen_get_resolution(screen) : -1;
  // -1 when nothing set it: GTK then draws text at 96 dpi.
  if (resolution <= 0) return 1;
  return std::max(1.0, resolution / kBaseResolution);
}

double LayoutTextScale(double wanted, DisplaySize client, const GdkRectangle& workArea) {
  double scale = std::max(1.0, wanted);
  if (client.Width > 0 && workArea.width > 0) {
    scale =
        std::min(scale, static_cast<double>(workArea.width) / static_cast<double>(client.Width));
  }
  if (client.Height > 0 && workArea.height > 0) {
    scale =
        std::min(scale, static_cast<double>(workArea.height) / static_cast<double>(client.Height));
  }
  return std::max(1.0, scale);
}

int64_t Scaled(int64_t units, double scale) {
  if (scale == 1) return units;
  return static_cast<int64_t>(std::llround(static_cast<double>(units) * scale));
}

Rect Scaled(Rect units, double scale) {
  return {Scaled(units.X, scale), Scaled(units.Y, scale), Scaled(units.Width, scale),
          Scaled(units.Height, scale)};
}

int64_t UnitsAt(int64_t pixels, double scale) {
  if (scale == 1) return pixels;
  return static_cast<int64_t>(std::llround(static_cast<double>(pixels) / scale));
}

int64_t PlaceScaled(int64_t place, int64_t size, int64_t displayUnits, int64_t displayPixels,
                    double scale) {
  if (scale == 1) return place;
  const int64_t centredUnits = (displayUnits - size) / 2;
  const int64_t centredPixels = (displayPixels - Scaled(size, scale)) / 2;
  return centredPixels + Scaled(place - centredUnits, scale);
}

}  // namespace platform::gtk
