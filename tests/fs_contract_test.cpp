// The file-system contract of the platform boundary, one body for every backend: natively over
// the posix backend and, in the Windows build, over the win32 backend under Wine. Paths are
// built with the platform's separator; cases where the systems differ live beside their backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/scripted/scripted.h"
#include "support/file_links.h"
#include "support/held_copy.h"
#include "support/temp_folder.h"

namespace {

using platform::Text;
using testing_support::Folder;
using testing_support::HeldCopy;
using testing_support::TempFolder;

Text Sep() { return Text(1, platform::kFolderSeparator); }

// A folder inside `temp` whose path, with its trailing separator, is `units` units long, in
// names of at most 100 units: a working or save folder deep enough that the program's paths in
// it pass MAX_PATH.
Text DeepFolder(const TempFolder& temp, size_t units) {
  Text relative;
  for (size_t left = units - temp.Path().size(); left > 0;) {
    size_t name = std::min<size_t>(left - 1, 100);
    if (left - (name + 1) == 1) --name;  // never a last name of no units
    relative += Text(name, u'd') + Sep();
    left -= name + 1;
  }
  temp.MakeFolder(relative);
  return temp.Path() + relative;
}

// ---------------------------------------------------------------------------------------------
// ProbePath

TEST(ProbePathTest, Table) {
  TempFolder temp;
  temp.MakeFolder(u"dir");
  temp.WriteFile(u"empty.txt", "");
  temp.WriteFile(u"test2.txt", "test OK ! +++\r\n");
  const struct {
    const char* What;
    Text Path;
    int64_t Expected;
  } cases[] = {
      {"missing", temp / u"missing", platform::kProbeNothing},
      {"missing inside a missing folder", temp / u"no/such", platform::kProbeNothing},
      {"empty path", u"", platform::kProbeNothing},
      {"folder", temp / u"dir", platform::kProbeFolder},
      {"folder with a trailing separator", temp / u"dir" + Sep(), platform::kProbeFolder},
      {"folder with two trailing separators", temp / u"dir" + Sep() + Sep(),
       platform::kProbeFolder},
      {"the temporary folder as the program writes it", temp.Path(), platform::kProbeFolder},
      {"empty file", temp / u"empty.txt", 0},
      {"file of 15 bytes", temp / u"test2.txt", 15},
      {"file with a trailing separator", temp / u"test2.txt" + Sep(), 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(platform::ProbePath(c.Path), c.Expected);
  }
}

// The whole path counts, however long: a test file 265 units deep is seen, so the question
// about replacing it comes.
TEST(ProbePathTest, TheWholePathCountsBeyond260Units) {
  TempFolder temp;
  const testing_support::FolderFiles work(DeepFolder(temp, 250));
  work.MakeFolder(u"files");
  work.WriteFile(u"files/test2.txt", "old");
  const testing_support::FolderFiles save(work / u"files" + Sep());
  ASSERT_EQ((save / u"test2.txt").size(), size_t{265});
  EXPECT_EQ(platform::ProbePath(save / u"test2.txt"), 3);
  EXPECT_EQ(platform::ProbePath(save / u"test2.txt" + Sep()), 3);
  EXPECT_EQ(platform::ProbePath(save / u"test2.txt.more"), platform::kProbeNothing);
  EXPECT_EQ(platform::ProbePath(save.Path()), platform::kProbeFolder);
}

// ---------------------------------------------------------------------------------------------
// MakeFolder

TEST(MakeFolderTest, CreatesOneLevel) {
  TempFolder temp;
  EXPECT_TRUE(platform::MakeFolder(temp / u"img"));
  EXPECT_TRUE(temp.IsFolder(u"img"));
}

TEST(MakeFolderTest, TrailingSpacesAndSeparatorsAreRemoved) {
  TempFolder temp;
  EXPECT_TRUE(platform::MakeFolder(temp / u"img" + Sep() + u" " + Sep() + u"  "));
  EXPECT_EQ(temp.List(), std::vector<Text>{u"img"});
  EXPECT_TRUE(temp.IsFolder(u"img"));
}

TEST(MakeFolderTest, FalseWhenNothingIsCreated) {
  TempFolder temp;
  temp.MakeFolder(u"exists");
  temp.WriteFile(u"file", "x");
  EXPECT_FALSE(platform::MakeFolder(temp / u"missing/img"));  // only one level is made
  EXPECT_FALSE(platform::MakeFolder(temp / u"exists"));
  EXPECT_FALSE(platform::MakeFolder(temp / u"file"));
  EXPECT_FALSE(platform::MakeFolder(u""));
  EXPECT_EQ(temp.List(), (std::vector<Text>{u"exists", u"file"}));
  EXPECT_EQ(temp.ReadFile(u"file"), "x");
}

// "img" in a save folder 256 units deep is made there, under its whole name, and nothing else
// is made beside the user's folder.
TEST(MakeFolderTest, TheWholePathCountsBeyond260Units) {
  TempFolder temp;
  const testing_support::FolderFiles work(DeepFolder(temp, 256));
  work.MakeFolder(u"files");
  const Text img = work / u"files" + Sep() + u"img";
  ASSERT_EQ(img.size(), size_t{265});
  EXPECT_EQ(platform::ProbePath(img), platform::kProbeNothing);
  EXPECT_TRUE(platform::MakeFolder(img));
  EXPECT_EQ(work.List(), std::vector<Text>{u"files"});
  EXPECT_EQ(platform::ProbePath(img), platform::kProbeFolder);
  EXPECT_FALSE(platform::MakeFolder(img + Sep()));  // it exists now
}

// ---------------------------------------------------------------------------------------------
// Numbered files

TEST(NumberedFileTest, TestLineIsExactlyFifteenBytes) {
  TempFolder temp;
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::WriteNumberedLine(0, u"test OK ! +++");
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "test OK ! +++\r\n");
}

TEST(NumberedFileTest, LinesAreUtf8WithCrLf) {
  TempFolder temp;
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"out.txt"));
  platform::WriteNumberedLine(0, u"");
  platform::WriteNumberedLine(0, u"caf\u00E9 \U0001F600");
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"out.txt"), "\r\ncaf\xC3\xA9 \xF0\x9F\x98\x80\r\n");
}

