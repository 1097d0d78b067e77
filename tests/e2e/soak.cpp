// The soak: orvanta.exe driven through hundreds of cycles of choose, cancel, survey and "Go !"
// with overwrite questions, while its memory, child windows and handles are sampled. After a
// warm-up nothing may grow: a leak of a window, a search handle, a file or a COM object shows
// here long before a user would notice it.
//
// Memory and the Linux file descriptors are read from /proc by the session script
// (scripts/soak-run): the driver leaves NAME.request in the probe folder and waits for NAME.txt.
// Handles, GDI and USER objects and windows are read from here, through Win32.
#include "soak.h"

#include "driver.h"

// After <windows.h>, which driver.h brings.
#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace e2e {

namespace {

enum ControlNumber { kGo = 0, kImagesButton = 1, kSaveButton = 2 };

const std::wstring kImagesName = L"soak images";
const std::wstring kSaveName = L"soak save";
// Names only count: three images and one other file, with small contents.
const std::vector<std::wstring> kImages = {L"a.jpg", L"b.PNG", L"c.jpeg"};
constexpr const wchar_t* kOther = L"notes.txt";
constexpr const wchar_t* kSurvey = L"Number of files : 4\n1 PNG\n2 JPG";
constexpr int kWarmUpCycles = 20;
constexpr int kSampleEvery = 50;

struct Sample {
  std::string when;
  int cycle = 0;
  std::map<std::string, long long> proc;  // from /proc, by the session script
  long long handles = -1;                 // GetProcessHandleCount; -1 when it fails
  long long listedHandles = -1;           // entries of the system's handle list
  long long processListHandles = -1;      // HandleCount of the system's process list
  DWORD gdiObjects = 0;
  DWORD userObjects = 0;
  int childWindows = 0;     // all descendants of the main window
  int topLevelWindows = 0;  // of the process, hidden ones included
  SIZE_T workingSet = 0;    // GetProcessMemoryInfo
  SIZE_T privateBytes = 0;
};

// NtQuerySystemInformation fills a buffer that it cannot size in advance: grow and ask again.
std::vector<unsigned char> SystemInformation(SYSTEM_INFORMATION_CLASS kind) {
  constexpr NTSTATUS kLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const NTSTATUS status =
        ::NtQuerySystemInformation(kind, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status < 0) return {};
    return buffer;
  }
}

long long ListedHandles(DWORD processId) {
  const std::vector<unsigned char> buffer = SystemInformation(SystemHandleInformation);
  if (buffer.empty()) return -1;
  const auto* list = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
  long long count = 0;
  for (ULONG i = 0; i < list->Count; ++i) count += list->Handle[i].OwnerPid == processId;
  return count;
}

long long ProcessListHandles(DWORD processId) {
  const std::vector<unsigned char> buffer = SystemInformation(SystemProcessInformation);
  for (size_t offset = 0; offset < buffer.size();) {
    const auto* entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(&buffer[offset]);
    if (reinterpret_cast<ULONG_PTR>(entry->UniqueProcessId) == processId) return entry->HandleCount;
    if (entry->NextEntryOffset == 0) break;
    offset += entry->NextEntryOffset;
  }
  return -1;
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

struct ProcessWindows {
  DWORD processId;
  int count;
};

BOOL CALLBACK CountProcessWindow(HWND window, LPARAM context) {
  auto* windows = reinterpret_cast<ProcessWindows*>(context);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == windows->processId) ++windows->count;
  return TRUE;
}

class Soaker {
 public:
  Soaker(const std::wstring& exe, const std::wstring& work, const std::wstring& shots)
      : exe_(exe), work_(work), shots_(shots) {}

  void Run();

 private:
  void MakeFolders();
  void ChooseImages(Program& app);
  void CancelImages(Program& app);
  void ChooseSave(Program& app);
  void CancelSave(Program& app);
  void Go(Program& app, int cycle);
  void Select(FolderBrowser& browser, const std::wstring& path, const std::wstring& name);
  Sample Measure(Program& app, const std::string& when, int cycle);
  std::map<std::string, long long> ReadProc(const std::string& name, DWORD processId);
  void Print(const Sample& sample) const;

