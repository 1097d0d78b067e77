// What the Linux benchmark needs of the system: generated folders, child processes and their
// peak memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench_common.h"

namespace bench {

// --- Folders
void MakeFolder(const std::string& path);
// Removes the folder and everything below it; nothing when it is missing.
void RemoveTree(const std::string& path);
// Creates `count` empty files named by NameFor in `folder` (mknodat, no descriptor each).
void CreateEmptyFiles(const std::string& folder, int64_t count);
// Creates `count` files of `size` bytes of varied content named by ImageNameFor.
void CreateImageFiles(const std::string& folder, int64_t count, int64_t size);
// Number of entries and total bytes of the regular files directly in `folder`.
struct FolderTally {
  int64_t Files = 0;
  int64_t Bytes = 0;
};
FolderTally Tally(const std::string& folder);

// --- Processes
// Runs the program with these arguments (argv[0] included), waits, and gives its exit status.
// `output`, when given, receives what the child wrote to its standard output.
int RunChild(const std::vector<std::string>& argv, std::string* output = nullptr);

// CPU seconds (user + system) used so far by this process and by the children it waited for
// (getrusage RUSAGE_SELF + RUSAGE_CHILDREN): the program's own work and cp's alike.
double CpuSecondsSoFar();

// This process's resident-set high-water mark in KiB (/proc/self/status, VmHWM).
int64_t PeakResidentKiB();

// A line about the machine: cores, memory, kernel, and the file system under `folder`.
std::string DescribeMachine(const std::string& folder);

}  // namespace bench
