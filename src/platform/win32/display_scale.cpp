// Conversions between 1/96 inch and a display's pixels.
#include "platform/win32/display_scale.h"

namespace platform::win32 {

namespace {

// Both sides must be positive, so a size with one side zero or negative counts as unread.
bool Known(DisplaySize size) { return size.Width > 0 && size.Height > 0; }

// value * numerator / denominator, rounded half away from zero (MulDiv's rounding), without
// MulDiv's 32-bit limits. A denominator of 0 or less gives the value unchanged.
int64_t Rescale(int64_t value, int64_t numerator, int64_t denominator) {
  if (denominator <= 0) return value;
  const int64_t product = value * numerator;
  const int64_t half = denominator / 2;
  // Division truncates toward zero, so a negative product is negated first to round symmetrically:
  // at 144 dpi, 25 units give (3600 + 48) / 96 = 38 and -25 give -38.
  return product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
}

}  // namespace

int64_t ToPixels(int64_t units, int dpi) { return Rescale(units, dpi, kBaseDpi); }

int64_t ToUnits(int64_t pixels, int dpi) { return Rescale(pixels, kBaseDpi, dpi); }

int TextScaledDpi(int dpi, int fontHeight) {
  constexpr int kDefaultPoints = 9;
  constexpr int kPointsPerInch = 72;
  // Widened before the negation, which would overflow for the smallest int.
  const int64_t height = fontHeight < 0 ? -int64_t{fontHeight} : fontHeight;
  const int64_t standard = Rescale(kDefaultPoints, dpi, kPointsPerInch);
  if (dpi <= 0 || height <= standard) return dpi;
  // At 96 dpi the standard height is 12, so a font height of -18 gives 96 * 18 / 12 = 144.
  return static_cast<int>(Rescale(dpi, height, standard));
}

Rect ToPixels(Rect units, int dpi) {
  return {ToPixels(units.X, dpi), ToPixels(units.Y, dpi), ToPixels(units.Width, dpi),
          ToPixels(units.Height, dpi)};
}

DisplaySize PlacementSize(DisplaySize mode, DisplaySize seen) {
  if (Known(seen)) return seen;
  // MeasureDisplay tests only the width for zero, which works because a half-known size never
  // leaves here.
  return Known(mode) ? mode : DisplaySize{};
}

DisplaySize ToUnits(DisplaySize pixels, int dpi) {
  return {ToUnits(pixels.Width, dpi), ToUnits(pixels.Height, dpi)};
}

int64_t PlaceInPixels(int64_t place, int64_t size, int64_t displayUnits, int64_t displayPixels,
                      int dpi) {
  const int64_t centredUnits = (displayUnits - size) / 2;
  const int64_t centredPixels = (displayPixels - ToPixels(size, dpi)) / 2;
  // With 1280 units shown as 1920 pixels at 144 dpi, size 402 is centred at 439 units and 658
  // pixels; scaling 439 directly would give 659. Place 449 gives 658 + 15 = 673.
  return centredPixels + ToPixels(place - centredUnits, dpi);
}

}  // namespace platform::win32
