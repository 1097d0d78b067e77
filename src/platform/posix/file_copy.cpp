// File copy on Linux: the new content is written to a file of its own and takes the target's
// name only when complete, so the target is either replaced whole or left exactly as it was; a
// name that was free when the copy began is never taken from another. That file is unnamed
// where the file system allows it, else a temporary in the staging folder of the copies
// (copy_staging.cpp, which also says how a crashed run's temporaries are recognised and
// removed).
#include "platform/posix/file_copy.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/posix/copy_data.h"
#include "platform/posix/copy_staging.h"
#include "platform/posix/file_state.h"
#include "platform/posix/names.h"

namespace platform {

namespace posix {

CopyWays& CopyWaysForTests() {
  static CopyWays ways;
  return ways;
}

}  // namespace posix

namespace {

using posix::FileDescriptor;

// Removes the temporary file unless it has become the target. Its name is relative to the
// folder `directory` it was made in (the staging folder's descriptor, or AT_FDCWD).
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!name_.empty()) ::unlinkat(directory_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // In the staging folder under the next number of the sequence, or else beside the target
  // (`stem` is then its folder, "" for the current one) under a name of this process; O_EXCL
  // keeps it from ever taking over an existing file. The kernel applies the umask to `mode` as
  // it creates the file, so the copy never needs a chmod of its own.
  FileDescriptor Create(int directory, const std::string& stem, bool own, mode_t mode) {
    static unsigned counter = 0;
    unsigned& next = own ? posix::State().CopyStaging.Next : counter;
    const std::string start = own ? stem : stem + ".orvanta-" + std::to_string(::getpid()) + "-";
    // A name left by a crashed process that had the same pid is passed over.
    for (int attempt = 0; attempt < 100; ++attempt) {
      char number[16];
      std::snprintf(number, sizeof number, own ? "%x" : "%u", next++);
      std::string name = start + number;
      FileDescriptor fd(
          ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
      if (fd) {
        directory_ = directory;
        name_ = std::move(name);
        return fd;
      }
      if (errno != EEXIST) break;
    }
    return FileDescriptor();
  }
  int Directory() const { return directory_; }
  const std::string& Name() const { return name_; }
  void Keep() { name_.clear(); }

 private:
  int directory_ = AT_FDCWD;
  std::string name_;
};

bool IsReadOnly(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The copy's permission bits before the umask, as cp gives a new file: the source's (no
// set-id or sticky bit, which must not spread by copying), and the owner may always write it,
// so a copy of a read-only picture can be replaced by the next copy; a target the user made
// read-only is still refused. Given at creation, so the kernel takes off what the umask
// withholds; a file system without permission bits simply has none to set, and the copy
// still completes.
mode_t CopyMode(mode_t sourceMode) { return (sourceMode & 0777) | S_IWUSR; }

bool IsUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

void RunHook() {
  const auto& hook = posix::CopyWaysForTests().BeforeNaming;
  if (hook) hook();
}

enum class NewTarget { Copied, Failed, Unavailable };

// A target that does not exist yet is written to an unnamed file in its folder (O_TMPFILE) and
// linked under its name once complete: it appears whole or not at all, without the two
// directory changes of a temporary name. linkat never replaces: a name taken meanwhile fails
// the copy (EEXIST). Unavailable, with nothing left behind, when the file system has no
// unnamed files or /proc is missing; the caller then takes the temporary-name way.
NewTarget CopyToNewTarget(int from, uint64_t size, mode_t mode, const std::string& folder,
                          const std::string& target) {
  if (!posix::CopyWaysForTests().UnnamedFile) return NewTarget::Unavailable;
  FileDescriptor to(
      ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!to) {
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? NewTarget::Unavailable
                                                                     : NewTarget::Failed;
  }
  if (!posix::CopyData(from, to.Get(), size)) return NewTarget::Failed;
  RunHook();
  // linkat with AT_EMPTY_PATH needs a privilege; the descriptor's /proc name does not.
  const std::string self = "/proc/self/fd/" + std::to_string(to.Get());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    // Only a missing /proc is worth the other way; the folder itself was opened above.
    if (errno != ENOENT) return NewTarget::Failed;
    return ::lseek(from, 0, SEEK_SET) == 0 ? NewTarget::Unavailable : NewTarget::Failed;
  }
  // Some file systems report a failed write only at the close; the name then goes again.
  if (!to.Close()) {
    ::unlink(target.c_str());
    return NewTarget::Failed;
  }
  return NewTarget::Copied;
}

// Gives the complete temporary file the name `target`, which was free when the copy began:
// never over a file that appeared there since. renameat2(RENAME_NOREPLACE) where the file
// system has it; else a hard link, which fails on a taken name as well; else (FAT through
// FUSE has neither) the name is first claimed by an empty file made with O_EXCL, which the
// rename then replaces. The temporary stays the caller's to remove on failure.
bool NameWithoutReplacing(const TemporaryFile& temporary, const std::string& target) {
  const posix::CopyWays& ways = posix::CopyWaysForTests();
  const int folder = temporary.Directory();
  const char* name = temporary.Name().c_str();
  if (ways.RenameNoReplace) {
    if (::renameat2(folder, name, AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (!IsUnsupported(errno)) return false;  // EEXIST above all
  }
  if (ways.Link) {
    if (::linkat(folder, name, AT_FDCWD, target.c_str(), 0) == 0) {
      ::unlinkat(folder, name, 0);
      return true;
    }
    if (errno == EEXIST || !(IsUnsupported(errno) || errno == EPERM || errno == EMLINK)) {
      return false;
    }
  }
  FileDescriptor claim(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!claim) return false;
  claim.Close();
  if (::renameat(folder, name, AT_FDCWD, target.c_str()) == 0) return true;
  ::unlink(target.c_str());  // the empty claim is ours: nobody else could create that name
  return false;
}

bool CopyInto(const Text& source, const Text& target) {
  // A file is replaced only where the size probe of this very path reported one: that is the
  // file the user said Yes to. One found here otherwise (made since the probe found the name
  // free) stays, and the copy fails.
  const std::string probedFile = std::move(posix::State().ProbedFile);
  posix::State().ProbedFile.clear();
  const auto sourceBytes = posix::PathFromText(source);
  const auto targetBytes = posix::PathFromText(target);
  if (!sourceBytes || !targetBytes) return false;

  // O_NONBLOCK keeps a named pipe from hanging the open; anything but a regular file is
  // refused below anyway.
  FileDescriptor from(::open(sourceBytes->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!from) return false;
  struct stat sourceInfo {};
  if (::fstat(from.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) return false;

  // Whether the target's name is taken decides, once, whether the copy may replace it: lstat,
  // so that a dangling link counts as taken (the user was asked about it and may replace the
  // link itself). Only for a link is the file it points to looked at, for the checks below.
  struct stat targetInfo {};
  const bool targetExists = ::lstat(targetBytes->c_str(), &targetInfo) == 0;
  if (targetExists && probedFile != *targetBytes) return false;
  const bool targetReachable = targetExists && (!S_ISLNK(targetInfo.st_mode) ||
                                                ::stat(targetBytes->c_str(), &targetInfo) == 0);
  if (targetReachable) {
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

  const mode_t mode = CopyMode(sourceInfo.st_mode);
  const auto size = static_cast<uint64_t>(sourceInfo.st_size);
  posix::PrepareStaging(folder);
  if (!targetExists) {
    const NewTarget outcome = CopyToNewTarget(from.Get(), size, mode, folder, *targetBytes);
    if (outcome != NewTarget::Unavailable) return outcome == NewTarget::Copied;
  }
  TemporaryFile temporary;
  bool own = false;
  int directory = AT_FDCWD;
  std::string stem = posix::TemporaryFolder(&own, &directory);
  FileDescriptor to = temporary.Create(directory, stem, own, mode);
  if (!to && own) {
    // The staging folder was removed under the walk (by the user, or a cleaning tool): made
    // again, once.
    posix::EndCopyStaging();
    posix::PrepareStaging(folder);
    stem = posix::TemporaryFolder(&own, &directory);
    to = temporary.Create(directory, stem, own, mode);
  }
  if (!to) return false;  // a missing or unwritable folder
  if (!posix::CopyData(from.Get(), to.Get(), size)) return false;
  // No fsync: as with CopyFileW the data reaches the disk in the system's own time; the
  // source is still there if a crash should take the fresh copy.
  if (!to.Close()) return false;
  RunHook();
  if (!targetExists) {
    if (!NameWithoutReplacing(temporary, *targetBytes)) return false;
  } else if (::renameat(temporary.Directory(), temporary.Name().c_str(), AT_FDCWD,
                        targetBytes->c_str()) != 0) {
    // A folder that appeared at the target meanwhile makes rename fail, leaving it alone. A
    // symbolic link at the target is itself replaced, not the file it points to.
    return false;
  }
  temporary.Keep();
  return true;
}

}  // namespace

bool CopyFileOver(const Text& source, const Text& target) {
  const bool copied = CopyInto(source, target);
  // A copy outside any folder walk is a sequence of its own.
  if (posix::State().Scans.empty()) posix::EndCopyStaging();
  return copied;
}

}  // namespace platform