  std::wstring exe_;
  std::wstring work_;
  std::wstring shots_;
  std::wstring images_;
  std::wstring save_;
  int reselections_ = 0;
};

void Soaker::MakeFolders() {
  // Made before the program starts: Wine's browser could not select folders made while it ran.
  images_ = work_ + kImagesName + L"\\";
  save_ = work_ + kSaveName + L"\\";
  ::CreateDirectoryW(images_.c_str(), nullptr);
  ::CreateDirectoryW(save_.c_str(), nullptr);
  for (const std::wstring& name : kImages) WriteBytes(images_ + name, "image " + Utf8(name));
  WriteBytes(images_ + kOther, "not an image");
  ::CreateDirectoryW((work_ + L"probe").c_str(), nullptr);
}

void Soaker::Select(FolderBrowser& browser, const std::wstring& path, const std::wstring& name) {
  // Wine's browser sometimes stops expanding its tree part-way: select again, a few times.
  for (int attempt = 1;; ++attempt) {
    try {
      browser.Select(path, name);
      return;
    } catch (const Failure& failure) {
      if (attempt == 3) throw;
      ++reselections_;
      Log(std::string("soak: selecting again after: ") + failure.what());
    }
  }
}

void Soaker::ChooseImages(Program& app) {
  app.Click(kImagesButton);
  FolderBrowser browser = app.ExpectFolderBrowser();
  Select(browser, work_ + kImagesName, kImagesName);
  browser.Ok();
  app.ExpectBox(L" Files number ", kSurvey, Buttons::Ok).Press(Answer::Ok);
}

void Soaker::CancelImages(Program& app) {
  app.Click(kImagesButton);
  app.ExpectFolderBrowser().Cancel();
  app.ExpectBox(L" Information ", L"Selection canceled !", Buttons::Ok).Press(Answer::Ok);
  app.ExpectBox(L" Files number ", kSurvey, Buttons::Ok).Press(Answer::Ok);
}

void Soaker::ChooseSave(Program& app) {
  app.Click(kSaveButton);
  FolderBrowser browser = app.ExpectFolderBrowser();
  Select(browser, work_ + kSaveName, kSaveName);
  browser.Ok();
}

void Soaker::CancelSave(Program& app) {
  app.Click(kSaveButton);
  app.ExpectFolderBrowser().Cancel();
  app.ExpectBox(L" Information ", L"Selection canceled !", Buttons::Ok).Press(Answer::Ok);
}

// "Go !": after the first, the folder exists, every image is asked about, then test2.txt.
// Odd cycles answer Yes to the first image and to test2.txt, even ones No to everything.
void Soaker::Go(Program& app, int cycle) {
  app.Click(kGo);
  if (cycle == 0) {
    app.ExpectNothingMoreShown();
    return;
  }
  app.ExpectBox(L"Information", L"Directory already exists !", Buttons::Ok).Press(Answer::Ok);
  const bool yes = cycle % 2 == 1;
  std::set<std::wstring> asked;
  while (asked.size() < kImages.size()) {
    Box question = app.NextBox();
    const auto image = std::find_if(kImages.begin(), kImages.end(), [&](const std::wstring& n) {
      return question.Text() == L"File '" + n + L"' already exists !\nOverwrite ?";
    });
    if (image == kImages.end() || asked.count(*image) != 0) {
      Fail("expected an overwrite question for an image not asked yet, got \"" +
           Shown(question.Text()) + "\"");
    }
    asked.insert(*image);
    question.Press(yes && asked.size() == 1 ? Answer::Yes : Answer::No);
  }
  const std::wstring testFile = save_ + L"test2.txt";
  app.ExpectBox(L" Information ", L"File '" + testFile + L"' already exists !\nOverwrite ?",
                Buttons::YesNo)
      .Press(yes ? Answer::Yes : Answer::No);
  if (!yes) {
    app.ExpectBox(L" Information ", L"Creating file cancelled !", Buttons::Ok).Press(Answer::Ok);
  }
  app.ExpectNothingMoreShown();
  const auto bytes = ReadBytes(testFile);
  if (!bytes || *bytes != "test OK ! +++\r\n") Fail("test2.txt does not hold its 15 bytes");
}