TEST(NumberedFileTest, ExistingFileIsEmptied) {
  TempFolder temp;
  temp.WriteFile(u"test2.txt", "a much longer old content than the new line");
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "");
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::WriteNumberedLine(0, u"test OK ! +++");
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "test OK ! +++\r\n");
}

// Replacing a file never writes into the file its name led to: a hard link shares that file with
// another name, a symbolic link leads to one elsewhere. The name gets the new content whole, and
// the other file stays exactly as it was.
TEST(NumberedFileTest, ALinkAtTheNameIsReplacedAndTheFileItLedToStays) {
  const struct {
    const char* What;
    bool (*Make)(TempFolder&);
  } links[] = {
      {"hard link",
       [](TempFolder& temp) {
         return testing_support::MakeHardLink(temp / u"other.txt", temp / u"test2.txt");
       }},
      {"symbolic link",
       [](TempFolder& temp) {
         return testing_support::MakeSymbolicLink(u"other.txt", temp / u"test2.txt");
       }},
  };
  int madeLinks = 0;
  for (const auto& link : links) {
    SCOPED_TRACE(link.What);
    TempFolder temp;
    temp.WriteFile(u"other.txt", "another file, longer than the test line");
    if (!link.Make(temp)) continue;  // FAT and exFAT have no links: only a file can be there
    ++madeLinks;
    ASSERT_EQ(platform::ProbePath(temp / u"test2.txt"), 39);
    ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
    platform::WriteNumberedLine(0, u"test OK ! +++");
    platform::CloseNumberedFile(0);
    EXPECT_EQ(temp.ReadFile(u"test2.txt"), "test OK ! +++\r\n");
    EXPECT_EQ(temp.ReadFile(u"other.txt"), "another file, longer than the test line");
    EXPECT_EQ(temp.List(), (std::vector<Text>{u"other.txt", u"test2.txt"}));
  }
  if (madeLinks == 0) GTEST_SKIP() << "this file system has no links";
}

