// File copy on Linux: the new content goes to a temporary file beside the target and is then
// renamed over it, so the target is either replaced whole or left exactly as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// The file mode creation mask. The kernel shows it in /proc/self/status (Linux 4.7 and later),
// which reads it without changing it: the GTK program has helper threads (GIO, D-Bus) that may
// create files at any moment, and must never do so under a mask of 0. Only where that line is
// missing is the mask read the old way, by setting it and putting it back at once.
// https://man7.org/linux/man-pages/man5/proc_pid_status.5.html
mode_t CreationMask() {
  FileDescriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (status) {
    char buffer[4096];
    const ssize_t length = ::read(status.Get(), buffer, sizeof buffer - 1);
    if (length > 0) {
      buffer[length] = '\0';
      if (const char* line = std::strstr(buffer, "\nUmask:")) {
        char* end = nullptr;
        const unsigned long mask = std::strtoul(line + 7, &end, 8);
        if (end != line + 7) return static_cast<mode_t>(mask & 0777);
      }
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The copy's permission bits, as cp gives a new file: the source's (no set-id or sticky bit,
// which must not spread by copying), less what the umask withholds. The owner may always
// write it, so a copy of a read-only picture can be replaced by the next copy; a target the
// user made read-only is still refused.
mode_t CopyMode(mode_t sourceMode, mode_t mask) { return ((sourceMode & 0777) | S_IWUSR) & ~mask; }

enum class NewTarget { Copied, Failed, Unavailable };

// A target that does not exist yet is written to an unnamed file in its folder (O_TMPFILE) and
// linked under its name once complete: it still appears whole or not at all, without the two
// directory changes of a temporary name (about a tenth of a small file's copy on ext4).
// Unavailable, with nothing left behind, when the file system has no unnamed files, /proc is
// missing, or the name was taken meanwhile; the caller then takes the temporary-name way.
NewTarget CopyToNewTarget(int from, mode_t mode, const std::string& folder,
                          const std::string& target) {
  FileDescriptor to(
      ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!to) {
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? NewTarget::Unavailable
                                                                     : NewTarget::Failed;
  }
  if (!posix::CopyData(from, to.Get()) || ::fchmod(to.Get(), mode) != 0) return NewTarget::Failed;
  // linkat with AT_EMPTY_PATH needs a privilege; the descriptor's /proc name does not.
  const std::string self = "/proc/self/fd/" + std::to_string(to.Get());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno != EEXIST && errno != ENOENT) return NewTarget::Failed;
    return ::lseek(from, 0, SEEK_SET) == 0 ? NewTarget::Unavailable : NewTarget::Failed;
  }
  // Some file systems report a failed write only at the close; the name then goes again.
  if (!to.Close()) {
    ::unlink(target.c_str());
    return NewTarget::Failed;
  }
  return NewTarget::Copied;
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
  const bool targetExists = ::stat(targetBytes->c_str(), &targetInfo) == 0;
  if (targetExists) {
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

  const mode_t mode = CopyMode(sourceInfo.st_mode, CreationMask());
  if (!targetExists) {
    const NewTarget outcome = CopyToNewTarget(from.Get(), mode, folder, *targetBytes);
    if (outcome != NewTarget::Unavailable) return outcome == NewTarget::Copied;
  }
  TemporaryFile temporary;
  FileDescriptor to = temporary.Create(folder);
  if (!to) return false;  // a missing or unwritable folder
  if (!posix::CopyData(from.Get(), to.Get())) return false;
  if (::fchmod(to.Get(), mode) != 0) return false;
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
