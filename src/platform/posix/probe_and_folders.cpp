// The size probe and one-level folder creation on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/posix/copy_batch.h"
#include "platform/posix/file_state.h"
#include "platform/posix/names.h"

namespace platform {

// The whole path counts: the 260-unit cut of the Windows backend is a limit of Win32's
// MAX_PATH, which Linux does not have.
int64_t ProbePath(const Text& path) {
  std::string& probedFile = posix::State().ProbedFile;
  probedFile.clear();
  posix::State().ProbedFree.clear();
  Text trimmed = path;
  // Trailing slashes are ignored, but the root "/" stays itself. A backslash is an ordinary
  // character in a Linux name.
  while (trimmed.size() > 1 && trimmed.back() == u'/') trimmed.pop_back();
  if (trimmed.empty()) return kProbeNothing;
  const auto bytes = posix::PathFromText(trimmed);
  if (!bytes) return kProbeNothing;
  // A live symbolic link answers for what it points at. A link whose target cannot be reached
  // (dangling, a loop) still takes the name: the user put it there, so it counts as a file
  // with nothing to read, and the program asks before replacing it as it asks for a file.
  // Windows gives the same 0 for a link, whose attributes and size are the link's own:
  // https://learn.microsoft.com/windows/win32/fileio/symbolic-link-effects-on-file-systems-functions
  // lstat comes first: most probed names are free, and one failed lookup settles those.
  // The copy after the question replaces only what was found here, under this very name.
  const bool whole = trimmed.size() == path.size();
  // In a walk (the copies of "Go !") the probe looks into the folder the copies go into, opened
  // once for the walk: a question is only ever about a file there.
  int folder = AT_FDCWD;
  std::string name = *bytes;
  if (whole && !posix::State().Scans.empty()) {
    std::string folderPath;
    posix::SplitPath(*bytes, &folderPath, &name);
    folder = posix::BindTargetFolder(folderPath);
    if (folder < 0) return kProbeNothing;
    // A copy still waiting for its name may be the file this one would land on ("A.jpg" for
    // "a.jpg" on a drive that ignores case): named first, it is found and asked about.
    if (posix::PendingNameLike(name)) posix::SettlePendingCopies();
  }
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (whole && folder != AT_FDCWD && errno == ENOENT) posix::State().ProbedFree = *bytes;
    return kProbeNothing;
  }
  if (S_ISLNK(info.st_mode) && ::fstatat(folder, name.c_str(), &info, 0) != 0) {
    if (whole) probedFile = *bytes;
    return 0;
  }
  if (S_ISDIR(info.st_mode)) return kProbeFolder;
  if (whole) probedFile = *bytes;
  return static_cast<int64_t>(info.st_size);
}

bool MakeFolder(const Text& path) {
  Text trimmed = path;
  while (!trimmed.empty() && (trimmed.back() == u' ' || trimmed.back() == u'/')) {
    trimmed.pop_back();
  }
  if (trimmed.empty()) return false;
  const auto bytes = posix::PathFromText(trimmed);
  if (!bytes) return false;
  // The umask takes off what the user withholds.
  if (::mkdir(bytes->c_str(), 0777) != 0) return false;
  // On the disk at once, the folder and its entry in its parent: the copies into it flush only
  // their own entries, and a stick pulled after "Go !" must hold img as well.
  const posix::FileDescriptor made(::open(bytes->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (made) ::fsync(made.Get());
  std::string parent;
  std::string name;
  posix::SplitPath(*bytes, &parent, &name);
  const posix::FileDescriptor above(
      ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (above) ::fsync(above.Get());
  return true;
}

}  // namespace platform
