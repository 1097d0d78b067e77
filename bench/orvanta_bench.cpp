// The Linux benchmark: the program's own survey and image copy, over the scripted user
// interface that answers every box, timed against the bare system calls on generated folders.
// Usage: orvanta_bench [--quick] [--survey-only|--copy-only|--set-a] [--ratios FILE] [DATA_FOLDER]
//   (--set-a: the copy rows of set A alone, for comparing a change to the copy quickly.)
//   (DATA_FOLDER is created, and removed at the end.) For profilers: --peak survey|readdir
//   FOLDER runs one survey; --copy-once FOLDER SAVE_FOLDER runs one copy.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_support.h"
#include "limits_posix.h"
#include "platform/platform.h"
#include "platform/posix/names.h"
#include "platform/scripted/scripted.h"
#include "tasks/image_copy.h"
#include "tasks/survey.h"

namespace bench {
namespace {

using platform::Text;
namespace scripted = platform::scripted;

// Against the bare loops, in wall-clock and in CPU time alike.
constexpr double kSurveyGoal = 1.05;
constexpr double kMemoryGoalKiB = 2048;
constexpr double kCopyGoal = 1.10;

Text FolderText(const std::string& folder) { return platform::posix::TextFromName(folder + "/"); }

struct Settings {
  std::string Data = "build/bench-data";
  std::vector<int64_t> SurveySizes = {10'000, 100'000, 1'000'000};
  std::vector<int> SurveyRounds = {15, 9, 5};
  int64_t CountA = 200, SizeA = 5 << 20;
  int64_t CountB = 20'000, SizeB = 50 << 10;
  // Set A is quick to copy and its medians need more runs to settle; set B over existing
  // targets takes seconds a run.
  int CopyRoundsA = 11;
  int CopyRoundsB = 5;
  bool CopySetB = true;
  std::string Ratios;  // where the rows' ratios go for the chart; none when empty
};

std::vector<RatioRow> ratioRows;

// "12.3 ms" with the CPU time's own cell beside the wall clock's.
std::string GoalBoth(double wall, double cpu, double goal) {
  const bool met = wall <= goal && cpu <= goal;
  char text[64];
  std::snprintf(
      text, sizeof text, "<= %.2fx: %s", goal,
      met ? "met" : (wall <= goal ? "MISSED (CPU)" : (cpu <= goal ? "MISSED (wall)" : "MISSED")));
  return text;
}

std::string ShortCount(int64_t n) {
  if (n >= 1'000'000 && n % 1'000'000 == 0) return std::to_string(n / 1'000'000) + "M";
  if (n >= 1'000 && n % 1'000 == 0) return std::to_string(n / 1'000) + "k";
  return std::to_string(n);
}

// The peak memory of one survey of `folder`, in a process of its own so that nothing the
// benchmark itself holds is counted.
int64_t PeakOfChild(const std::string& what, const std::string& folder) {
  std::string output;
  if (RunChild({"/proc/self/exe", "--peak", what, folder}, &output) != 0 || output.empty()) {
    Fail("the peak-memory child failed");
  }
  return std::stoll(output);
}

std::string SurveyTable(const Settings& s) {
  std::string table =
      "| Entries | Orvanta survey | bare readdir loop | ratio | Orvanta CPU | loop CPU | CPU ratio "
      "| goal | spread Orvanta / loop (wall; CPU) |\n"
      "|---:|---:|---:|---:|---:|---:|---:|---|---|\n";
  std::string memory =
      "| Entries | Orvanta survey, peak RSS | bare readdir loop, peak RSS | Orvanta above its "
      "peak at the smallest folder |\n|---:|---:|---:|---:|\n";
  int64_t firstPeak = 0;
  for (size_t i = 0; i < s.SurveySizes.size(); ++i) {
    const int64_t size = s.SurveySizes[i];
    const std::string folder = s.Data + "/survey-" + std::to_string(size);
    std::fprintf(stderr, "survey: creating %s entries ...\n", WithThousands(size).c_str());
    RemoveTree(folder);
    MakeFolder(folder);
    CreateEmptyFiles(folder, size);
    ::sync();

    const SurveyCounts expected = BareSurvey(folder);
    if (expected.Entries != size) Fail("the survey folder holds the wrong number of entries");
    const std::vector<Contender> contenders = SurveyContenders(
        FolderText(folder), expected, "readdir", [&] { return BareSurvey(folder); });
    std::fprintf(stderr, "survey: timing %s entries ...\n", WithThousands(size).c_str());
    const std::vector<Samples> times = Interleave(s.SurveyRounds[i], contenders);

    const int64_t peak = PeakOfChild("survey", folder);
    const int64_t barePeak = PeakOfChild("readdir", folder);
    if (i == 0) firstPeak = peak;
    RemoveTree(folder);

    const double ratio = times[0].Median() / times[1].Median();
    const double cpuRatio = times[0].CpuMedian() / times[1].CpuMedian();
    table += "| " + WithThousands(size) + " | " + Millis(times[0].Median()) + " | " +
             Millis(times[1].Median()) + " | " + Ratio(times[0].Median(), times[1].Median()) +
             " | " + Millis(times[0].CpuMedian()) + " | " + Millis(times[1].CpuMedian()) + " | " +
             Ratio(times[0].CpuMedian(), times[1].CpuMedian()) + " | " +
             GoalBoth(ratio, cpuRatio, kSurveyGoal) + " | " + Percent(times[0].Spread()) + " / " +
             Percent(times[1].Spread()) + "; " + Percent(times[0].CpuSpread()) + " / " +
             Percent(times[1].CpuSpread()) + " |\n";
    ratioRows.push_back({"Linux survey " + ShortCount(size), ratio, cpuRatio, kSurveyGoal});
    const int64_t above = peak - firstPeak;
    memory += "| " + WithThousands(size) + " | " + WithThousands(peak) + " KiB | " +
              WithThousands(barePeak) + " KiB | " + std::to_string(above) + " KiB" +
              (i + 1 == s.SurveySizes.size()
                   ? std::string(above <= kMemoryGoalKiB ? " (goal <= 2,048 KiB: met)"
                                                         : " (goal <= 2,048 KiB: MISSED)")
                   : std::string()) +
              " |\n";
  }
  return table + "\n" + memory;
}

// One copy set: into an empty output folder, then over the targets that run left.
std::string CopyRows(const Settings& s, const std::string& set, int64_t count, int64_t size,
                     int rounds, double goal) {
  const std::string source = s.Data + "/set-" + set;
  const std::string save = s.Data + "/out-" + set;
  const std::string images = save + "/img";
  std::fprintf(stderr, "copy: creating set %s (%s files of %s bytes) ...\n", set.c_str(),
               WithThousands(count).c_str(), WithThousands(size).c_str());
  RemoveTree(source);
  RemoveTree(save);
  MakeFolder(source);
  MakeFolder(save);
  MakeFolder(images);
  CreateImageFiles(source, count, size);
  ::sync();
  const FolderTally expected = Tally(source);
  const Text sourceText = FolderText(source);
  const Text saveText = FolderText(save);

  std::string rows;
  for (const bool over : {false, true}) {
    // Each run starts from the same place: the targets gone (or all there), nothing waiting to
    // be written out, so no run pays for the one before it.
    const auto prepare = [&, over] {
      if (!over) {
        RemoveTree(images);
        MakeFolder(images);
      }
      ::sync();
    };
    const auto copied = [&](const char* who) {
      const FolderTally got = Tally(images);
      if (got.Files != expected.Files || got.Bytes != expected.Bytes) {
        Fail(std::string(who) + " left the output folder incomplete");
      }
    };
    // Over existing targets every file is asked about, and what was approved before a question
    // is on the disk while it waits: the durable loop then flushes after every file as well.
    const Durable durable = over ? Durable::EachFile : Durable::SyncfsAtEnd;
    const std::vector<Contender> contenders = {
        CopyContender(sourceText, saveText, over ? static_cast<size_t>(count) : 0, prepare,
                      [&] { copied("Orvanta"); }),
        {.Name = "cp -r",
         .Run =
             [&] {
               if (RunChild({"cp", "-r", "--", source + "/.", images}) != 0) Fail("cp -r failed");
             },
         .Prepare = prepare,
         .Check = [&] { copied("cp -r"); }},
        {.Name = "cp -r; sync",
         .Run =
             [&] {
               if (RunChild({"cp", "-r", "--", source + "/.", images}) != 0) Fail("cp -r failed");
               if (RunChild({"sync"}) != 0) Fail("sync failed");
             },
         .Prepare = prepare,
         .Check = [&] { copied("cp -r; sync"); }},
        {.Name = "copy_file_range",
         .Run = [&] { BareCopy(source, images); },
         .Prepare = prepare,
         .Check = [&] { copied("the copy_file_range loop"); }},
        {.Name = "durable copy_file_range",
         .Run = [&] { BareCopy(source, images, durable); },
         .Prepare = prepare,
         .Check = [&] { copied("the durable copy_file_range loop"); }},
    };
    std::fprintf(stderr, "copy: timing set %s %s ...\n", set.c_str(),
                 over ? "over existing targets" : "into an empty folder");
    const std::vector<Samples> t = Interleave(rounds, contenders);
    // The yardstick is the durable loop, which leaves on the disk what the program leaves
    // there; cp -r, cp -r with sync and the loop without any flush are shown beside it.
    const double ratio = t[0].Median() / t[4].Median();
    const double cpuRatio = t[0].CpuMedian() / t[4].CpuMedian();
    rows += "| " + set + " (" + WithThousands(count) + " x " + WithThousands(size >> 10) +
            " KiB) | " + (over ? "existing, all Yes" : "empty") + " | " + Millis(t[0].Median()) +
            " | " + Millis(t[1].Median()) + " | " + Millis(t[2].Median()) + " | " +
            Millis(t[3].Median()) + " | " + Millis(t[4].Median()) + " | " +
            Ratio(t[0].Median(), t[4].Median()) + " | " + Millis(t[0].CpuMedian()) + " | " +
            Millis(t[2].CpuMedian()) + " | " + Millis(t[3].CpuMedian()) + " | " +
            Millis(t[4].CpuMedian()) + " | " + Ratio(t[0].CpuMedian(), t[4].CpuMedian()) + " | " +
            GoalBoth(ratio, cpuRatio, goal) + " | " + Ratio(t[0].Median(), t[2].Median()) + " | " +
            Percent(t[0].Spread()) + " / " + Percent(t[4].Spread()) + "; " +
            Percent(t[0].CpuSpread()) + " / " + Percent(t[4].CpuSpread()) + " |\n";
    ratioRows.push_back(
        {"Linux copy " + set + (over ? " existing" : " empty"), ratio, cpuRatio, goal});
  }
  RemoveTree(source);
  RemoveTree(save);
  return rows;
}

std::string CopyTable(const Settings& s) {
  std::string table =
      "| Set | Targets | Orvanta copy | cp -r | cp -r; sync | copy_file_range loop | durable loop "
      "| "
      "Orvanta / durable loop | Orvanta CPU | cp -r; sync CPU | loop CPU | durable loop CPU | "
      "Orvanta / durable loop CPU | goal | Orvanta / (cp -r; sync) (wall) | spread Orvanta / "
      "durable loop (wall; CPU) |\n"
      "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---|\n";
  table += CopyRows(s, "A", s.CountA, s.SizeA, s.CopyRoundsA, kCopyGoal);
  if (s.CopySetB) table += CopyRows(s, "B", s.CountB, s.SizeB, s.CopyRoundsB, kCopyGoal);
  return table;
}

// The child of the peak-memory measurement: one survey of the folder, then exit.
int PeakChild(const std::string& what, const std::string& folder) {
  bool fine = false;
  if (what == "survey") {
    FreshScript();
    tasks::SurveyImageFolder(FolderText(folder));
    fine = scripted::Messages().size() == 1;
  } else {
    fine = BareSurvey(folder).Entries > 0;
  }
  std::printf("%lld\n", static_cast<long long>(PeakResidentKiB()));
  return fine ? 0 : 1;
}

int Main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return PeakChild(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--copy-once") == 0) {  // for a profiler to watch
    FreshScript();
    tasks::CopyImagesToOutput(FolderText(argv[2]), FolderText(argv[3]));
    return 0;
  }
  Settings s;
  bool surveys = true, copies = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {  // a tenth of every size, three rounds: for trying the harness
      s.SurveySizes = {1'000, 10'000, 100'000};
      s.SurveyRounds = {3, 3, 3};
      s.CountA /= 10, s.CountB /= 10, s.CopyRoundsA = 3, s.CopyRoundsB = 3;
    } else if (arg == "--ratios" && i + 1 < argc) {
      s.Ratios = argv[++i];
    } else if (arg == "--survey-only") {
      copies = false;
    } else if (arg == "--copy-only") {
      surveys = false;
    } else if (arg == "--set-a") {
      surveys = false;
      s.CopySetB = false;
    } else if (!arg.empty() && arg[0] != '-') {
      s.Data = arg;
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--quick] [--survey-only|--copy-only|--set-a] [--ratios FILE] [DATA_FOLDER]\n",
          argv[0]);
      return 2;
    }
  }
  // Reading a box the program did not expect would stop a test; here it stops the benchmark.
  scripted::SetFailureHandler([](const std::string& what) { Fail("scripted: " + what); });
  SetCpuClock(CpuSecondsSoFar);
  MakeFolder(s.Data);
  std::printf("## Machine\n\n%s\n", DescribeMachine(s.Data).c_str());
  std::fflush(stdout);
  if (surveys) {
    const std::string table = SurveyTable(s);
    std::printf("## Survey (medians of interleaved runs)\n\n%s\n", table.c_str());
    std::fflush(stdout);
  }
  if (copies) {
    const std::string table = CopyTable(s);
    std::printf("## Copy (medians of interleaved runs)\n\n%s\n", table.c_str());
  }
  WriteRatios(s.Ratios, ratioRows);
  RemoveTree(s.Data);
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
