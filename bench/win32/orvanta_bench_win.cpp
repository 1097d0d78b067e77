// The Windows benchmark, run under Wine: the program's own survey and image copy over the
// scripted user interface, timed against bare FindFirstFileW and CopyFileW loops, and the
// start-up of orvanta.exe against a minimal window program.
// Usage: orvanta_bench_win.exe [--quick] [--full] [--copy-only|--set-a|--startup-only]
//                              [--startup-rounds N] [--ratios FILE] DATA_FOLDER
//   --ratios writes each survey and copy row's wall-clock and CPU ratio to its yardstick, with
//   its goal, as tab-separated lines.
//   --copy-only runs the copy rows alone, --set-a those of set A alone, for comparing a change
//   to the copy; --startup-only the start-up row alone, over N rounds (default 9).
//   --full adds the 1,000,000-entry survey, which Wine makes slow and large. A survey folder
//   DATA_FOLDER\survey-N already holding N entries is used as it is (see run-under-wine).
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "bench_common.h"
#include "platform/platform.h"
#include "platform/scripted/scripted.h"
#include "tasks/image_copy.h"
#include "tasks/survey.h"

namespace bench {
namespace {

using platform::Text;
namespace scripted = platform::scripted;

constexpr double kSurveyGoal = 1.05;
constexpr double kCopyGoal = 1.15;
constexpr double kStartupGoal = 1.2;
// The program's own start-up work, on top of what the platform's start costs any program.
constexpr double kOwnStartupGoal = 1.1;

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
std::string Narrow(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}
// A folder's path as the program holds it: UTF-16, ending with a backslash.
Text FolderText(const std::wstring& folder) {
  const std::wstring withSeparator = folder + L"\\";
  return Text(withSeparator.begin(), withSeparator.end());
}

bool IsDots(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

// Owns a FindFirstFileW handle.
class Search {
 public:
  Search(const std::wstring& folder, WIN32_FIND_DATAW& found)
      : handle_(::FindFirstFileW((folder + L"\\*.*").c_str(), &found)) {}
  ~Search() {
    if (handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Next(WIN32_FIND_DATAW& found) { return ::FindNextFileW(handle_, &found) != 0; }

 private:
  HANDLE handle_;
};

// --- CPU time

// Under Wine a program's file work is split between its own process and the wineserver, which
// does every name look-up, open and rename on its behalf; the CPU time of a run is the sum of
// both. The wineserver's is read from Linux's /proc (drive Z: is the Linux root); it is the
// one scripts/wine-run started for this prefix, whose pid it notes in the prefix. This
// process's comes from GetProcessTimes: /proc/self would name the wineserver, which opens
// every file on a program's behalf.
std::string ReadWhole(const std::wstring& path) {
  std::string text;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    text.append(buffer, read);
  }
  ::CloseHandle(file);
  return text;
}

// User + system seconds of a Linux process from /proc/<which>/stat (clock ticks of 1/100 s),
// or -1 when it cannot be read.
double ProcSeconds(const std::wstring& which) {
  const std::string stat = ReadWhole(L"Z:\\proc\\" + which + L"\\stat");
  const size_t afterName = stat.rfind(')');
  if (afterName == std::string::npos) return -1;
  // Fields 14 and 15 (utime, stime); field 3 follows the name.
  size_t at = afterName + 2;
  unsigned long long fields[13] = {};
  for (int field = 3; field <= 15; ++field) {
    const size_t end = stat.find(' ', at);
    if (end == std::string::npos) return -1;
    fields[field - 3] = std::strtoull(stat.c_str() + at, nullptr, 10);
    at = end + 1;
  }
  return static_cast<double>(fields[11] + fields[12]) / 100.0;
}

double OwnSeconds() {
  FILETIME created, ended, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
}

std::wstring ServerPid() {
  wchar_t prefix[1024];
  const DWORD n = ::GetEnvironmentVariableW(L"WINEPREFIX", prefix, 1024);
  if (n == 0 || n >= 1024) return L"";
  std::wstring marker = L"Z:" + std::wstring(prefix) + L"/.orvanta-server";
  std::replace(marker.begin(), marker.end(), L'/', L'\\');
  const std::string text = ReadWhole(marker);
  const std::string pid = text.substr(0, text.find(' '));
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return L"";
  return Wide(pid);
}

struct CpuTimes {
  Samples Process;  // this program's process
  Samples Server;   // the wineserver
  double Median() const {
    Samples both;
    for (size_t i = 0; i < Process.Times.size(); ++i) {
      both.Times.push_back(Process.Times[i] + Server.Times[i]);
    }
    return both.Median();
  }
  double Spread() const {
    Samples both;
    for (size_t i = 0; i < Process.Times.size(); ++i) {
      both.Times.push_back(Process.Times[i] + Server.Times[i]);
    }
    return both.Spread();
  }
};

// Interleave, with the CPU time of every timed run besides its wall-clock time.
std::vector<Samples> InterleaveWithCpu(int rounds, std::vector<Contender> contenders,
                                       std::vector<CpuTimes>* cpu) {
  static const std::wstring server = ServerPid();
  if (server.empty() || ProcSeconds(server) < 0) {
    Fail("cannot read the CPU time of this process or of the wineserver from /proc");
  }
  cpu->assign(contenders.size(), CpuTimes());
  for (size_t i = 0; i < contenders.size(); ++i) {
    contenders[i].Run = [run = contenders[i].Run, times = &(*cpu)[i]] {
      const double process = OwnSeconds();
      const double served = ProcSeconds(server);
      run();
      times->Process.Times.push_back(OwnSeconds() - process);
      times->Server.Times.push_back(ProcSeconds(server) - served);
    };
  }
  std::vector<Samples> wall = Interleave(rounds, contenders);
  for (CpuTimes& times : *cpu) {  // the untimed first run of each
    times.Process.Times.erase(times.Process.Times.begin());
    times.Server.Times.erase(times.Server.Times.begin());
  }
  return wall;
}

// The CPU cells of one contender: "412 ms (wineserver 130 ms)".
std::string CpuCell(const CpuTimes& cpu) {
  return Millis(cpu.Median()) + " (server " + Millis(cpu.Server.Median()) + ")";
}

// The lines of build/bench/ratios-windows.tsv.
std::string& RatioLines() {
  static std::string lines = "row\twall_ratio\tcpu_ratio\tgoal\n";
  return lines;
}

void AddRatioLine(const std::string& row, double wall, double cpu, double goal) {
  char line[256];
  std::snprintf(line, sizeof line, "%s\t%.2f\t%.2f\t%.2f\n", row.c_str(), wall, cpu, goal);
  RatioLines() += line;
}

// --- Folders

void MakeFolder(const std::wstring& path) {
  if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    Fail("cannot create " + Narrow(path));
  }
}

void RemoveTree(const std::wstring& path) {
  {
    WIN32_FIND_DATAW found;
    Search search(path, found);
    if (!search) return;
    do {
      if (IsDots(found.cFileName)) continue;
      const std::wstring child = path + L"\\" + found.cFileName;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else if (!::DeleteFileW(child.c_str())) {
        Fail("cannot remove " + Narrow(child));
      }
    } while (search.Next(found));
  }
  if (!::RemoveDirectoryW(path.c_str())) Fail("cannot remove " + Narrow(path));
}

void CreateFiles(const std::wstring& folder, int64_t count, int64_t size, bool images) {
  std::vector<uint64_t> content(static_cast<size_t>(size + 7) / 8);
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int64_t i = 0; i < count; ++i) {
    FillIncompressible(content, state);
    const std::wstring path = folder + L"\\" + Wide(images ? ImageNameFor(i) : NameFor(i));
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("cannot create " + Narrow(path));
    DWORD written = 0;
    if (size > 0 &&
        (!::WriteFile(file, content.data(), static_cast<DWORD>(size), &written, nullptr) ||
         written != size)) {
      Fail("cannot write " + Narrow(path));
    }
    ::CloseHandle(file);
  }
}

struct FolderTally {
  int64_t Files = 0;
  int64_t Bytes = 0;
  bool operator==(const FolderTally&) const = default;
};

FolderTally Tally(const std::wstring& folder) {
  FolderTally tally;
  WIN32_FIND_DATAW found;
  Search search(folder, found);
  if (!search) return tally;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ++tally.Files;
    tally.Bytes += (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  } while (search.Next(found));
  return tally;
}

// --- The bare loops

SurveyCounts BareSurvey(const std::wstring& folder) {
  SurveyCounts counts;
  WIN32_FIND_DATAW found;
  Search search(folder, found);
  if (!search) return counts;
  do {
    if (IsDots(found.cFileName)) continue;
    counts.Add(ClassifyName(found.cFileName, std::wcslen(found.cFileName)));
  } while (search.Next(found));
  return counts;
}

// With `probe`, each target is looked up with GetFileAttributesW first, as the program must
// (to ask before replacing a file): it shows what that one lookup costs on its own.
void BareCopy(const std::wstring& from, const std::wstring& to, bool probe) {
  WIN32_FIND_DATAW found;
  Search search(from, found);
  if (!search) Fail("cannot read " + Narrow(from));
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring name = found.cFileName;
    const std::wstring target = to + L"\\" + name;
    if (probe) (void)::GetFileAttributesW(target.c_str());
    ::CopyFileW((from + L"\\" + name).c_str(), target.c_str(), FALSE);
  } while (search.Next(found));
}

// --- Child processes

// Starts `commandLine`; the caller waits for and closes the handles.
PROCESS_INFORMATION Start(const std::wstring& program, std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    Fail("cannot start " + Narrow(program));
  }
  return process;
}

