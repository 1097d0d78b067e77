// The small drive under Wine: the drive letter that scripts/with-small-drive mounted and mapped
// for this run (ctest runs these tests through it) and will unmount after.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>

#include "support/small_drive.h"

namespace testing_support {

SmallDrive::SmallDrive() {
  const wchar_t* drive = ::_wgetenv(L"ORVANTA_SMALL_DRIVE");
  const char* refused = std::getenv("ORVANTA_SMALL_DRIVE_REFUSED");
  if (drive == nullptr || *drive == L'\0') {
    whyNot_ = refused != nullptr ? refused
                                 : "no small drive: run through scripts/with-small-drive, as "
                                   "ctest does (mounting a tmpfs needs root)";
    return;
  }
  const Text root(drive, drive + std::wcslen(drive));
  ULARGE_INTEGER total{};
  // A drive that was promised but is missing or of another size is a fault, not a skip.
  if (!::GetDiskFreeSpaceExW(drive, nullptr, &total, nullptr)) {
    whyNot_ = "the small drive " + PathOf(root).string() + " is not there (error " +
              std::to_string(::GetLastError()) + ")";
    ADD_FAILURE() << whyNot_;
    return;
  }
  if (total.QuadPart != kSmallDriveBytes) {
    whyNot_ = "the small drive holds " + std::to_string(total.QuadPart) + " bytes, not " +
              std::to_string(kSmallDriveBytes);
    ADD_FAILURE() << whyNot_;
    return;
  }
  ready_ = true;
  path_ = root;
}

SmallDrive::~SmallDrive() {
  // Empty again for the next test of the same run; the script unmounts it at the end.
  if (!ready_) return;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(path_), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace testing_support
