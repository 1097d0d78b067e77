// Numbered output files on Linux: create or empty, append UTF-8 lines, write out on close.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/file_state.h"
#include "platform/posix/names.h"

namespace platform {

namespace {

using posix::FileDescriptor;

// What Windows' share mode 0 gives, approximated: an exclusive advisory lock, which other
// programs that take such locks respect and a second open under another number in this process
// runs into as well. Taken before the file is emptied, so a locked file is left as it is.
bool LockAndEmpty(const FileDescriptor& fd) {
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return false;
  // ftruncate also refuses what is not a regular file (a device, a pipe).
  return ::ftruncate(fd.Get(), 0) == 0;
}

// A file that nobody may write to is read-only, as Windows' read-only attribute is: refused
// and left untouched, also for root, whom the kernel would let through.
bool IsReadOnly(const FileDescriptor& fd) {
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return true;
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Opens the existing file without emptying it, so that it can be checked first; creates it
// when it is missing. O_NONBLOCK keeps a named pipe from hanging the open; it changes nothing
// for a regular file. A symbolic link in the file's place is refused, never followed, in the
// open itself (O_NOFOLLOW fails with ELOOP; O_CREAT | O_EXCL never follows one either), so
// that no file elsewhere is emptied and no check can be overtaken between look and open.
FileDescriptor OpenForRewrite(const std::string& path) {
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  for (int attempt = 0; attempt < 2; ++attempt) {  // a second round if the file appears meanwhile
    FileDescriptor existing(::open(path.c_str(), kFlags));
    if (existing) {
      if (IsReadOnly(existing) || !LockAndEmpty(existing)) return FileDescriptor();
      return existing;
    }
    if (errno != ENOENT) return FileDescriptor();  // a folder, no access ...
    FileDescriptor created(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
    if (created) {
      if (!LockAndEmpty(created)) return FileDescriptor();
      return created;
    }
    if (errno != EEXIST) return FileDescriptor();  // a missing folder, no access ...
  }
  return FileDescriptor();
}

}  // namespace

bool CreateNumberedFile(int fileNumber, const Text& path) {
  auto& files = posix::State().Files;
  files.erase(fileNumber);  // closes (and writes out) what the number was bound to
  const auto bytes = posix::PathFromText(path);
  if (!bytes) return false;
  FileDescriptor fd = OpenForRewrite(*bytes);
  if (!fd) return false;
  files.emplace(fileNumber, posix::NumberedFile(std::move(fd)));
  return true;
}

void WriteNumberedLine(int fileNumber, const Text& text) {
  auto& files = posix::State().Files;
  const auto found = files.find(fileNumber);
  if (found == files.end()) return;
  found->second.Append(posix::Utf8FromText(text) + "\r\n");
}

void CloseNumberedFile(int fileNumber) { posix::State().Files.erase(fileNumber); }

}  // namespace platform