std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// The peak working set of one survey of `folder`, in a process of its own. The child reports
// it in KiB as its exit code, which saves a pipe.
int64_t PeakOfChild(const std::wstring& what, const std::wstring& folder) {
  const std::wstring self = OwnPath();
  const PROCESS_INFORMATION child =
      Start(self, L"\"" + self + L"\" --peak " + what + L" \"" + folder + L"\"");
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  if (code == 0) Fail("the peak-memory child failed");
  return code;
}

int PeakChild(const std::wstring& what, const std::wstring& folder) {
  bool fine = false;
  if (what == L"survey") {
    FreshScript();
    tasks::SurveyImageFolder(FolderText(folder));
    fine = scripted::Messages().size() == 1;
  } else {
    fine = BareSurvey(folder).Entries > 0;
  }
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!fine || !::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<int>(counters.PeakWorkingSetSize / 1024);
}

struct WindowSearch {
  DWORD ProcessId = 0;
  HWND Found = nullptr;
};

BOOL CALLBACK FindShownWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != search->ProcessId || !::IsWindowVisible(window)) return TRUE;
  search->Found = window;
  return FALSE;
}

// From the launch of `program` to its first visible top-level window; then the window is
// closed and the process awaited, untimed.
double SecondsToWindow(const std::wstring& program) {
  LARGE_INTEGER frequency, start, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  const PROCESS_INFORMATION process = Start(program, L"\"" + program + L"\"");
  WindowSearch search;
  search.ProcessId = process.dwProcessId;
  for (;;) {
    ::EnumWindows(FindShownWindow, reinterpret_cast<LPARAM>(&search));
    if (search.Found != nullptr) break;
    if (::WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) {
      Fail(Narrow(program) + " ended before showing a window");
    }
  }
  ::QueryPerformanceCounter(&now);
  ::PostMessageW(search.Found, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<double>(now.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// --- The tables

struct Settings {
  std::wstring Data;
  std::vector<int64_t> SurveySizes = {10'000, 100'000};
  std::vector<int> SurveyRounds = {7, 5, 3};
  int64_t CountA = 200, SizeA = 5 << 20;
  // A tenth of the Linux set B: under Wine each new name costs more the fuller the folder is.
  int64_t CountB = 2'000, SizeB = 50 << 10;
  int CopyRounds = 5;
  bool CopySetB = true;
  int StartupRounds = 9;
  std::wstring Ratios;  // where the ratio lines go, if anywhere
};

std::string SurveyTable(const Settings& s) {
  std::string table =
      "| Entries | Orvanta survey | bare FindFirstFileW loop | ratio | goal | spread Orvanta / "
      "loop | Orvanta CPU (of it wineserver) | loop CPU (of it wineserver) | CPU ratio | CPU "
      "spread Orvanta / loop | Orvanta peak working set | loop peak working set |\n"
      "|---:|---:|---:|---:|---|---|---:|---:|---:|---|---:|---:|\n";
  for (size_t i = 0; i < s.SurveySizes.size(); ++i) {
    const int64_t size = s.SurveySizes[i];
    const std::wstring folder = s.Data + L"\\survey-" + std::to_wstring(size);
    // Wine looks through the whole folder for each new name, so filling a large folder from
    // here takes quadratic time: run-under-wine makes the folders natively beforehand and
    // removes them afterwards. Only a folder made here is removed here.
    SurveyCounts expected = BareSurvey(folder);
    const bool premade = expected.Entries == size;
    if (!premade) {
      std::fprintf(stderr, "survey: creating %s entries ...\n", WithThousands(size).c_str());
      RemoveTree(folder);
      MakeFolder(folder);
      CreateFiles(folder, size, 0, false);
      expected = BareSurvey(folder);
      if (expected.Entries != size) Fail("the survey folder holds the wrong number of entries");
    }
    const std::vector<Contender> contenders = SurveyContenders(
        FolderText(folder), expected, "FindFirstFileW", [&] { return BareSurvey(folder); });
    std::fprintf(stderr, "survey: timing %s entries ...\n", WithThousands(size).c_str());
    std::vector<CpuTimes> cpu;
    const std::vector<Samples> t = InterleaveWithCpu(s.SurveyRounds[i], contenders, &cpu);
    const int64_t peak = PeakOfChild(L"survey", folder);
    const int64_t barePeak = PeakOfChild(L"find", folder);
    if (!premade) RemoveTree(folder);
    const double ratio = t[0].Median() / t[1].Median();
    table += "| " + WithThousands(size) + " | " + Millis(t[0].Median()) + " | " +
             Millis(t[1].Median()) + " | " + Ratio(t[0].Median(), t[1].Median()) + " | " +
             Goal(ratio, kSurveyGoal) + " | " + Percent(t[0].Spread()) + " / " +
             Percent(t[1].Spread()) + " | " + CpuCell(cpu[0]) + " | " + CpuCell(cpu[1]) + " | " +
             Ratio(cpu[0].Median(), cpu[1].Median()) + " | " + Percent(cpu[0].Spread()) + " / " +
             Percent(cpu[1].Spread()) + " | " + WithThousands(peak) + " KiB | " +
             WithThousands(barePeak) + " KiB |\n";
    AddRatioLine("Windows survey " + WithThousands(size), ratio, cpu[0].Median() / cpu[1].Median(),
                 kSurveyGoal);
  }
  return table;
}

std::string CopyRows(const Settings& s, const std::string& set, int64_t count, int64_t size) {
  const std::wstring source = s.Data + L"\\set-" + Wide(set);
  const std::wstring save = s.Data + L"\\out-" + Wide(set);
  const std::wstring images = save + L"\\img";
  std::fprintf(stderr, "copy: creating set %s (%s files of %s bytes) ...\n", set.c_str(),
               WithThousands(count).c_str(), WithThousands(size).c_str());
  RemoveTree(source);
  RemoveTree(save);
  MakeFolder(source);
  MakeFolder(save);
  MakeFolder(images);
  CreateFiles(source, count, size, true);
  const FolderTally expected = Tally(source);
  const Text sourceText = FolderText(source);
  const Text saveText = FolderText(save);

  std::string rows;
  for (const bool over : {false, true}) {
    const auto prepare = [&, over] {
      if (!over) {
        RemoveTree(images);
        MakeFolder(images);
      }
    };
    const auto copied = [&](const char* who) {
      if (!(Tally(images) == expected)) Fail(std::string(who) + " left the output incomplete");
    };
    const std::vector<Contender> contenders = {
        CopyContender(sourceText, saveText, over ? static_cast<size_t>(count) : 0, prepare,
                      [&] { copied("Orvanta"); }),
        {.Name = "CopyFileW",
         .Run = [&] { BareCopy(source, images, false); },
         .Prepare = prepare,
         .Check = [&] { copied("the CopyFileW loop"); }},
        {.Name = "GetFileAttributesW + CopyFileW",
         .Run = [&] { BareCopy(source, images, true); },
         .Prepare = prepare,
         .Check = [&] { copied("the probing CopyFileW loop"); }},
    };
    std::fprintf(stderr, "copy: timing set %s %s ...\n", set.c_str(),
                 over ? "over existing targets" : "into an empty folder");
    std::vector<CpuTimes> cpu;
    const std::vector<Samples> t = InterleaveWithCpu(s.CopyRounds, contenders, &cpu);
    const double ratio = t[0].Median() / t[1].Median();
    const double cpuRatio = cpu[0].Median() / cpu[1].Median();
    AddRatioLine("Windows copy " + set + (over ? " existing" : " empty"), ratio, cpuRatio,
                 kCopyGoal);
    rows += "| " + set + " (" + WithThousands(count) + " x " + WithThousands(size >> 10) +
            " KiB) | " + (over ? "existing, all Yes" : "empty") + " | " + Millis(t[0].Median()) +
            " | " + Millis(t[1].Median()) + " | " + Ratio(t[0].Median(), t[1].Median()) + " | " +
            Goal(ratio, kCopyGoal) + " | " + Millis(t[2].Median()) + " | " +
            Ratio(t[0].Median(), t[2].Median()) + " | " + Percent(t[0].Spread()) + " / " +
            Percent(t[1].Spread()) + " / " + Percent(t[2].Spread()) + " | " + CpuCell(cpu[0]) +
            " | " + CpuCell(cpu[1]) + " | " + CpuCell(cpu[2]) + " | " +
            Ratio(cpu[0].Median(), cpu[1].Median()) + " | " + Goal(cpuRatio, kCopyGoal) + " | " +
            Percent(cpu[0].Spread()) + " / " + Percent(cpu[1].Spread()) + " / " +
            Percent(cpu[2].Spread()) + " |\n";
  }
  RemoveTree(source);
  RemoveTree(save);
  return rows;
}

std::string CopyTable(const Settings& s) {
  std::string table =
      "| Set | Targets | Orvanta copy | bare CopyFileW loop | ratio | goal | GetFileAttributesW + "
      "CopyFileW loop | Orvanta to it | spread Orvanta / loop / probing loop | Orvanta CPU | "
      "loop CPU | probing loop CPU | CPU ratio | goal | CPU spread Orvanta / loop / probing "
      "loop |\n"
      "|---|---|---:|---:|---:|---|---:|---:|---|---:|---:|---:|---:|---|---|\n";
  table += CopyRows(s, "A", s.CountA, s.SizeA);
  if (s.CopySetB) table += CopyRows(s, "B", s.CountB, s.SizeB);
  return table;
}

std::string StartupTable(const Settings& s) {
  std::fprintf(stderr, "start-up: timing ...\n");
  // All three are built into the same tree as this program.
  const std::wstring self = OwnPath();
  const std::wstring folder = self.substr(0, self.find_last_of(L"\\/") + 1);
  const std::wstring orvanta = folder + L"..\\..\\src\\platform\\win32\\orvanta.exe";
  const std::wstring minimal = folder + L"minimal_window.exe";
  const std::wstring platformStart = folder + L"minimal_window_platform.exe";
  const std::vector<Contender> contenders = {
      {.Name = "orvanta.exe", .Run = [&] { SecondsToWindow(orvanta); }},
      {.Name = "minimal window", .Run = [&] { SecondsToWindow(minimal); }},
      {.Name = "minimal window, platform start", .Run = [&] { SecondsToWindow(platformStart); }},
  };
  const std::vector<Samples> t = Interleave(s.StartupRounds, contenders);
  const double ratio = t[0].Median() / t[1].Median();
  const double ownRatio = t[0].Median() / t[2].Median();
  return "| orvanta.exe, launch to window shown | minimal Win32 window program | ratio | goal | "
         "minimal window with orvanta.exe's manifest, COM, common controls and imports | its "
         "ratio to the minimal window | orvanta.exe to it | goal | spread orvanta / minimal / "
         "platform start |\n|---:|---:|---:|---|---:|---:|---:|---|---|\n| " +
         Millis(t[0].Median()) + " | " + Millis(t[1].Median()) + " | " +
         Ratio(t[0].Median(), t[1].Median()) + " | " + Goal(ratio, kStartupGoal) + " | " +
         Millis(t[2].Median()) + " | " + Ratio(t[2].Median(), t[1].Median()) + " | " +
         Ratio(t[0].Median(), t[2].Median()) + " | " + Goal(ownRatio, kOwnStartupGoal) + " | " +
         Percent(t[0].Spread()) + " / " + Percent(t[1].Spread()) + " / " + Percent(t[2].Spread()) +
         " |\n";
}

int Main(int argc, wchar_t** argv) {
  if (argc == 4 && std::wcscmp(argv[1], L"--peak") == 0) return PeakChild(argv[2], argv[3]);
  Settings s;
  bool copyOnly = false;
  bool startupOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--quick") {
      s.SurveySizes = {1'000, 10'000};
      s.SurveyRounds = {3, 3, 3};
      s.CountA /= 10, s.CountB /= 10, s.CopyRounds = 3, s.StartupRounds = 3;
    } else if (arg == L"--ratios" && i + 1 < argc) {
      s.Ratios = argv[++i];
    } else if (arg == L"--full") {
      s.SurveySizes.push_back(1'000'000);
    } else if (arg == L"--copy-only") {
      copyOnly = true;
    } else if (arg == L"--set-a") {
      copyOnly = true;
      s.CopySetB = false;
    } else if (arg == L"--startup-only") {
      startupOnly = true;
    } else if (arg == L"--startup-rounds" && i + 1 < argc) {
      s.StartupRounds = std::max(1, static_cast<int>(std::wcstol(argv[++i], nullptr, 10)));
    } else if (!arg.empty() && arg[0] != L'-') {
      s.Data = arg;
    } else {
      std::fprintf(
          stderr,
          "usage: orvanta_bench_win.exe [--quick] [--full] [--copy-only|--set-a|--startup-only] "
          "[--startup-rounds N] [--ratios FILE] DATA_FOLDER\n");
      return 2;
    }
  }
  if (s.Data.empty()) Fail("no data folder given");
  scripted::SetFailureHandler([](const std::string& what) { Fail("scripted: " + what); });
  MakeFolder(s.Data);
  if (!copyOnly && !startupOnly) {
    std::string survey = SurveyTable(s);
    std::printf("## Windows build under Wine: survey (medians of interleaved runs)\n\n%s\n",
                survey.c_str());
    std::fflush(stdout);
  }
  if (!startupOnly) {
    std::string copy = CopyTable(s);
    std::printf("## Windows build under Wine: copy (medians of interleaved runs)\n\n%s\n",
                copy.c_str());
    std::fflush(stdout);
  }
  if (!copyOnly) {
    std::string startup = StartupTable(s);
    std::printf("## Windows build under Wine: start-up (medians of interleaved runs)\n\n%s\n",
                startup.c_str());
  }
  if (!s.Ratios.empty()) {
    FILE* out = _wfopen(s.Ratios.c_str(), L"wb");
    if (out == nullptr) Fail("cannot write " + Narrow(s.Ratios));
    std::fputs(RatioLines().c_str(), out);
    std::fclose(out);
  }
  ::RemoveDirectoryW(s.Data.c_str());  // when nothing made elsewhere is left in it
  return 0;
}

}  // namespace
}  // namespace bench

int wmain(int argc, wchar_t** argv);  // the entry point with -municode
int wmain(int argc, wchar_t** argv) { return bench::Main(argc, argv); }
