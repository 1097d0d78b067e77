// The byte-moving part of the file copy: copy_file_range, then sendfile, then read/write, each
// in blocks that let the window stay alive while one large file is copied.
#include "platform/posix/copy_data.h"

#include <sys/sendfile.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/file_copy.h"
#include "platform/posix/file_state.h"

namespace platform::posix {

namespace {

// The most one in-kernel call moves; between calls the window gets its turn
// (platform::KeepWindowAlive, a clock reading when nothing is due). One call could move a
// gigabyte, which onto a USB stick or through FUSE freezes the window for a minute; 2 MiB took
// 0.3 s at worst onto exFAT through FUSE on a busy machine here, while a picture of a few MiB
// still goes in one to three calls. The win32 backend lets the window in between its 64 KiB
// pieces the same way.
constexpr size_t kChunk = size_t{2} << 20;

// Errors after which the next way may be tried: the call is missing or these descriptors
// (file systems, kinds of file) are not supported. A failed call moves no offset.
bool MeansUnsupported(int error) {
  return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP;
}

// Between two blocks: the window's turn, and the tests' moment to change the source.
void BetweenBlocks() {
  platform::KeepWindowAlive();
  const auto& hook = CopyWaysForTests().BetweenBlocks;
  if (hook) hook();
}

}  // namespace

CopyOutcome CopyByRange(int from, int to) { return CopyByRangeUpTo(from, to, 0); }

namespace {

// CopyByRangeUpTo, also telling how many bytes it moved.
CopyOutcome CountedRange(int from, int to, uint64_t size, uint64_t& total) {
  total = 0;
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
    // Older kernels answer 0 at once for files whose size they do not know (procfs, some
    // FUSE file systems); an end found before any byte is left to the next way to confirm.
    if (copied == 0) return total > 0 ? CopyOutcome::Done : CopyOutcome::Unsupported;
    if (copied > 0) {
      total += static_cast<uint64_t>(copied);
      // The size the source had when it was opened is all there is to copy: asking again only
      // to hear 0 would cost a call per file. A file still growing is copied as it was.
      if (size > 0 && total >= size) return CopyOutcome::Done;
      BetweenBlocks();
      continue;
    }
    if (errno == EINTR) continue;
    return MeansUnsupported(errno) ? CopyOutcome::Unsupported : CopyOutcome::Failed;
  }
}

}  // namespace

CopyOutcome CopyByRangeUpTo(int from, int to, uint64_t size) {
  uint64_t total = 0;
  return CountedRange(from, to, size, total);
}

CopyOutcome CopyBySendfile(int from, int to) {
  for (;;) {
    const ssize_t copied = ::sendfile(to, from, nullptr, kChunk);
    if (copied == 0) return CopyOutcome::Done;
    if (copied > 0) {
      BetweenBlocks();
      continue;
    }
    if (errno == EINTR) continue;
    return MeansUnsupported(errno) ? CopyOutcome::Unsupported : CopyOutcome::Failed;
  }
}

CopyOutcome CopyByReadWrite(int from, int to) {
  std::vector<char> buffer(size_t{1} << 17);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got == 0) return CopyOutcome::Done;
    if (got < 0) {
      if (errno == EINTR) continue;
      return CopyOutcome::Failed;
    }
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(got))) return CopyOutcome::Failed;
    BetweenBlocks();
  }
}

namespace {

// Whether the source's times, as read at `opened`, may stay the same through a rewrite in place
// during its copy: times kept to whole milliseconds or coarser (FAT 2 s; exFAT and sshfs through
// FUSE 1 s; exFAT 10 ms) of a file last changed less than a minute ago (by this machine's clock,
// which a share's server may be a little off), so that a rewrite now may fall in the same tick.
// Times kept to the nanosecond, or older, change with any write.
bool TimesMayHideARewrite(const struct stat& opened) {
  constexpr long kMillisecond = 1000 * 1000;
  constexpr time_t kRecent = 60;
  if (opened.st_mtim.tv_nsec % kMillisecond != 0) return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return opened.st_mtim.tv_sec >= now.tv_sec - kRecent;
}

// A hash of bytes (64-bit FNV-1a), to tell two versions of a source apart.
uint64_t Hash(uint64_t hash, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    hash = (hash ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ull;
  }
  return hash;
}
constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;

// The copy where the times cannot show a rewrite: the bytes pass through here and are hashed as
// they are written, and the source is then read once more from `fromStart`. A copy that mixes
// two versions of the source hashes unlike the source as it is now. (The copy itself is not
// read back: fusefat answers the last bytes of a file still open for writing with zeros.)
bool CopyCheckedBySecondRead(int from, off_t fromStart, int to, uint64_t size) {
  std::vector<char> buffer(size_t{1} << 20);
  uint64_t written = kHashStart;
  for (uint64_t done = 0; done < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
    const ssize_t got = ::read(from, buffer.data(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !WriteAll(to, buffer.data(), static_cast<size_t>(got))) return false;
    written = Hash(written, buffer.data(), static_cast<size_t>(got));
    done += static_cast<uint64_t>(got);
    BetweenBlocks();
  }
  char extra = 0;
  if (::read(from, &extra, 1) != 0) return false;  // grown, or unreadable
  uint64_t again = kHashStart;
  for (uint64_t done = 0; done < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
    const ssize_t got = ::pread(from, buffer.data(), want, fromStart + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    again = Hash(again, buffer.data(), static_cast<size_t>(got));
    done += static_cast<uint64_t>(got);
    BetweenBlocks();
  }
  return again == written;
}

}  // namespace

bool CopyData(int from, int to, uint64_t size) {
  // A rewrite at the same size is seen by the caller in the source's times, except where they
  // are too coarse: there the copy is checked by a second read of the source.
  struct stat opened {};
  if (size > 0 && ::fstat(from, &opened) == 0 && TimesMayHideARewrite(opened)) {
    const off_t fromStart = ::lseek(from, 0, SEEK_CUR);
    return fromStart >= 0 && CopyCheckedBySecondRead(from, fromStart, to, size);
  }
  // copy_file_range, counted, says whether all of it came without asking for the offsets.
  uint64_t total = 0;
  const CopyOutcome byRange = CountedRange(from, to, size, total);
  if (byRange == CopyOutcome::Done) return size == 0 || total == size;
  if (byRange == CopyOutcome::Failed) return false;
  // The other ways take over where it stopped.
  CopyOutcome rest = CopyBySendfile(from, to);
  if (rest == CopyOutcome::Unsupported) rest = CopyByReadWrite(from, to);
  if (rest != CopyOutcome::Done) return false;
  // Each way stops at the source's end; an end found before the size the source had when it
  // was opened means it was cut or rewritten meanwhile, and what was copied is a fragment.
  if (size == 0) return true;
  const off_t end = ::lseek(to, 0, SEEK_CUR);
  return end >= 0 && static_cast<uint64_t>(end) == size;
}

}  // namespace platform::posix
