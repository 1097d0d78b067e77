// What the Linux and the Windows benchmarks share, in portable C++ so that both measure the
// same way: interleaved timing with medians, the names of the generated files, the name rule
// of the bare loops, and the cells of the tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace bench {

// One thing being timed. `Prepare` and `Check` run before and after each run, untimed.
struct Contender {
  std::string Name;
  std::function<void()> Run;
  std::function<void()> Prepare = [] {};
  std::function<void()> Check = [] {};
};

// Seconds of each timed run of one contender: wall clock, and CPU time (user + system) of this
// process and of the children it waited for, when a CPU clock is set.
struct Samples {
  std::vector<double> Times;
  std::vector<double> Cpu;
  double Median() const;
  // (slowest - fastest) / median: how far apart the runs lie.
  double Spread() const;
  double CpuMedian() const;
  double CpuSpread() const;
};

// The CPU seconds used so far by this process and its waited-for children. Each system's
// benchmark sets its own; without one Interleave records wall-clock times only.
void SetCpuClock(double (*clock)());

// Runs every contender once untimed, then `rounds` rounds in which each runs once; the
// contender that starts a round moves by one each round, so no one always follows another.
std::vector<Samples> Interleave(int rounds, const std::vector<Contender>& contenders);

// Stops the benchmark with a message: a result that is wrong makes every figure meaningless.
[[noreturn]] void Fail(const std::string& what);

// The i-th name of a survey folder: jpg, JPG, jpeg, JPEG, png, PNG, txt, no dot, Jpg, tar.png.
std::string NameFor(int64_t i);
// The i-th name of a copy set: every one an image by the program's rule.
std::string ImageNameFor(int64_t i);

enum class NameKind { Jpeg, Png, Other };

// The program's rule on raw characters (bytes on Linux, UTF-16 on Windows): the extension is
// what follows the last dot, empty when a space or a separator comes after it or when the dot
// opens the name; it stops at a double quote; then exact comparison.
template <class Char>
NameKind ClassifyName(const Char* name, size_t length) {
  if (length == 0) return NameKind::Other;
  size_t i = length - 1;
  while (i > 0 && name[i] != '.' && name[i] != ' ' && name[i] != '/' && name[i] != '\\') --i;
  if (name[i] != '.' || i == 0) return NameKind::Other;
  const Char* extension = name + i + 1;
  size_t n = 0;
  while (i + 1 + n < length && extension[n] != '"') ++n;
  const auto is = [&](const char* e) {
    size_t k = 0;
    while (k < n && e[k] != 0 && extension[k] == static_cast<Char>(e[k])) ++k;
    return k == n && e[k] == 0;
  };
  if (is("jpg") || is("jpeg") || is("JPG") || is("JPEG")) return NameKind::Jpeg;
  if (is("png") || is("PNG")) return NameKind::Png;
  return NameKind::Other;
}

struct SurveyCounts {
  int64_t Entries = 0;
  int64_t Jpegs = 0;
  int64_t Pngs = 0;
  bool operator==(const SurveyCounts&) const = default;
  void Add(NameKind kind) {
    ++Entries;
    Jpegs += kind == NameKind::Jpeg;
    Pngs += kind == NameKind::Png;
  }
};

// Fills `words` with xorshift output continuing from `state`: file content that no file system
// can compress, different for every file.
void FillIncompressible(std::vector<uint64_t>& words, uint64_t& state);

// Resets the scripted user interface and has it answer every box Yes, so its record starts
// empty and does not grow from one run to the next.
void FreshScript();

// The program's survey of `folder` against a bare loop (`bareName`, `bareSurvey`), both checked
// against `expected` after every run: the program must show exactly the report of those counts.
std::vector<Contender> SurveyContenders(const platform::Text& folder, const SurveyCounts& expected,
                                        const std::string& bareName,
                                        std::function<SurveyCounts()> bareSurvey);

// The program's copy of `images` into `save` + "img": `prepare` readies the output folder
// before each run, `checkCopied` checks it after, and the program must have asked exactly
// `questions` times (once per existing target).
Contender CopyContender(const platform::Text& images, const platform::Text& save, size_t questions,
                        std::function<void()> prepare, std::function<void()> checkCopied);

// Table cells.
std::string Millis(double seconds);           // "12.3 ms"
std::string Ratio(double a, double b);        // "1.07x"
std::string Percent(double fraction);         // "12%"
std::string Goal(double ratio, double goal);  // "<= 1.30x: met"
std::string WithThousands(long long n);       // "1,000,000"

// One line of a ratios-*.tsv file (header `row, wall_ratio, cpu_ratio, goal`, tab-separated),
// which bench/plot-ratios draws: this row against its yardstick.
struct RatioRow {
  std::string Row;
  double Wall = 0;
  double Cpu = 0;
  double Goal = 0;
};
// Writes the rows to `path`; nothing when `path` is empty.
void WriteRatios(const std::string& path, const std::vector<RatioRow>& rows);

}  // namespace bench
