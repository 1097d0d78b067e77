// The bare readdir loop and the bare copy_file_range loop.
#include "limits_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_common.h"

namespace bench {

// A folder that cannot be opened gives all-zero counts instead of failing; the callers notice
// because they compare Entries with the expected size or require it to be above zero.
SurveyCounts BareSurvey(const std::string& folder) {
  SurveyCounts counts;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return counts;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    // Only these two exact names are skipped: a file called ".jpg" still counts as an entry,
    // though as Other, because its dot opens the name.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    counts.Add(ClassifyName(name, std::strlen(name)));
  }
  ::closedir(dir);
  return counts;
}

// Expects `from` to hold regular files only, since copy_file_range refuses a directory and that
// ends in Fail.
void BareCopy(const std::string& from, const std::string& to, Durable durable) {
  DIR* dir = ::opendir(from.c_str());
  if (dir == nullptr) Fail("cannot read " + from);
  const int toFd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (toFd < 0) Fail("cannot open " + to);
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const int in = ::openat(::dirfd(dir), name, O_RDONLY | O_CLOEXEC);
    // Replacing whole, as a question before every file asks for: a new file, flushed, renamed
    // over the old one, and the folder flushed.
    const bool whole = durable == Durable::EachFile;
    const std::string temporary = std::string(name) + ".new";
    const int out = ::openat(toFd, whole ? temporary.c_str() : name,
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) Fail(std::string("cannot open ") + name);
    // One call may move fewer bytes than asked, so it repeats until 0 marks the end of the input;
    // the null offsets make both file positions advance by themselves.
    while (true) {
      const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      if (copied == 0) break;
      if (copied < 0) Fail(std::string("copy_file_range failed on ") + name);
    }
    // The order matters: the data reaches the disk before the rename, so the final name never
    // stands for unflushed content after a crash.
    if (whole && (::fdatasync(out) != 0 || ::renameat(toFd, temporary.c_str(), toFd, name) != 0 ||
                  ::fsync(toFd) != 0)) {
      Fail(std::string("the flush failed on ") + name);
    }
    ::close(in);
    ::close(out);
  }
  if (durable == Durable::SyncfsAtEnd && ::syncfs(toFd) != 0) Fail("syncfs failed");
  ::close(toFd);
  ::closedir(dir);
}

}  // namespace bench
