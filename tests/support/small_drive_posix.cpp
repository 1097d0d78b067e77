// The small drive on Linux: a tmpfs the test mounts itself inside its own temporary folder.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/small_drive.h"

namespace testing_support {

SmallDrive::SmallDrive() {
  const std::filesystem::path point = PathOf(home_ / u"drive");
  std::filesystem::create_directory(point);
  const std::string options = "size=" + std::to_string(kSmallDriveBytes) +
                              ",nr_inodes=" + std::to_string(kSmallDriveNames) + ",mode=0755";
  if (::mount("orvanta-small-drive", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.c_str()) != 0) {
    whyNot_ =
        std::string("mounting a tmpfs was refused (") + std::strerror(errno) + "); it needs root";
    return;
  }
  mountPoint_ = point.string();
  ready_ = true;
  path_ = home_ / u"drive/";
}

SmallDrive::~SmallDrive() {
  // A lazy unmount still detaches the drive should something hold a file open on it.
  if (!mountPoint_.empty() && ::umount2(mountPoint_.c_str(), 0) != 0) {
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
  }
}

}  // namespace testing_support
