// The staging folders of the Linux copy against what else can be found where they are: a
// staging folder that somebody swapped for another while a walk used it, abandoned ones whose
// marker is not a plain file, and the names they record as claimed; a removal killed at any of
// its steps; another computer's staging folder on a share.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/copy_staging.h"
#include "platform/posix/file_copy.h"
#include "platform/posix/names.h"
#include "posix/copy_ways.h"
#include "support/held_copy.h"
#include "support/temp_folder.h"

namespace {

using platform::Text;
using testing_support::CopyWaysGuard;
using testing_support::HeldCopy;
using testing_support::TempFolder;
using testing_support::Ways;

std::string Bytes(const Text& path) { return platform::posix::NameFromText(path); }

bool CopyAsked(const Text& source, const Text& target) {
  platform::ProbePath(target);
  return platform::CopyFileOver(source, target);
}

// The one staging folder in `folder`, by the name the copies give them.
Text StagingFolderIn(const TempFolder& temp, const Text& folder) {
  Text found;
  for (const Text& name : temp.List(folder)) {
    if (name.rfind(u".orvanta-", 0) == 0 && temp.IsFolder(folder + u"/" + name)) {
      EXPECT_TRUE(found.empty()) << "more than one staging folder";
      found = name;
    }
  }
  return found;
}

// While a walk goes on, the staging folder of its copies can be replaced under its name (in a
// folder others may write to, by a link to a folder of someone else's). The end of the walk
// then removes nothing of what it finds there: the marker and the temporaries it deletes are
// its own, in its own folder, or nothing.
TEST(PosixCopyStagingTest, FolderSwappedDuringTheWalkIsNotEmptied) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link to another folder" : "another folder");
    TempFolder temp;
    temp.MakeFolder(u"images");
    temp.WriteFile(u"images/a.jpg", "new picture");
    temp.MakeFolder(u"img");
    temp.WriteFile(u"img/a.jpg", "old picture");
    temp.MakeFolder(u"theirs");
    temp.WriteFile(u"theirs/lock", "their lock");
    temp.WriteFile(u"theirs/2024", "their 2024");
    ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images", u"*.*"));
    ASSERT_TRUE(CopyAsked(temp / u"images/a.jpg", temp / u"img/a.jpg"));
    const Text staging = StagingFolderIn(temp, u"img");
    ASSERT_FALSE(staging.empty());
    const std::string path = Bytes(temp / u"img/" + staging);
    ASSERT_EQ(::rename(path.c_str(), Bytes(temp / u"moved").c_str()), 0);
    if (link) {
      ASSERT_EQ(::symlink("../theirs", path.c_str()), 0);
    } else {
      ASSERT_EQ(::rename(Bytes(temp / u"theirs").c_str(), path.c_str()), 0);
    }
    platform::FinishFolderScan(0);
    const Text theirs = link ? u"theirs" : u"img/" + staging;
    EXPECT_EQ(temp.List(theirs), (std::vector<Text>{u"2024", u"lock"}));
    EXPECT_EQ(temp.ReadFile(theirs + u"/lock"), "their lock");
    EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "new picture");
  }
}

// img itself renamed away during the walk (by the user, while a question waits), a new img made
// in its place: the walk's staging folder went with it, and the end of the walk cannot remove it
// by its name. It stays recognisable as abandoned, and the next copy into the renamed folder
// removes it; nothing of the staging is left there for good.
TEST(PosixCopyStagingTest, StagingFolderOfARenamedImgIsRemovedByTheNextCopyThere) {
  TempFolder temp;
  temp.MakeFolder(u"images");
  temp.WriteFile(u"images/a.jpg", "new picture");
  temp.MakeFolder(u"img");
  temp.WriteFile(u"img/a.jpg", "old picture");
  ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images", u"*.*"));
  ASSERT_TRUE(CopyAsked(temp / u"images/a.jpg", temp / u"img/a.jpg"));
  ASSERT_FALSE(StagingFolderIn(temp, u"img").empty());
  ASSERT_EQ(::rename(Bytes(temp / u"img").c_str(), Bytes(temp / u"old").c_str()), 0);
  temp.MakeFolder(u"img");
  EXPECT_FALSE(CopyAsked(temp / u"images/a.jpg", temp / u"img/b.jpg"));
  platform::FinishFolderScan(0);
  EXPECT_TRUE(temp.List(u"img").empty());
  EXPECT_TRUE(CopyAsked(temp / u"images/a.jpg", temp / u"old/b.jpg"));
  EXPECT_EQ(temp.List(u"old"), (std::vector<Text>{u"a.jpg", u"b.jpg"}));
}

