// What only the Windows file system does behind the boundary: drive forms, paths past 260 units,
// share mode 0, hidden and system files, read-only files. Where Wine (as root) differs from
// Windows, the test says so and checks only what holds on both.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/copy_staging.h"
#include "platform/win32/file_copy.h"
#include "platform/win32/guards.h"
#include "support/temp_folder.h"

namespace {

using platform::Text;
using platform::win32::FileGuard;
using testing_support::TempFolder;
using testing_support::WorkingFolderGuard;

std::wstring Wide(const Text& text) { return std::wstring(text.begin(), text.end()); }

bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A drive letter with no drive behind it, or 0 when every letter is taken.
char16_t MissingDrive() {
  for (char16_t letter = u'Q'; letter <= u'Y'; ++letter) {
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    if (::GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return letter;
  }
  return 0;
}

DWORD Attributes(const Text& path) { return ::GetFileAttributesW(Wide(path).c_str()); }

// The file held open with no sharing, as another program may hold it.
platform::win32::FileGuard Lock(const Text& path) {
  platform::win32::FileGuard file(
      ::CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(file) << "cannot hold the file open";
  return file;
}

// ---------------------------------------------------------------------------------------------
// ProbePath

TEST(Win32ProbeTest, DriveForms) {
  const char16_t missing = MissingDrive();
  ASSERT_NE(missing, 0) << "no free drive letter between Q: and Y:";
  const Text m(1, missing);
  const struct {
    Text Path;
    int64_t Expected;
  } cases[] = {
      {u"C:", platform::kProbeFolder},          {u"C:\\", platform::kProbeFolder},
      {u"C:/", platform::kProbeFolder},         {u"c:", platform::kProbeFolder},
      {m + u":", platform::kProbeNothing},      {m + u":\\", platform::kProbeNothing},
      {u"C:\\Windows", platform::kProbeFolder}, {u"C:\\Windows\\\\/", platform::kProbeFolder},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ProbePath(c.Path), c.Expected) << std::string(c.Path.begin(), c.Path.end());
  }
}

TEST(Win32ProbeTest, TrailingSeparatorsOfBothKindsAreIgnored) {
  TempFolder temp;
  temp.MakeFolder(u"dir");
  temp.WriteFile(u"five.txt", "12345");
  const Text dir = temp / u"dir";
  const Text file = temp / u"five.txt";
  for (const Text& suffix : {Text(u"\\"), Text(u"/"), Text(u"\\/\\"), Text(u"//")}) {
    EXPECT_EQ(platform::ProbePath(dir + suffix), platform::kProbeFolder);
    EXPECT_EQ(platform::ProbePath(file + suffix), 5);
  }
  // Forward slashes inside the path are Windows separators as well.
  Text slashed = file;
  for (char16_t& unit : slashed) {
    if (unit == u'\\') unit = u'/';
  }
  EXPECT_EQ(platform::ProbePath(slashed), 5);
}

// Every unit counts, also past the 260th: what follows a file's name makes another path.
TEST(Win32ProbeTest, UnitsPast260Count) {
  TempFolder temp;
  const size_t nameUnits = 260 - temp.Path().size();
  ASSERT_LE(nameUnits, 255u);
  const Text name(nameUnits, u'n');
  temp.WriteFile(name, "abc");
  ASSERT_EQ((temp / name).size(), 260u);
  EXPECT_EQ(platform::ProbePath(temp / name), 3);
  EXPECT_EQ(platform::ProbePath(temp / name + u"\\"), 3);
  EXPECT_EQ(platform::ProbePath(temp / name + u"-more"), platform::kProbeNothing);
  EXPECT_EQ(platform::ProbePath(temp / name + u"\\sub"), platform::kProbeNothing);
}

// ---------------------------------------------------------------------------------------------
// MakeFolder

// The folder is made under its whole name, never under the first 260 units of it.
TEST(Win32MakeFolderTest, NoFolderIsMadeUnderACutName) {
  TempFolder temp;
  const Text name(260 - temp.Path().size(), u'f');
  EXPECT_TRUE(platform::MakeFolder(temp / name + u"-whole"));
  EXPECT_EQ(temp.List(), std::vector<Text>{name + u"-whole"});
  EXPECT_TRUE(temp.IsFolder(name + u"-whole"));
}

TEST(Win32MakeFolderTest, MixedTrailingSpacesAndSeparatorsAllGo) {
  TempFolder temp;
  EXPECT_TRUE(platform::MakeFolder(temp / u"img\\ / \\"));
  EXPECT_TRUE(temp.IsFolder(u"img"));
  EXPECT_FALSE(platform::MakeFolder(temp / u"img\\"));  // exists now
}

// ---------------------------------------------------------------------------------------------
// Numbered files

// While the number is bound, no other program opens the file the name holds (it was refused if
// another held it), and the new content waits in a hidden temporary of its own beside it.
TEST(Win32NumberedFileTest, NoSharingWhileBound) {
  TempFolder temp;
  temp.WriteFile(u"test2.txt", "old");
  const Text path = temp / u"test2.txt";
  ASSERT_TRUE(platform::CreateNumberedFile(0, path));
  {
    const HANDLE other = ::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
  }
  const std::vector<Text> during = temp.List();
  ASSERT_EQ(during.size(), size_t{2});
  EXPECT_EQ(during[1], u"~orvanta-" + during[1].substr(9));
  EXPECT_EQ(during[1].substr(during[1].size() - 4), u".tmp");
  EXPECT_EQ(Attributes(temp / during[1]) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
  platform::WriteNumberedLine(0, u"test OK ! +++");
  platform::CloseNumberedFile(0);
  const HANDLE after = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(after, INVALID_HANDLE_VALUE);
  if (after != INVALID_HANDLE_VALUE) ::CloseHandle(after);
  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "test OK ! +++\r\n");
  EXPECT_EQ(Attributes(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(temp.List(), std::vector<Text>{u"test2.txt"});
}

// A file another program holds open is not replaced, and keeps its content.
TEST(Win32NumberedFileTest, FileHeldByAnotherProgramIsRefused) {
  TempFolder temp;
  temp.WriteFile(u"test2.txt", "held");
  {
    const FileGuard lock = Lock(temp / u"test2.txt");
    EXPECT_FALSE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
    platform::WriteNumberedLine(0, u"lost");
    platform::CloseNumberedFile(0);
  }
  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "held");
  EXPECT_EQ(temp.List(), std::vector<Text>{u"test2.txt"});
}

// CREATE_ALWAYS alone would fail on these with access denied.
TEST(Win32NumberedFileTest, HiddenAndSystemFilesAreEmptiedAndKeepTheirAttributes) {
  const DWORD kinds[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
  for (const DWORD kind : kinds) {
    TempFolder temp;
    temp.WriteFile(u"test2.txt", "old contents, longer than the new line");
    const Text path = temp / u"test2.txt";
    ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), kind));
    ASSERT_TRUE(platform::CreateNumberedFile(0, path)) << "attributes " << kind;
    platform::WriteNumberedLine(0, u"test OK ! +++");
    platform::CloseNumberedFile(0);
    EXPECT_EQ(temp.ReadFile(u"test2.txt"), "test OK ! +++\r\n") << "attributes " << kind;
    EXPECT_EQ(Attributes(path) & kind, kind) << "attributes " << kind;
    ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(Win32NumberedFileTest, FolderInTheFilesPlaceFailsAndLeavesTheNumberFree) {
  TempFolder temp;
  temp.MakeFolder(u"test2.txt");
  EXPECT_FALSE(platform::CreateNumberedFile(0, temp / u"test2.txt"));
  platform::WriteNumberedLine(0, u"lost");  // the number is free: nothing happens
  platform::CloseNumberedFile(0);
  EXPECT_TRUE(temp.IsFolder(u"test2.txt"));
  EXPECT_TRUE(temp.List(u"test2.txt").empty());
}

// A read-only file is refused and keeps its content, also where Wine runs as root and would
// write it or rename over it.
TEST(Win32NumberedFileTest, ReadOnlyFileIsRefused) {
  TempFolder temp;
  temp.WriteFile(u"test2.txt", "kept");
  const Text path = temp / u"test2.txt";
  ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::CreateNumberedFile(0, path));
  platform::WriteNumberedLine(0, u"new");
  platform::CloseNumberedFile(0);
  ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(temp.ReadFile(u"test2.txt"), "kept");
  EXPECT_EQ(temp.List(), std::vector<Text>{u"test2.txt"});
}

TEST(Win32NumberedFileTest, LoneSurrogateBecomesReplacementCharacter) {
  TempFolder temp;
  ASSERT_TRUE(platform::CreateNumberedFile(0, temp / u"out.txt"));
  platform::WriteNumberedLine(0, Text(u"a") + char16_t(0xD800) + u"b");
  platform::CloseNumberedFile(0);
  EXPECT_EQ(temp.ReadFile(u"out.txt"),
            "a\xEF\xBF\xBD"
            "b\r\n");
}

// ---------------------------------------------------------------------------------------------
// Folder scan and copy

std::vector<Text> Walk(const Text& folder, const Text& pattern, bool* opened) {
  std::vector<Text> names;
  *opened = platform::StartFolderScan(0, folder, pattern);
  while (platform::NextFolderEntry(0)) names.push_back(platform::FolderEntryName(0));
  platform::FinishFolderScan(0);
  return names;
}

TEST(Win32FolderScanTest, SeparatorIsAddedOnlyWhenMissing) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "");
  for (const Text& folder : {temp.Path(), temp.Path().substr(0, temp.Path().size() - 1)}) {
    bool opened = false;
    const std::vector<Text> names = Walk(folder, u"*.jpg", &opened);
    EXPECT_TRUE(opened);
    EXPECT_EQ(names, std::vector<Text>{u"a.jpg"});
  }
}