// The name is given when the file is closed; if something has taken it meanwhile that a file
// cannot replace (a folder), that stays, and the new content goes with its temporary.
TEST(NumberedFileTest, ANameTakenByAFolderBeforeTheCloseStaysAndNothingIsLeft) {
  TempFolder temp;
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::WriteNumberedLine(0, u"test OK ! +++");
  temp.MakeFolder(u"test2.txt");
  platform::CloseNumberedFile(0);
  EXPECT_TRUE(temp.IsFolder(u"test2.txt"));
  EXPECT_EQ(temp.List(), std::vector<Text>{u"test2.txt"});
  EXPECT_TRUE(temp.List(u"test2.txt").empty());
}

TEST(NumberedFileTest, RebindingClosesTheOldFileFirst) {
  TempFolder temp;
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"first.txt"));
  platform::WriteNumberedLine(0, u"one");
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"second.txt"));
  EXPECT_EQ(temp.ReadFile(u"first.txt"), "one\r\n");  // written out when the number moved on
  platform::WriteNumberedLine(0, u"two");
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"first.txt"), "one\r\n");
  EXPECT_EQ(temp.ReadFile(u"second.txt"), "two\r\n");

  // The same file again under its own number: the old binding is closed, so no conflict.
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"second.txt"));
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"second.txt"));
  platform::WriteNumberedLine(0, u"three");
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"second.txt"), "three\r\n");
}

TEST(NumberedFileTest, NumbersAreIndependent) {
  TempFolder temp;
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"zero.txt"));
  ASSERT_TRUE(platform::CreateNumberedFile(1, temp / u"one.txt"));
  platform::WriteNumberedLine(1, u"b");
  platform::WriteNumberedLine(0, u"a");
  platform::WriteNumberedLine(7, u"nobody");  // a free number: nothing happens
  platform::CloseNumberedFile(1);
  platform::CloseNumberedFile(7);
  platform::WriteNumberedLine(1, u"after close");
  platform::CloseNumberedFile(0);
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"zero.txt"), "a\r\n");
  EXPECT_EQ(temp.ReadFile(u"one.txt"), "b\r\n");
  EXPECT_EQ(temp.List(), (std::vector<Text>{u"one.txt", u"zero.txt"}));
}

// No sharing: while one number holds a file, another cannot open it, and the first stays bound.
TEST(NumberedFileTest, OpenFileCannotBeOpenedTwice) {
  TempFolder temp;
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::WriteNumberedLine(0, u"kept");
  EXPECT_FALSE(platform::CreateNumberedFile(1, temp / u"test2.txt"));
  platform::WriteNumberedLine(1, u"lost");
  platform::CloseNumberedFile(1);
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "kept\r\n");
}

TEST(NumberedFileTest, FailureLeavesTheNumberFree) {
  TempFolder temp;
  temp.MakeFolder(u"test2.txt");
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"earlier.txt"));
  platform::WriteNumberedLine(0, u"earlier");

  EXPECT_FALSE(platform::CreateNumberedFile(0, temp / u"test2.txt"));  // a folder of that name
  EXPECT_FALSE(platform::CreateNumberedFile(0, temp / u"missing/test2.txt"));
  platform::WriteNumberedLine(0, u"lost");
  platform::CloseNumberedFile(0);

  EXPECT_EQ(temp.ReadFile(u"earlier.txt"), "earlier\r\n");  // closed by the failed attempt
  EXPECT_TRUE(temp.IsFolder(u"test2.txt"));
  EXPECT_EQ(temp.List(), (std::vector<Text>{u"earlier.txt", u"test2.txt"}));
}

