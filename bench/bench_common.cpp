// Interleaved timing, medians, generated names and table cells, for both benchmarks.
#include "bench_common.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/scripted/scripted.h"
#include "tasks/image_copy.h"
#include "tasks/survey.h"

namespace bench {

namespace {

// Times contenders side by side, checks that each run gave the right result, and turns the seconds
// into medians and table text. SurveyContenders and CopyContender wrap the program and its
// yardstick as closures, Interleave runs them, and Samples reduces what it recorded. Two pieces of
// state outlive a call: the CPU clock, which must be set before Interleave for CPU times to be
// recorded, and the scripted message record, emptied in the prepare step and read in the check. A
// failed check ends the process through Fail.
double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return 0;
  // An even count averages the two middle values: 1, 2, 3, 10 gives 2.5. The empty case must
  // return earlier, because n / 2 - 1 would wrap around at zero.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double SpreadOf(const std::vector<double>& values) {
  if (values.empty()) return 0;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const double median = MedianOf(values);
  // Times of 0.9, 1.0 and 1.2 give 0.3 / 1.0, a spread of 30%. A zero median is possible when a
  // clock is too coarse, hence the guard against dividing by it.
  return median > 0 ? (*high - *low) / median : 0;
}

double (*cpuClock)() = nullptr;

}  // namespace

double Samples::Median() const { return MedianOf(Times); }
double Samples::Spread() const { return SpreadOf(Times); }
double Samples::CpuMedian() const { return MedianOf(Cpu); }
double Samples::CpuSpread() const { return SpreadOf(Cpu); }

void SetCpuClock(double (*clock)()) { cpuClock = clock; }

std::vector<Samples> Interleave(int rounds, const std::vector<Contender>& contenders) {
  using Clock = std::chrono::steady_clock;
  // The CPU clock is read outside the wall clock, so its own cost never enters the wall time.
  // Prepare and Check lie outside both intervals.
  const auto runOnce = [](const Contender& c, Samples* into) {
    c.Prepare();
    const double cpuStart = cpuClock != nullptr ? cpuClock() : 0;
    const auto start = Clock::now();
    c.Run();
    const std::chrono::duration<double> took = Clock::now() - start;
    const double cpuTook = cpuClock != nullptr ? cpuClock() - cpuStart : 0;
    c.Check();
    if (into != nullptr) {
      into->Times.push_back(took.count());
      // Without a clock Cpu stays empty, and the CPU median and spread then come out as 0.
      if (cpuClock != nullptr) into->Cpu.push_back(cpuTook);
    }
  };
  for (const Contender& c : contenders) runOnce(c, nullptr);  // warm caches, first touches
  std::vector<Samples> samples(contenders.size());
  const size_t n = contenders.size();
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < n; ++k) {
      // With three contenders, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. Storing by `which`
      // keeps samples[i] matched to contenders[i] whatever the order.
      const size_t which = (static_cast<size_t>(round) + k) % n;
      runOnce(contenders[which], &samples[which]);
    }
  }
  return samples;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "orvanta_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string NameFor(int64_t i) {
  static const char* const kEndings[] = {".jpg", ".JPG", ".jpeg", ".JPEG", ".png",
                                         ".PNG", ".txt", "",      ".Jpg",  ".tar.png"};
  char name[64];
  // The index must not be negative, since i % 10 selects the ending. 12 gives IMG_0000012.jpeg;
  // seven digits is a minimum width, so larger numbers still give distinct names.
  std::snprintf(name, sizeof name, "IMG_%07lld%s", static_cast<long long>(i), kEndings[i % 10]);
  return name;
}

std::string ImageNameFor(int64_t i) {
  static const char* const kEndings[] = {".jpg", ".JPG", ".jpeg", ".png", ".PNG"};
  char name[64];
  std::snprintf(name, sizeof name, "photo_%06lld%s", static_cast<long long>(i), kEndings[i % 5]);
  return name;
}

void FillIncompressible(std::vector<uint64_t>& words, uint64_t& state) {
  for (uint64_t& word : words) {
    // The state must start non-zero: shifts and xors keep zero at zero, and every word would be 0.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    word = state;
  }
}

void FreshScript() {
  platform::scripted::Reset();
  platform::scripted::AnswerEveryMessage(platform::kAnswerYes);
}

namespace {

// The check compares this text whole, so it must match the program's message character for
// character, spaces and line break included.
platform::Text SurveyReport(const SurveyCounts& c) {
  const auto decimal = [](int64_t n) {
    const std::string digits = std::to_string(n);
    return platform::Text(digits.begin(), digits.end());
  };
  return u"Number of files : " + decimal(c.Entries) + u"\n" + decimal(c.Pngs) + u" PNG\n" +
         decimal(c.Jpegs) + u" JPG";
}

}  // namespace

std::vector<Contender> SurveyContenders(const platform::Text& folder, const SurveyCounts& expected,
                                        const std::string& bareName,
                                        std::function<SurveyCounts()> bareSurvey) {
  const platform::Text report = SurveyReport(expected);
  // The closures are copied into std::function objects, so the result lives behind a shared
  // pointer that Run writes and Check reads.
  const auto counted = std::make_shared<SurveyCounts>();
  return {
      {.Name = "Orvanta",
       .Run = [folder] { tasks::SurveyImageFolder(folder); },
       .Prepare = FreshScript,
       .Check =
           [report, bareName] {
             const auto& boxes = platform::scripted::Messages();
             // The count is tested first, so boxes[0] is read only when it exists.
             if (boxes.size() != 1 || boxes[0].Body != report) {
               Fail("the survey reported something else than the " + bareName + " loop counted");
             }
           }},
      {.Name = bareName,
       .Run = [bareSurvey, counted] { *counted = bareSurvey(); },
       .Check =
           [counted, expected, bareName] {
             if (!(*counted == expected)) Fail("the " + bareName + " loop counted differently");
           }},
  };
}

Contender CopyContender(const platform::Text& images, const platform::Text& save, size_t questions,
                        std::function<void()> prepare, std::function<void()> checkCopied) {
  return {.Name = "Orvanta",
          .Run = [images, save] { tasks::CopyImagesToOutput(images, save); },
          .Prepare =
              [prepare] {
                prepare();
                FreshScript();
              },
          .Check =
              [checkCopied, questions] {
                checkCopied();
                if (platform::scripted::Messages().size() != questions) {
                  Fail("Orvanta asked the wrong questions");
                }
              }};
}

std::string Millis(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
  return text;
}

std::string Ratio(double a, double b) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", a / b);
  return text;
}

std::string Percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", fraction * 100);
  return text;
}

std::string Goal(double ratio, double goal) {
  char text[48];
  // The unrounded ratio decides: 1.304 against a goal of 1.30 is MISSED although Ratio prints it
  // as 1.30x.
  std::snprintf(text, sizeof text, "<= %.2fx: %s", goal, ratio <= goal ? "met" : "MISSED");
  return text;
}

std::string WithThousands(long long n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

void WriteRatios(const std::string& path, const std::vector<RatioRow>& rows) {
  if (path.empty()) return;
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) Fail("cannot write " + path);
  std::fprintf(out, "row\twall_ratio\tcpu_ratio\tgoal\n");
  for (const RatioRow& r : rows) {
    std::fprintf(out, "%s\t%.4f\t%.4f\t%.2f\n", r.Row.c_str(), r.Wall, r.Cpu, r.Goal);
  }
  // Output is buffered, so a full disk may show only when closing flushes it.
  if (std::fclose(out) != 0) Fail("cannot write " + path);
}

}  // namespace bench
