// The staging folders of the Linux file copy. A copy whose new content needs a name before it is
// complete (it replaces a file, or the file system has no unnamed files) writes it into a hidden
// folder that its sequence of copies makes inside the target folder, `.orvanta-<16 hex
// digits>.tmp`, under a name no other folder has (mkdir refuses a name that exists, and another
// is tried). The sequence keeps a marker file `lock` in it open and locked with flock for as long
// as it uses the folder. The Windows backend does the same with LockFileEx.
//
// A staging folder is removed by another run only when it is provably this program's and
// provably abandoned: its name has the exact form above, and its marker (a regular file, not a
// link) can be locked and holds the marker's line. flock belongs to the open file, not to a
// process number, so it cannot be confused across processes or containers; the kernel releases
// it when the owner ends in any way, kill -9 included. FUSE file systems of a disk on this
// machine (exFAT, NTFS, FAT) that keep no locks of their own get the kernel's, which is enough
// there; NFS carries flock to the server. Where a lock may stay local to this machine while
// another computer reaches the same files (a FUSE share such as sshfs, NFS with local locks), a
// lock taken proves nothing, and no run removes anything there (LocksMayBeLocal): a crashed
// run's staging folder stays on such a share.
// The marker gets its name only once it is locked and its line is on the disk, so a marker is
// never found unlocked while its folder is being made, nor empty after a power cut. Anything else
// is left alone: a user's files and folders of look-alike names, a folder without a marker, a
// marker that cannot be locked or read. Inside a folder proven abandoned only the names the copies
// give (the marker and the temporaries' hex numbers) are deleted.
//
// What a crash leaves at worst: its staging folder with the marker and one part-written
// temporary, removed by the next copy into that folder; during a removal, one of the states
// RemoveStaging lists, which the next copy finishes; while a folder is made, its marker alone
// or beside the empty folder, as in a removal (MakeMarkerBeside), or, where the file system has
// no unnamed files (FUSE), in the instant between making the folder and naming its marker, an
// empty folder with `lock.new`, which stays (it cannot be proven abandoned). Where no folder can
// be made, the temporaries go beside their targets as `.orvanta-<pid>-<n>`; those are never
// removed by another run, as nothing tells them from a user's file, so a crash there leaves one
// such hidden file.
#include "platform/posix/copy_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/file_state.h"
#include "platform/spread_bits.h"

