// The copies' batches on Linux. A finished copy is not named at once: its data would reach the
// disk in the system's own time (half a minute on a default system, later on a busy one), after
// its name, and a power cut or a stick pulled in between leaves the picture empty under its name.
// So a copy's file, unnamed or staged, waits here open while the next ones are written; the
// batch is settled before every question, at the end of the copy, whenever it holds enough
// (8,192 files or 256 MiB) and after two seconds: the data of all its files is made durable
// together, then each takes its name, then the target folder's entries are flushed once. A flush
// per file in sequence would cost a journal commit per picture (twenty times the copy's own time
// for small pictures here).
//
// How the data is made durable: one syncfs of the target's file system for the whole batch,
// which writes the data out and commits the journal once; its work is done by the kernel's
// flusher threads, so it costs the program next to no CPU, where fdatasync or sync_file_range
// write the data out in the caller. syncfs also writes what other programs left dirty on that
// file system: on a busy disk a batch can wait for them, at most what the kernel's dirty limits
// let them hold, once per batch (a copy that ends in "sync", as users are told to do, waits
// for everything on every file system). A batch of one or two files, the one before a
// question above all, is flushed by fdatasync of its own files instead, which never waits for
// anyone else's. FUSE file systems (exFAT and NTFS sticks) do not pass syncfs to their daemon
// (only virtiofs does), so there every file is flushed by fdatasync. A flush that may take a
// while runs on a thread beside the window, which keeps its turns meanwhile.
#include "platform/posix/copy_batch.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cwctype>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/posix/file_copy.h"

namespace platform {
namespace posix {

namespace {

constexpr size_t kMostFiles = 8192;                     // open descriptors of one batch
constexpr uint64_t kMostBytes = uint64_t{256} << 20;    // data of one batch
constexpr uint64_t kFlushHereUpTo = uint64_t{1} << 20;  // flushed without a thread
// A batch also ends after this long, so that on a slow drive the pictures take their names as
// the copy goes on, not all at its end, and what a power cut can find unnamed stays small.
constexpr std::chrono::seconds kLongestWait{2};
constexpr size_t kOwnFlushUpTo = 2;  // files flushed one by one, not by syncfs
constexpr long kFuseMagic = 0x65735546;

struct Batch {
  std::vector<PendingCopy> Copies;
  std::unordered_set<std::u32string> FoldedNames;  // the copies' names, case folded
  uint64_t Bytes = 0;
  std::chrono::steady_clock::time_point Started;
  CopyFailures Failures;
  bool Settling = false;
};

Batch& TheBatch() {
  static Batch batch;
  return batch;
}

// A quarter of the descriptors the process may hold, so that the copy never runs out of them
// for its sources, its folders and whatever else the program has open. The soft limit is
// raised towards the hard one first, as any process may: 1,024 by default on a desktop, a
// batch of 256 small pictures would end in a journal commit every 13 MiB.
size_t MostFiles() {
  static const size_t most = [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return size_t{64};
    const rlim_t wanted = static_cast<rlim_t>(kMostFiles) * 4;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
      rlimit raised = limit;
      raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return kMostFiles;
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 4), 1, kMostFiles);
  }();
  return most;
}

bool OnFuse(int fd) {
  struct statfs info {};
  return ::fstatfs(fd, &info) == 0 && info.f_type == kFuseMagic;
}

int FlushOne(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Runs `flush` on a thread of its own while this one keeps giving the window its turns: a batch
// of hundreds of MiB onto a slow stick takes minutes, and neither syncfs nor fdatasync can be
// asked to stop in between. The thread only flushes; nothing of the program's state is touched
// there.
void FlushWhileAlive(const std::function<void()>& flush) {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::thread worker([&] {
    flush();
    const std::lock_guard<std::mutex> hold(lock);
    done = true;
    ended.notify_one();
  });
  std::unique_lock<std::mutex> hold(lock);
  while (!done) {
    hold.unlock();
    platform::KeepWindowAlive();
    hold.lock();
    ended.wait_for(hold, std::chrono::milliseconds(20), [&] { return done; });
  }
  hold.unlock();
  worker.join();
}

void Fail(PendingCopy& copy) {
  RecordCopyFailure(copy.Target);
  copy.File.Close();  // an unnamed file goes with it
  if (!copy.TemporaryName.empty()) ::unlinkat(copy.Staging, copy.TemporaryName.c_str(), 0);
  copy.TemporaryName.clear();
}

// A name with its letters in one case, as a drive that ignores case compares them: each UTF-8
// character upper-cased by the Unicode tables (C.UTF-8); a byte that is not UTF-8 stays itself.
std::u32string Folded(const std::string& name) {
  static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::u32string folded;
  folded.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC2 ? 2
                                         : 0;
    char32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    bool valid = length != 0 && i + length <= name.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      folded.push_back(0xDC00 + lead);  // as Python keeps undecodable bytes
      ++i;
      continue;
    }
    if (code < 0x80) {
      code = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    } else if (unicode != locale_t{}) {
      code = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(code), unicode));
    }
    folded.push_back(code);
    i += length;
  }
  return folded;
}

