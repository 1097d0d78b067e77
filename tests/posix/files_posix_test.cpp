// Linux-only behaviour of the posix file-system backend: permission bits, root, locks,
// undecodable names, symbolic links, and copy failures in the middle of the data.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/copy_data.h"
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

// What the program does before a copy: probe the target, and replace only what it found (the
// user said Yes to it).
bool CopyAsked(const Text& source, const Text& target) {
  platform::ProbePath(target);
  return platform::CopyFileOver(source, target);
}

mode_t ModeOf(const Text& path) {
  struct stat info {};
  EXPECT_EQ(::stat(Bytes(path).c_str(), &info), 0);
  return info.st_mode & 07777;
}

// Modes compared as octal text, the way they are read.
std::string Octal(mode_t mode) {
  char text[16] = {};
  std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(mode));
  return text;
}

void SetMode(const Text& path, mode_t mode) { ASSERT_EQ(::chmod(Bytes(path).c_str(), mode), 0); }

// Permission bits bind only an ordinary user, and tests often run as root (CI does): there the
// check runs in a child process that has become the user "nobody". `check` says whether the
// behaviour was right; the child reports it through its exit code.
template <typename Check>
void AsOrdinaryUser(Check check) {
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  constexpr uid_t kNobody = 65534;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool dropped =
        ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    ::_exit(!dropped ? 2 : check() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check failed for an ordinary user";
}

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return data;
}

// ---------------------------------------------------------------------------------------------
// Probe and folders

TEST(PosixProbeTest, LinksBackslashAndRoot) {
  TempFolder temp;
  temp.WriteFile(u"file", "12345");
  temp.MakeFolder(u"dir");
  ASSERT_EQ(::symlink("file", Bytes(temp / u"to-file").c_str()), 0);
  ASSERT_EQ(::symlink("dir", Bytes(temp / u"to-dir").c_str()), 0);
  ASSERT_EQ(::symlink("missing", Bytes(temp / u"dangling").c_str()), 0);

  // A live link answers for what it points at; a dangling one is something the user put there
  // all the same: a file with nothing to read.
  EXPECT_EQ(platform::ProbePath(temp / u"to-file"), 5);
  EXPECT_EQ(platform::ProbePath(temp / u"to-dir"), platform::kProbeFolder);
  EXPECT_EQ(platform::ProbePath(temp / u"dangling"), 0);
  EXPECT_EQ(platform::ProbePath(temp / u"dangling/"), 0);
  // A backslash is part of a Linux name, not a separator.
  EXPECT_EQ(platform::ProbePath(temp / u"dir\\"), platform::kProbeNothing);
  EXPECT_EQ(platform::ProbePath(u"/"), platform::kProbeFolder);
  EXPECT_EQ(platform::ProbePath(u"///"), platform::kProbeFolder);
  EXPECT_EQ(platform::ProbePath(temp / Text(u"file\0x", 6)), platform::kProbeNothing);
}

TEST(PosixMakeFolderTest, BackslashIsKeptInTheName) {
  TempFolder temp;
  EXPECT_TRUE(platform::MakeFolder(temp / u"a\\ / "));
  EXPECT_TRUE(temp.IsFolder(u"a\\"));
}

// ---------------------------------------------------------------------------------------------
// Numbered files

TEST(PosixNumberedFileTest, ReadOnlyFileIsRefusedEvenForRoot) {
  TempFolder temp;
  temp.WriteFile(u"test2.txt", "keep me");
  SetMode(temp / u"test2.txt", 0444);

  EXPECT_FALSE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::WriteNumberedLine(0, u"lost");
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "keep me");

  // For root, a write bit for anyone is enough: the refusal is about read-only files only.
  if (::geteuid() != 0) return;
  SetMode(temp / u"test2.txt", 0464);
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "");
}

