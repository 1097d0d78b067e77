// The start-up of the Linux program against a minimal GTK 3 program (minimal_window.cpp):
// from the spawn of the process to the map of its top-level window, and the resident-set peak
// of each, interleaved in one run. Run inside a private display without a window manager
// (bench/gtk/run-startup), so that a map is the program's own request reaching the server.
// Usage: orvanta_startup_bench [--rounds N] ORVANTA MINIMAL WORKING_FOLDER
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"

extern char** environ;

namespace bench {
namespace {

// Against the minimal window: the time to the map, and the CPU time of the whole start-up.
constexpr double kStartupGoal = 1.10;
constexpr double kStartupCpuGoal = 1.5;
// Against the window with one label, which pays what showing any text costs: what orvanta adds.
constexpr double kMemoryGoalKiB = 2 * 1024;
// Time allowed from spawn to map before the run counts as failed.
constexpr auto kMapTimeout = std::chrono::seconds(20);
// After the map the program builds the rest, draws its first frame and goes idle: settled once
// its CPU time has grown by less than kIdleGrowth in each of two kIdleStep steps (at most
// kSettleLimit). Peak memory and the CPU time of the whole start-up are read then.
constexpr auto kIdleStep = std::chrono::milliseconds(100);
constexpr double kIdleGrowth = 0.001;
constexpr auto kSettleLimit = std::chrono::seconds(5);

// The server tells this process of every map of a top-level window: SubstructureNotify on the
// root window. No polling and nothing inside the programs, so both are timed alike.
class MapWatcher {
 public:
  MapWatcher() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) Fail("cannot open the display");
    root_ = DefaultRootWindow(display_);
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~MapWatcher() { XCloseDisplay(display_); }
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;

  // Drops the events of earlier runs (the unmaps of the last program's windows).
  void Drain() {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

  // Waits until a top-level window titled `title` is mapped; false on timeout or when `pid`
  // ended first.
  bool WaitForMap(const std::string& title, pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kMapTimeout;
    const int fd = ConnectionNumber(display_);
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify && event.xmap.event == root_ && !event.xmap.override_redirect &&
            TitleOf(event.xmap.window) == title) {
          return true;
        }
      }
      if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(fd, &readable);
      timeval wait{0, 100'000};  // wakes now and then to see whether the child died
      select(fd + 1, &readable, nullptr, nullptr, &wait);
    }
    return false;
  }

 private:
  std::string TitleOf(Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display_, window, &name) && name != nullptr) title = name;
    if (name != nullptr) XFree(name);
    return title;
  }

  Display* display_;
  Window root_;
};

int64_t PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

// CPU time that all threads of the process have run so far (/proc/PID/task/*/schedstat, in
// nanoseconds). Unlike the wall time it hardly moves when other work shares the machine.
double CpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return -1;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    double nanoseconds = 0;
    if (stat >> nanoseconds) total += nanoseconds;
  }
  closedir(folder);
  return total / 1e9;
}

struct Program {
  std::string Name;
  std::string Path;
  std::string Title;
  pid_t Pid = 0;
  std::vector<double> PeaksKiB = {};
  Samples Cpu = {};         // CPU time up to the map
  Samples CpuSettled = {};  // CPU time up to the end of the settling time: all start-up work
};

void Spawn(Program& p, const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::string path = p.Path;
  char* argv[] = {path.data(), nullptr};
  if (posix_spawn(&p.Pid, path.c_str(), &actions, nullptr, argv, environ) != 0) {
    Fail("cannot start " + p.Path);
  }
  posix_spawn_file_actions_destroy(&actions);
}

// After the timed part: lets the program settle, reads its peak and CPU time, and stops it.
void Finish(Program& p) {
  const auto limit = std::chrono::steady_clock::now() + kSettleLimit;
  double last = CpuSeconds(p.Pid);
  for (int quiet = 0; quiet < 2 && std::chrono::steady_clock::now() < limit;) {
    std::this_thread::sleep_for(kIdleStep);
    const double now = CpuSeconds(p.Pid);
    quiet = now - last < kIdleGrowth ? quiet + 1 : 0;
    last = now;
  }
  const int64_t peak = PeakKiB(p.Pid);
  p.CpuSettled.Times.push_back(CpuSeconds(p.Pid));
  kill(p.Pid, SIGTERM);
  int status = 0;
  waitpid(p.Pid, &status, 0);
  if (peak <= 0) Fail("no peak memory for " + p.Name);
  p.PeaksKiB.push_back(static_cast<double>(peak));
}

