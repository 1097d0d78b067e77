// The copies' batch on Windows: the staged files whose data is written but not yet on the disk
// nor named, and the failures the user is to hear of (copy_batch.cpp says why and how).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/win32/guards.h"

namespace platform::win32 {

// One copy whose data is complete in its staged file, waiting for its flush and its name.
struct StagedCopy {
  FileGuard File;        // the staged file, open for writing and delete, without sharing
  std::wstring Target;   // the target's path as the copy was given it
  bool Replace = false;  // the target held the file the user said Yes to
  uint64_t Bytes = 0;    // its size, for the batch's bound
  FileGuard Source;      // the source, open as it was read
  LONGLONG SourceSize = 0, SourceWritten = 0, SourceChanged = 0;  // as it was when read
};

// Adds a staged copy to the batch; a batch that reaches its bound (open files, bytes) is settled
// at once.
void AddToBatch(StagedCopy copy);

// Flushes the batch's files, names them and flushes their folder's entries: what SettleCopies
// does, without handing over the failures (they wait for the next SettleCopies). True when
// every copy of the batch got its name. Called at the end of a sequence of copies too, so that
// the staging folder is removed only once nothing is left in it to name.
bool SettleBatch();

// Whether a copy to `path` (compared case-blind, as the file system does) waits in the batch:
// a probe of that name settles the batch first, so that it sees what the copy made.
bool WaitsInBatch(const std::wstring& path);

// Counts a copy to `target` that failed with `error` among those the user is told of, when
// the error is one of that kind: no room, an input or output error, a drive gone. Returns false,
// for the copy's own `return`.
bool CountFailure(const std::wstring& target, DWORD error);

// Lets go of the handle the batch flushes its folder's entries through; at the end of a
// sequence of copies, after SettleBatch.
void EndBatchFolder();

// `folder` (a path to the folder or one ending in a separator) opened so that it can be
// flushed; none on failure, with the error.
FileGuard OpenForFlush(const std::wstring& folder);

// Makes the entries of `folder` (a path to the folder or one ending in a separator) durable:
// FlushFileBuffers on the folder's own handle. False when the flush failed in a way that says
// the drive is in trouble; a file system that has no such flush is taken at its word.
bool FlushFolder(const std::wstring& folder);

}  // namespace platform::win32