// An abandoned staging folder whose marker is a link, a pipe or a folder is not proven ours:
// it stays whole, and the copy neither hangs nor fails because of it.
TEST(PosixCopyStagingTest, MarkerThatIsNoPlainFileKeepsTheFolder) {
  const char* const kinds[] = {"link", "pipe", "folder"};
  for (const std::string kind : kinds) {
    SCOPED_TRACE(kind);
    TempFolder temp;
    temp.MakeFolder(u"images");
    temp.WriteFile(u"images/a.jpg", "new picture");
    temp.MakeFolder(u"img");
    temp.WriteFile(u"img/a.jpg", "old picture");
    temp.WriteFile(u"marker-text", "orvanta staging folder\n");
    const Text folder = u"img/.orvanta-0123456789abcdef.tmp";
    temp.MakeFolder(folder);
    temp.WriteFile(folder + u"/2024", "the user's");
    const std::string marker = Bytes(temp / folder + u"/lock");
    int made = -1;
    if (kind == "link") made = ::symlink("../../marker-text", marker.c_str());
    if (kind == "pipe") made = ::mkfifo(marker.c_str(), 0600);
    if (kind == "folder") made = ::mkdir(marker.c_str(), 0700);
    ASSERT_EQ(made, 0);
    EXPECT_TRUE(CopyAsked(temp / u"images/a.jpg", temp / u"img/a.jpg"));
    EXPECT_EQ(temp.List(folder), (std::vector<Text>{u"2024", u"lock"}));
    EXPECT_EQ(temp.ReadFile(u"marker-text"), "orvanta staging folder\n");
  }
}

// The same swap in the middle of a copy, its data complete and not yet named: the copy names
// its own temporary or nothing. A file of the same number in the other folder never takes the
// target's place, and nothing there is deleted. Over an existing target and onto a new name
// (there with a temporary too, as on a file system without unnamed files), by every way.
TEST(PosixCopyStagingTest, FolderSwappedInTheMiddleOfACopyGivesNothingOfTheOthers) {
  for (const bool over : {true, false}) {
    SCOPED_TRACE(over ? "over an existing target" : "onto a new name");
    for (const auto& way :
         {Ways(false, true, true), Ways(false, false, true), Ways(false, false, false)}) {
      TempFolder temp;
      temp.MakeFolder(u"images");
      temp.WriteFile(u"images/a.jpg", "new picture");
      temp.MakeFolder(u"img");
      if (over) temp.WriteFile(u"img/a.jpg", "old picture");
      temp.MakeFolder(u"theirs");
      temp.WriteFile(u"theirs/0", "their 0");
      temp.WriteFile(u"theirs/2024", "their 2024");
      platform::posix::CopyWays ways = way;
      ways.BeforeNaming = [&] {
        const Text staging = StagingFolderIn(temp, u"img");
        ASSERT_FALSE(staging.empty());
        const std::string path = Bytes(temp / u"img/" + staging);
        ASSERT_EQ(::rename(path.c_str(), Bytes(temp / u"moved").c_str()), 0);
        ASSERT_EQ(::symlink("../theirs", path.c_str()), 0);
      };
      bool copied = false;
      {
        const testing_support::CopyWaysGuard chosen(ways);
        copied = CopyAsked(temp / u"images/a.jpg", temp / u"img/a.jpg");
      }
      EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), copied ? "new picture" : "old picture");
      EXPECT_EQ(temp.List(u"theirs"), (std::vector<Text>{u"0", u"2024"}));
      EXPECT_TRUE(temp.Exists(u"theirs/0") && temp.ReadFile(u"theirs/0") == "their 0");
    }
  }
}

