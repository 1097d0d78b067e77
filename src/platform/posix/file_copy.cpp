// File copy on Linux: the new content goes to a temporary file beside the target and is then
// renamed over it, so the target is either replaced whole or left exactly as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/posix/copy_data.h"
#include "platform/posix/file_state.h"
#include "platform/posix/names.h"

namespace platform {

namespace {

using posix::FileDescriptor;

// Removes the temporary file unless it has become the target.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // In `folder` ("" for the current one, else ending in '/'), under a fresh name that
  // mkostemp makes with O_EXCL, so it can never take over an existing file.
  FileDescriptor Create(const std::string& folder) {
    std::string pattern = folder + ".orvanta-XXXXXX";
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd) path_ = pattern;
    return fd;
  }
  const std::string& Path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

bool IsReadOnly(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool CopyFileOver(const Text& source, const Text& target) {
  const auto sourceBytes = posix::PathFromText(source);
  const auto targetBytes = posix::PathFromText(target);
  if (!sourceBytes || !targetBytes) return false;

  // O_NONBLOCK keeps a named pipe from hanging the open; anything but a regular file is
  // refused below anyway.
  FileDescriptor from(::open(sourceBytes->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!from) return false;
  struct stat sourceInfo {};
  if (::fstat(from.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) return false;

  struct stat targetInfo {};
  if (::stat(targetBytes->c_str(), &targetInfo) == 0) {
    // The same file under another spelling, a hard link or a symbolic link to it: copying it
    // onto itself would gain nothing, so it is left alone.
    if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) {
      return false;
    }
    if (S_ISDIR(targetInfo.st_mode)) return false;
    // CopyFileW fails on a read-only target; so does this, also for root.
    if (IsReadOnly(targetInfo)) return false;
  }

  const size_t lastSlash = targetBytes->rfind('/');
  const std::string folder =
      lastSlash == std::string::npos ? "" : targetBytes->substr(0, lastSlash + 1);
  if (folder.size() == targetBytes->size()) return false;  // no file name: "folder/"

  TemporaryFile temporary;
  FileDescriptor to = temporary.Create(folder);
  if (!to) return false;  // a missing or unwritable folder
  if (!posix::CopyData(from.Get(), to.Get())) return false;
  // Windows keeps the attributes with the content; here the permission bits (not set-id or
  // sticky bits, which must not spread by copying).
  if (::fchmod(to.Get(), sourceInfo.st_mode & 0777) != 0) return false;
  // No fsync: as with CopyFileW the data reaches the disk in the system's own time; the
  // source is still there if a crash should take the fresh copy.
  if (!to.Close()) return false;
  // A folder that appeared at the target meanwhile makes rename fail, leaving it alone. A
  // symbolic link at the target is itself replaced, not the file it points to.
  if (::rename(temporary.Path().c_str(), targetBytes->c_str()) != 0) return false;
  temporary.Keep();
  return true;
}

}  // namespace platform
