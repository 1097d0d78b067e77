// Generated folders, child processes and machine facts for the Linux benchmark.
#include "bench_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Creates and removes the folders the Linux benchmark works on, runs child processes, and reads
// CPU time, peak memory and machine facts from the system. The folder functions open a directory
// once and address its entries relative to that descriptor. Most errors end the process through
// Fail, which is why those paths release nothing first. RunChild waits for its child before
// returning, and that wait is what lets CpuSecondsSoFar include the child's time.
extern char** environ;

namespace bench {

void MakeFolder(const std::string& path) {
  // An existing path is accepted as it is, and the parent must already exist because mkdir creates
  // a single level.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    Fail("cannot create " + path + ": " + std::strerror(errno));
  }
}

namespace {

// Empties the folder open as `fd`, descending into subfolders; closes `fd`.
void EmptyFolderAt(int fd, const std::string& path) {
  // From here the directory stream owns the descriptor, and closing the stream closes it, so
  // callers must not close it again.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) Fail("cannot read " + path);
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // Unlinking first saves a stat per entry: files and symbolic links go in this one call, and
    // EISDIR is how Linux reports a real subfolder.
    if (::unlinkat(::dirfd(dir), name, 0) == 0) continue;
    if (errno != EISDIR) Fail("cannot remove " + path + "/" + name);
    const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (child < 0) Fail("cannot open " + path + "/" + name);
    EmptyFolderAt(child, path + "/" + name);
    // A folder can be removed only once empty, so this has to follow the recursive call.
    if (::unlinkat(::dirfd(dir), name, AT_REMOVEDIR) != 0)
      Fail("cannot remove " + path + "/" + name);
  }
  ::closedir(dir);
}

int OpenFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open " + folder);
  return fd;
}

}  // namespace

void RemoveTree(const std::string& path) {
  // O_NOFOLLOW keeps a symbolic link at `path` from being entered. The open fails instead, and the
  // branch below removes the link and leaves its target alone.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    if (::unlink(path.c_str()) != 0) Fail("cannot remove " + path);
    return;
  }
  EmptyFolderAt(fd, path);
  if (::rmdir(path.c_str()) != 0) Fail("cannot remove " + path);
}

void CreateEmptyFiles(const std::string& folder, int64_t count) {
  const int fd = OpenFolder(folder);
  for (int64_t i = 0; i < count; ++i) {
    // An existing name makes this fail, so the folder must not already hold files from an earlier
    // call.
    if (::mknodat(fd, NameFor(i).c_str(), S_IFREG | 0644, 0) != 0) {
      Fail("cannot create " + folder + "/" + NameFor(i) + ": " + std::strerror(errno));
    }
  }
  ::close(fd);
}

void CreateImageFiles(const std::string& folder, int64_t count, int64_t size) {
  const int folderFd = OpenFolder(folder);
  // Rounds up to whole 8-byte words: a size of 10 gives 17 / 8 = 2 words, of which only 10 bytes
  // are written.
  std::vector<uint64_t> content(static_cast<size_t>(size + 7) / 8);
  // The fixed seed gives the same contents on each call, and keeping the state outside the loop
  // makes each file continue the sequence rather than repeat it.
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int64_t i = 0; i < count; ++i) {
    FillIncompressible(content, state);
    const std::string name = ImageNameFor(i);
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create " + folder + "/" + name);
    const char* data = reinterpret_cast<const char*>(content.data());
    // write may accept fewer bytes than asked. With size 10 and 6 written, `left` is 4 and the
    // next write starts at offset 6. A size of 0 leaves the file empty.
    for (int64_t left = size; left > 0;) {
      const ssize_t written = ::write(fd, data + (size - left), static_cast<size_t>(left));
      if (written <= 0) Fail("cannot write " + folder + "/" + name);
      left -= written;
    }
    ::close(fd);
  }
  ::close(folderFd);
}

FolderTally Tally(const std::string& folder) {
  FolderTally tally;
  const int fd = OpenFolder(folder);
  DIR* dir = ::fdopendir(fd);
  while (const dirent* entry = ::readdir(dir)) {
    struct stat info {};
    // Links are judged as themselves, so they fail the regular-file test below, as do the "." and
    // ".." folders. An entry that cannot be examined is left out of the tally.
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    ++tally.Files;
    tally.Bytes += info.st_size;
  }
  ::closedir(dir);
  return tally;
}

int RunChild(const std::vector<std::string>& argv, std::string* output) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end with a null pointer. The other pointers refer into `argv`, which
  // outlives the spawn.
  args.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (output != nullptr) {
    // Close-on-exec drops both pipe ends in the child, while the duplicate made on standard output
    // stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) Fail("cannot make a pipe");
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  }
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly rather than through errno.
  if (spawned != 0) Fail("cannot start " + argv[0]);
  // The parent must close its write end, or read would never report end of file. Reading comes
  // before waiting because a child that fills the pipe blocks until someone drains it.
  if (output != nullptr) {
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail("cannot read from " + argv[0]);
      output->append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("cannot wait for " + argv[0]);
  }
  // An exit status of 3 is returned as 3; death by signal 9 becomes 137, as shells report it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double CpuSecondsSoFar() {
  const auto seconds = [](const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  return seconds(self) + seconds(children);
}

int64_t PeakResidentKiB() {
  // VmHWM belongs to this process image alone. getrusage's ru_maxrss would also carry the
  // peak of the image before exec, which for a spawned child is its parent's.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // stoll skips the blanks after the label and stops at the unit. -1 is returned when no such
    // line is found.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

std::string DescribeMachine(const std::string& folder) {
  std::ostringstream out;
  struct sysinfo info {};
  ::sysinfo(&info);
  struct utsname names {};
  ::uname(&names);
  std::string model = "unknown";
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) {
      // Skips the colon and the space after it. The first core's entry stands for all, and
      // "unknown" stays if there is no such line.
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  // The file system is the mount with the longest mount point that holds the folder.
  char resolved[PATH_MAX];
  // Mount points are absolute, so relative parts and links are resolved before prefixes are
  // compared.
  const std::string where = ::realpath(folder.c_str(), resolved) ? resolved : folder;
  std::string device = "?", mountPoint, type = "?", options;
  std::ifstream mounts("/proc/self/mounts");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string dev, point, fsType, opts;
    fields >> dev >> point >> fsType >> opts;
    // The match must end at a path boundary: /data holds /data/x but not /database.
    const bool holds = where.rfind(point, 0) == 0 &&
                       (point == "/" || where.size() == point.size() || where[point.size()] == '/');
    // On equal length the later line wins, so a file system mounted over another at the same point
    // is the one reported.
    if (holds && point.size() >= mountPoint.size()) {
      device = dev, mountPoint = point, type = fsType, options = opts;
    }
  }
  out << "- CPU: " << ::sysconf(_SC_NPROCESSORS_ONLN) << " cores (nproc), " << model << "\n"
      << "- Memory: " << (static_cast<uint64_t>(info.totalram) * info.mem_unit >> 20) << " MiB\n"
      << "- Kernel: " << names.sysname << " " << names.release << " " << names.machine << "\n"
      << "- Disk: " << device << " mounted on " << mountPoint << ", " << type << " (" << options
      << ")\n";
  return out.str();
}

}  // namespace bench