TEST(Win32FolderScanTest, NoMatchOpensEmptyButMissingFolderDoesNotOpen) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "");
  bool opened = false;
  EXPECT_TRUE(Walk(temp.Path(), u"*.png", &opened).empty());
  EXPECT_TRUE(opened);
  EXPECT_TRUE(Walk(temp / u"missing\\", u"*.*", &opened).empty());
  EXPECT_FALSE(opened);
  EXPECT_TRUE(Walk(temp / u"a.jpg\\", u"*.*", &opened).empty());
  EXPECT_FALSE(opened);
}

TEST(Win32FolderScanTest, StarDotStarMatchesNamesWithoutDot) {
  TempFolder temp;
  temp.WriteFile(u"README", "");
  bool opened = false;
  const std::vector<Text> names = Walk(temp.Path(), u"*.*", &opened);
  EXPECT_NE(std::find(names.begin(), names.end(), Text(u"README")), names.end());
}

FILETIME LastWriteTime(const Text& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data));
  return data.ftLastWriteTime;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The copy keeps what CopyFileW keeps (attributes, last write time) and nothing of the
// temporary file it was written to: neither its hidden and temporary attributes nor its name.
TEST(Win32CopyTest, CopyCarriesTheSourcesAttributesAndTime) {
  TempFolder temp;
  temp.WriteFile(u"plain.jpg", "plain");
  temp.WriteFile(u"hidden.jpg", "hidden");
  const Text hidden = temp / u"hidden.jpg";
  ASSERT_TRUE(::SetFileAttributesW(Wide(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
  const DWORD sourceAttributes = Attributes(hidden);
  temp.MakeFolder(u"img");

  ASSERT_TRUE(platform::CopyFileOver(temp / u"plain.jpg", temp / u"img/plain.jpg"));
  ASSERT_TRUE(platform::CopyFileOver(hidden, temp / u"img/hidden.jpg"));

  constexpr DWORD kTemporaryMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;
  EXPECT_EQ(Attributes(temp / u"img/plain.jpg") & kTemporaryMarks, 0u);
  EXPECT_EQ(Attributes(temp / u"img/hidden.jpg") & kTemporaryMarks, DWORD{FILE_ATTRIBUTE_HIDDEN});
  EXPECT_TRUE(SameTime(LastWriteTime(temp / u"img/plain.jpg"), LastWriteTime(temp / u"plain.jpg")));
  EXPECT_TRUE(SameTime(LastWriteTime(temp / u"img/hidden.jpg"), LastWriteTime(hidden)));
  EXPECT_EQ(temp.ReadFile(u"img/hidden.jpg"), "hidden");
  EXPECT_EQ(temp.ReadFile(u"hidden.jpg"), "hidden");
  EXPECT_EQ(Attributes(hidden), sourceAttributes);
  EXPECT_EQ(temp.List(u"img"), (std::vector<Text>{u"hidden.jpg", u"plain.jpg"}));
  ::SetFileAttributesW(Wide(hidden).c_str(), FILE_ATTRIBUTE_NORMAL);
  // A hidden file at the target (such as that copy) is an ordinary file to replace.
  temp.WriteFile(u"hidden.jpg", "hidden, second");
  ASSERT_GE(platform::ProbePath(temp / u"img/hidden.jpg"), 0);
  EXPECT_TRUE(platform::CopyFileOver(hidden, temp / u"img/hidden.jpg"));
  EXPECT_EQ(temp.ReadFile(u"img/hidden.jpg"), "hidden, second");
}

// The program's copy of a read-only source is writable, so the next "Go !" can replace it after
// the user's Yes; a file the user marked read-only is refused, also where Wine runs as root.
TEST(Win32CopyTest, CopyOfAReadOnlySourceCanBeReplacedButAReadOnlyTargetIsRefused) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "first");
  temp.MakeFolder(u"img");
  temp.WriteFile(u"img/marked.jpg", "kept by the user");
  const Text source = temp / u"a.jpg";
  const Text marked = temp / u"img/marked.jpg";
  ASSERT_TRUE(::SetFileAttributesW(Wide(source).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesW(Wide(marked).c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_TRUE(platform::CopyFileOver(source, temp / u"img/a.jpg"));
  EXPECT_EQ(Attributes(temp / u"img/a.jpg") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Attributes(source) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
  ::SetFileAttributesW(Wide(source).c_str(), FILE_ATTRIBUTE_NORMAL);
  temp.WriteFile(u"a.jpg", "second");
  ASSERT_TRUE(::SetFileAttributesW(Wide(source).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_GE(platform::ProbePath(temp / u"img/a.jpg"), 0);
  EXPECT_TRUE(platform::CopyFileOver(source, temp / u"img/a.jpg"));
  EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "second");

  ASSERT_GE(platform::ProbePath(marked), 0);
  EXPECT_FALSE(platform::CopyFileOver(source, marked));
  EXPECT_EQ(temp.ReadFile(u"img/marked.jpg"), "kept by the user");
  EXPECT_EQ(Attributes(marked) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
  EXPECT_EQ(temp.List(u"img"), (std::vector<Text>{u"a.jpg", u"marked.jpg"}));
  ::SetFileAttributesW(Wide(source).c_str(), FILE_ATTRIBUTE_NORMAL);
  ::SetFileAttributesW(Wide(marked).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program holds a file open without sharing: a locked source is not copied, and a
// locked target is not replaced; either way nothing is left behind.
TEST(Win32CopyTest, LockedSourceOrTargetChangesNothing) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "new a");
  temp.WriteFile(u"b.jpg", "new b");
  temp.MakeFolder(u"img");
  temp.WriteFile(u"img/b.jpg", "old b");
  {
    const FileGuard lock = Lock(temp / u"a.jpg");
    EXPECT_FALSE(platform::CopyFileOver(temp / u"a.jpg", temp / u"img/a.jpg"));
  }
  {
    const FileGuard lock = Lock(temp / u"img/b.jpg");
    ASSERT_GE(platform::ProbePath(temp / u"img/b.jpg"), 0);
    EXPECT_FALSE(platform::CopyFileOver(temp / u"b.jpg", temp / u"img/b.jpg"));
  }
  EXPECT_EQ(temp.List(u"img"), std::vector<Text>{u"b.jpg"});
  EXPECT_EQ(temp.ReadFile(u"img/b.jpg"), "old b");
  EXPECT_EQ(temp.ReadFile(u"a.jpg"), "new a");
}

// A copy into a folder whose path leaves just room for the target's name under MAX_PATH works
// where CopyFileW works, whether the target is new or replaced: the temporary's longer path does
// not make it fail.
TEST(Win32CopyTest, SaveFolderNearThePathLimit) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "new a");
  const Text name = u"a.jpg";
  Text folder = temp.Path();
  // Up to 259 units in the target's path, in folders of at most 200 units each.
  while (folder.size() + 1 + name.size() < MAX_PATH - 1) {
    const size_t room = MAX_PATH - 1 - folder.size() - 1 - name.size() - 1;
    folder += Text(std::min<size_t>(room == 0 ? 1 : room, 200), u'd');
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder).c_str(), nullptr)) << folder.size();
    folder += u'\\';
  }
  const Text target = folder + name;
  ASSERT_GE(target.size(), size_t{MAX_PATH - 3});
  ASSERT_TRUE(::CopyFileW(Wide(temp / u"a.jpg").c_str(), Wide(target).c_str(), FALSE))
      << "CopyFileW itself fails at " << target.size() << " units";
  ASSERT_TRUE(::DeleteFileW(Wide(target).c_str()));

  EXPECT_TRUE(platform::CopyFileOver(temp / u"a.jpg", target));
  temp.WriteFile(u"a.jpg", "newer a");
  ASSERT_GE(platform::ProbePath(target), 0);
  EXPECT_TRUE(platform::CopyFileOver(temp / u"a.jpg", target));
  FileGuard copy(::CreateFileW(Wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(copy);
  char buffer[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(::ReadFile(copy.Get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "newer a");
}

// A target past MAX_PATH is seen by the probe, so the user is asked about it; a copy with no
// probe of it before still keeps it.
TEST(Win32CopyTest, TargetPastMaxPathIsSeenByTheProbe) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "new a");
  Text folder = temp.Path();
  while (folder.size() < 300 - 6) {
    folder += Text(std::min<size_t>(300 - 6 - folder.size(), 200), u'd');
    ASSERT_TRUE(::CreateDirectoryW(Wide(u"\\\\?\\" + folder).c_str(), nullptr)) << folder.size();
    folder += u'\\';
  }
  const Text target = folder + u"a.jpg";
  ASSERT_GE(target.size(), size_t{300});
  {
    FileGuard user(::CreateFileW(Wide(u"\\\\?\\" + target).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(user);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(user.Get(), "the user's", 10, &written, nullptr));
  }
  EXPECT_EQ(platform::ProbePath(target), 10);
  EXPECT_EQ(platform::ProbePath(folder), platform::kProbeFolder);  // the probe is spent
  EXPECT_FALSE(platform::CopyFileOver(temp / u"a.jpg", target));
  FileGuard kept(::CreateFileW(Wide(u"\\\\?\\" + target).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(kept);
  char buffer[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(::ReadFile(kept.Get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "the user's");
}

// The probe found the target free, then another program made a file there before the copy:
// that file is kept and the copy fails.
TEST(Win32CopyTest, FileMadeAfterTheProbeIsKept) {
  TempFolder temp;
  temp.WriteFile(u"a.jpg", "new a");
  temp.MakeFolder(u"img");
  ASSERT_EQ(platform::ProbePath(temp / u"img/a.jpg"), platform::kProbeNothing);
  temp.WriteFile(u"img/a.jpg", "another program's");
  EXPECT_FALSE(platform::CopyFileOver(temp / u"a.jpg", temp / u"img/a.jpg"));
  EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "another program's");
  EXPECT_EQ(temp.List(u"img"), std::vector<Text>{u"a.jpg"});
}

// The copies of one folder walk share one hidden staging folder inside the target folder, under
// a name of its own; it is gone when the walk ends. Its marker is held open without sharing for
// as long as it is used.
TEST(Win32CopyTest, StagingFolderLastsOneWalk) {
  TempFolder temp;
  temp.MakeFolder(u"images");
  temp.MakeFolder(u"img");
  temp.WriteFile(u"images/a.jpg", "new a");
  temp.WriteFile(u"images/b.jpg", "new b");

  ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images/", u"*.*"));
  EXPECT_TRUE(platform::CopyFileOver(temp / u"images/a.jpg", temp / u"img/a.jpg"));
  const std::vector<Text> during = temp.List(u"img");
  ASSERT_EQ(during.size(), size_t{2});
  const Text staging = during[1];
  EXPECT_EQ(during[0], u"a.jpg");
  EXPECT_EQ(staging.rfind(u"~orvanta-", 0), size_t{0});
  EXPECT_EQ(staging.size(), size_t{9 + 16 + 4});
  EXPECT_EQ(Attributes(temp / u"img/" + staging) & FILE_ATTRIBUTE_HIDDEN,
            DWORD{FILE_ATTRIBUTE_HIDDEN});
  EXPECT_EQ(temp.List(u"img/" + staging), std::vector<Text>{u"lock"});
  // Without sharing: no other program opens it while the folder is in use.
  EXPECT_FALSE(FileGuard(::CreateFileW(
      Wide(temp / u"img/" + staging + u"/lock").c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr)));
  EXPECT_TRUE(platform::CopyFileOver(temp / u"images/b.jpg", temp / u"img/b.jpg"));
  EXPECT_EQ(temp.List(u"img"), (std::vector<Text>{u"a.jpg", u"b.jpg", staging}));
  platform::FinishFolderScan(0);

  EXPECT_EQ(temp.List(u"img"), (std::vector<Text>{u"a.jpg", u"b.jpg"}));
  EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "new a");
  EXPECT_EQ(temp.ReadFile(u"img/b.jpg"), "new b");
}

// Runs the shell `script` as a Linux program under Wine with `args` (Windows paths, handed over
// as their Linux names) as $1, $2...: what another program of the machine does (a sync tool,
// another user), which no share mode of Wine's stops. The Linux program's process handle cannot
// be waited on, so the script's output comes back through the file `report` (a Windows path).
// True when it printed "ok".
bool RunLinuxScript(const std::wstring& script, const std::vector<Text>& args, const Text& report) {
  using UnixName = char*(CDECL*)(const WCHAR*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return false;
  std::wstring command = L"Z:\\bin\\sh -c \"{ " + script +
                         L" && echo ok; } > \\\"$0.new\\\" 2>&1; mv -- \\\"$0.new\\\" \\\"$0\\\"\"";
  std::vector<Text> all = {report};
  all.insert(all.end(), args.begin(), args.end());
  for (const Text& arg : all) {
    char* const name = unixName(Wide(arg).c_str());
    if (name == nullptr) return false;
    command += L" \"";
    for (const char* unit = name; *unit != 0; ++unit) command += static_cast<wchar_t>(*unit);
    command += L"\"";
    ::HeapFree(::GetProcessHeap(), 0, name);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  const std::wstring done = Wide(report);
  for (int wait = 0; wait < 1000 && ::GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES;
       ++wait) {
    ::Sleep(10);
  }
  std::string text;
  {
    FileGuard file(::CreateFileW(done.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    char buffer[256] = {};
    DWORD read = 0;
    if (!file || !::ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) return false;
    text.assign(buffer, read);
  }
  ::DeleteFileW(done.c_str());
  return text == "ok\n";
}

// How another program puts something else in the place of the folder `folder` (a path without
// a trailing separator): renames it away to `folder`-away, then makes a symbolic link to `other`
// in its place, or moves `other` itself there. Under Wine from the Linux side: Wine 8 cannot
// make links itself (CreateSymbolicLinkW returns TRUE and makes nothing).
enum class Swap { Made, Refused, Failed };

Swap SwapFolder(const Text& folder, const Text& other, bool link) {
  if (UnderWine()) {
    const std::wstring script =
        link ? L"mv -- \\\"$1\\\" \\\"$1-away\\\" && ln -s -- \\\"$2\\\" \\\"$1\\\""
             : L"mv -- \\\"$1\\\" \\\"$1-away\\\" && mv -- \\\"$2\\\" \\\"$1\\\"";
    return RunLinuxScript(script, {folder, other}, folder + u"-report") ? Swap::Made : Swap::Failed;
  }
  if (!::MoveFileExW(Wide(folder).c_str(), Wide(folder + u"-away").c_str(), 0)) {
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? Swap::Refused
                                                                            : Swap::Failed;
  }
  const bool made =
      link ? ::CreateSymbolicLinkW(
                 Wide(folder).c_str(), Wide(other).c_str(),
                 SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0
           : ::MoveFileExW(Wide(other).c_str(), Wide(folder).c_str(), 0) != 0;
  return made ? Swap::Made : Swap::Failed;
}

// Removes the link SwapFolder made, not what it leads to (the temporary folder's removal would
// not end on it under Wine).
void RemoveLink(const Text& link) {
  if (UnderWine()) {
    EXPECT_TRUE(RunLinuxScript(L"rm -- \\\"$1\\\"", {link}, link + u"-report"));
  } else {
    EXPECT_TRUE(::RemoveDirectoryW(Wide(link).c_str()));
  }
}

// While "Overwrite a.jpg ?" waits, img is renamed away and something else put in its place:
// a link to another folder, or that folder itself. Yes then copies nothing anywhere: the other
// folder's a.jpg stays, no temporary is made there, and the copy fails. Replaced during the copy
// itself, nothing the temporary's path now names elsewhere is taken for the temporary. Where the
// folder is held open without delete sharing (Windows), the rename is refused and the copy goes
// into img. The staging folder left in the real img is removed by the next copy into it.
TEST(Win32CopyTest, TargetFolderReplacedWhileAQuestionWaitsGetsNothing) {
  const struct {
    const char* What;
    bool EarlierCopy;  // the walk copied b.jpg into img before the question
    bool Link;         // a link to the other folder, else that folder moved in
    bool DuringCopy;   // the swap comes while a.jpg is copied, just before its naming
  } cases[] = {
      {"a link, after an earlier copy of the walk", true, true, false},
      {"a link, at the walk's first question", false, true, false},
      {"the other folder moved in, after an earlier copy", true, false, false},
      {"a link, while the copy runs", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempFolder temp;
    temp.MakeFolder(u"images");
    temp.MakeFolder(u"img");
    temp.MakeFolder(u"other");
    temp.WriteFile(u"images/a.jpg", "new a");
    temp.WriteFile(u"images/b.jpg", "new b");
    temp.WriteFile(u"img/a.jpg", "old a");
    temp.WriteFile(u"other/a.jpg", "the other folder's");
    const Text img = temp / u"img";
    Swap swap = Swap::Failed;
    const auto swapNow = [&] { swap = SwapFolder(img, temp / u"other", c.Link); };

    ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images", u"*.*"));
    if (c.EarlierCopy) {
      ASSERT_TRUE(platform::CopyFileOver(temp / u"images/b.jpg", temp / u"img/b.jpg"));
    }
    ASSERT_GE(platform::ProbePath(temp / u"img/a.jpg"), 0);
    Text planted;  // in the other folder: what the temporary's path names after the swap
    if (c.DuringCopy) {
      platform::win32::CopyWaysForTests().BeforeNaming = [&] {
        for (const Text& name : temp.List(u"img")) {
          if (name.rfind(u"~orvanta-", 0) == 0) planted = name;
        }
        const std::vector<Text> inStaging = temp.List(u"img/" + planted);
        swapNow();
        temp.MakeFolder(u"other/" + planted);
        for (const Text& name : inStaging) {
          if (name != u"lock") temp.WriteFile(u"other/" + planted + u"/" + name, "planted");
        }
      };
    } else {
      swapNow();
    }
    const bool copied = platform::CopyFileOver(temp / u"images/a.jpg", temp / u"img/a.jpg");
    platform::win32::CopyWaysForTests().BeforeNaming = nullptr;
    platform::FinishFolderScan(0);
    ASSERT_NE(swap, Swap::Failed) << "the folder could not be swapped";
    if (swap == Swap::Made && c.Link) RemoveLink(img);

    if (swap == Swap::Refused) {
      EXPECT_TRUE(copied);
      EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "new a");
      EXPECT_EQ(temp.ReadFile(u"other/a.jpg"), "the other folder's");
      continue;
    }
    EXPECT_FALSE(copied);
    const Text otherNow = c.Link ? u"other" : u"img";
    EXPECT_EQ(temp.ReadFile(otherNow + u"/a.jpg"), "the other folder's");
    std::vector<Text> inOther = {u"a.jpg"};
    if (!planted.empty()) inOther.push_back(planted);
    EXPECT_EQ(temp.List(otherNow), inOther);
    if (!planted.empty()) {
      EXPECT_EQ(temp.List(u"other/" + planted).size(), size_t{1});
    }
    EXPECT_EQ(temp.ReadFile(u"img-away/a.jpg"), "old a");

    ASSERT_TRUE(platform::CopyFileOver(temp / u"images/b.jpg", temp / u"img-away/c.jpg"));
    std::vector<Text> expected = {u"a.jpg", u"c.jpg"};
    if (c.EarlierCopy) expected.insert(expected.begin() + 1, u"b.jpg");
    EXPECT_EQ(temp.List(u"img-away"), expected);
  }
}

// While a walk goes on, its staging folder is renamed away and something else put under its
// name: a link to a folder of someone else's, or that folder itself, holding files whose names
// look like temporaries. The end of the walk removes nothing of what it finds there. Where the
// open marker keeps the folder from being renamed (Windows), there is nothing to find.
TEST(Win32CopyTest, StagingFolderSwappedDuringTheWalkIsNotEmptied) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link to another folder" : "another folder");
    TempFolder temp;
    temp.MakeFolder(u"images");
    temp.MakeFolder(u"img");
    temp.MakeFolder(u"theirs");
    temp.WriteFile(u"images/a.jpg", "new a");
    temp.WriteFile(u"img/a.jpg", "old a");
    temp.WriteFile(u"theirs/lock", "their lock");
    temp.WriteFile(u"theirs/2024", "their 2024");
    ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images", u"*.*"));
    ASSERT_GE(platform::ProbePath(temp / u"img/a.jpg"), 0);
    ASSERT_TRUE(platform::CopyFileOver(temp / u"images/a.jpg", temp / u"img/a.jpg"));
    Text staging;
    for (const Text& name : temp.List(u"img")) {
      if (name.rfind(u"~orvanta-", 0) == 0) staging = name;
    }
    ASSERT_FALSE(staging.empty());
    const Swap swap = SwapFolder(temp / u"img/" + staging, temp / u"theirs", link);
    platform::FinishFolderScan(0);
    ASSERT_NE(swap, Swap::Failed) << "the folder could not be swapped";
    if (swap == Swap::Made && link) RemoveLink(temp / u"img/" + staging);
    EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "new a");
    if (swap == Swap::Refused) continue;
    const Text theirs = link ? u"theirs" : u"img/" + staging;
    EXPECT_EQ(temp.List(theirs), (std::vector<Text>{u"2024", u"lock"}));
    EXPECT_EQ(temp.ReadFile(theirs + u"/2024"), "their 2024");
    EXPECT_EQ(temp.ReadFile(theirs + u"/lock"), "their lock");
  }
}

// The source rewritten in place by another program after its data was read, before the copy is
// named. On Windows the source's share mode refuses the writer; under Wine a Linux program writes
// anyway. The copy then holds a version the user no longer has: it is not named, and the
// target stays as it was.
TEST(Win32CopyTest, SourceRewrittenDuringItsCopyIsNotCopied) {
  if (!UnderWine()) GTEST_SKIP() << "the source's share mode refuses the writer";
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "over the user's copy" : "onto a new name");
    TempFolder temp;
    temp.MakeFolder(u"img");
    temp.WriteFile(u"a.jpg", std::string(100000, 'a'));
    if (over) temp.WriteFile(u"img/a.jpg", "the user's copy");
    bool rewritten = false;
    platform::win32::CopyWaysForTests().BeforeNaming = [&] {
      rewritten = RunLinuxScript(L"head -c 100000 /dev/zero | tr \\\\0 b > \\\"$1\\\"",
                                 {temp / u"a.jpg"}, temp / u"report");
    };
    ASSERT_TRUE(platform::StartFolderScan(0, temp.Path(), u"*.*"));
    platform::ProbePath(temp / u"img/a.jpg");
    const bool copied = platform::CopyFileOver(temp / u"a.jpg", temp / u"img/a.jpg");
    platform::FinishFolderScan(0);
    platform::win32::CopyWaysForTests().BeforeNaming = nullptr;
    ASSERT_TRUE(rewritten);
    ASSERT_TRUE(temp.ReadFile(u"a.jpg") == std::string(100000, 'b'));
    EXPECT_FALSE(copied);
    if (over) {
      EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "the user's copy");
    } else {
      EXPECT_FALSE(temp.Exists(u"img/a.jpg"));
    }
  }
}

// A staging folder's removal killed at each of its steps, both where the walk that made it
// removes it at its end and where a later run removes a killed run's leftover (marker and a
// part-written temporary): whatever the kill leaves, the next copy into the folder removes, and
// nothing of the staging is left beside the pictures. The posix backend's test is the same.
TEST(Win32CopyTest, StagingRemovalKilledAtAnyStepIsFinishedByTheNextCopy) {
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
        const Text leftover = u"img/~orvanta-0123456789abcdef.tmp";
        temp.MakeFolder(leftover);
        temp.WriteFile(leftover + u"/lock", "orvanta staging folder\n");
        temp.WriteFile(leftover + u"/1f", "part of a picture");
      }
      platform::win32::StagingRemovalStopForTests() = step;
      if (own) {
        ASSERT_TRUE(platform::StartFolderScan(0, temp / u"images/", u"*.*"));
        platform::ProbePath(temp / u"img/a.jpg");
        EXPECT_TRUE(platform::CopyFileOver(temp / u"images/a.jpg", temp / u"img/a.jpg"));
        platform::FinishFolderScan(0);
      } else {
        platform::ProbePath(temp / u"img/a.jpg");
        EXPECT_TRUE(platform::CopyFileOver(temp / u"images/a.jpg", temp / u"img/a.jpg"));
      }
      const bool stopped = platform::win32::StagingRemovalStopForTests() == -1;
      platform::win32::StagingRemovalStopForTests() = -1;
      EXPECT_TRUE(stopped) << "the removal never came to that step";
      EXPECT_GT(temp.List(u"img").size(), size_t{1}) << "the kill left nothing to finish";
      EXPECT_TRUE(platform::CopyFileOver(temp / u"images/a.jpg", temp / u"img/b.jpg"));
      EXPECT_EQ(temp.List(u"img"), (std::vector<Text>{u"a.jpg", u"b.jpg"}));
      EXPECT_EQ(temp.ReadFile(u"img/a.jpg"), "new picture");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Working folder

TEST(Win32WorkingFolderTest, EndsWithOneBackslashAndADriveRootKeepsItsOwn) {
  {
    WorkingFolderGuard root(std::filesystem::path(L"C:\\"));
    EXPECT_EQ(platform::WorkingFolder(), u"C:\\");
  }
  TempFolder temp;
  WorkingFolderGuard inside(testing_support::PathOf(temp.Path()));
  EXPECT_EQ(platform::WorkingFolder(), temp.Path());
}

}  // namespace