// A run killed while it held a name with an empty claim (on a file system that can neither
// rename without replacing nor link) left its staging folder with the record of that claim.
// The next walk into the folder removes the claim before its first probe, so nobody is asked
// about it; but only the empty claim itself, and only from a staging folder no run holds.
TEST(PosixCopyStagingTest, RecordedClaimIsRemovedBeforeTheProbesOnlyIfStillTheEmptyClaim) {
  enum class Found { EmptyClaim, EmptyOfAnotherTime, Picture, Link };
  const struct {
    const char* What;
    Found AtTheName;
    bool TimeRecorded;
    bool Held;  // the staging folder's marker is locked: its run goes on
    bool Removed;
  } cases[] = {
      {"the empty claim, its time recorded", Found::EmptyClaim, true, false, true},
      {"the empty claim, killed before its time was recorded", Found::EmptyClaim, false, false,
       true},
      {"an empty file of another time", Found::EmptyOfAnotherTime, true, false, false},
      // A run killed after its record and before its claim: the user's own empty file put at the
      // name since (a restored backup, its time kept) is no claim of that run.
      {"an empty file of another time, no time recorded", Found::EmptyOfAnotherTime, false, false,
       false},
      {"the finished copy", Found::Picture, true, false, false},
      {"a link", Found::Link, false, false, false},
      {"the empty claim of a run that goes on", Found::EmptyClaim, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempFolder temp;
    temp.MakeFolder(u"images");
    temp.WriteFile(u"images/a.jpg", "new picture");
    temp.MakeFolder(u"img");
    const Text staging = u"img/.orvanta-0123456789abcdef.tmp";
    temp.MakeFolder(staging);
    temp.WriteFile(staging + u"/lock", "orvanta staging folder\n");
    const std::string name = Bytes(temp / u"img/a.jpg");
    if (c.AtTheName == Found::Link) {
      ASSERT_EQ(::symlink("../images/a.jpg", name.c_str()), 0);
    } else {
      temp.WriteFile(u"img/a.jpg", c.AtTheName == Found::Picture ? "a copy" : "");
    }
    struct stat made {};
    ASSERT_EQ(::lstat(name.c_str(), &made), 0);
    if (c.AtTheName == Found::EmptyOfAnotherTime) {
      const timespec earlier[2] = {{made.st_mtim.tv_sec - 100, 0}, {made.st_mtim.tv_sec - 100, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), earlier, 0), 0);
    }
    char time[48] = "-";
    if (c.TimeRecorded) {
      std::snprintf(time, sizeof time, "%020lld %09ld", static_cast<long long>(made.st_mtim.tv_sec),
                    static_cast<long>(made.st_mtim.tv_nsec));
    }
    temp.WriteFile(staging + u"/claim", std::string("orvanta claim\n") + time + "\na.jpg");
    const int marker = ::open(Bytes(temp / staging + u"/lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(marker, 0);
    if (c.Held) {
      ASSERT_EQ(::flock(marker, LOCK_EX), 0);
    }

    // What the name holds as a probe outside any walk sees it (which removes nothing).
    const int64_t unwalked = platform::ProbePath(temp / u"img/a.jpg");
    ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images", u"*.*"));
    const int64_t probe = platform::ProbePath(temp / u"img/a.jpg");
    platform::FinishFolderScan(0);
    ::close(marker);
    struct stat after {};
    const bool there = ::lstat(name.c_str(), &after) == 0;
    EXPECT_EQ(there, !c.Removed);
    EXPECT_EQ(probe, c.Removed ? platform::kProbeNothing : unwalked);
    EXPECT_EQ(temp.Exists(staging + u"/claim"), c.Held);
    EXPECT_TRUE(temp.Exists(u"images/a.jpg"));
  }
}

// A staging folder's removal killed at each of its steps, both where the run that made it
// removes it at the end of its walk and where a later run removes a killed run's leftover
// (marker and a part-written temporary): whatever the kill leaves, the next copy into the
// folder removes, and nothing of the staging is left beside the pictures.
TEST(PosixCopyStagingTest, RemovalKilledAtAnyStepIsFinishedByTheNextCopy) {
  for (const bool own : {true, false}) {
    for (int step = 1; step <= 3; ++step) {
      SCOPED_TRACE(std::string(own ? "the walk's own folder" : "a killed run's leftover") +
                   ", killed before step " + std::to_string(step));
      TempFolder temp;
      temp.MakeFolder(u"images");
      temp.WriteFile(u"images/a.jpg", "new picture");
      temp.MakeFolder(u"img");
      temp.WriteFile(u"img/a.jpg", "old picture");
      if (!own) {
        const Text leftover = u"img/.orvanta-0123456789abcdef.tmp";
        temp.MakeFolder(leftover);
        temp.WriteFile(leftover + u"/lock", "orvanta staging folder\n");
        temp.WriteFile(leftover + u"/1f", "part of a picture");
      }
      platform::posix::StagingRemovalStopForTests() = step;
      if (own) {
        ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images", u"*.*"));
        EXPECT_TRUE(CopyAsked(temp / u"images/a.jpg", temp / u"img/a.jpg"));
        platform::FinishFolderScan(0);
      } else {
        EXPECT_TRUE(CopyAsked(temp / u"images/a.jpg", temp / u"img/a.jpg"));
      }
      const bool stopped = platform::posix::StagingRemovalStopForTests() == -1;
      platform::posix::StagingRemovalStopForTests() = -1;
      ASSERT_TRUE(stopped) << "the removal never came to that step";
      EXPECT_GT(temp.List(u"img").size(), size_t{1}) << "the kill left nothing to finish";
      EXPECT_TRUE(CopyAsked(temp / u"images/a.jpg", temp / u"img/b.jpg"));
      EXPECT_EQ(temp.List(u"img"), (std::vector<Text>{u"a.jpg", u"b.jpg"}));
      EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "new picture");
    }
  }
}

// The making of a staging folder killed at each of its steps: whatever the kill leaves, the next
// copy into the folder removes, and nothing of the staging is left beside the pictures.
TEST(PosixCopyStagingTest, MakingKilledAtAnyStepIsUndoneByTheNextCopy) {
  for (int step = 1; step <= 2; ++step) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    TempFolder temp;
    temp.MakeFolder(u"images");
    temp.WriteFile(u"images/a.jpg", "new picture");
    temp.MakeFolder(u"img");
    temp.WriteFile(u"img/a.jpg", "old picture");
    platform::posix::StagingMakingStopForTests() = step;
    CopyAsked(temp / u"images/a.jpg", temp / u"img/a.jpg");
    const bool stopped = platform::posix::StagingMakingStopForTests() == -1;
    platform::posix::StagingMakingStopForTests() = -1;
    ASSERT_TRUE(stopped) << "the making never came to that step";
    EXPECT_GT(temp.List(u"img").size(), size_t{1}) << "the kill left nothing to undo";
    EXPECT_TRUE(CopyAsked(temp / u"images/a.jpg", temp / u"img/b.jpg"));
    EXPECT_EQ(temp.List(u"img"), (std::vector<Text>{u"a.jpg", u"b.jpg"}));
  }
}

