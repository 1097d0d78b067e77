// Runs of the Linux copy killed at random moments on the file system the test folders are on
// (run through scripts/with-mounted-fs on exFAT through FUSE, which can neither rename without
// replacing nor link): after the next run's start no picture's name holds an empty or partial
// file, and the next run's copy completes and leaves nothing behind.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/names.h"
#include "support/temp_folder.h"

namespace {

using platform::Text;
using testing_support::TempFolder;

constexpr int kPictures = 24;

Text PictureName(int i) {
  return u"p" + platform::posix::TextFromName(std::to_string(i).c_str()) + u".jpg";
}

std::string Picture(int i) {
  std::string data(static_cast<size_t>(20000 + i * 1500), '\0');
  for (size_t k = 0; k < data.size(); ++k)
    data[k] = static_cast<char>((k * 7 + static_cast<size_t>(i)) & 0xFF);
  return data;
}

// "Go !" as the program does it: a walk over the images, each picture probed and copied; a
// picture already there is kept (the user answers No).
void CopyRun(const TempFolder& temp) {
  if (!platform::StartFolderScan(0, temp / u"images", u"*.*")) return;
  while (platform::NextFolderEntry(0)) {
    const Text name = platform::FolderEntryName(0);
    if (name.size() < 4 || name.substr(name.size() - 4) != u".jpg") continue;
    if (platform::ProbePath(temp / u"img/" + name) >= 0) continue;
    platform::CopyFileOver(temp / u"images/" + name, temp / u"img/" + name);
  }
  platform::FinishFolderScan(0);
}

double Seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs CopyRun in a child killed after `delay` seconds (never, when negative); true when it was
// killed before it ended.
bool RunKilledAfter(const TempFolder& temp, double delay) {
  const pid_t child = ::fork();
  if (child == 0) {
    CopyRun(temp);
    ::_exit(0);
  }
  if (child < 0) return false;
  if (delay >= 0) {
    const timespec pause{
        static_cast<time_t>(delay),
        static_cast<long>((delay - static_cast<double>(static_cast<time_t>(delay))) * 1e9)};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

TEST(PosixKilledCopyTest, NoEmptyPictureAfterAKillAtAnyMoment) {
  if (std::getenv("ORVANTA_TEST_ROOT") == nullptr)
    GTEST_SKIP() << "meant for a mounted file system";
  TempFolder temp;
  temp.MakeFolder(u"images");
  for (int i = 0; i < kPictures; ++i) temp.WriteFile(u"images/" + PictureName(i), Picture(i));

  // How long a whole run takes here: the kills fall anywhere inside it.
  temp.MakeFolder(u"img");
  const double start = Seconds();
  ASSERT_FALSE(RunKilledAfter(temp, -1));
  const double whole = Seconds() - start;
  std::filesystem::remove_all(testing_support::PathOf(temp / u"img"));

  std::mt19937 random(20270101);
  std::uniform_real_distribution<double> moment(0.0, whole);
  int kills = 0;
  for (int run = 0; run < 60 && kills < 24; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    temp.MakeFolder(u"img");
    if (RunKilledAfter(temp, moment(random))) ++kills;

    // The next run's start: its walk's probes. Any picture found empty or cut short would be
    // asked about as the user's file, and No would keep it.
    ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images", u"*.*"));
    for (int i = 0; i < kPictures; ++i) {
      const int64_t probe = platform::ProbePath(temp / u"img/" + PictureName(i));
      EXPECT_TRUE(probe == platform::kProbeNothing ||
                  probe == static_cast<int64_t>(Picture(i).size()))
          << "picture " << i << " probed at " << probe << " bytes";
    }
    platform::FinishFolderScan(0);
    // Then the run copies what is missing: every picture whole. A killed run's staging folder
    // may stay until a copy needs one there; the claim it recorded is gone already.
    CopyRun(temp);
    std::vector<Text> expected;
    for (int i = 0; i < kPictures; ++i) expected.push_back(PictureName(i));
    std::sort(expected.begin(), expected.end());
    std::vector<Text> pictures;
    for (const Text& name : temp.List(u"img")) {
      if (name.rfind(u".orvanta-", 0) != 0) {
        pictures.push_back(name);
      } else {
        EXPECT_FALSE(temp.Exists(u"img/" + name + u"/claim")) << "a claim record stayed";
      }
    }
    EXPECT_EQ(pictures, expected);
    for (int i = 0; i < kPictures; ++i) {
      EXPECT_TRUE(temp.ReadFile(u"img/" + PictureName(i)) == Picture(i)) << "picture " << i;
    }
    std::filesystem::remove_all(testing_support::PathOf(temp / u"img"));
    if (HasFailure()) break;
  }
  EXPECT_GE(kills, 20) << "too few runs were killed before they ended";
}

}  // namespace