// A symbolic link in the file's place, live or dangling, is replaced as a name, never followed:
// the file it points to could be anyone's, and a dangling link's target is never made.
TEST(PosixNumberedFileTest, SymbolicLinkIsReplacedAndItsTargetUntouched) {
  TempFolder temp;
  temp.WriteFile(u"elsewhere.txt", "precious");
  ASSERT_EQ(::symlink("elsewhere.txt", Bytes(temp / u"test2.txt").c_str()), 0);
  ASSERT_EQ(::symlink("missing.txt", Bytes(temp / u"dangling.txt").c_str()), 0);
  for (const Text name : {u"test2.txt", u"dangling.txt"}) {
    SCOPED_TRACE(testing_support::PathOf(name).string());
    ASSERT_TRUE(platform::CreateNumberedFile(0, temp / name));
    platform::WriteNumberedLine(0, u"test OK ! +++");
    platform::CloseNumberedFile(0);
    struct stat info {};
    ASSERT_EQ(::lstat(Bytes(temp / name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(temp.ReadFile(name), "test OK ! +++\r\n");
  }
  EXPECT_EQ(temp.ReadFile(u"elsewhere.txt"), "precious");
  EXPECT_EQ(temp.List(), (std::vector<Text>{u"dangling.txt", u"elsewhere.txt", u"test2.txt"}));
}

// In a folder with the sticky bit, another user's file may be writable but not replaced: the
// user is told it cannot be created, rather than left with a rename that fails unseen.
TEST(PosixNumberedFileTest, AnotherUsersFileInAStickyFolderIsRefusedUntouched) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file that another user may write";
  TempFolder temp;
  temp.MakeFolder(u"shared");
  SetMode(temp.Path(), 0755);
  SetMode(temp / u"shared", 01777);
  temp.WriteFile(u"shared/test2.txt", "someone else's");
  SetMode(temp / u"shared/test2.txt", 0666);
  AsOrdinaryUser([&] {
    const bool created = platform::CreateNumberedFile(0, temp / u"shared/test2.txt");
    platform::WriteNumberedLine(0, u"test OK ! +++");
    platform::CloseNumberedFile(0);
    return !created;
  });
  EXPECT_EQ(temp.ReadFile(u"shared/test2.txt"), "someone else's");
  EXPECT_EQ(temp.List(u"shared"), std::vector<Text>{u"test2.txt"});
}

TEST(PosixNumberedFileTest, FileLockedByAnotherIsLeftAlone) {
  TempFolder temp;
  temp.WriteFile(u"test2.txt", "held");
  const int holder = ::open(Bytes(temp / u"test2.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  EXPECT_FALSE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "held");

  ::close(holder);
  EXPECT_TRUE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::CloseNumberedFile(0);
}

TEST(PosixNumberedFileTest, ExistingFileKeepsItsPermissions) {
  TempFolder temp;
  temp.WriteFile(u"out.txt", "old");
  SetMode(temp / u"out.txt", 0620);
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"out.txt"));
  platform::CloseNumberedFile(0);
  EXPECT_EQ(ModeOf(temp / u"out.txt"), 0620u);
}

TEST(PosixNumberedFileTest, ManyLinesArriveInOrder) {
  TempFolder temp;
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"big.txt"));
  std::string expected;
  const Text line(1000, u'x');
  for (int i = 0; i < 300; ++i) {  // well past what is held in memory before writing out
    const Text numbered = Text(1, static_cast<char16_t>(u'a' + i % 26)) + line;
    platform::WriteNumberedLine(0, numbered);
    expected += std::string(1, static_cast<char>('a' + i % 26)) + std::string(1000, 'x') + "\r\n";
  }
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"big.txt"), expected);
}

TEST(PosixNumberedFileTest, LoneSurrogateIsWrittenAsReplacementCharacter) {
  TempFolder temp;
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"out.txt"));
  platform::WriteNumberedLine(0, u"a\xD800");
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"out.txt"), "a\xEF\xBF\xBD\r\n");
}

// ---------------------------------------------------------------------------------------------
// Folder scan

