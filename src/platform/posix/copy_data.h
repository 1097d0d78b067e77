// Moving a file's bytes from one descriptor to another by the fastest way the kernel offers.
// Separate from the file copy so that each way can be tested, including those a given file
// system never falls back to.
#pragma once

#include <cstdint>

namespace platform::posix {

enum class CopyOutcome {
  Done,         // everything up to the end of the source was written
  Failed,       // a read or write failed; the target holds an unknown part
  Unsupported,  // this way does not work for these descriptors; nothing was lost, try another
};

// Each copies from the current offset of `from` to its end, appending at the offset of `to`,
// and calls platform::KeepWindowAlive between its blocks of at most a few MiB.
CopyOutcome CopyByRange(int from, int to);  // copy_file_range: in-kernel, may share extents
// The same, ending without a last call once `size` bytes are copied (0: the size is unknown).
CopyOutcome CopyByRangeUpTo(int from, int to, uint64_t size);
CopyOutcome CopyBySendfile(int from, int to);  // sendfile: in-kernel, no user-space buffer
CopyOutcome CopyByReadWrite(int from, int to);

// The three in that order, each taking over where the one before stopped, from the start of
// `from` into `to`, a new and empty file. `size` is the
// source's size when it was opened, 0 when unknown (procfs reports 0 for files with content);
// when known, a copy that did not write exactly that many bytes (the source ended early, or
// grew) is a failure. Where the source's times are too coarse to show a rewrite during the copy
// (whole milliseconds or coarser, last changed within a minute), the bytes are copied through a
// buffer and hashed, and the source is read a second time: a copy unlike the source as it is
// then is a failure.
bool CopyData(int from, int to, uint64_t size = 0);

}  // namespace platform::posix