// ---------------------------------------------------------------------------------------------
// Folder scan

std::vector<Text> Scan(int number, const Text& folder, const Text& pattern = u"*.*") {
  std::vector<Text> names;
  platform::StartFolderScan(number, folder, pattern);
  while (platform::NextFolderEntry(number)) names.push_back(platform::FolderEntryName(number));
  platform::FinishFolderScan(number);
  std::sort(names.begin(), names.end());
  return names;
}

class FolderScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.MakeFolder(u"images/sub");
    temp_.MakeFolder(u"images/shots.png");
    temp_.WriteFile(u"images/a.jpg", "a");
    temp_.WriteFile(u"images/README", "r");
    try {
      temp_.WriteFile(u"images/caf\u00E9 \U0001F600.PNG", "c");
    } catch (const std::runtime_error&) {
      // FAT through fusefat refuses every name beyond ASCII (EPERM); the walk is still checked
      // there, over the names that file system can hold.
      std::replace(expected_.begin(), expected_.end(), Text(u"caf\u00E9 \U0001F600.PNG"),
                   Text(u"cafe.PNG"));
      temp_.WriteFile(u"images/cafe.PNG", "c");
    }
  }

  std::vector<Text> expected_{u".",         u"..", u"README", u"a.jpg", u"caf\u00E9 \U0001F600.PNG",
                              u"shots.png", u"sub"};
  TempFolder temp_;
};

TEST_F(FolderScanTest, DeliversEveryEntryWithDotAndDotDot) {
  EXPECT_EQ(Scan(0, temp_ / u"images" + Sep()), expected_);
  EXPECT_EQ(Scan(0, temp_ / u"images"), expected_);       // the separator is added
  EXPECT_EQ(Scan(0, temp_ / u"images", u""), expected_);  // empty pattern means "*.*"
}

TEST_F(FolderScanTest, EmptyFolderPathMeansTheWorkingFolder) {
  const testing_support::WorkingFolderGuard inImages(testing_support::PathOf(temp_ / u"images"));
  EXPECT_EQ(Scan(0, u""), expected_);
}

TEST_F(FolderScanTest, UnreadableFolderYieldsNothing) {
  for (const Text& folder :
       {temp_ / u"missing" + Sep(), temp_ / u"images/a.jpg" + Sep(), temp_ / u"images/a.jpg"}) {
    EXPECT_FALSE(platform::StartFolderScan(0, folder, u"*.*"));
    EXPECT_FALSE(platform::NextFolderEntry(0));
    EXPECT_EQ(platform::FolderEntryName(0), u"");
    platform::FinishFolderScan(0);
  }
}

TEST_F(FolderScanTest, FolderWithNothingButDotsYieldsOnlyThem) {
  temp_.MakeFolder(u"empty");
  EXPECT_EQ(Scan(0, temp_ / u"empty" + Sep()), (std::vector<Text>{u".", u".."}));
}

TEST_F(FolderScanTest, StartingAnOpenNumberFinishesTheOldWalk) {
  temp_.MakeFolder(u"other");
  temp_.WriteFile(u"other/only.png", "");
  ASSERT_TRUE(platform::StartFolderScan(0, temp_ / u"images" + Sep(), u"*.*"));
  ASSERT_TRUE(platform::NextFolderEntry(0));
  EXPECT_EQ(Scan(0, temp_ / u"other" + Sep()), (std::vector<Text>{u".", u"..", u"only.png"}));
  EXPECT_FALSE(platform::NextFolderEntry(0));  // Scan finished the number

  // A failed start still finishes what the number held.
  ASSERT_TRUE(platform::StartFolderScan(0, temp_ / u"images" + Sep(), u"*.*"));
  EXPECT_FALSE(platform::StartFolderScan(0, temp_ / u"missing" + Sep(), u"*.*"));
  EXPECT_FALSE(platform::NextFolderEntry(0));
}