std::vector<Text> ScanAll(const Text& folder, const Text& pattern) {
  std::vector<Text> names;
  platform::StartFolderScan(0, folder, pattern);
  while (platform::NextFolderEntry(0)) names.push_back(platform::FolderEntryName(0));
  platform::FinishFolderScan(0);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PosixFolderScanTest, UndecodableNameIsReachable) {
  TempFolder temp;
  const std::string raw = Bytes(temp.Path()) + "\xFF\xFE.jpg";
  const int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  ::close(fd);

  const std::vector<Text> names = ScanAll(temp.Path(), u"*.*");
  const Text escaped = u"\xDCFF\xDCFE.jpg";
  ASSERT_EQ(names, (std::vector<Text>{u".", u"..", escaped}));
  EXPECT_EQ(platform::ProbePath(temp.Path() + escaped), 3);
  temp.MakeFolder(u"img");
  EXPECT_TRUE(platform::CopyFileOver(temp.Path() + escaped, temp / u"img/" + escaped));
  // The test helpers go through std::filesystem, which cannot spell this name; read it raw.
  char copied[8] = {};
  const int in = ::open((Bytes(temp / u"img/") + "\xFF\xFE.jpg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  EXPECT_EQ(::read(in, copied, sizeof copied), 3);
  ::close(in);
  EXPECT_EQ(std::string(copied), "abc");
}

TEST(PosixFolderScanTest, OtherPatternsMatchWithFnmatch) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "");
  temp.WriteFile(u"b.JPG", "");
  temp.WriteFile(u"README", "");
  EXPECT_EQ(ScanAll(temp.Path(), u"*.jpg"), (std::vector<Text>{u"a.jpg"}));
  EXPECT_EQ(ScanAll(temp.Path(), u"*"),
            (std::vector<Text>{u".", u"..", u"README", u"a.jpg", u"b.JPG"}));
  EXPECT_EQ(ScanAll(temp.Path(), u"*.*"),
            (std::vector<Text>{u".", u"..", u"README", u"a.jpg", u"b.JPG"}));
}

TEST(PosixFolderScanTest, UnreadableFolderYieldsNothing) {
  TempFolder temp;
  temp.MakeFolder(u"locked");
  temp.WriteFile(u"locked/a.jpg", "");
  SetMode(temp / u"locked", 0300);
  AsOrdinaryUser([&] {
    return !platform::StartFolderScan(0, temp / u"locked", u"*.*") && !platform::NextFolderEntry(0);
  });
}

// ---------------------------------------------------------------------------------------------
// File copy

// Sets the process's file mode creation mask for one scope (the tests run on one thread).
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(previous_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t previous_;
};

// As cp gives them: the source's permission bits, writable by the owner so that a later copy
// can replace it, less what the umask withholds; no set-id or sticky bit. The same for a new
// target and for one replaced.
TEST(PosixCopyTest, PermissionBitsFollowTheSourceWithinTheUmask) {
  const struct {
    mode_t Source;
    mode_t Umask;
    mode_t Copy;
  } cases[] = {
      {0640, 022, 0640}, {0444, 022, 0644}, {04444, 022, 0644}, {0400, 077, 0600},
      {0777, 022, 0755}, {0777, 077, 0700}, {0666, 002, 0664},  {0555, 0, 0755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("source " + Octal(c.Source) + ", umask " + Octal(c.Umask));
    TempFolder temp;
    temp.WriteFile(u"a.jpg", "picture");
    temp.MakeFolder(u"img");
    temp.WriteFile(u"img/old.jpg", "old");
    SetMode(temp / u"a.jpg", c.Source);
    const UmaskGuard mask(c.Umask);
    ASSERT_TRUE(platform::CopyFileOver(temp / u"a.jpg", temp / u"img/new.jpg"));
    ASSERT_TRUE(CopyAsked(temp / u"a.jpg", temp / u"img/old.jpg"));
    EXPECT_EQ(Octal(ModeOf(temp / u"img/new.jpg")), Octal(c.Copy));
    EXPECT_EQ(Octal(ModeOf(temp / u"img/old.jpg")), Octal(c.Copy));
    EXPECT_EQ(Octal(ModeOf(temp / u"a.jpg")), Octal(c.Source));
  }
}

// A read-only target is refused as CopyFileW refuses it, also for root; a link to the source
// (hard or symbolic) is the source itself and is left alone.
TEST(PosixCopyTest, RefusedTargetsStayAsTheyWere) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "new content");
  temp.MakeFolder(u"img");
  temp.WriteFile(u"img/readonly.jpg", "old");
  SetMode(temp / u"img/readonly.jpg", 0444);
  ASSERT_EQ(::link(Bytes(temp / u"a.jpg").c_str(), Bytes(temp / u"img/hard.jpg").c_str()), 0);
  ASSERT_EQ(::symlink("../a.jpg", Bytes(temp / u"img/soft.jpg").c_str()), 0);

  for (const Text name : {u"readonly.jpg", u"hard.jpg", u"soft.jpg"}) {
    SCOPED_TRACE(testing_support::PathOf(name).string());
    EXPECT_FALSE(CopyAsked(temp / u"a.jpg", temp / u"img/" + name));
  }
  EXPECT_EQ(temp.ReadFile(u"img/readonly.jpg"), "old");
  EXPECT_EQ(temp.ReadFile(u"a.jpg"), "new content");
  EXPECT_EQ(temp.List(u"img"), (std::vector<Text>{u"hard.jpg", u"readonly.jpg", u"soft.jpg"}));
}