// One table of times: orvanta, the minimal window and the label window, with the ratios;
// A `goal` above 0 adds its verdict on orvanta against the minimal window.
std::string TimeTable(const std::string& what, const std::vector<Samples>& t, double goal) {
  const double ratio = t[0].Median() / t[1].Median();
  return "| orvanta, " + what + " | minimal GTK 3 window | ratio |" + (goal > 0 ? " goal |" : "") +
         " minimal window with one label | orvanta to it | spread orvanta / minimal / with "
         "label |\n|---:|---:|---:|" +
         (goal > 0 ? "---|" : "") + "---:|---:|---|\n| " + Millis(t[0].Median()) + " | " +
         Millis(t[1].Median()) + " | " + Ratio(t[0].Median(), t[1].Median()) + " | " +
         (goal > 0 ? Goal(ratio, goal) + " | " : "") + Millis(t[2].Median()) + " | " +
         Ratio(t[0].Median(), t[2].Median()) + " | " + Percent(t[0].Spread()) + " / " +
         Percent(t[1].Spread()) + " / " + Percent(t[2].Spread()) + " |\n\n";
}

std::string KiB(double kib) { return WithThousands(static_cast<long long>(kib)) + " KiB"; }

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  int rounds = 25;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--rounds") == 0) {
    rounds = std::atoi(argv[2]);
    first = 3;
  }
  if (argc - first != 4 || rounds < 1) {
    std::fprintf(stderr,
                 "usage: %s [--rounds N] ORVANTA MINIMAL MINIMAL_WITH_TEXT WORKING_FOLDER\n",
                 argv[0]);
    return 2;
  }
  const std::string folder = argv[first + 3];
  std::vector<Program> programs = {
      {.Name = "orvanta", .Path = argv[first], .Title = "Orvanta"},
      {.Name = "minimal GTK 3 window", .Path = argv[first + 1], .Title = "Minimal"},
      {.Name = "minimal window with one label", .Path = argv[first + 2], .Title = "Minimal"}};
  MapWatcher watcher;
  std::vector<Contender> contenders;
  for (Program& p : programs) {
    contenders.push_back({.Name = p.Name,
                          .Run =
                              [&] {
                                Spawn(p, folder);
                                if (!watcher.WaitForMap(p.Title, p.Pid)) {
                                  Fail(p.Name + " mapped no window titled " + p.Title);
                                }
                                p.Cpu.Times.push_back(CpuSeconds(p.Pid));
                              },
                          .Prepare = [&] { watcher.Drain(); },
                          .Check = [&] { Finish(p); }});
  }
  std::fprintf(stderr, "start-up (GTK): timing %d interleaved rounds ...\n", rounds);
  const std::vector<Samples> t = Interleave(rounds, contenders);
  std::vector<Samples> peaks(programs.size());
  for (size_t i = 0; i < programs.size(); ++i) {
    // The first entry is the untimed warm-up run.
    peaks[i].Times.assign(programs[i].PeaksKiB.begin() + 1, programs[i].PeaksKiB.end());
    programs[i].Cpu.Times.erase(programs[i].Cpu.Times.begin());
    programs[i].CpuSettled.Times.erase(programs[i].CpuSettled.Times.begin());
  }
  std::printf("## Linux program: start-up (medians of %d interleaved runs)\n\n", rounds);
  std::printf("%s", TimeTable("spawn to window mapped", t, kStartupGoal).c_str());
  std::printf("%s", TimeTable("CPU time to window mapped",
                              {programs[0].Cpu, programs[1].Cpu, programs[2].Cpu}, 0)
                        .c_str());
  // orvanta shows its window first and then adds the menu bar and the controls (as on
  // Windows), so the map comes before most of its work; the CPU time once idle holds it all.
  std::printf("%s",
              TimeTable("CPU time of the whole start-up (until idle)",
                        {programs[0].CpuSettled, programs[1].CpuSettled, programs[2].CpuSettled},
                        kStartupCpuGoal)
                  .c_str());
  const double extra = peaks[0].Median() - peaks[2].Median();
  std::printf(
      "| orvanta, peak RSS | minimal GTK 3 window | orvanta above it | minimal window with one "
      "label | orvanta above it | goal |\n|---:|---:|---:|---:|---:|---|\n"
      "| %s | %s | %s | %s | %s | <= %s: %s |\n",
      KiB(peaks[0].Median()).c_str(), KiB(peaks[1].Median()).c_str(),
      KiB(peaks[0].Median() - peaks[1].Median()).c_str(), KiB(peaks[2].Median()).c_str(),
      KiB(extra).c_str(), KiB(kMemoryGoalKiB).c_str(), extra <= kMemoryGoalKiB ? "met" : "MISSED");
  return 0;
}