std::map<std::string, long long> Soaker::ReadProc(const std::string& name, DWORD processId) {
  const std::wstring probe = work_ + L"probe\\" + std::wstring(name.begin(), name.end());
  const std::wstring answer = probe + L".txt";
  ::DeleteFileW(answer.c_str());
  WriteBytes(probe + L".request", std::to_string(processId) + "\n");
  // The script may have to look through every process first, slow on a loaded machine.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  std::optional<std::string> text;
  // The script writes NAME.txt.part and renames it, so a file seen here is complete.
  while (!(text = ReadBytes(answer))) {
    if (Clock::now() > deadline) Fail("no /proc figures came from the session script");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::map<std::string, long long> figures;
  std::istringstream lines(*text);
  std::string key;
  long long value = 0;
  while (lines >> key >> value) figures[key] = value;
  if (figures.count("error") != 0 || figures.count("vm_rss_kib") == 0) {
    Fail("the session script could not read /proc for the program: " + *text);
  }
  return figures;
}

Sample Soaker::Measure(Program& app, const std::string& when, int cycle) {
  // Let the program settle: the last box closed a moment ago.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Sample sample;
  sample.when = when;
  sample.cycle = cycle;
  sample.proc = ReadProc(when + "-" + std::to_string(cycle), app.ProcessId());
  if (DWORD handles = 0; ::GetProcessHandleCount(app.Process(), &handles)) sample.handles = handles;
  sample.listedHandles = ListedHandles(app.ProcessId());
  sample.processListHandles = ProcessListHandles(app.ProcessId());
  sample.gdiObjects = ::GetGuiResources(app.Process(), GR_GDIOBJECTS);
  sample.userObjects = ::GetGuiResources(app.Process(), GR_USEROBJECTS);
  ::EnumChildWindows(app.MainWindow(), CountWindow, reinterpret_cast<LPARAM>(&sample.childWindows));
  ProcessWindows windows{app.ProcessId(), 0};
  ::EnumWindows(CountProcessWindow, reinterpret_cast<LPARAM>(&windows));
  sample.topLevelWindows = windows.count;
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (::GetProcessMemoryInfo(app.Process(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                             sizeof memory)) {
    sample.workingSet = memory.WorkingSetSize;
    sample.privateBytes = memory.PrivateUsage;
  }
  Print(sample);
  return sample;
}

void Soaker::Print(const Sample& s) const {
  const auto proc = [&](const char* key) {
    const auto found = s.proc.find(key);
    return found == s.proc.end() ? std::string("?") : std::to_string(found->second);
  };
  Log("soak: sample " + s.when + " after cycle " + std::to_string(s.cycle) + ": VmRSS " +
      proc("vm_rss_kib") + " KiB, RssAnon " + proc("rss_anon_kib") + " KiB, private " +
      proc("private_kib") + " KiB, VmSize " + proc("vm_size_kib") + " KiB, Linux fds " +
      proc("fds") + ", handles " + std::to_string(s.handles) + " (listed " +
      std::to_string(s.listedHandles) + ", process list " + std::to_string(s.processListHandles) +
      ")" + ", child windows " + std::to_string(s.childWindows) + ", top-level windows " +
      std::to_string(s.topLevelWindows) + ", GDI " + std::to_string(s.gdiObjects) + ", USER " +
      std::to_string(s.userObjects) + ", working set " + std::to_string(s.workingSet / 1024) +
      " KiB, private bytes " + std::to_string(s.privateBytes / 1024) + " KiB");
}

void Soaker::Run() {
  int cycles = 300;
  if (const char* wanted = std::getenv("ORVANTA_SOAK_CYCLES"); wanted != nullptr) {
    cycles = std::max(kWarmUpCycles + 1, std::atoi(wanted));
  }
  MakeFolders();
  Program app(exe_, work_, shots_);
  std::vector<Sample> samples;
  samples.push_back(Measure(app, "start", 0));

  // ORVANTA_SOAK_STEPS narrows a cycle to one kind of step, to tell which one makes a figure
  // grow: choose (browser, survey), folders (choose, then the save folder in the browser),
  // cancel (the save folder's browser, one box), cancel-images (the images folder's browser,
  // one box, the survey), about (one box), go (the copy with its questions); anything else runs
  // the whole cycle.
  const char* only = std::getenv("ORVANTA_SOAK_STEPS");
  const std::string steps = only != nullptr ? only : "all";
  if (steps == "go" || steps == "cancel-images") {
    ChooseImages(app);
    ChooseSave(app);
  }
  Log("soak: " + std::to_string(cycles) + " cycles of " + steps);

  const auto started = Clock::now();
  for (int cycle = 0; cycle < cycles; ++cycle) {
    if (steps == "choose") {
      ChooseImages(app);
    } else if (steps == "folders") {
      ChooseImages(app);
      ChooseSave(app);
    } else if (steps == "cancel") {
      CancelSave(app);
    } else if (steps == "cancel-images") {
      CancelImages(app);
    } else if (steps == "about") {
      app.ExpectNothingMoreShown();
    } else if (steps == "go") {
      Go(app, cycle);
    } else {
      ChooseImages(app);
      if (cycle % 2 == 0) {
        CancelImages(app);
      } else {
        CancelSave(app);
      }
      ChooseSave(app);
      Go(app, cycle);
    }
    const int done = cycle + 1;
    if (done == kWarmUpCycles) {
      samples.push_back(Measure(app, "warm-up", done));
    } else if (done % kSampleEvery == 0 || done == cycles) {
      samples.push_back(Measure(app, done == cycles ? "end" : "during", done));
    }
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
  Log("soak: " + std::to_string(cycles) + " cycles in " + std::to_string(seconds) + " s, " +
      std::to_string(reselections_) + " folder selections sent again");

  // Counted things may not grow at all after the warm-up; memory gets a page's worth of slack
  // per sample for the allocator's own bookkeeping, far below what one leaked object per cycle
  // would add up to.
  const Sample& warm = *std::find_if(samples.begin(), samples.end(),
                                     [](const Sample& s) { return s.when == "warm-up"; });
  const Sample& end = samples.back();
  std::string grown;
  const auto check = [&](const std::string& what, long long before, long long after,
                         long long slack) {
    if (after > before + slack) {
      grown += " " + what + " " + std::to_string(before) + " -> " + std::to_string(after) + ";";
    }
  };
  check("handles", warm.handles, end.handles, 0);
  check("listed handles", warm.listedHandles, end.listedHandles, 0);
  check("handles of the process list", warm.processListHandles, end.processListHandles, 0);
  check("child windows", warm.childWindows, end.childWindows, 0);
  check("top-level windows", warm.topLevelWindows, end.topLevelWindows, 0);
  check("GDI objects", warm.gdiObjects, end.gdiObjects, 0);
  check("USER objects", warm.userObjects, end.userObjects, 0);
  check("Linux fds", warm.proc.at("fds"), end.proc.at("fds"), 0);
  check("private KiB", warm.proc.at("private_kib"), end.proc.at("private_kib"), 256);
  check("VmRSS KiB", warm.proc.at("vm_rss_kib"), end.proc.at("vm_rss_kib"), 256);

  app.ChooseMenu(4);
  app.ExpectExit(0);
  if (!grown.empty()) Fail("grew after the warm-up:" + grown);
  Log("soak: nothing grew after the warm-up");
}

}  // namespace

void Soak(const std::wstring& exe, const std::wstring& work, const std::wstring& shots) {
  Soaker(exe, work, shots).Run();
}

}  // namespace e2e