TEST(PosixCopyTest, SymbolicLinkAtTargetIsReplacedNotFollowed) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "new");
  temp.WriteFile(u"elsewhere.jpg", "other");
  ASSERT_EQ(::symlink("elsewhere.jpg", Bytes(temp / u"link.jpg").c_str()), 0);
  ASSERT_TRUE(CopyAsked(temp / u"a.jpg", temp / u"link.jpg"));
  EXPECT_EQ(temp.ReadFile(u"link.jpg"), "new");
  EXPECT_EQ(temp.ReadFile(u"elsewhere.jpg"), "other");
}

TEST(PosixCopyTest, DanglingSymbolicLinkAtTargetIsReplacedWithoutLeftovers) {
  // The user was asked about the link and said Yes (the probe sees it as a file). stat fails
  // for it, yet its name is taken: the copy must replace the link itself, create nothing where
  // it pointed, and leave no temporary file.
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "new");
  temp.MakeFolder(u"img");
  ASSERT_EQ(::symlink("../missing.jpg", Bytes(temp / u"img/a.jpg").c_str()), 0);
  EXPECT_EQ(platform::ProbePath(temp / u"img/a.jpg"), 0);
  ASSERT_TRUE(platform::CopyFileOver(temp / u"a.jpg", temp / u"img/a.jpg"));
  struct stat info {};
  ASSERT_EQ(::lstat(Bytes(temp / u"img/a.jpg").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "new");
  EXPECT_FALSE(temp.Exists(u"missing.jpg"));
  EXPECT_EQ(temp.List(u"img"), std::vector<Text>{u"a.jpg"});
}

// The ways a copy may take to name a new target, each one as the only way left: those a file
// system without unnamed files, without RENAME_NOREPLACE or without hard links falls back to.
struct NamedWays {
  const char* What;
  platform::posix::CopyWays Ways;
};

const NamedWays kEveryWay[] = {
    {"unnamed file, linked", Ways(true, true, true)},
    {"temporary name, renameat2", Ways(false, true, true)},
    {"temporary name, link", Ways(false, false, true)},
    {"temporary name, claimed name", Ways(false, false, false)},
};