TEST_F(FolderScanTest, FreeNumbersGiveNothing) {
  EXPECT_FALSE(platform::NextFolderEntry(3));
  EXPECT_EQ(platform::FolderEntryName(3), u"");
  platform::FinishFolderScan(3);
  // Two walks at once under different numbers do not disturb each other.
  ASSERT_TRUE(platform::StartFolderScan(0, temp_ / u"images" + Sep(), u"*.*"));
  EXPECT_EQ(Scan(1, temp_ / u"images" + Sep()), expected_);
  std::vector<Text> names;
  while (platform::NextFolderEntry(0)) names.push_back(platform::FolderEntryName(0));
  platform::FinishFolderScan(0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected_);
}

// ---------------------------------------------------------------------------------------------
// CopyFileOver

class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.MakeFolder(u"images");
    temp_.MakeFolder(u"img");
    temp_.WriteFile(u"images/a.jpg", "new picture");
  }
  Text Source() const { return temp_ / u"images/a.jpg"; }
  // What the program does before a copy: probe the target, and replace only what it found
  // (the user said Yes to it).
  bool CopyAsked(const Text& source, const Text& target) {
    platform::ProbePath(target);
    return platform::CopyFileOver(source, target);
  }
  void ExpectSourceIntact() const { EXPECT_EQ(temp_.ReadFile(u"images/a.jpg"), "new picture"); }
  // What the folders in img that should not be there hold, for a failure's message.
  std::string StrayFolders(const std::vector<Text>& expected) const {
    std::string strays;
    for (const Text& name : temp_.List(u"img")) {
      if (std::find(expected.begin(), expected.end(), name) != expected.end()) continue;
      if (!temp_.IsFolder(u"img/" + name)) continue;
      strays += testing_support::PathOf(name).string() + " holds:";
      for (const Text& inside : temp_.List(u"img/" + name)) {
        strays += " " + testing_support::PathOf(inside).string();
      }
      strays += "\n";
    }
    return strays;
  }

  TempFolder temp_;
};

TEST_F(CopyTest, NewTarget) {
  EXPECT_TRUE(platform::CopyFileOver(Source(), temp_ / u"img/a.jpg"));
  EXPECT_EQ(temp_.ReadFile(u"img/a.jpg"), "new picture");
  EXPECT_EQ(temp_.List(u"img"), std::vector<Text>{u"a.jpg"});
  ExpectSourceIntact();
}

TEST_F(CopyTest, ReplacesExistingFile) {
  temp_.WriteFile(u"img/a.jpg", "an old and much longer picture");
  EXPECT_TRUE(CopyAsked(Source(), temp_ / u"img/a.jpg"));
  EXPECT_EQ(temp_.ReadFile(u"img/a.jpg"), "new picture");
  EXPECT_EQ(temp_.List(u"img"), std::vector<Text>{u"a.jpg"});
  ExpectSourceIntact();
}