namespace platform::posix {

namespace {

constexpr char kStagingPrefix[] = ".orvanta-";
constexpr char kStagingSuffix[] = ".tmp";
constexpr size_t kStagingDigits = 16;
constexpr char kMarkerName[] = "lock";
constexpr char kNewMarkerName[] = "lock.new";  // not yet locked: never taken for a marker
// A staging folder's marker moved out beside it, `.orvanta-<16 hex digits>.lock`, while the
// folder is removed (RemoveStaging).
constexpr char kMovedMarkerSuffix[] = ".lock";
// The marker's one line; the Windows backend writes the same.
constexpr char kMarkerText[] = "orvanta staging folder\n";
constexpr size_t kMarkerSize = sizeof kMarkerText - 1;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsHexName(const char* name) {
  if (*name == 0) return false;
  while (IsHexDigit(*name)) ++name;
  return *name == 0;
}

// The prefix, the 16 digits, then `suffix`: kStagingSuffix for a staging folder,
// kMovedMarkerSuffix for the marker of one being removed.
bool IsStagingName(const char* name, const char* suffix) {
  const size_t prefix = sizeof kStagingPrefix - 1;
  if (std::strncmp(name, kStagingPrefix, prefix) != 0) return false;
  const char* digits = name + prefix;
  for (size_t i = 0; i < kStagingDigits; ++i) {
    if (!IsHexDigit(digits[i])) return false;
  }
  return std::strcmp(digits + kStagingDigits, suffix) == 0;
}

bool IsStagingFolderName(const char* name) { return IsStagingName(name, kStagingSuffix); }

// The name (or path) of the marker of the staging folder `folder` (a name or path of that form)
// once it has moved out beside it, and back.
std::string MovedMarkerOf(const std::string& folder) {
  return folder.substr(0, folder.size() - (sizeof kStagingSuffix - 1)) + kMovedMarkerSuffix;
}
std::string FolderOfMovedMarker(const std::string& marker) {
  return marker.substr(0, marker.size() - (sizeof kMovedMarkerSuffix - 1)) + kStagingSuffix;
}

// A number for a new folder's name. Uniqueness is not needed for safety (an existing name is
// refused and another tried), only to make that rare across processes and machines.
uint64_t FreshNumber() {
  static uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return SpreadBits((static_cast<uint64_t>(::getpid()) << 32) ^
                    (static_cast<uint64_t>(now.tv_sec) << 30) ^ static_cast<uint64_t>(now.tv_nsec) ^
                    (++counter * 0x9E3779B97F4A7C15ull));
}

// Whether a test stops the removal of a staging folder before `step`.
bool StopsBefore(int step) {
  int& stop = StagingRemovalStopForTests();
  if (stop != step) return false;
  stop = -1;
  return true;
}

bool IsFuseHiddenName(const char* name) { return std::strncmp(name, ".fuse_hidden", 12) == 0; }

// Deletes the temporaries (the copies' hex numbers) in the staging folder open as `staging`;
// whether nothing but its marker is left there (and FUSE's hidden names, which go by
// themselves). Folders stay, whatever their names, and so does anything else found inside (a
// file some tool put there); such a thing keeps the folder (RemoveStaging).
bool DeleteTemporaries(int staging) {
  bool othersInside = false;
  // A walk of its own: not a dup, whose reading would share the folder's descriptor, which btrfs
  // reads as the folder stood when that was opened (it was opened empty, as it was made).
  const int walk = ::openat(staging, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (walk < 0) return false;
  DIR* dir = ::fdopendir(walk);
  if (dir == nullptr) {
    ::close(walk);
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
        std::strcmp(name, kMarkerName) == 0 || IsFuseHiddenName(name)) {
      continue;
    }
    if (!IsHexName(name) || ::unlinkat(staging, name, 0) != 0) othersInside = true;
  }
  ::closedir(dir);
  return !othersInside;
}

// The marker `name` in the folder open as `folder` (a staging folder's `lock`, or one moved out
// beside its folder), open and locked, when it is abandoned; else nothing.
FileDescriptor TakeAbandonedMarker(int folder, const char* name) {
  // O_RDWR: an exclusive flock over NFS is a write lock there. O_NONBLOCK: a pipe of that name
  // must not hang the open.
  FileDescriptor marker(
      ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!marker) return FileDescriptor();
  struct stat opened {};
  if (::fstat(marker.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return FileDescriptor();
  if (::flock(marker.Get(), LOCK_EX | LOCK_NB) != 0) return FileDescriptor();  // its owner runs on
  // Still the file under that name: not one its owner deleted as it ended.
  struct stat named {};
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return FileDescriptor();
  }
  char text[kMarkerSize + 1];
  if (::pread(marker.Get(), text, sizeof text, 0) != static_cast<ssize_t>(kMarkerSize) ||
      std::memcmp(text, kMarkerText, kMarkerSize) != 0) {
    return FileDescriptor();
  }
  return marker;
}

// Whether the folder holds FUSE's hidden files (see RemoveStagingFolder) and nothing else; those
// are then deleted again.
bool OnlyFuseHiddenFilesIn(int parent, const char* name) {
  const int walk = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (walk < 0) return false;
  DIR* dir = ::fdopendir(walk);
  if (dir == nullptr) {
    ::close(walk);
    return false;
  }
  std::vector<std::string> hidden;
  bool others = false;
  while (const dirent* entry = ::readdir(dir)) {
    const char* entryName = entry->d_name;
    if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0) continue;
    if (IsFuseHiddenName(entryName)) {
      hidden.emplace_back(entryName);
    } else {
      others = true;
    }
  }
  // Deleted after the walk: one still open somewhere is hidden again under a new name, which
  // the walk would meet again and again.
  if (!others) {
    for (const std::string& hiddenName : hidden) ::unlinkat(::dirfd(dir), hiddenName.c_str(), 0);
  }
  ::closedir(dir);
  return !hidden.empty() && !others;
}

// Removes the staging folder `name` in `parent`, just emptied. On FUSE file systems served
// through libfuse's high-level layer (FAT, exFAT, NTFS) a file deleted while the daemon still
// counts it open is kept as `.fuse_hiddenN` until its release arrives, and the kernel sends the
// release of a closed file in the background, behind other requests: the marker closed a moment
// ago can be such a file, and the folder then cannot be removed for a moment (sshfs can keep it
// for good, RemoveStaging). Only while nothing but such names are in the way are they
// deleted again and the removal tried again, for half a second at most; else the folder would
// stay for good. Whether it is gone (or was already).
bool RemoveStagingFolder(int parent, const char* name) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    if (errno != ENOTEMPTY && errno != EEXIST && errno != EPERM && errno != EBUSY) return false;
    if (!OnlyFuseHiddenFilesIn(parent, name)) return false;
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

// Removes the staging folder `name` in `parent` (AT_FDCWD and its path, for a run's own), open
// as `staging`, `marker` being its marker, open and locked (none when its making failed). The
// order is such that whatever a kill or a power cut at any step leaves is still recognised as
// abandoned by a later run, which finishes the removal:
//   1. the temporaries are deleted: until then the folder holds its marker, as any leftover;
//   2. the marker moves out, still locked, beside the folder as `.orvanta-<16 hex>.lock`: an
//      empty staging folder thus has its moved marker beside it, and is removed by its word;
//   3. the folder is removed, only while empty (rmdir);
//   4. the moved marker is deleted, then closed. Deleted while still open: libfuse's
//      high-level layer keeps a file deleted while open as `.fuse_hiddenN` and deletes that as
//      the file's release arrives, but where the release of a file closed a moment ago and its
//      deletion cross, the hidden file stays for good (sshfs: 2 to 16 of 30 files deleted right
//      after their close; none of 60 deleted before it), here in the user's folder.
// Each step is one change of one folder entry, so a journaling file system's replay after a
// power cut also ends at one of these states. Anything else found inside keeps the folder, and
// then the marker stays in it, unlocked: the folder stays provably this program's and
// abandoned, and a later copy into its folder removes it once that thing has gone.
void RemoveStaging(int parent, const std::string& name, int staging, FileDescriptor marker) {
  const bool onlyMarker = DeleteTemporaries(staging);
  if (StopsBefore(1) || !onlyMarker) return;
  if (!marker) {
    RemoveStagingFolder(parent, name.c_str());  // a run's own whose marker could not be made
    return;
  }
  const std::string moved = MovedMarkerOf(name);
  // RENAME_NOREPLACE where the file system has it: a moved marker of that name would stand for
  // an older folder of the same number, not to be taken for this one's.
  if (::renameat2(staging, kMarkerName, parent, moved.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return;
    if (::renameat(staging, kMarkerName, parent, moved.c_str()) != 0) return;
  }
  if (StopsBefore(2)) return;
  if (!RemoveStagingFolder(parent, name.c_str())) return;  // kept by what else came in
  if (StopsBefore(3)) return;
  ::unlinkat(parent, moved.c_str(), 0);
}

// Finishes the removal of a staging folder whose marker `name` was moved out beside it in
// `parent` (RemoveStaging, step 2): when that marker is abandoned, the folder is removed if it
// is empty, then the marker. A folder with anything in it keeps its marker beside it.
void FinishRemoval(int parent, const char* name) {
  FileDescriptor marker = TakeAbandonedMarker(parent, name);
  if (!marker) return;
  if (!RemoveStagingFolder(parent, FolderOfMovedMarker(name).c_str())) return;
  ::unlinkat(parent, name, 0);  // still open: see RemoveStaging
}

// Whether a lock on the file system of the folder open as `folder` may be kept only by this
// machine's kernel, unseen by another computer's run that reaches the same files: a FUSE file
// system whose daemon keeps no locks of its own gets the kernel's, local to that one mount
// (sshfs: a second mount of the same share, on this machine or another, never sees them), and
// nothing tells from outside which daemons keep their own; an NFS mount told to keep its locks
// locally (local_lock=flock or all, as nolock gives). FUSE drivers of a disk on this machine
// (fuseblk, a disk image, FAT and exFAT) have no other computer to share with. In doubt (no
// mount table), yes.
bool LocksMayBeLocal(int folder) {
  constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;
  constexpr decltype(statfs::f_type) kNfsMagic = 0x6969;
  struct statfs system {};
  if (::fstatfs(folder, &system) != 0) return true;
  if (system.f_type != kFuseMagic && system.f_type != kNfsMagic) return false;
  struct stat info {};
  if (::fstat(folder, &info) != 0) return true;
  FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
  if (mounts == nullptr) return true;
  const std::string device =
      std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
  bool local = true;
  char* line = nullptr;
  size_t room = 0;
  // "id parent major:minor root point options [tags] - type source super-options"; spaces
  // inside the fields are escaped as \040.
  while (::getline(&line, &room, mounts) > 0) {
    const std::string entry(line);
    const size_t first = entry.find(' ');
    const size_t second = entry.find(' ', first + 1);
    const size_t third = entry.find(' ', second + 1);
    if (third == std::string::npos || entry.compare(second + 1, third - second - 1, device) != 0) {
      continue;
    }
    const size_t dash = entry.find(" - ");
    if (dash == std::string::npos) break;
    const size_t typeEnd = entry.find(' ', dash + 3);
    const size_t sourceEnd = entry.find(' ', typeEnd + 1);
    if (sourceEnd == std::string::npos) break;
    const std::string type = entry.substr(dash + 3, typeEnd - dash - 3);
    const std::string source = entry.substr(typeEnd + 1, sourceEnd - typeEnd - 1);
    // The super options with a comma in front, so that each option can be found whole.
    std::string options(1, ',');
    options.append(entry, sourceEnd + 1, std::string::npos);
    if (system.f_type == kNfsMagic) {
      local = options.find(",local_lock=flock") != std::string::npos ||
              options.find(",local_lock=all") != std::string::npos;
    } else {
      struct stat backing {};
      local = !(type == "fuseblk" || type == "fuse.fusefat" || type == "fuse.exfat" ||
                (source.rfind('/', 0) == 0 && ::stat(source.c_str(), &backing) == 0 &&
                 (S_ISBLK(backing.st_mode) || S_ISREG(backing.st_mode))));
    }
    break;
  }
  std::free(line);
  std::fclose(mounts);
  return local;
}

// Removes the staging folders that ended runs left in `folder`, and finishes the removals that
// ended part way. Where a lock may be local to this machine, a lock taken proves nothing about
// another computer's run: nothing is removed there, live or not.
void ClearLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const int parent = ::dirfd(dir);
  if (LocksMayBeLocal(parent)) {
    ::closedir(dir);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (IsStagingName(entry->d_name, kMovedMarkerSuffix)) {
      FinishRemoval(parent, entry->d_name);
      continue;
    }
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    if (!IsStagingFolderName(entry->d_name)) continue;
    FileDescriptor staging(
        ::openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!staging) continue;
    FileDescriptor marker = TakeAbandonedMarker(staging.Get(), kMarkerName);
    if (!marker) continue;
    RemoveStaging(parent, entry->d_name, staging.Get(), std::move(marker));
  }
  ::closedir(dir);
}

// The marker of a new staging folder, made under a name no cleaner takes, locked, filled, then
// named. On a failure it is deleted and the folder stays without one: used, but never taken for
// abandoned.
FileDescriptor MakeMarker(int folder) {
  FileDescriptor marker(
      ::openat(folder, kNewMarkerName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!marker) return FileDescriptor();
  if (::flock(marker.Get(), LOCK_EX | LOCK_NB) == 0 &&
      WriteAll(marker.Get(), kMarkerText, kMarkerSize) && ::fdatasync(marker.Get()) == 0 &&
      ::renameat(folder, kNewMarkerName, folder, kMarkerName) == 0) {
    return marker;
  }
  ::unlinkat(folder, kNewMarkerName, 0);
  return FileDescriptor();
}

// Whether a test stops the making of a staging folder after `step`.
bool StopsMakingAfter(int step) {
  int& stop = StagingMakingStopForTests();
  if (stop != step) return false;
  stop = -1;
  return true;
}

// The marker of a new staging folder made whole before the folder, where the file system has
// unnamed files: unnamed, locked and filled, then named `moved` in `parent` beside where the
// folder is to be, as the marker of a folder being removed. From then until it is inside the
// folder, a kill leaves that marker, alone or beside the empty folder, which a later run takes
// for an unfinished removal and removes (FinishRemoval). Nothing, with `*error`, otherwise:
// EEXIST when the name is taken.
FileDescriptor MakeMarkerBeside(int parent, const std::string& moved, int* error) {
  *error = EOPNOTSUPP;
  FileDescriptor marker(::openat(parent, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!marker) return FileDescriptor();
  // Its line on the disk before its name: a marker found empty after a power cut proves
  // nothing, and its folder would stay for good.
  if (::flock(marker.Get(), LOCK_EX | LOCK_NB) != 0 ||
      !WriteAll(marker.Get(), kMarkerText, kMarkerSize) || ::fdatasync(marker.Get()) != 0) {
    return FileDescriptor();
  }
  // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the descriptor's /proc name needs nothing.
  const std::string self = "/proc/self/fd/" + std::to_string(marker.Get());
  if (::linkat(marker.Get(), "", parent, moved.c_str(), AT_EMPTY_PATH) != 0 &&
      ::linkat(AT_FDCWD, self.c_str(), parent, moved.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    *error = errno;
    return FileDescriptor();
  }
  return marker;
}

bool MakeStagingFolder(Staging& staging) {
  FileDescriptor parent(::open(staging.Target.empty() ? "." : staging.Target.c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int attempt = 0; attempt < 8; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, "%s%016llx%s", kStagingPrefix,
                  static_cast<unsigned long long>(FreshNumber()), kStagingSuffix);
    const std::string own = staging.Target + name;
    const std::string moved = MovedMarkerOf(name);
    int error = 0;
    FileDescriptor early =
        parent ? MakeMarkerBeside(parent.Get(), moved, &error) : FileDescriptor();
    // A moved marker of that number stands for a folder of that name that is being removed.
    if (!early && error == EEXIST) continue;
    if (early && StopsMakingAfter(1)) return false;
    if (::mkdir(own.c_str(), 0700) != 0) {
      const int failure = errno;
      if (early) ::unlinkat(parent.Get(), moved.c_str(), 0);
      if (failure == EEXIST) continue;
      return false;
    }
    if (early && StopsMakingAfter(2)) return false;
    // Without a marker made first: a moved marker of that number stands for a folder of that
    // name that is being removed (by a run that may go on to remove this one, empty as it is):
    // another number is taken.
    struct stat movedInfo {};
    if (!early && ::lstat(MovedMarkerOf(own).c_str(), &movedInfo) == 0) {
      ::rmdir(own.c_str());
      continue;
    }
    FileDescriptor made(::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made) {
      ::rmdir(own.c_str());  // only if still the empty folder just made
      if (early) ::unlinkat(parent.Get(), moved.c_str(), 0);
      return false;
    }
    staging.Folder = own + "/";
    staging.Directory = std::move(made);
    if (!early) {
      staging.Marker = MakeMarker(staging.Directory.Get());
      return true;
    }
    // The marker moves in, still locked; where that fails the folder stays without one (used,
    // but never taken for abandoned) and the marker beside it goes.
    if (::renameat2(parent.Get(), moved.c_str(), staging.Directory.Get(), kMarkerName,
                    RENAME_NOREPLACE) == 0 ||
        ((errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) &&
         ::renameat(parent.Get(), moved.c_str(), staging.Directory.Get(), kMarkerName) == 0)) {
      staging.Marker = std::move(early);
    } else {
      ::unlinkat(parent.Get(), moved.c_str(), 0);
    }
    return true;
  }
  return false;
}

}  // namespace

int& StagingMakingStopForTests() {
  static int stop = -1;
  return stop;
}

int& StagingRemovalStopForTests() {
  static int stop = -1;
  return stop;
}

void PrepareStaging(const std::string& folder) {
  Staging& staging = State().CopyStaging;
  if (staging.Ready && staging.Target == folder) return;
  EndCopyStaging();
  ClearLeftovers(folder);
  staging.Ready = true;
  staging.Target = folder;
}

std::string TemporaryFolder(bool* own, int* directory) {
  Staging& staging = State().CopyStaging;
  if (!staging.Directory && !staging.NoFolder) {
    staging.NoFolder = !MakeStagingFolder(staging);
  }
  *own = static_cast<bool>(staging.Directory);
  *directory = *own ? staging.Directory.Get() : AT_FDCWD;
  return *own ? std::string() : staging.Target;
}

void EndCopyStaging() {
  Staging& staging = State().CopyStaging;
  if (staging.Directory) {
    // Emptied through the folder made for these copies, wherever it is now; its name is
    // removed only while it still names that folder. Whatever else took the name meanwhile (a
    // folder renamed into its place, a link to someone else's) is not this run's to touch.
    const std::string name = staging.Folder.substr(0, staging.Folder.size() - 1);
    struct stat made {};
    struct stat named {};
    const bool stillNamed = ::fstat(staging.Directory.Get(), &made) == 0 &&
                            ::fstatat(AT_FDCWD, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                            made.st_dev == named.st_dev && made.st_ino == named.st_ino;
    // Where the folder went along with img (renamed away while a question waited), its marker
    // stays in it, unlocked once closed: the folder is then an abandoned one of this program's
    // like any a kill leaves, which the next copy into wherever it is now removes. Without it,
    // an empty folder would stay there that no run could prove its own.
    if (stillNamed) {
      RemoveStaging(AT_FDCWD, name, staging.Directory.Get(), std::move(staging.Marker));
    } else {
      DeleteTemporaries(staging.Directory.Get());
    }
  }
  staging = Staging();
}

// ---------------------------------------------------------------------------------------------
// Claims of names (copy_staging.h). The record is one file `claim` in the staging folder: the
// line "orvanta claim", then "-" or the claim's modification time, then the claimed name to the
// end. The time stands for the claim's identity: exFAT through FUSE gives a file another inode
// number once the kernel has forgotten it, its times are kept on the disk.

namespace {

constexpr char kClaimName[] = "claim";
constexpr char kClaimHeader[] = "orvanta claim\n";
// Seconds between a record and the claim made just after it, at most, as their times read: FAT
// keeps times to 2 seconds.
constexpr long long kClaimSlack = 2;

std::string ClaimText(const std::string& name, const struct stat* made) {
  char time[48] = "-";
  if (made != nullptr) {
    // Fixed widths: the second write is longer than the first, so it covers it whole.
    std::snprintf(time, sizeof time, "%020lld %09ld", static_cast<long long>(made->st_mtim.tv_sec),
                  static_cast<long>(made->st_mtim.tv_nsec));
  }
  return std::string(kClaimHeader) + time + "\n" + name;
}

// Removes the claim recorded in the abandoned staging folder `staging` of `folder`, then the
// record.
void RemoveRecordedClaim(int folder, int staging) {
  FileDescriptor record(
      ::openat(staging, kClaimName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!record) return;
  struct stat recordInfo {};
  if (::fstat(record.Get(), &recordInfo) != 0 || !S_ISREG(recordInfo.st_mode)) return;
  char text[4096];
  const ssize_t got = ::pread(record.Get(), text, sizeof text, 0);
  record.Close();
  if (got < 0) return;
  const std::string content(text, static_cast<size_t>(got));
  const size_t header = sizeof kClaimHeader - 1;
  const size_t timeEnd = content.find('\n', header);
  if (content.compare(0, header, kClaimHeader) == 0 && timeEnd != std::string::npos) {
    const std::string time = content.substr(header, timeEnd - header);
    const std::string name = content.substr(timeEnd + 1);
    struct stat found {};
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        ::fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(found.st_mode) && found.st_size == 0) {
      char expected[48];
      std::snprintf(expected, sizeof expected, "%020lld %09ld",
                    static_cast<long long>(found.st_mtim.tv_sec),
                    static_cast<long>(found.st_mtim.tv_nsec));
      // "-": killed between the record and the claim's time. The claim, if it was made, was
      // made right after the record: an empty file of another moment (the user's, put at the
      // name after a kill that came before the claim) is not it.
      const long long apart = static_cast<long long>(found.st_mtim.tv_sec) -
                              static_cast<long long>(recordInfo.st_mtim.tv_sec);
      const bool madeWithRecord = apart >= -kClaimSlack && apart <= kClaimSlack;
      if ((time == "-" && madeWithRecord) || time == expected) {
        ::unlinkat(folder, name.c_str(), 0);
      }
    }
  }
  // Whatever the name holds now, it is no claim of this folder's any more.
  ::unlinkat(staging, kClaimName, 0);
}

}  // namespace

bool RecordClaim(const std::string& name, const struct stat* made) {
  Staging& staging = State().CopyStaging;
  if (!staging.Directory || !staging.Marker) return false;
  // Where a lock may be another computer's unseen, no run removes a killed run's claim (nor
  // anything else), so an empty claim would stay under the picture's name for good: none is made
  // there, and the copy onto a free name fails.
  if (staging.LocksLocal < 0) staging.LocksLocal = LocksMayBeLocal(staging.Directory.Get());
  if (staging.LocksLocal != 0) return false;
  const std::string text = ClaimText(name, made);
  // The first write makes the record; the second one, after the claim exists, is a single
  // write over it from the start, never a truncation that a kill could leave empty.
  FileDescriptor record(::openat(
      staging.Directory.Get(), kClaimName,
      O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (made == nullptr ? O_TRUNC : 0), 0600));
  if (!record) return false;
  if (::pwrite(record.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    return false;
  }
  // The first record is on the disk, and its name in the staging folder, before the claim is
  // made: a power cut must not leave the claim without it. The second one may be lost: "-"
  // stands for any time.
  if (made == nullptr &&
      (::fdatasync(record.Get()) != 0 || ::fsync(staging.Directory.Get()) != 0)) {
    return false;
  }
  return record.Close();
}

void ForgetClaim() {
  const Staging& staging = State().CopyStaging;
  if (staging.Directory) ::unlinkat(staging.Directory.Get(), kClaimName, 0);
}

void RemoveAbandonedClaims(int folder) {
  // Where a lock may be another computer's without this one seeing it, no staging folder is
  // proven abandoned, so no claim is taken for one.
  if (LocksMayBeLocal(folder)) return;
  const int walk = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (walk < 0) return;
  DIR* dir = ::fdopendir(walk);
  if (dir == nullptr) {
    ::close(walk);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    if (!IsStagingFolderName(entry->d_name)) continue;
    FileDescriptor staging(
        ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!staging) continue;
    // Held locked while the claim is looked at: no other run takes the folder meanwhile.
    const FileDescriptor marker = TakeAbandonedMarker(staging.Get(), kMarkerName);
    if (marker) RemoveRecordedClaim(folder, staging.Get());
  }
  ::closedir(dir);
}

}  // namespace platform::posix