TEST(PosixCopyTest, EveryWayCopiesNewAndExistingTargetsWhole) {
  for (const auto& way : kEveryWay) {
    SCOPED_TRACE(way.What);
    const CopyWaysGuard ways(way.Ways);
    const UmaskGuard mask(027);
    TempFolder temp;
    temp.WriteFile(u"a.jpg", Pattern(300 * 1024));
    SetMode(temp / u"a.jpg", 0666);
    temp.MakeFolder(u"img");
    temp.WriteFile(u"img/old.jpg", "old");
    EXPECT_TRUE(platform::CopyFileOver(temp / u"a.jpg", temp / u"img/new.jpg"));
    EXPECT_TRUE(CopyAsked(temp / u"a.jpg", temp / u"img/old.jpg"));
    EXPECT_EQ(temp.ReadFile(u"img/new.jpg"), Pattern(300 * 1024));
    EXPECT_EQ(temp.ReadFile(u"img/old.jpg"), Pattern(300 * 1024));
    EXPECT_EQ(Octal(ModeOf(temp / u"img/new.jpg")), Octal(0640));
    EXPECT_EQ(Octal(ModeOf(temp / u"img/old.jpg")), Octal(0640));
    EXPECT_EQ(temp.List(u"img"), (std::vector<Text>{u"new.jpg", u"old.jpg"}));
  }
}

// Another program creates the target while a large copy runs, after the copy found the name
// free (so nobody was asked): its file is kept, the copy fails and leaves nothing behind.
TEST(PosixCopyTest, TargetCreatedByAnotherDuringTheCopyIsKept) {
  const std::string large = Pattern(8 * 1024 * 1024 + 5);
  for (const auto& way : kEveryWay) {
    SCOPED_TRACE(way.What);
    TempFolder temp;
    temp.WriteFile(u"a.jpg", large);
    temp.MakeFolder(u"img");
    const Text target = temp / u"img/a.jpg";
    platform::posix::CopyWays ways = way.Ways;
    bool created = false;
    ways.BeforeNaming = [&] {
      std::thread other([&] { temp.WriteFile(u"img/a.jpg", "the other program's file"); });
      other.join();
      created = true;
    };
    const CopyWaysGuard guard(ways);
    EXPECT_FALSE(platform::CopyFileOver(temp / u"a.jpg", target));
    EXPECT_TRUE(created);
    // Compared as flags: a failure would otherwise print megabytes.
    EXPECT_TRUE(temp.ReadFile(u"img/a.jpg") == "the other program's file");
    EXPECT_EQ(temp.List(u"img"), std::vector<Text>{u"a.jpg"});
    EXPECT_TRUE(temp.ReadFile(u"a.jpg") == large);
  }
}

// A target that was there when the copy began (the user said Yes) is still replaced, also when
// another program put a new file there meanwhile, as before.
TEST(PosixCopyTest, TargetThatExistedIsReplacedEvenIfRewrittenMeanwhile) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "new picture");
  temp.MakeFolder(u"img");
  temp.WriteFile(u"img/a.jpg", "old");
  platform::posix::CopyWays ways;
  ways.BeforeNaming = [&] { temp.WriteFile(u"img/a.jpg", "rewritten"); };
  const CopyWaysGuard guard(ways);
  EXPECT_TRUE(CopyAsked(temp / u"a.jpg", temp / u"img/a.jpg"));
  EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "new picture");
  EXPECT_EQ(temp.List(u"img"), std::vector<Text>{u"a.jpg"});
}

// Lowers the largest file this process may write, so that a copy runs out of room part way,
// as on a full disk; the limit binds root as well.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous_), 0);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(PosixCopyTest, FailureInTheMiddleLeavesTargetAndNoTemporary) {
  TempFolder temp;
  temp.WriteFile(u"big.jpg", Pattern(256 * 1024));
  temp.MakeFolder(u"img");
  temp.WriteFile(u"img/big.jpg", "the old picture");
  {
    const FileSizeLimit limit(64 * 1024);
    EXPECT_FALSE(CopyAsked(temp / u"big.jpg", temp / u"img/big.jpg"));
    EXPECT_FALSE(platform::CopyFileOver(temp / u"big.jpg", temp / u"img/new.jpg"));
  }
  // No room for the picture: the user hears of both.
  const platform::CopyFailures failures = platform::SettleCopies();
  EXPECT_EQ(failures.Count, 2);
  EXPECT_EQ(failures.First, temp / u"img/big.jpg");
  EXPECT_EQ(temp.ReadFile(u"img/big.jpg"), "the old picture");
  EXPECT_EQ(temp.List(u"img"), std::vector<Text>{u"big.jpg"});
  EXPECT_EQ(temp.ReadFile(u"big.jpg"), Pattern(256 * 1024));
}

