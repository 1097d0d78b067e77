// File copy on Linux: the new content is written to a file of its own and takes the target's
// name only when complete, and only when the source stayed the same while it was read, so the
// target is either replaced whole by the picture or left exactly as it was; a name that was free
// when the copy began is never taken from another. That file is unnamed where the file system
// allows it, else a temporary in the staging folder of the copies (copy_staging.cpp, which also
// says how a crashed run's temporaries are recognised and removed). Everything happens relative
// to the target folder opened once for the walk (BindTargetFolder), never by its name again.
#include "platform/posix/file_copy.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/posix/copy_batch.h"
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

void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t lastSlash = path.rfind('/');
  *folder = lastSlash == std::string::npos ? std::string() : path.substr(0, lastSlash + 1);
  *name = path.substr(folder->size());
}

namespace {

// The folder path as open() takes it: without its trailing slashes (the root keeps its one),
// "." for the current folder.
std::string OpenableFolder(const std::string& folder) {
  size_t end = folder.size();
  while (end > 1 && folder[end - 1] == '/') --end;
  return end == 0 ? std::string(1, '.') : folder.substr(0, end);
}

}  // namespace

int BindTargetFolder(const std::string& folder) {
  BoundFolder& bound = State().Target;
  if (bound.Directory && bound.Path == folder) return bound.Directory.Get();
  // The copies waiting to be named are named in the folder they were made for.
  SettlePendingCopies();
  bound = BoundFolder();
  const std::string path = OpenableFolder(folder);
  // O_NOFOLLOW: a link in img's place leads somewhere nobody approved. O_PATH where the folder
  // may be written but not read; then no leftovers can be looked for in it either.
  constexpr int kFlags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  FileDescriptor opened(::open(path.c_str(), O_RDONLY | kFlags));
  if (!opened && errno == EACCES) opened = FileDescriptor(::open(path.c_str(), O_PATH | kFlags));
  struct stat info {};
  if (!opened || ::fstat(opened.Get(), &info) != 0) return -1;
  bound.Path = folder;
  bound.Device = info.st_dev;
  bound.Inode = info.st_ino;
  bound.Directory = std::move(opened);
  std::string parent;
  posix::SplitPath(path, &parent, &bound.LastName);
  if (!parent.empty() && !bound.LastName.empty() && bound.LastName != "." &&
      bound.LastName != "..") {
    bound.Parent = FileDescriptor(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  // Before any probe into it: a name a killed run had claimed is not asked about.
  RemoveAbandonedClaims(bound.Directory.Get());
  return bound.Directory.Get();
}

bool BoundFolderStillNamed() {
  const BoundFolder& bound = State().Target;
  if (!bound.Directory) return false;
  struct stat named {};
  if (bound.Parent) {
    if (::fstatat(bound.Parent.Get(), bound.LastName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      return false;
    }
  } else {
    const std::string path = OpenableFolder(bound.Path);
    if (::fstatat(AT_FDCWD, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  }
  return S_ISDIR(named.st_mode) && named.st_dev == bound.Device && named.st_ino == bound.Inode;
}

void EndCopySequence() {
  // The batch's staged files are in the staging folder, its names in the bound folder.
  SettlePendingCopies();
  EndCopyStaging();
  State().Target = BoundFolder();
}

}  // namespace posix

namespace {

using posix::FileDescriptor;

// Removes the temporary file unless it has become the target. Its name is relative to the
// folder `directory` it was made in (the staging folder's or the target folder's descriptor).
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!name_.empty()) ::unlinkat(directory_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // In the staging folder under the next number of the sequence, or else beside the target
  // (`directory` is then the target folder) under a name of this process; O_EXCL keeps it from
  // ever taking over an existing file. The kernel applies the umask to `mode` as it creates the
  // file, so the copy never needs a chmod of its own.
  FileDescriptor Create(int directory, bool own, mode_t mode) {
    static unsigned counter = 0;
    unsigned& next = own ? posix::State().CopyStaging.Next : counter;
    const std::string start = own ? "" : ".orvanta-" + std::to_string(::getpid()) + "-";
    // A name left by a crashed process that had the same pid is passed over.
    for (int attempt = 0; attempt < 100; ++attempt) {
      char number[16];
      std::snprintf(number, sizeof number, own ? "%x" : "%u", next++);
      std::string name = start + number;
      FileDescriptor fd(::openat(directory, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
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

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the source open as `from`, `opened` when the copy began, is still that same file with
// the same content: size, modification and change times unchanged (a rewrite in place, as cp
// over it does, changes them even when it ends at the same size), and its path still leads to
// it (a program that saves by renaming a new file over it leaves the copy with an old version
// the user no longer has). Looked at last before the copy takes its name.
bool SourceUnchanged(int from, const struct stat& opened, int folder, const char* name) {
  struct stat now {};
  struct stat named {};
  return ::fstat(from, &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino &&
         now.st_size == opened.st_size && SameTime(now.st_mtim, opened.st_mtim) &&
         SameTime(now.st_ctim, opened.st_ctim) && ::fstatat(folder, name, &named, 0) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// What the copy reads from, as it was when opened.
struct Source {
  int Descriptor;
  const struct stat& Opened;
  int Folder;        // where Name is looked up: the walk's open folder, or AT_FDCWD
  const char* Name;  // the source's name there, or its whole path
};

// How a copy ended: taken into the batch, refused by the files' nature (told to nobody), or
// failed in a way the user has to hear of.
enum class Outcome { Pending, Quiet, Loud, Unavailable };

Outcome FailedBy(int error) { return posix::IsLoudError(error) ? Outcome::Loud : Outcome::Quiet; }

// Whether linkat(AT_EMPTY_PATH) works for this process: it needs CAP_DAC_READ_SEARCH, and a
// refusal is not worth a call per file. The descriptor's /proc name needs nothing.
bool& EmptyPathRefused() {
  static bool refused = false;
  return refused;
}

bool ProcAvailable() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// A target that does not exist yet is written to an unnamed file in its folder (O_TMPFILE) and
// linked under its name once complete and on the disk (copy_batch.cpp): it appears whole or not
// at all, without the two directory changes of a temporary name. linkat never replaces: a name
// taken meanwhile fails the copy (EEXIST). Unavailable, with nothing left behind, when the file
// system has no unnamed files or /proc is missing; the caller then takes the temporary-name way.
Outcome CopyToNewTarget(const Source& source, mode_t mode, int into, posix::PendingCopy& copy) {
  if (!posix::CopyWaysForTests().UnnamedFile) return Outcome::Unavailable;
  if (EmptyPathRefused() && !ProcAvailable()) return Outcome::Unavailable;
  FileDescriptor to(::openat(into, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!to) {
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Outcome::Unavailable
                                                                     : FailedBy(errno);
  }
  const auto size = static_cast<uint64_t>(source.Opened.st_size);
  if (!posix::CopyData(source.Descriptor, to.Get(), size)) return Outcome::Loud;
  RunHook();
  if (!SourceUnchanged(source.Descriptor, source.Opened, source.Folder, source.Name)) {
    return Outcome::Loud;
  }
  copy.File = std::move(to);
  copy.Way = posix::Naming::Unnamed;
  copy.Size = size;
  return Outcome::Pending;
}

// Gives the complete temporary file `temporaryName` in `folder` the name `name` in the folder
// `into`, which was free when the copy began: never over a file that appeared there since.
// renameat2(RENAME_NOREPLACE) where the file system has it; else a hard link, which fails on a
// taken name as well; else (exFAT and FAT through FUSE have neither) the name is first claimed by
// an empty file made with O_EXCL, which the rename then replaces. That claim is recorded in the
// live staging folder, on the disk, before it is made, so that a run killed or cut in between
// leaves nothing the next one takes for the user's (copy_staging.h). 0 or the errno.
int NameWithoutReplacing(int folder, const char* temporaryName, int into, const std::string& name) {
  const posix::CopyWays& ways = posix::CopyWaysForTests();
  if (ways.RenameNoReplace) {
    if (::renameat2(folder, temporaryName, into, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!IsUnsupported(errno)) return errno;  // EEXIST above all
  }
  if (ways.Link) {
    if (::linkat(folder, temporaryName, into, name.c_str(), 0) == 0) {
      ::unlinkat(folder, temporaryName, 0);
      return 0;
    }
    if (errno == EEXIST || !(IsUnsupported(errno) || errno == EPERM || errno == EMLINK)) {
      return errno;
    }
  }
  // Without a record no claim: one left by a kill could not be told from the user's file.
  // (Where locks may be local, or no staging folder could be made: the picture is not copied,
  // and the user is told.)
  if (!posix::RecordClaim(name, nullptr)) return ENOLCK;
  FileDescriptor claim(
      ::openat(into, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!claim) {
    const int error = errno;
    posix::ForgetClaim();
    return error;
  }
  struct stat made {};
  const bool recorded = ::fstat(claim.Get(), &made) == 0 && posix::RecordClaim(name, &made);
  claim.Close();
  int error = recorded ? 0 : EIO;
  if (recorded && ::renameat(folder, temporaryName, into, name.c_str()) != 0) error = errno;
  // The empty claim is ours: nobody else could make it.
  if (error != 0) ::unlinkat(into, name.c_str(), 0);
  posix::ForgetClaim();
  return error;
}

}  // namespace

namespace posix {

int NamePendingCopy(PendingCopy& copy, int into) {
  const char* name = copy.Name.c_str();
  if (copy.Way == Naming::Unnamed) {
    bool linked = false;
    if (!EmptyPathRefused()) {
      linked = ::linkat(copy.File.Get(), "", into, name, AT_EMPTY_PATH) == 0;
      if (!linked && errno != ENOENT && errno != EPERM) return errno;
      if (!linked) EmptyPathRefused() = true;
    }
    if (!linked) {
      const std::string self = "/proc/self/fd/" + std::to_string(copy.File.Get());
      if (::linkat(AT_FDCWD, self.c_str(), into, name, AT_SYMLINK_FOLLOW) != 0) return errno;
    }
    // Some file systems report a failed write only at the close; the name then goes again.
    if (!copy.File.Close()) {
      const int error = errno;
      ::unlinkat(into, name, 0);
      return error;
    }
    return 0;
  }
  // A staged file is closed before it is named, so that what the close reports keeps it unnamed.
  if (!copy.File.Close()) return errno;
  const char* temporary = copy.TemporaryName.c_str();
  if (copy.Way == Naming::StagedNew)
    return NameWithoutReplacing(copy.Staging, temporary, into, copy.Name);
  // A folder that appeared at the target meanwhile makes rename fail, leaving it alone. A
  // symbolic link at the target is itself replaced, not the file it points to.
  return ::renameat(copy.Staging, temporary, into, name) == 0 ? 0 : errno;
}

}  // namespace posix

namespace {

Outcome CopyInto(const Text& source, const Text& target, posix::PendingCopy& copy) {
  // A file is replaced only where the size probe of this very path reported one: that is the
  // file the user said Yes to. One found here otherwise (made since the probe found the name
  // free) stays, and the copy fails.
  const std::string probedFile = std::move(posix::State().ProbedFile);
  posix::State().ProbedFile.clear();
  const std::string probedFree = std::move(posix::State().ProbedFree);
  posix::State().ProbedFree.clear();
  const auto sourceBytes = posix::PathFromText(source);
  const auto targetBytes = posix::PathFromText(target);
  if (!sourceBytes || !targetBytes) return Outcome::Quiet;
  std::string folder;
  std::string name;
  posix::SplitPath(*targetBytes, &folder, &name);
  if (name.empty()) return Outcome::Quiet;  // no file name: "folder/"

  // The folder the walk's probes looked into, and only while its name still leads to it: img
  // renamed away and replaced (by a link to another folder) while a question waited fails the
  // copy, and nothing outside it is touched.
  const int into = posix::BindTargetFolder(folder);
  if (into < 0) return FailedBy(errno);
  if (!posix::BoundFolderStillNamed()) return Outcome::Quiet;

  // A source in the folder being walked is opened relative to the walk's open folder, without
  // resolving its whole path again: the name was just read from that very folder.
  int sourceFolder = AT_FDCWD;
  const char* sourceName = sourceBytes->c_str();
  std::string sourceFolderPath;
  std::string sourceLastName;
  posix::SplitPath(*sourceBytes, &sourceFolderPath, &sourceLastName);
  if (!sourceLastName.empty()) {
    for (const auto& [number, scan] : posix::State().Scans) {
      if (scan.Folder == (sourceFolderPath.empty() ? "./" : sourceFolderPath)) {
        sourceFolder = ::dirfd(scan.Directory.get());
        sourceName = sourceLastName.c_str();
        break;
      }
    }
  }
  // O_NONBLOCK keeps a named pipe from hanging the open; anything but a regular file is
  // refused below anyway.
  FileDescriptor from(
      ::openat(sourceFolder, sourceName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!from) return FailedBy(errno);
  struct stat sourceInfo {};
  if (::fstat(from.Get(), &sourceInfo) != 0) return FailedBy(errno);
  if (!S_ISREG(sourceInfo.st_mode)) return Outcome::Quiet;
  const Source reading{from.Get(), sourceInfo, sourceFolder, sourceName};

  // Whether the target's name is taken decides, once, whether the copy may replace it: not
  // followed, so that a dangling link counts as taken (the user was asked about it and may
  // replace the link itself). Only for a link is the file it points to looked at, for the
  // checks below. A name the probe just found free in this folder is not looked at again: if
  // it is taken meanwhile, the link or rename that names the copy fails on it.
  struct stat targetInfo {};
  const bool targetExists = probedFree != *targetBytes &&
                            ::fstatat(into, name.c_str(), &targetInfo, AT_SYMLINK_NOFOLLOW) == 0;
  if (targetExists && probedFile != *targetBytes) return Outcome::Quiet;
  const bool targetReachable = targetExists && (!S_ISLNK(targetInfo.st_mode) ||
                                                ::fstatat(into, name.c_str(), &targetInfo, 0) == 0);
  if (targetReachable) {
    // The same file under another spelling, a hard link or a symbolic link to it: copying it
    // onto itself would gain nothing, so it is left alone.
    if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) {
      return Outcome::Quiet;
    }
    if (S_ISDIR(targetInfo.st_mode)) return Outcome::Quiet;
    // CopyFileW fails on a read-only target; so does this, also for root.
    if (IsReadOnly(targetInfo)) return Outcome::Quiet;
  }

  copy.Name = name;
  copy.Target = target;
  const mode_t mode = CopyMode(sourceInfo.st_mode);
  posix::PrepareStaging(folder);
  if (!targetExists) {
    const Outcome outcome = CopyToNewTarget(reading, mode, into, copy);
    if (outcome != Outcome::Unavailable) return outcome;
  }
  const posix::BoundFolder& bound = posix::State().Target;
  // The staging folder is made by its name: it must be inside the bound folder, or the rename
  // that names the copy would move it between two folders.
  const auto stagingInside = [&](int directory) {
    struct stat parent {};
    return ::fstatat(directory, "..", &parent, 0) == 0 && parent.st_dev == bound.Device &&
           parent.st_ino == bound.Inode;
  };
  TemporaryFile temporary;
  bool own = false;
  int directory = AT_FDCWD;
  posix::TemporaryFolder(&own, &directory);
  if (!own) directory = into;
  FileDescriptor to = temporary.Create(directory, own, mode);
  if (!to && own) {
    // The staging folder was removed under the walk (by the user, or a cleaning tool): made
    // again, once, after the copies waiting in it are settled.
    posix::SettlePendingCopies();
    posix::EndCopyStaging();
    posix::PrepareStaging(folder);
    posix::TemporaryFolder(&own, &directory);
    if (!own) directory = into;
    to = temporary.Create(directory, own, mode);
  }
  if (!to) return FailedBy(errno);  // a missing or unwritable folder stays quiet
  if (own && !stagingInside(directory)) return Outcome::Quiet;
  if (!posix::CopyData(from.Get(), to.Get(), static_cast<uint64_t>(sourceInfo.st_size))) {
    return Outcome::Loud;
  }
  RunHook();
  if (!SourceUnchanged(reading.Descriptor, sourceInfo, sourceFolder, sourceName)) {
    return Outcome::Loud;
  }
  copy.File = std::move(to);
  copy.Way = targetExists ? posix::Naming::StagedReplace : posix::Naming::StagedNew;
  copy.Staging = temporary.Directory();
  copy.TemporaryName = temporary.Name();
  copy.Size = static_cast<uint64_t>(sourceInfo.st_size);
  temporary.Keep();
  return Outcome::Pending;
}

}  // namespace

bool CopyFileOver(const Text& source, const Text& target) {
  posix::PendingCopy copy;
  const Outcome outcome = CopyInto(source, target, copy);
  if (outcome == Outcome::Loud) posix::RecordCopyFailure(target);
  if (outcome != Outcome::Pending) {
    if (posix::State().Scans.empty()) posix::EndCopySequence();
    return false;
  }
  posix::AddPendingCopy(std::move(copy));
  // A copy outside any folder walk is a sequence of its own, on the disk when this returns.
  if (posix::State().Scans.empty()) {
    const bool named = posix::SettlePendingCopies() == 0;
    posix::EndCopySequence();
    return named;
  }
  return true;
}

}  // namespace platform
