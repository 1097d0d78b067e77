// What the Linux copy checks before it gives a picture's name to its copy: that the source
// stayed the same while it was read, and that the folder it writes into is still the one the
// walk's questions were about.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/file_copy.h"
#include "platform/posix/names.h"
#include "platform/scripted/scripted.h"
#include "posix/copy_ways.h"
#include "support/temp_folder.h"

namespace {

using platform::Text;
using testing_support::CopyWaysGuard;
using testing_support::TempFolder;
using testing_support::Ways;

std::string Bytes(const Text& path) { return platform::posix::NameFromText(path); }

std::string Pattern(size_t size, int seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 7 + seed) & 0xFF);
  return data;
}

// Writes `data` over the file at `path` in place: truncated first when `truncate` is set, as cp
// over an existing file does.
void Rewrite(const std::string& path, const std::string& data, bool truncate) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (truncate ? O_TRUNC : 0));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
}

// The source changes after the first block of its copy (blocks are 2 MiB). Whatever the way of
// naming, onto a new name or over the user's copy: the copy fails, the target stays as it was,
// nothing else is left in its folder, and the failure is one the user is told of.
TEST(PosixCopyGuardTest, SourceChangedWhileReadIsNotCopied) {
  constexpr size_t kMiB = 1024 * 1024;
  const std::string picture = Pattern(8 * kMiB + 3, 0);
  const struct {
    const char* What;
    void (*Change)(const std::string& path);
  } changes[] = {
      {"truncated, then 1 MB written, as cp over it does",
       [](const std::string& path) { Rewrite(path, Pattern(kMiB, 1), true); }},
      {"cut short",
       [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 3 * kMiB), 0); }},
      {"rewritten whole at the same size",
       [](const std::string& path) { Rewrite(path, Pattern(8 * kMiB + 3, 2), false); }},
      {"grown",
       [](const std::string& path) {
         const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "more", 4), 4);
         ::close(fd);
       }},
  };
  const struct {
    const char* What;
    platform::posix::CopyWays Ways;
  } ways[] = {
      {"unnamed file", Ways(true, true, true)},
      {"temporary, renameat2", Ways(false, true, true)},
      {"temporary, claimed name", Ways(false, false, false)},
  };
  for (const auto& change : changes) {
    for (const auto& way : ways) {
      for (const bool over : {false, true}) {
        SCOPED_TRACE(std::string(change.What) + "; " + way.What +
                     (over ? "; over the user's copy" : "; onto a new name"));
        TempFolder temp;
        temp.WriteFile(u"a.jpg", picture);
        temp.MakeFolder(u"img");
        if (over) temp.WriteFile(u"img/a.jpg", "the user's copy");
        const std::string source = Bytes(temp / u"a.jpg");
        platform::posix::CopyWays chosen = way.Ways;
        int blocks = 0;
        chosen.BetweenBlocks = [&] {
          if (blocks++ == 0) change.Change(source);
        };
        bool copied = true;
        {
          const CopyWaysGuard guard(chosen);
          platform::ProbePath(temp / u"img/a.jpg");
          copied = platform::CopyFileOver(temp / u"a.jpg", temp / u"img/a.jpg");
        }
        EXPECT_GT(blocks, 0) << "the copy never paused between blocks";
        EXPECT_FALSE(copied);
        const platform::CopyFailures failures = platform::SettleCopies();
        EXPECT_EQ(failures.Count, 1);
        EXPECT_EQ(failures.First, temp / u"img/a.jpg");
        if (over) {
          EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "the user's copy");
          EXPECT_EQ(temp.List(u"img"), std::vector<Text>{u"a.jpg"});
        } else {
          EXPECT_EQ(temp.List(u"img"), std::vector<Text>{});
        }
      }
    }
  }
}

// A source replaced by a new file under its name after the data was read (a program that saves
// by renaming): the copy holds a version the user no longer has, and is not named.
TEST(PosixCopyGuardTest, SourceReplacedUnderItsNameIsNotCopied) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "first version");
  temp.WriteFile(u"saved.jpg", "second version");
  temp.MakeFolder(u"img");
  platform::posix::CopyWays ways;
  ways.BeforeNaming = [&] {
    ASSERT_EQ(::rename(Bytes(temp / u"saved.jpg").c_str(), Bytes(temp / u"a.jpg").c_str()), 0);
  };
  const CopyWaysGuard guard(ways);
  EXPECT_FALSE(platform::CopyFileOver(temp / u"a.jpg", temp / u"img/a.jpg"));
  EXPECT_EQ(temp.List(u"img"), std::vector<Text>{});
  EXPECT_EQ(platform::SettleCopies().Count, 1);
}