// Two computers copying into one folder of a share at once (two sshfs mounts of one folder,
// tests/posix/with-two-sshfs-mounts): a lock there is local to its mount, so the second's run
// cannot tell the first's live staging folder from an abandoned one, and leaves it. The first's
// approved replacement is done. Skipped without the two mounts.
TEST(PosixCopyStagingTest, AnotherComputersLiveStagingFolderOnAShareStays) {
  const char* first = ::getenv("ORVANTA_TEST_ROOT");
  const char* second = ::getenv("ORVANTA_TEST_ROOT_OTHER");
  if (first == nullptr || second == nullptr) {
    GTEST_SKIP() << "needs two mounts of one share (tests/posix/with-two-sshfs-mounts)";
  }
  TempFolder temp;
  temp.MakeFolder(u"images");
  temp.WriteFile(u"images/a.jpg", std::string(4 << 20, 'n'));
  temp.WriteFile(u"images/b.jpg", "picture b");
  temp.MakeFolder(u"img");
  temp.WriteFile(u"img/a.jpg", "old picture");
  const Text there = platform::posix::TextFromName(second) +
                     temp.Path().substr(platform::posix::TextFromName(first).size());
  {
    HeldCopy running(temp / u"images/a.jpg", temp / u"img/a.jpg");
    ASSERT_TRUE(running.Holding());
    const std::vector<Text> held = temp.List(u"img");
    ASSERT_EQ(held.size(), size_t{2}) << "a.jpg and the running copy's staging folder";
    const Text staging = u"img/" + (held[0] == u"a.jpg" ? held[1] : held[0]);
    const std::vector<Text> inside = temp.List(staging);
    EXPECT_TRUE(CopyAsked(there + u"images/b.jpg", there + u"img/b.jpg"));
    std::vector<Text> expected = held;
    expected.push_back(u"b.jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(temp.List(u"img"), expected);
    EXPECT_EQ(temp.List(staging), inside);
    EXPECT_TRUE(running.Finish());
  }
  EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), std::string(4 << 20, 'n'));
  EXPECT_EQ(temp.ReadFile(u"img/b.jpg"), "picture b");
  EXPECT_EQ(temp.List(u"img"), (std::vector<Text>{u"a.jpg", u"b.jpg"}));
}

// On a share where locks may be local (sshfs), no run removes a killed run's leftovers, so a
// name claimed there by an empty file (a server without hard links) would stay empty under the
// picture's name for good after a kill. No claim is made there: such a copy fails when its batch
// is named, leaves nothing, and is told. Skipped without the share.
TEST(PosixCopyStagingTest, NoNameIsClaimedWhereLocksMayBeLocal) {
  if (::getenv("ORVANTA_TEST_ROOT_OTHER") == nullptr) {
    GTEST_SKIP() << "needs a share (tests/posix/with-two-sshfs-mounts)";
  }
  TempFolder temp;
  temp.MakeFolder(u"images");
  temp.WriteFile(u"images/a.jpg", "new picture");
  temp.MakeFolder(u"img");
  temp.WriteFile(u"img/b.jpg", "old picture");
  const CopyWaysGuard noLinks(Ways(false, false, false));
  ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images", u"*.*"));
  EXPECT_TRUE(CopyAsked(temp / u"images/a.jpg", temp / u"img/b.jpg")) << "a rename over";
  CopyAsked(temp / u"images/a.jpg", temp / u"img/a.jpg");
  platform::FinishFolderScan(0);
  const platform::CopyFailures failures = platform::SettleCopies();
  EXPECT_EQ(failures.Count, 1);
  EXPECT_EQ(failures.First, temp / u"img/a.jpg");
  EXPECT_EQ(temp.List(u"img"), std::vector<Text>{u"b.jpg"});
}

}  // namespace