TEST_F(CopyTest, EmptyAndLargeFiles) {
  std::string large(5 * 1024 * 1024 + 3, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
  temp_.WriteFile(u"images/empty.png", "");
  temp_.WriteFile(u"images/large.png", large);
  temp_.WriteFile(u"img/empty.png", "not empty before");
  EXPECT_TRUE(CopyAsked(temp_ / u"images/empty.png", temp_ / u"img/empty.png"));
  EXPECT_TRUE(CopyAsked(temp_ / u"images/large.png", temp_ / u"img/large.png"));
  EXPECT_EQ(temp_.ReadFile(u"img/empty.png"), "");
  EXPECT_EQ(temp_.ReadFile(u"img/large.png"), large);
}

// One picture of any size keeps the window alive: the copy lets the window layer have its turn
// between blocks of the file's data, not only between files, into a new name and over a file.
TEST_F(CopyTest, OneLargeFileKeepsTheWindowAliveWhileItIsCopied) {
  constexpr size_t kMiB = 1024 * 1024;
  std::string large(9 * kMiB + 5, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 + i / 4096);
  temp_.WriteFile(u"images/large.png", large);
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "over an existing file" : "new target");
    if (over) temp_.WriteFile(u"img/large.png", "old");
    const int before = platform::scripted::KeepAliveCount();
    EXPECT_TRUE(CopyAsked(temp_ / u"images/large.png", temp_ / u"img/large.png"));
    EXPECT_GE(platform::scripted::KeepAliveCount() - before,
              static_cast<int>(large.size() / (4 * kMiB)))
        << "at least once per 4 MiB";
    EXPECT_EQ(temp_.ReadFile(u"img/large.png"), large);
  }
}

TEST_F(CopyTest, OntoItselfStaysIntact) {
  const Text otherSpelling = temp_.Path() + u"images" + Sep() + u"." + Sep() + u"a.jpg";
  EXPECT_FALSE(CopyAsked(Source(), Source()));
  EXPECT_FALSE(CopyAsked(Source(), otherSpelling));
  ExpectSourceIntact();
  EXPECT_EQ(temp_.List(u"images"), std::vector<Text>{u"a.jpg"});
}

TEST_F(CopyTest, FolderAtTargetIsRefused) {
  temp_.MakeFolder(u"img/a.jpg");
  EXPECT_FALSE(CopyAsked(Source(), temp_ / u"img/a.jpg"));
  EXPECT_TRUE(temp_.IsFolder(u"img/a.jpg"));
  EXPECT_EQ(temp_.List(u"img"), std::vector<Text>{u"a.jpg"});
  ExpectSourceIntact();
}

TEST_F(CopyTest, UnusableSourceLeavesTargetAlone) {
  temp_.MakeFolder(u"images/sub.png");
  temp_.WriteFile(u"img/a.jpg", "old picture");
  const Text sources[] = {temp_ / u"images/missing.jpg", temp_ / u"images/sub.png",
                          temp_ / u"images/a.jpg" + Sep(), u""};
  for (const Text& source : sources) {
    EXPECT_FALSE(CopyAsked(source, temp_ / u"img/a.jpg"));
    EXPECT_FALSE(CopyAsked(source, temp_ / u"img/b.jpg"));
  }
  EXPECT_EQ(temp_.ReadFile(u"img/a.jpg"), "old picture");
  EXPECT_EQ(temp_.List(u"img"), std::vector<Text>{u"a.jpg"});
  ExpectSourceIntact();
}

