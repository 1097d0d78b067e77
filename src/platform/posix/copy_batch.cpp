// The copies' batches on Linux. A finished copy is not named at once: its data would reach the
// disk in the system's own time (half a minute on a default system, later on a busy one), after
// its name, and a power cut or a stick pulled in between leaves the picture empty under its name.
// So a copy's file, unnamed or staged, waits here open while the next ones are written; the
// batch is settled before every question, at the end of the copy and whenever it holds enough:
// the data of all its files is made durable together, then each takes its name, then the target
// folder's entries are flushed once. A flush per file in sequence would cost a journal commit
// per picture (twenty times the copy's own time for small pictures here).
//
// How the data is made durable: each file's write-back is started as soon as it is complete
// (sync_file_range SYNC_FILE_RANGE_WRITE), so the drive works while the next pictures are
// read; the settling then waits for it in pieces of 2 MiB, letting the window in between, and
// ends with one syncfs of the target's file system, which commits the journal once for the whole
// batch. syncfs also writes what other programs left dirty on that file system: after our own
// data has been written back that is all it adds, at most what the kernel's dirty limits let
// them hold, and only once per batch; a batch of one or two files is flushed by fdatasync of
// its own files instead, which never waits for anyone else's. FUSE file systems (exFAT and NTFS
// sticks) do not pass syncfs to their daemon, so there every file is flushed by fdatasync.
#include "platform/posix/copy_batch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace platform {
namespace posix {

namespace {

constexpr size_t kMostFiles = 64;                     // open descriptors of one batch
constexpr uint64_t kMostBytes = uint64_t{256} << 20;  // data of one batch
constexpr uint64_t kPiece = uint64_t{2} << 20;        // waited for between the window's turns
constexpr size_t kOwnFlushUpTo = 2;                   // files flushed one by one, not by syncfs
constexpr long kFuseMagic = 0x65735546;

struct Batch {
  std::vector<PendingCopy> Copies;
  uint64_t Bytes = 0;
  CopyFailures Failures;
  bool Settling = false;
};

Batch& TheBatch() {
  static Batch batch;
  return batch;
}

// A quarter of the descriptors the process may hold, so that the copy never runs out of them
// for its sources, its folders and whatever else the program has open.
size_t MostFiles() {
  static const size_t most = [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return kMostFiles;
    }
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 4), 1, kMostFiles);
  }();
  return most;
}

bool OnFuse(int fd) {
  struct statfs info {};
  return ::fstatfs(fd, &info) == 0 && info.f_type == kFuseMagic;
}

// Waits until the file's data has been written to the drive, a piece at a time. False on a
// write error; true also where the call is not supported (the flush after it then does all).
bool WaitForData(int fd, uint64_t size) {
  constexpr unsigned kAll =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  for (uint64_t offset = 0; offset < size; offset += kPiece) {
    platform::KeepWindowAlive();
    if (::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(kPiece), kAll) == 0) {
      continue;
    }
    if (errno == EINTR) {
      offset -= kPiece;
      continue;
    }
    return errno == EINVAL || errno == ESPIPE || errno == ENOSYS;
  }
  return true;
}

int FlushOne(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void Fail(PendingCopy& copy) {
  RecordCopyFailure(copy.Target);
  copy.File.Close();  // an unnamed file goes with it
  if (!copy.TemporaryName.empty()) ::unlinkat(copy.Staging, copy.TemporaryName.c_str(), 0);
  copy.TemporaryName.clear();
}

size_t Settle() {
  Batch& batch = TheBatch();
  if (batch.Copies.empty() || batch.Settling) return 0;
  batch.Settling = true;
  std::vector<PendingCopy> copies = std::move(batch.Copies);
  batch.Copies.clear();
  batch.Bytes = 0;
  const int into = State().Target.Directory.Get();

  // The data, on the disk before any name.
  std::vector<bool> good(copies.size(), true);
  for (size_t i = 0; i < copies.size(); ++i) {
    if (!WaitForData(copies[i].File.Get(), copies[i].Size)) good[i] = false;
  }
  const bool fuse = OnFuse(copies.front().File.Get());
  if (fuse || copies.size() <= kOwnFlushUpTo) {
    for (size_t i = 0; i < copies.size(); ++i) {
      platform::KeepWindowAlive();
      if (good[i] && FlushOne(copies[i].File.Get()) != 0) good[i] = false;
    }
  } else if (::syncfs(copies.front().File.Get()) != 0) {
    // Which file's data was lost is not known: none of them is named.
    std::fill(good.begin(), good.end(), false);
  }

  // The names, then the folder's entries once.
  bool anyNamed = false;
  std::vector<bool> named(copies.size(), false);
  for (size_t i = 0; i < copies.size(); ++i) {
    PendingCopy& copy = copies[i];
    if (!good[i] || into < 0) {
      Fail(copy);
      continue;
    }
    const int error = NamePendingCopy(copy, into);
    if (error == 0) {
      named[i] = anyNamed = true;
      copy.TemporaryName.clear();
    } else if (IsLoudError(error)) {
      Fail(copy);
    } else {
      copy.File.Close();
      if (!copy.TemporaryName.empty()) ::unlinkat(copy.Staging, copy.TemporaryName.c_str(), 0);
    }
  }
  if (anyNamed) {
    platform::KeepWindowAlive();
    int flushed = ::fsync(into);
    // A folder that could only be opened as a path (written, not read) has no fsync of its own.
    if (flushed != 0 && (errno == EBADF || errno == EINVAL) && !fuse) {
      const FileDescriptor folder(::openat(into, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      flushed = folder ? ::fsync(folder.Get()) : ::syncfs(into);
    }
    if (flushed != 0 && errno != EINVAL && errno != EROFS) {
      // Named, but perhaps not for good: told rather than left to chance.
      for (size_t i = 0; i < copies.size(); ++i) {
        if (named[i]) RecordCopyFailure(copies[i].Target);
      }
    }
  }
  batch.Settling = false;
  return static_cast<size_t>(std::count(named.begin(), named.end(), false));
}

}  // namespace

void AddPendingCopy(PendingCopy copy) {
  Batch& batch = TheBatch();
  // The drive starts on this file's data while the next pictures are read.
  ::sync_file_range(copy.File.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  batch.Bytes += copy.Size;
  batch.Copies.push_back(std::move(copy));
  if (batch.Copies.size() >= MostFiles() || batch.Bytes >= kMostBytes) Settle();
}

size_t SettlePendingCopies() { return Settle(); }

void RecordCopyFailure(const Text& target) {
  CopyFailures& failures = TheBatch().Failures;
  if (failures.Count++ == 0) failures.First = target;
}

bool IsLoudError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS:
    case ENODEV:
    case ENXIO:
    case ENOTCONN:
    case ESTALE:
    case ETIMEDOUT:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return true;
    default:
      return false;
  }
}

}  // namespace posix

CopyFailures SettleCopies() {
  posix::SettlePendingCopies();
  return std::exchange(posix::TheBatch().Failures, CopyFailures());
}

}  // namespace platform