size_t Settle() {
  Batch& batch = TheBatch();
  if (batch.Copies.empty() || batch.Settling) return 0;
  batch.Settling = true;
  std::vector<PendingCopy> copies = std::move(batch.Copies);
  const uint64_t bytes = batch.Bytes;
  batch.Copies.clear();
  batch.FoldedNames.clear();
  batch.Bytes = 0;
  const int into = State().Target.Directory.Get();

  // The data, on the disk before any name. A small batch (a picture or two before a question)
  // is flushed here and at once; one that may take a while, on a thread beside the window.
  std::vector<bool> good(copies.size(), true);
  const bool fuse = OnFuse(copies.front().File.Get());
  const bool ownFlushes = fuse || copies.size() <= kOwnFlushUpTo;
  const auto flush = [&] {
    const auto& slowDrive = CopyWaysForTests().WhileFlushing;
    if (slowDrive) slowDrive();
    if (!ownFlushes) {
      // Which file's data was lost is not known: none of them is named.
      if (::syncfs(copies.front().File.Get()) != 0) std::fill(good.begin(), good.end(), false);
      return;
    }
    for (size_t i = 0; i < copies.size(); ++i) {
      if (FlushOne(copies[i].File.Get()) != 0) good[i] = false;
    }
  };
  if (ownFlushes && !fuse && bytes < kFlushHereUpTo) {
    flush();
  } else {
    FlushWhileAlive(flush);
  }

  // The names, then the folder's entries once. A folder that could only be opened as a path
  // (written, not read) has no fsync of its own; its entries then go to the disk through one
  // of the batch's files, on the same file system, held open for that.
  const bool pathOnly = into >= 0 && (::fcntl(into, F_GETFL) & O_PATH) != 0;
  const FileDescriptor sameDisk(pathOnly ? ::fcntl(copies.front().File.Get(), F_DUPFD_CLOEXEC, 0)
                                         : -1);
  bool anyNamed = false;
  std::vector<bool> named(copies.size(), false);
  for (size_t i = 0; i < copies.size(); ++i) {
    PendingCopy& copy = copies[i];
    // Naming takes a few requests per file, more through FUSE: thousands take seconds there.
    platform::KeepWindowAlive();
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
    int flushed = -1;
    if (!pathOnly) {
      flushed = ::fsync(into);
    } else if (!sameDisk) {
      errno = EBADF;
    } else {
      flushed = fuse ? ::fsync(sameDisk.Get()) : ::syncfs(sameDisk.Get());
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
  const auto now = std::chrono::steady_clock::now();
  if (batch.Copies.empty()) batch.Started = now;
  batch.Bytes += copy.Size;
  batch.FoldedNames.insert(Folded(copy.Name));
  batch.Copies.push_back(std::move(copy));
  if (batch.Copies.size() >= MostFiles() || batch.Bytes >= kMostBytes ||
      now - batch.Started >= kLongestWait) {
    Settle();
  }
}

size_t SettlePendingCopies() { return Settle(); }

bool PendingNameLike(const std::string& name) {
  const Batch& batch = TheBatch();
  return !batch.FoldedNames.empty() && batch.FoldedNames.count(Folded(name)) != 0;
}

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
    case ENOLCK:  // a name that could not be claimed safely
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
