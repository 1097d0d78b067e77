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
// it when the owner ends in any way, kill -9 included. FUSE file systems (exFAT, NTFS, FAT)
// that keep no locks of their own get the kernel's local ones; NFS carries flock to the server.
// The marker gets its name only once it is locked and its line is on the disk, so a marker is
// never found unlocked while its folder is being made, nor empty after a power cut. Anything else
// is left alone: a user's files and folders of look-alike names, a folder without a marker, a
// marker that cannot be locked or read. Inside a folder proven abandoned only the names the copies
// give (the marker and the temporaries' hex numbers) are deleted.
//
// What a crash leaves at worst: its staging folder with the marker and one part-written
// temporary, removed by the next copy into that folder; in the instant between making the
// folder and naming its marker, an empty folder with `lock.new`, which stays (it cannot be
// proven abandoned). Where no folder can be made, the temporaries go beside their targets as
// `.orvanta-<pid>-<n>`; those are never removed by another run, as nothing tells them from a
// user's file, so a crash there leaves one such hidden file.
#include "platform/posix/copy_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/file_state.h"
#include "platform/spread_bits.h"

namespace platform::posix {

namespace {

constexpr char kStagingPrefix[] = ".orvanta-";
constexpr char kStagingSuffix[] = ".tmp";
constexpr size_t kStagingDigits = 16;
constexpr char kMarkerName[] = "lock";
constexpr char kNewMarkerName[] = "lock.new";  // not yet locked: never taken for a marker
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

bool IsStagingFolderName(const char* name) {
  const size_t prefix = sizeof kStagingPrefix - 1;
  if (std::strncmp(name, kStagingPrefix, prefix) != 0) return false;
  const char* digits = name + prefix;
  for (size_t i = 0; i < kStagingDigits; ++i) {
    if (!IsHexDigit(digits[i])) return false;
  }
  return std::strcmp(digits + kStagingDigits, kStagingSuffix) == 0;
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

bool IsFuseHiddenName(const char* name) { return std::strncmp(name, ".fuse_hidden", 12) == 0; }

// Deletes the temporaries and the marker of the staging folder open as `staging`, `marker`
// being that marker, open and locked. The marker is closed before it is deleted: FUSE file
// systems keep a deleted file that is still open under a hidden name of their own
// (.fuse_hiddenN), which would keep the folder. Whoever finds the marker unlocked in between
// may only remove what is being removed anyway. The folder itself is left to the caller.
// Anything else found inside (a file some tool put there, a folder) keeps the folder, and then
// the marker stays as well, unlocked: the folder is still provably this program's and
// abandoned, and a later copy into its folder removes it once that thing has gone. Without
// the marker nothing could ever remove it.
void EmptyStagingFolder(int staging, FileDescriptor marker) {
  bool othersInside = false;
  // A walk of its own: not a dup, whose reading would share the folder's descriptor, which btrfs
  // reads as the folder stood when that was opened (it was opened empty, as it was made).
  const int walk = ::openat(staging, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (walk >= 0) {
    DIR* dir = ::fdopendir(walk);
    if (dir == nullptr) {
      ::close(walk);
    } else {
      while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            std::strcmp(name, kMarkerName) == 0 || IsFuseHiddenName(name)) {
          continue;
        }
        // Folders stay, whatever their names.
        if (!IsHexName(name) || ::unlinkat(staging, name, 0) != 0) othersInside = true;
      }
      ::closedir(dir);
    }
  }
  if (!marker) return;
  marker.Close();
  if (!othersInside) ::unlinkat(staging, kMarkerName, 0);
}

// The marker of the staging folder open as `staging`, open and locked, when the folder is
// abandoned; else nothing.
FileDescriptor TakeAbandonedMarker(int staging) {
  // O_RDWR: an exclusive flock over NFS is a write lock there. O_NONBLOCK: a pipe of that name
  // must not hang the open.
  FileDescriptor marker(
      ::openat(staging, kMarkerName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!marker) return FileDescriptor();
  struct stat opened {};
  if (::fstat(marker.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return FileDescriptor();
  if (::flock(marker.Get(), LOCK_EX | LOCK_NB) != 0) return FileDescriptor();  // its owner runs on
  // Still the file under that name: not one its owner deleted as it ended.
  struct stat named {};
  if (::fstatat(staging, kMarkerName, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
    return FileDescriptor();
  }
  char text[kMarkerSize + 1];
  if (::pread(marker.Get(), text, sizeof text, 0) != static_cast<ssize_t>(kMarkerSize) ||
      std::memcmp(text, kMarkerText, kMarkerSize) != 0) {
    return FileDescriptor();
  }
  return marker;
}

// Whether the folder holds FUSE's hidden files (see RemoveStagingFolder) and nothing else.
bool OnlyFuseHiddenFilesIn(int parent, const char* name) {
  const int walk = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (walk < 0) return false;
  DIR* dir = ::fdopendir(walk);
  if (dir == nullptr) {
    ::close(walk);
    return false;
  }
  bool hidden = false;
  bool others = false;
  while (const dirent* entry = ::readdir(dir)) {
    const char* entryName = entry->d_name;
    if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0) continue;
    (IsFuseHiddenName(entryName) ? hidden : others) = true;
  }
  ::closedir(dir);
  return hidden && !others;
}

// Removes the staging folder `name` in `parent`, just emptied. On FUSE file systems served
// through libfuse's high-level layer (FAT, exFAT, NTFS) a file deleted while the daemon still
// counts it open is kept as `.fuse_hiddenN` until its release arrives, and the kernel sends the
// release of a closed file in the background, behind other requests: the marker closed a moment
// ago can be such a file, and the folder then cannot be removed for a moment. Only while
// nothing but such names are in the way is the removal tried again, for half a second at most;
// else the folder would stay for good, empty and without its marker.
void RemoveStagingFolder(int parent, const char* name) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::unlinkat(parent, name, AT_REMOVEDIR) == 0) return;
    if (errno != ENOTEMPTY && errno != EEXIST && errno != EPERM && errno != EBUSY) return;
    if (!OnlyFuseHiddenFilesIn(parent, name)) return;
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// Removes the staging folders that ended runs left in `folder`.
void ClearLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const int parent = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    if (!IsStagingFolderName(entry->d_name)) continue;
    FileDescriptor staging(
        ::openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!staging) continue;
    FileDescriptor marker = TakeAbandonedMarker(staging.Get());
    if (!marker) continue;
    EmptyStagingFolder(staging.Get(), std::move(marker));
    RemoveStagingFolder(parent, entry->d_name);  // fails, leaving it, if anything else is in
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

bool MakeStagingFolder(Staging& staging) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, "%s%016llx%s", kStagingPrefix,
                  static_cast<unsigned long long>(FreshNumber()), kStagingSuffix);
    const std::string own = staging.Target + name;
    if (::mkdir(own.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    FileDescriptor made(::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made) {
      ::rmdir(own.c_str());  // only if still the empty folder just made
      return false;
    }
    staging.Folder = own + "/";
    staging.Directory = std::move(made);
    staging.Marker = MakeMarker(staging.Directory.Get());
    return true;
  }
  return false;
}

}  // namespace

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
    EmptyStagingFolder(staging.Directory.Get(), std::move(staging.Marker));
    if (stillNamed) RemoveStagingFolder(AT_FDCWD, name.c_str());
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
      // "-": killed between the claim and its time, a moment with nothing else in it.
      if (time == "-" || time == expected) ::unlinkat(folder, name.c_str(), 0);
    }
  }
  // Whatever the name holds now, it is no claim of this folder's any more.
  ::unlinkat(staging, kClaimName, 0);
}

}  // namespace

bool RecordClaim(const std::string& name, const struct stat* made) {
  const Staging& staging = State().CopyStaging;
  if (!staging.Directory || !staging.Marker) return false;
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
    const FileDescriptor marker = TakeAbandonedMarker(staging.Get());
    if (marker) RemoveRecordedClaim(folder, staging.Get());
  }
  ::closedir(dir);
}

}  // namespace platform::posix