// Only the file the probe reported is replaced. Whatever else the copy finds at the target is
// the user's, never asked about: it stays and the copy fails.
TEST_F(CopyTest, ReplacesOnlyWhatTheProbeReported) {
  temp_.WriteFile(u"img/a.jpg", "the user's own");
  temp_.WriteFile(u"images/b.jpg", "another picture");
  struct Case {
    const char* what;
    Text target;                   // relative to the temporary folder
    std::function<void()> before;  // runs before the copy
  };
  const Case cases[] = {
      {"no probe at all", u"img/a.jpg", [] {}},
      {"the name was free when probed, the file came after", u"img/c.jpg",
       [&] {
         EXPECT_EQ(platform::ProbePath(temp_ / u"img/c.jpg"), platform::kProbeNothing);
         temp_.WriteFile(u"img/c.jpg", "the user's own");
       }},
      {"the probe found a file at another path", u"img/a.jpg",
       [&] { EXPECT_GE(platform::ProbePath(temp_ / u"images/b.jpg"), 0); }},
      {"the probe saw the folder, not the file", u"img/a.jpg",
       [&] { EXPECT_EQ(platform::ProbePath(temp_ / u"img" + Sep()), platform::kProbeFolder); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    EXPECT_FALSE(platform::CopyFileOver(Source(), temp_ / c.target));
    EXPECT_EQ(temp_.ReadFile(c.target), "the user's own");
  }
  EXPECT_EQ(temp_.List(u"img"), (std::vector<Text>{u"a.jpg", u"c.jpg"}));
  // The probe's word holds for one copy only.
  EXPECT_GE(platform::ProbePath(temp_ / u"img/a.jpg"), 0);
  EXPECT_TRUE(platform::CopyFileOver(Source(), temp_ / u"img/a.jpg"));
  EXPECT_EQ(temp_.ReadFile(u"img/a.jpg"), "new picture");
  EXPECT_FALSE(platform::CopyFileOver(Source(), temp_ / u"img/a.jpg"));
  ExpectSourceIntact();
}

// What other runs of the program leave in the target folder while they copy into it, and
// after they were killed part way: a copy with a temporary of its own (one that replaces a file
// takes one on every file system). A running copy's leftovers are kept and that copy
// completes; a killed one's are removed by the next copy into the folder.
TEST_F(CopyTest, AnotherRunsLeftoversStayWhileItRunsAndGoOnceKilled) {
  temp_.WriteFile(u"images/b.jpg", "picture b");
  temp_.WriteFile(u"img/a.jpg", "old picture");
  {
    HeldCopy running(Source(), temp_ / u"img/a.jpg");
    ASSERT_TRUE(running.Holding());
    const std::vector<Text> held = temp_.List(u"img");
    ASSERT_EQ(held.size(), size_t{2}) << "a.jpg and the running copy's own";
    EXPECT_TRUE(CopyAsked(temp_ / u"images/b.jpg", temp_ / u"img/b.jpg"));
    std::vector<Text> expected = held;
    expected.push_back(u"b.jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(temp_.List(u"img"), expected);
    EXPECT_TRUE(running.Finish());
  }
  EXPECT_EQ(temp_.ReadFile(u"img/a.jpg"), "new picture");
  EXPECT_EQ(temp_.List(u"img"), (std::vector<Text>{u"a.jpg", u"b.jpg"}));

  temp_.WriteFile(u"img/a.jpg", "old picture");
  {
    HeldCopy killed(Source(), temp_ / u"img/a.jpg");
    ASSERT_TRUE(killed.Holding());
    killed.Kill();
  }
  ASSERT_EQ(temp_.List(u"img").size(), size_t{3}) << "a.jpg, b.jpg and the killed copy's own";
  EXPECT_TRUE(CopyAsked(temp_ / u"images/b.jpg", temp_ / u"img/b.jpg"));
  EXPECT_EQ(temp_.List(u"img"), (std::vector<Text>{u"a.jpg", u"b.jpg"}))
      << StrayFolders({u"a.jpg", u"b.jpg"});
  EXPECT_EQ(temp_.ReadFile(u"img/a.jpg"), "old picture");
  EXPECT_EQ(temp_.ReadFile(u"img/b.jpg"), "picture b");
}

// Names like those the copies give their staging folders and temporaries prove nothing: the
// user's files and folders of such names stay as they are, whatever they hold, even a folder
// of the exact form holding a file named like the marker.
TEST_F(CopyTest, UsersLookAlikeNamesStay) {
  const Text files[] = {u"~orvanta-abc.tmp", u"~orvanta-1-2.tmp", u".orvanta-123-4",
                        u".orvanta-1-0"};
  const Text folders[] = {u"~orvanta-bad.tmp", u".orvanta-bad.tmp",
                          u"~orvanta-00000000000000aa.tmp", u".orvanta-00000000000000aa.tmp"};
  for (const Text& file : files) temp_.WriteFile(u"img/" + file, "the user's");
  for (const Text& folder : folders) {
    temp_.MakeFolder(u"img/" + folder);
    temp_.WriteFile(u"img/" + folder + u"/2024", "the user's 2024");
    temp_.WriteFile(u"img/" + folder + u"/cafe", "the user's cafe");
    temp_.WriteFile(u"img/" + folder + u"/lock", "the user's lock");
  }
  temp_.WriteFile(u"img/a.jpg", "old picture");
  EXPECT_TRUE(CopyAsked(Source(), temp_ / u"img/a.jpg"));
  EXPECT_TRUE(CopyAsked(Source(), temp_ / u"img/new.jpg"));

  std::vector<Text> expected = {u"a.jpg", u"new.jpg"};
  expected.insert(expected.end(), std::begin(files), std::end(files));
  expected.insert(expected.end(), std::begin(folders), std::end(folders));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(temp_.List(u"img"), expected) << StrayFolders(expected);
  for (const Text& file : files) EXPECT_EQ(temp_.ReadFile(u"img/" + file), "the user's");
  for (const Text& folder : folders) {
    SCOPED_TRACE(testing_support::PathOf(folder).string());
    EXPECT_EQ(temp_.List(u"img/" + folder), (std::vector<Text>{u"2024", u"cafe", u"lock"}));
    EXPECT_EQ(temp_.ReadFile(u"img/" + folder + u"/cafe"), "the user's cafe");
  }
  EXPECT_EQ(temp_.ReadFile(u"img/a.jpg"), "new picture");
}

// Something that is not the copies' own in their staging folder when the walk ends (a file a
// sync or indexing tool put there) keeps the folder. The folder must stay provably the
// program's and abandoned, so that a later copy into that folder removes it once that thing
// has gone; a folder without its marker would stay for good.
TEST_F(CopyTest, StagingFolderKeptByAStrangersFileGoesOnceItHasGone) {
  temp_.WriteFile(u"img/a.jpg", "old picture");
  ASSERT_TRUE(platform::StartFolderScan(0, temp_ / u"images", u"*.*"));
  ASSERT_TRUE(CopyAsked(Source(), temp_ / u"img/a.jpg"));
  const std::vector<Text> during = temp_.List(u"img");
  ASSERT_EQ(during.size(), size_t{2}) << "a.jpg and the walk's staging folder";
  const Text staging = u"img/" + (during[0] == u"a.jpg" ? during[1] : during[0]);
  ASSERT_TRUE(temp_.IsFolder(staging));
  temp_.WriteFile(staging + u"/sync-state.db", "a tool's");
  platform::FinishFolderScan(0);
  EXPECT_EQ(temp_.ReadFile(staging + u"/sync-state.db"), "a tool's");

  ASSERT_TRUE(
      std::filesystem::remove(testing_support::PathOf(temp_ / staging + u"/sync-state.db")));
  EXPECT_TRUE(CopyAsked(Source(), temp_ / u"img/b.jpg"));
  EXPECT_EQ(temp_.List(u"img"), (std::vector<Text>{u"a.jpg", u"b.jpg"}))
      << StrayFolders({u"a.jpg", u"b.jpg"});
}

TEST_F(CopyTest, MissingTargetFolderFails) {
  EXPECT_FALSE(platform::CopyFileOver(Source(), temp_ / u"missing/a.jpg"));
  EXPECT_FALSE(temp_.Exists(u"missing"));
  ExpectSourceIntact();
}

// ---------------------------------------------------------------------------------------------
// Release at shut-down

TEST(ReleaseFileObjectsTest, WritesOutFilesAndEndsScans) {
  TempFolder temp;
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::WriteNumberedLine(0, u"test OK ! +++");
  ASSERT_TRUE(platform::StartFolderScan(0, temp.Path(), u"*.*"));

  platform::internal::ReleaseFileObjects();

  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "test OK ! +++\r\n");
  EXPECT_FALSE(platform::NextFolderEntry(0));
  // The file is closed, so it can be opened again without a sharing conflict.
  EXPECT_TRUE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::CloseNumberedFile(0);
}

}  // namespace
