// Numbered output files on Linux: the new content goes into a temporary of its own beside the
// file, is written out and flushed on close and then takes the file's name in one rename, which
// is flushed too.
//
// Replacing is never writing into the file that holds the name: that file may be shared (a hard
// link) or lie elsewhere (a symbolic link), and emptying it would destroy another file. The
// rename replaces the name only, so whatever the name led to stays exactly as it was, and the
// name holds either the old file or the whole new content. The Windows backend does the same.
//
// The temporary is `.orvanta-<pid>-<n>` in the file's folder: hidden, no image name, made with
// O_EXCL so it never takes over an existing file. What a kill leaves: before the temporary is
// made, nothing; while the file is bound, the old file (or no file) under the name and the
// temporary, empty or with the new lines, which stays for the user to delete (nothing proves a
// file of that name abandoned, so no run removes it); after the rename, the new file whole.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"
#include "platform/posix/file_state.h"
#include "platform/posix/names.h"

namespace platform {

namespace posix {

NumberedFile::~NumberedFile() {
  if (!parts_.Temporary) return;  // moved from
  WriteOut();
  // Some file systems report a failed write only when the file is closed.
  bool whole = !failed_;
  // The new content is on the disk before it takes the name, so that a power cut leaves the old
  // file or the whole new one, never an empty one under the name.
  whole = whole && ::fdatasync(parts_.Temporary.Get()) == 0;
  whole = parts_.Temporary.Close() && whole;
  // A failed rename (a folder put at the name meanwhile, a file system that refuses) leaves
  // the old file as it was; like a failed write, it is not reported.
  if (!whole || ::renameat(parts_.Folder.Get(), parts_.TemporaryName.c_str(), parts_.Folder.Get(),
                           parts_.Name.c_str()) != 0) {
    ::unlinkat(parts_.Folder.Get(), parts_.TemporaryName.c_str(), 0);
  } else {
    // And the name on the disk when the close returns: "Go !" is over then, and a stick may be
    // pulled. The folder is held as a path; its fsync needs it opened for reading.
    const FileDescriptor folder(
        ::openat(parts_.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.Get());
  }
  // The old file's lock is held until its name has gone to the new content.
  parts_.Replaced.Close();
}

void NumberedFile::Append(const std::string& bytes) {
  // The program writes one short line, but a caller writing many must not grow memory
  // without bound, so large amounts go out before the close.
  constexpr size_t kWriteOutAt = 64 * 1024;
  pending_ += bytes;
  if (pending_.size() >= kWriteOutAt) WriteOut();
}

void NumberedFile::WriteOut() {
  // A failure is remembered rather than retried on every later line: the content is then not
  // whole, and the close keeps the old file.
  if (!failed_ && !WriteAll(parts_.Temporary.Get(), pending_.data(), pending_.size())) {
    failed_ = true;
  }
  pending_.clear();
}

}  // namespace posix

namespace {

using posix::FileDescriptor;
using posix::NumberedFile;

// A file that nobody may write to is read-only, as Windows' read-only attribute is: refused
// and left untouched, also for root, whom the kernel would let through.
bool IsReadOnly(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Whether another number of this process is bound to the same name in the same folder: a new
// name has no file to lock yet, and the second binding would silently replace the first's.
bool BoundElsewhere(const struct stat& folder, const std::string& name) {
  for (const auto& [number, file] : posix::State().Files) {
    struct stat other {};
    if (file.Bound().Name == name && ::fstat(file.Bound().Folder.Get(), &other) == 0 &&
        other.st_dev == folder.st_dev && other.st_ino == folder.st_ino) {
      return true;
    }
  }
  return false;
}

// The file now at the name, opened (without following a link) and locked, when it may be
// replaced. What Windows' share mode 0 gives, approximated: an exclusive advisory lock, which
// other programs that take such locks respect and a second open under another number in this
// process runs into as well. O_WRONLY keeps the rule that a file this user may not write is
// refused; O_NONBLOCK keeps a named pipe from hanging the open. `*refused` tells a name that
// must not be replaced from a name that holds no file (or a symbolic link, replaced as a name).
FileDescriptor OpenReplaced(int folder, const std::string& name, struct stat* info, bool* refused) {
  *refused = false;
  FileDescriptor existing(
      ::openat(folder, name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!existing) {
    *refused = errno != ENOENT && errno != ELOOP;  // a folder, no access, a device ...
    return FileDescriptor();
  }
  *refused = ::fstat(existing.Get(), info) != 0 || !S_ISREG(info->st_mode) || IsReadOnly(*info) ||
             ::flock(existing.Get(), LOCK_EX | LOCK_NB) != 0;
  if (*refused) return FileDescriptor();
  return existing;
}

// A new file beside the one it replaces, under a name of this process that O_EXCL keeps from
// taking over any existing file; a name left by a crashed process of the same pid is passed.
FileDescriptor CreateTemporary(int folder, mode_t mode, std::string* name) {
  static unsigned next = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char text[48];
    std::snprintf(text, sizeof text, ".orvanta-%ld-%u", static_cast<long>(::getpid()), next++);
    FileDescriptor fd(
        ::openat(folder, text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (fd) {
      *name = text;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return FileDescriptor();
}

bool Bind(int fileNumber, const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folderPath = slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : path.substr(0, slash);
  NumberedFile::Parts parts;
  parts.Name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (parts.Name.empty()) return false;  // "folder/": no file name
  parts.Folder = FileDescriptor(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat folder {};
  if (!parts.Folder || ::fstat(parts.Folder.Get(), &folder) != 0) return false;
  if (BoundElsewhere(folder, parts.Name)) return false;

  struct stat replaced {};
  bool refused = false;
  parts.Replaced = OpenReplaced(parts.Folder.Get(), parts.Name, &replaced, &refused);
  if (refused) return false;
  // In a folder with the sticky bit (/tmp, shared folders) only the file's or the folder's owner
  // may replace a name: refused now, where the rename at the close would fail unseen.
  if (parts.Replaced && (folder.st_mode & S_ISVTX) && ::geteuid() != 0 &&
      replaced.st_uid != ::geteuid() && folder.st_uid != ::geteuid()) {
    return false;
  }
  // The new file gets the permissions the old one had; a new name gets the usual ones, less
  // the umask.
  parts.Temporary =
      CreateTemporary(parts.Folder.Get(), parts.Replaced ? 0600 : 0666, &parts.TemporaryName);
  if (!parts.Temporary) return false;
  if (parts.Replaced) {
    ::fchmod(parts.Temporary.Get(), replaced.st_mode & 0777);
    // Root replacing another user's file gives the new one back to that user; for anyone else
    // the file is theirs already or this fails, and the content is still written.
    if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored =
          ::fchown(parts.Temporary.Get(), replaced.st_uid, replaced.st_gid);
    }
  }
  posix::State().Files.emplace(fileNumber, NumberedFile(std::move(parts)));
  return true;
}

}  // namespace

bool CreateNumberedFile(int fileNumber, const Text& path) {
  posix::State().Files.erase(fileNumber);  // closes (and writes out) what the number was bound to
  const auto bytes = posix::PathFromText(path);
  return bytes && Bind(fileNumber, *bytes);
}

void WriteNumberedLine(int fileNumber, const Text& text) {
  auto& files = posix::State().Files;
  const auto found = files.find(fileNumber);
  if (found == files.end()) return;
  found->second.Append(posix::Utf8FromText(text) + "\r\n");
}

void CloseNumberedFile(int fileNumber) { posix::State().Files.erase(fileNumber); }

}  // namespace platform
