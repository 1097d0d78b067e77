// A small real file system that fills up, for one test: a tmpfs that runs out of room (ENOSPC,
// ERROR_DISK_FULL) and of names. Natively the test mounts it inside a temporary folder of its
// own; a Windows test under Wine finds it as a drive letter that scripts/with-small-drive made
// for its run. Either way it is unmounted when the test ends, whatever the outcome.
#pragma once

#include <cstdint>
#include <string>

#include "support/temp_folder.h"

namespace testing_support {

// What every small-drive test asks for; scripts/with-small-drive makes the Windows drive this
// size (tests/CMakeLists.txt passes the same figures).
inline constexpr uint64_t kSmallDriveBytes = 1024 * 1024;
inline constexpr uint64_t kSmallDriveNames = 64;  // the root folder takes one

class SmallDrive : public FolderFiles {
 public:
  SmallDrive();
  ~SmallDrive();
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;

  // False when no drive could be had (mounting needs root); WhyNot says why, for the skip.
  bool Ready() const { return ready_; }
  const std::string& WhyNot() const { return whyNot_; }

  // Writes the file `relative` until the drive is full, so that the next write fails.
  void FillSpace(const Text& relative) const;
  // Makes empty files in the folder `relative` until no more names fit; returns how many.
  int FillNames(const Text& relative) const;

 private:
  bool ready_ = false;
  std::string whyNot_;
  TempFolder home_;  // natively: the folder the drive is mounted in
  std::string mountPoint_;
};

}  // namespace testing_support