// While "Overwrite a.jpg ?" waits, img is renamed away and another folder, or a link to one,
// takes its name. The answer Yes then copies nothing: the other folder stays exactly as it was,
// and so does the user's img under its new name. The same for a picture whose name was free.
TEST(PosixCopyGuardTest, ImgSwappedWhileAQuestionWaitsTouchesNothingOutside) {
  for (const bool link : {true, false}) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(std::string(link ? "a link to another folder" : "another folder") +
                   (existing ? ", over a.jpg" : ", onto a free name"));
      for (const auto& way : {Ways(true, true, true), Ways(false, true, true)}) {
        TempFolder temp;
        temp.MakeFolder(u"images");
        temp.WriteFile(u"images/a.jpg", "new picture");
        temp.MakeFolder(u"img");
        if (existing) temp.WriteFile(u"img/a.jpg", "the user's copy");
        temp.MakeFolder(u"other");
        temp.WriteFile(u"other/a.jpg", "someone else's a.jpg");
        const CopyWaysGuard guard(way);
        ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images", u"*.*"));
        EXPECT_EQ(platform::ProbePath(temp / u"img/a.jpg"),
                  existing ? 15 : platform::kProbeNothing);
        const std::string img = Bytes(temp / u"img");
        ASSERT_EQ(::rename(img.c_str(), Bytes(temp / u"moved").c_str()), 0);
        if (link) {
          ASSERT_EQ(::symlink("other", img.c_str()), 0);
        } else {
          ASSERT_EQ(::rename(Bytes(temp / u"other").c_str(), img.c_str()), 0);
        }
        EXPECT_FALSE(platform::CopyFileOver(temp / u"images/a.jpg", temp / u"img/a.jpg"));
        // A later probe in the same walk asks about the walk's folder, not the swapped one.
        EXPECT_EQ(platform::ProbePath(temp / u"img/a.jpg"),
                  existing ? 15 : platform::kProbeNothing);
        platform::FinishFolderScan(0);
        // A refusal by the files' nature, not a failure to tell.
        EXPECT_EQ(platform::SettleCopies().Count, 0);
        const Text other = link ? u"other" : u"img";
        EXPECT_EQ(temp.List(other), std::vector<Text>{u"a.jpg"});
        EXPECT_EQ(temp.ReadFile(other + u"/a.jpg"), "someone else's a.jpg");
        EXPECT_EQ(temp.List(u"moved"),
                  existing ? std::vector<Text>{u"a.jpg"} : std::vector<Text>{});
        if (existing) {
          EXPECT_EQ(temp.ReadFile(u"moved/a.jpg"), "the user's copy");
        }
      }
    }
  }
}

// Within a walk the copies wait, complete, until their batch is settled: only then do they take
// their names, the new pictures and the replacement alike, after their data was flushed. While
// the flush blocks (a slow stick here: the flush's thread sleeps first), the window keeps
// getting its turns, and a failure-free batch reports none.
TEST(PosixCopyBatchTest, CopiesAreNamedWhenTheBatchSettlesAndTheWindowLivesMeanwhile) {
  TempFolder temp;
  temp.MakeFolder(u"images");
  temp.MakeFolder(u"img");
  const std::vector<Text> names = {u"a.jpg", u"b.jpg", u"c.jpg"};
  for (size_t i = 0; i < names.size(); ++i) {
    temp.WriteFile(u"images/" + names[i], Pattern(300 * 1024, static_cast<int>(i)));
  }
  temp.WriteFile(u"img/c.jpg", "the user's copy");
  platform::posix::CopyWays ways;
  bool flushed = false;
  ways.WhileFlushing = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    flushed = true;
  };
  const CopyWaysGuard guard(ways);
  // The staging folder of the replacement aside.
  const auto pictures = [&] {
    std::vector<Text> found;
    for (const Text& name : temp.List(u"img")) {
      if (name.rfind(u".orvanta-", 0) != 0) found.push_back(name);
    }
    return found;
  };
  ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images", u"*.*"));
  for (const Text& name : names) {
    platform::ProbePath(temp / (u"img/" + name));
    EXPECT_TRUE(platform::CopyFileOver(temp / (u"images/" + name), temp / (u"img/" + name)));
  }
  EXPECT_EQ(pictures(), std::vector<Text>{u"c.jpg"}) << "named before the flush";
  EXPECT_EQ(temp.ReadFile(u"img/c.jpg"), "the user's copy");
  const int pumpsBefore = platform::scripted::KeepAliveCount();
  const platform::CopyFailures failures = platform::SettleCopies();
  const int pumps = platform::scripted::KeepAliveCount() - pumpsBefore;
  EXPECT_TRUE(flushed);
  EXPECT_GE(pumps, 5) << "the window waited for the whole flush";
  EXPECT_EQ(failures.Count, 0);
  EXPECT_EQ(pictures(), names);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(temp.ReadFile(u"img/" + names[i]) == Pattern(300 * 1024, static_cast<int>(i)));
  }
  platform::FinishFolderScan(0);
  EXPECT_EQ(temp.List(u"img"), names);
}

}  // namespace
