// The copies' batch on Linux: finished copies wait here, complete but not yet named, until the
// batch is settled (copy_batch.cpp says how and why).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/posix/file_state.h"

namespace platform::posix {

// How a finished copy takes its name in the bound target folder.
enum class Naming {
  Unnamed,        // an O_TMPFILE file, linked under the name, which was free
  StagedNew,      // a temporary in the staging folder, renamed without replacing
  StagedReplace,  // a temporary in the staging folder, renamed over the file the user approved
};

struct PendingCopy {
  FileDescriptor File;  // open for writing; the data is complete
  Naming Way = Naming::Unnamed;
  int Staging = -1;           // the folder of the temporary (the staging folder's descriptor)
  std::string TemporaryName;  // its name there; empty for an unnamed file
  std::string Name;           // the target's name in the bound folder
  Text Target;                // the target as the program named it, for the failure box
  uint64_t Size = 0;
};

// Takes a finished copy into the batch; settles the batch first when it is full.
void AddPendingCopy(PendingCopy copy);

// Makes the batch durable and names it (SettleCopies without giving out the failures): called
// before the target folder or the staging folder of the copies is let go. Returns how many of
// the batch's copies could not be named.
size_t SettlePendingCopies();

// Whether a copy waiting in the batch is to take `name`, or a name that differs from it only in
// case: on a drive that ignores case (exFAT, FAT) that copy, once named, is the file a probe of
// `name` would find, so the batch is settled before such a probe.
bool PendingNameLike(const std::string& name);

// A copy that failed for a reason the user has to hear of.
void RecordCopyFailure(const Text& target);

// Whether a failure with this errno is one the user has to hear of (no room, a failing or
// vanished drive), unlike the refusals by the files' nature (a folder in the way, a name taken).
bool IsLoudError(int error);

// Gives the pending copy its name in the folder open as `into`: 0, or the errno of the failure.
// In file_copy.cpp, beside the other ways of naming.
int NamePendingCopy(PendingCopy& copy, int into);

}  // namespace platform::posix