TEST(PosixCopyTest, ReadErrorLeavesTargetAndNoTemporary) {
  // Reading this process's memory at offset 0 fails with EIO: page 0 is never mapped.
  TempFolder temp;
  temp.WriteFile(u"target.jpg", "the old picture");
  EXPECT_FALSE(CopyAsked(u"/proc/self/mem", temp / u"target.jpg"));
  EXPECT_EQ(platform::SettleCopies().Count, 1);  // a failing drive is told
  EXPECT_EQ(temp.ReadFile(u"target.jpg"), "the old picture");
  EXPECT_EQ(temp.List(), std::vector<Text>{u"target.jpg"});
}

// A folder the user may write into but not read (a drop box): the copy is named there and put
// on the disk, though the folder can only be held as a path, which has no fsync of its own; the
// copy is not reported as failed.
TEST(PosixCopyTest, AWriteOnlyTargetFolderTakesTheCopyAndTellsNoFailure) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "new");
  temp.MakeFolder(u"img");
  SetMode(temp.Path(), 0755);
  SetMode(temp / u"a.jpg", 0644);
  SetMode(temp / u"img", 0333);
  AsOrdinaryUser([&] {
    const bool copied = platform::CopyFileOver(temp / u"a.jpg", temp / u"img/a.jpg");
    const platform::CopyFailures failures = platform::SettleCopies();
    return copied && failures.Count == 0;
  });
  SetMode(temp / u"img", 0755);
  EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "new");
}

TEST(PosixCopyTest, UnwritableTargetFolderIsRefused) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "new");
  temp.MakeFolder(u"img");
  temp.WriteFile(u"img/a.jpg", "old");
  SetMode(temp / u"img", 0555);
  AsOrdinaryUser([&] { return !CopyAsked(temp / u"a.jpg", temp / u"img/a.jpg"); });
  EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "old");
  EXPECT_EQ(temp.List(u"img"), std::vector<Text>{u"a.jpg"});
}

// Each way of moving the bytes, also those this file system never falls back to, copies
// from the current offsets to the end, and lets the window have its turn between blocks of the
// one file: an in-kernel way would otherwise move up to a gigabyte in a single call.
TEST(PosixCopyDataTest, EveryWayCopiesEverythingAndKeepsTheWindowAlive) {
  using platform::posix::CopyOutcome;
  const struct {
    const char* What;
    CopyOutcome (*Way)(int, int);
  } ways[] = {{"copy_file_range", platform::posix::CopyByRange},
              {"sendfile", platform::posix::CopyBySendfile},
              {"read/write", platform::posix::CopyByReadWrite}};
  TempFolder temp;
  constexpr size_t kMiB = 1024 * 1024;
  const std::string data = Pattern(16 * kMiB + 17);
  temp.WriteFile(u"source", data);
  for (const auto& way : ways) {
    SCOPED_TRACE(way.What);
    const int from = ::open(Bytes(temp / u"source").c_str(), O_RDONLY | O_CLOEXEC);
    const int to =
        ::open(Bytes(temp / u"target").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    ASSERT_EQ(::lseek(from, 10, SEEK_SET), 10);
    ASSERT_EQ(::write(to, "head", 4), 4);
    const int pumpsBefore = platform::scripted::KeepAliveCount();
    const CopyOutcome outcome = way.Way(from, to);
    const int pumps = platform::scripted::KeepAliveCount() - pumpsBefore;
    ::close(from);
    ::close(to);
    // copy_file_range may refuse a file system; the others must work on any regular file.
    if (outcome == CopyOutcome::Unsupported && way.Way == platform::posix::CopyByRange) continue;
    EXPECT_EQ(outcome, CopyOutcome::Done);
    EXPECT_EQ(temp.ReadFile(u"target"), "head" + data.substr(10));
    EXPECT_GE(pumps, static_cast<int>(data.size() / (4 * kMiB))) << "at least once per 4 MiB";
  }
}

}  // namespace
