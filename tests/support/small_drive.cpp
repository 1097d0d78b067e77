// What both ways of getting a small drive share: filling it up.
#include <fstream>
#include <string>

#include "support/small_drive.h"

namespace testing_support {

void SmallDrive::FillSpace(const Text& relative) const {
  std::ofstream out(PathOf(*this / relative), std::ios::binary | std::ios::trunc);
  const std::string block(4096, 'f');
  // The drive holds at most kSmallDriveBytes; the bound only keeps a broken drive from
  // filling the real disk.
  for (uint64_t written = 0; out && written <= kSmallDriveBytes; written += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out.flush();
  }
}

int SmallDrive::FillNames(const Text& relative) const {
  int made = 0;
  for (; made <= static_cast<int>(kSmallDriveNames); ++made) {
    const Text name = u"n" + TextOf(std::to_string(made));
    std::ofstream out(PathOf(*this / (relative.empty() ? name : relative + u"/" + name)));
    if (!out) break;
  }
  return made;
}

}  // namespace testing_support
