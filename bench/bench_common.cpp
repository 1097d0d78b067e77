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

double Samples::Median() const {
  std::vector<double> sorted = Times;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double Samples::Spread() const {
  if (Times.empty()) return 0;
  const auto [low, high] = std::minmax_element(Times.begin(), Times.end());
  return (*high - *low) / Median();
}

std::vector<Samples> Interleave(int rounds, const std::vector<Contender>& contenders) {
  using Clock = std::chrono::steady_clock;
  const auto runOnce = [](const Contender& c) {
    c.Prepare();
    const auto start = Clock::now();
    c.Run();
    const std::chrono::duration<double> took = Clock::now() - start;
    c.Check();
    return took.count();
  };
  for (const Contender& c : contenders) runOnce(c);  // warm caches, first-touch allocations
  std::vector<Samples> samples(contenders.size());
  const size_t n = contenders.size();
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < n; ++k) {
      const size_t which = (static_cast<size_t>(round) + k) % n;
      samples[which].Times.push_back(runOnce(contenders[which]));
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
  const auto counted = std::make_shared<SurveyCounts>();
  return {
      {.Name = "Orvanta",
       .Run = [folder] { tasks::SurveyImageFolder(folder); },
       .Prepare = FreshScript,
       .Check =
           [report, bareName] {
             const auto& boxes = platform::scripted::Messages();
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
  std::snprintf(text, sizeof text, "<= %.2fx: %s", goal, ratio <= goal ? "met" : "MISSED");
  return text;
}

std::string WithThousands(long long n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace bench
