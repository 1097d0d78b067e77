// What the machine can do without the program: the bare system calls that the survey and the
// copy stand on, written as tightly as the task allows. The program is measured against them.
#pragma once

#include <string>

#include "bench_common.h"

namespace bench {

// An opendir/readdir loop that skips "." and ".." and judges each name's extension by the
// program's rule, on the name's bytes as the kernel hands them over.
SurveyCounts BareSurvey(const std::string& folder);

// For each entry of `from`: open it, create or truncate the same name in `to`, and move the
// bytes with copy_file_range. No checks beyond what the calls report.
// How the bare copy loop makes its copies durable: not at all (the system writes them out in its
// own time), one syncfs of the target's file system at the end, or each file's data and the
// folder's entries flushed before the next file, the new file written beside the old one and
// renamed over it (what a question before every replacement demands).
enum class Durable { No, SyncfsAtEnd, EachFile };
void BareCopy(const std::string& from, const std::string& to, Durable durable = Durable::No);

}  // namespace bench
