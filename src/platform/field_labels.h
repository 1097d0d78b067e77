// Which label names a field: the caption a sighted user reads for it. Both window layers use it
// to give each path field its label for assistive technology.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/platform.h"

namespace platform {

// The label that captions a field placed at `field`: of the labels in `labels` (rectangles in
// the window's client area), the one that starts at the field's left edge and whose top is
// above the field's top, the nearest such; -1 when there is none. In the main window "Images
// folder :" stands over the images folder field and "Save files folder :" over the save field.
inline int LabelAbove(const Rect& field, const std::vector<Rect>& labels) {
  int best = -1;
  for (size_t k = 0; k < labels.size(); ++k) {
    const Rect& label = labels[k];
    if (label.X != field.X || label.Y >= field.Y) continue;
    if (best < 0 || label.Y > labels[static_cast<size_t>(best)].Y) best = static_cast<int>(k);
  }
  return best;
}

}  // namespace platform
