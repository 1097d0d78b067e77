// The staging folders of the Windows file copy. A sequence of copies into a folder makes a
// hidden folder of its own there, `~orvanta-<16 hex digits>.tmp`, under a name no other folder
// has (CreateDirectoryW refuses a name that exists, and another is tried), and keeps a marker
// file `lock` in it open without sharing and locked with LockFileEx for as long as it uses the
// folder. The posix backend does the same with flock.
//
// A staging folder is removed by another run only when it is provably this program's and
// provably abandoned: its name has the exact form above, and its marker can be opened, locked
// and holds the marker's line. A live owner keeps the marker open without sharing (on Windows
// and on a network share the open itself fails) and locked: LockFileEx is enforced by the
// server of a share for other machines, and Wine carries it as a Unix lock that other Wine
// prefixes and servers see, where share modes are not. (Under Wine on a FUSE share such as
// sshfs that Unix lock is local to the mount, as the posix backend says; TODO: that backend
// removes nothing there, which this one cannot yet tell from a Windows path.) The marker gets
// its name only once it is locked, so a marker is never found unlocked while its folder is
// being made. Anything else is left alone: a user's files and folders of look-alike names, a
// folder without a marker, a marker that cannot be locked or read. Inside a folder proven
// abandoned only the names the copies give (the marker and the temporaries' hex numbers) are
// deleted.
//
// What a crash leaves at worst: its staging folder with the marker and one part-written
// temporary, removed by the next copy into that folder; during a removal, one of the states
// RemoveStagingFolder lists, which the next copy finishes; in the instant between making the
// folder and naming its marker, an empty folder with `lock.new`, which stays (it cannot be
// proven abandoned). Where no folder can be made, the temporaries go beside their targets
// under names of the form `~orvanta-<pid>-<n>.tmp`; those are never removed by another run, as
// nothing tells them from a user's file, so a crash there leaves one such hidden file.
#include "platform/win32/copy_staging.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/spread_bits.h"
#include "platform/win32/file_state.h"
#include "platform/win32/guards.h"

namespace platform::win32 {

namespace {

constexpr wchar_t kStagingPrefix[] = L"~orvanta-";
constexpr wchar_t kStagingSuffix[] = L".tmp";
constexpr size_t kStagingDigits = 16;
constexpr wchar_t kMarkerName[] = L"lock";
constexpr wchar_t kNewMarkerName[] = L"lock.new";  // not yet locked: never taken for a marker
// A staging folder's marker moved out beside it, `~orvanta-<16 hex digits>.lock`, while the
// folder is removed (RemoveStagingFolder).
constexpr wchar_t kMovedMarkerSuffix[] = L".lock";
// The marker's one line; the posix backend writes the same.
constexpr char kMarkerText[] = "orvanta staging folder\n";
constexpr DWORD kMarkerSize = sizeof kMarkerText - 1;

bool IsHexName(const wchar_t* name) {
  if (*name == 0) return false;
  while (std::iswxdigit(*name)) ++name;
  return *name == 0;
}

// The prefix, the 16 digits, then `suffix`: kStagingSuffix for a staging folder,
// kMovedMarkerSuffix for the marker of one being removed.
bool IsStagingName(const wchar_t* name, const wchar_t* suffix) {
  const size_t prefix = std::wcslen(kStagingPrefix);
  if (std::wcsncmp(name, kStagingPrefix, prefix) != 0) return false;
  const wchar_t* digits = name + prefix;
  for (size_t i = 0; i < kStagingDigits; ++i) {
    if (!std::iswxdigit(digits[i])) return false;
  }
  return std::wcscmp(digits + kStagingDigits, suffix) == 0;
}

bool IsStagingFolderName(const wchar_t* name) { return IsStagingName(name, kStagingSuffix); }

// The path of the marker of the staging folder `folder` (a path of that form, without a final
// separator) once it has moved out beside it, and back.
std::wstring MovedMarkerOf(const std::wstring& folder) {
  return folder.substr(0, folder.size() - std::wcslen(kStagingSuffix)) + kMovedMarkerSuffix;
}
std::wstring FolderOfMovedMarker(const std::wstring& marker) {
  return marker.substr(0, marker.size() - std::wcslen(kMovedMarkerSuffix)) + kStagingSuffix;
}

// A number for a new folder's name. Uniqueness is not needed for safety (an existing name is
// refused and another tried), only to make that rare across processes, prefixes and machines.
uint64_t FreshNumber() {
  static uint64_t counter = 0;
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return SpreadBits((static_cast<uint64_t>(::GetCurrentProcessId()) << 32) ^
                    static_cast<uint64_t>(now.QuadPart) ^ (::GetTickCount64() << 20) ^
                    (++counter * 0x9E3779B97F4A7C15ull));
}

// The first byte of the marker, locked exclusively; the owner's lock and a cleaner's test take
// the same byte. Fails at once when another holds it.
// https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-lockfileex
bool LockMarker(HANDLE marker) {
  OVERLAPPED at{};
  return ::LockFileEx(marker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) !=
         0;
}

// Renames an open file through its own handle, which needs no share of other opens: the marker
// is open without sharing. `path` is a full path in the \\?\ form.
bool RenameOpenFile(HANDLE file, const std::wstring& path) {
  const size_t bytes = path.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, path.data(), bytes);
  return ::SetFileInformationByHandle(file, FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

// Marks an open file for deletion when its handle closes (DeleteFileW would open it again,
// which its share mode 0 refuses).
void DeleteOpenFile(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

std::wstring LongForm(const std::wstring& folder) {
  if (folder.rfind(L"\\\\?\\", 0) == 0 || folder.rfind(L"\\\\.\\", 0) == 0) return folder;
  if (folder.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + folder.substr(2);
  return L"\\\\?\\" + folder;
}

// Whether a test stops the removal of a staging folder before `step`.
bool StopsBefore(int step) {
  int& stop = StagingRemovalStopForTests();
  if (stop != step) return false;
  stop = -1;
  return true;
}

// A FUSE file system on Linux served through libfuse's high-level layer, met under Wine, keeps
// a file deleted while its daemon still counts it open as `.fuse_hiddenN`, until the release of
// its last handle arrives (the kernel sends that in the background). Such a name is the file
// system's own, not a stranger's; it goes by itself.
bool IsFuseHiddenName(const wchar_t* name) { return std::wcsncmp(name, L".fuse_hidden", 12) == 0; }

// Whether `folder` holds such hidden files and nothing else.
bool OnlyFuseHiddenFilesIn(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  FindGuard search(::FindFirstFileW((folder + L"*").c_str(), &found));
  if (!search) return false;
  bool hidden = false;
  do {
    const wchar_t* name = found.cFileName;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
    if (!IsFuseHiddenName(name)) return false;
    hidden = true;
  } while (::FindNextFileW(search.Get(), &found));
  return hidden;
}

// Removes the folder `path` if it is empty (or gone already); whether it is gone. The marker
// deleted a moment ago may be a FUSE hidden file for a moment: only while nothing else is in
// the way is the removal tried again, for half a second at most.
bool RemoveEmptyFolder(const std::wstring& path) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Wine reports the daemon's refusal as it comes: not always ERROR_DIR_NOT_EMPTY.
    if (::RemoveDirectoryW(path.c_str())) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    if (!OnlyFuseHiddenFilesIn(path + L"\\")) return false;
    ::Sleep(10);
  }
  return false;
}

// Removes a staging folder (`folder` a full path ending in a separator) that is this process's
// or proven abandoned, `marker` being its marker open and locked (none when its making failed).
// In the order of the posix backend, such that whatever a kill or a power cut at any step
// leaves is still recognised as abandoned by a later run, which finishes the removal:
//   1. the temporaries are deleted: until then the folder holds its marker, as any leftover;
//   2. the marker is renamed through its handle (still open without sharing, and locked) out
//      beside the folder as `~orvanta-<16 hex>.lock`: an empty staging folder thus has its
//      moved marker beside it, and is removed by its word; and the folder holds no open file,
//      which Windows would refuse to remove;
//   3. the folder is removed, only while empty (RemoveDirectoryW);
//   4. the moved marker is deleted as its handle closes.
// Anything else found inside (a file some tool put there, a folder, a temporary another program
// holds open) keeps the folder, and then its marker stays in it, unlocked: the folder is still
// provably this program's and abandoned, and a later copy into its folder removes it once that
// thing has gone.
void RemoveStagingFolder(const std::wstring& folder, FileGuard marker) {
  bool othersInside = false;
  WIN32_FIND_DATAW found;
  {
    FindGuard search(::FindFirstFileW((folder + L"*").c_str(), &found));
    if (search) {
      do {
        const wchar_t* name = found.cFileName;
        if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0 ||
            std::wcscmp(name, kMarkerName) == 0 || IsFuseHiddenName(name)) {
          continue;
        }
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsHexName(name) ||
            !::DeleteFileW((folder + name).c_str())) {
          othersInside = true;
        }
      } while (::FindNextFileW(search.Get(), &found));
    }
  }
  if (StopsBefore(1) || othersInside) return;
  const std::wstring path = folder.substr(0, folder.size() - 1);
  if (!marker) {
    RemoveEmptyFolder(path);  // this run's own, whose marker could not be made
    return;
  }
  if (!RenameOpenFile(marker.Get(), LongForm(MovedMarkerOf(path)))) return;
  if (StopsBefore(2)) return;
  if (!RemoveEmptyFolder(path)) return;  // kept by what else came in
  if (StopsBefore(3)) return;
  DeleteOpenFile(marker.Get());
}

// The marker at `path` (a staging folder's `lock`, or one moved out beside its folder), open
// and locked, when it is abandoned; else nothing. Not followed when it is a link.
FileGuard TakeAbandonedMarker(const std::wstring& path) {
  FileGuard marker(::CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!marker) return FileGuard();  // none, or its owner holds it open
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(marker.Get(), FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return FileGuard();
  }
  if (!LockMarker(marker.Get())) return FileGuard();  // its owner runs on
  char text[kMarkerSize + 1];
  DWORD read = 0;
  if (!::ReadFile(marker.Get(), text, sizeof text, &read, nullptr) || read != kMarkerSize ||
      std::memcmp(text, kMarkerText, kMarkerSize) != 0) {
    return FileGuard();
  }
  return marker;
}

// Removes the staging folders that ended runs left in `folder` (a full path ending in a
// separator), and finishes the removals that ended part way: where a moved marker is abandoned,
// its folder is removed if empty, then the marker; a folder with anything in it keeps its
// marker beside it.
void ClearLeftovers(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  {
    FindGuard moved(::FindFirstFileW(
        (folder + kStagingPrefix + std::wstring(L"*") + kMovedMarkerSuffix).c_str(), &found));
    if (moved) {
      do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !IsStagingName(found.cFileName, kMovedMarkerSuffix)) {
          continue;
        }
        const std::wstring path = folder + found.cFileName;
        FileGuard marker = TakeAbandonedMarker(path);
        if (marker && RemoveEmptyFolder(FolderOfMovedMarker(path))) DeleteOpenFile(marker.Get());
      } while (::FindNextFileW(moved.Get(), &found));
    }
  }
  FindGuard search(::FindFirstFileW(
      (folder + kStagingPrefix + std::wstring(L"*") + kStagingSuffix).c_str(), &found));
  if (!search) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !IsStagingFolderName(found.cFileName)) {
      continue;
    }
    const std::wstring staging = folder + found.cFileName + L"\\";
    FileGuard marker = TakeAbandonedMarker(staging + kMarkerName);
    if (marker) RemoveStagingFolder(staging, std::move(marker));
  } while (::FindNextFileW(search.Get(), &found));
}

// The marker of a new staging folder (`folder` as the copies name it, `longFolder` the same in
// the \\?\ form), made under a name no cleaner takes, locked, filled, then named: on a failure
// it is deleted and the folder stays without one (used, but never taken for abandoned).
FileGuard MakeMarker(const std::wstring& folder, const std::wstring& longFolder) {
  FileGuard marker(::CreateFileW((folder + kNewMarkerName).c_str(),
                                 GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_HIDDEN, nullptr));
  if (!marker) return FileGuard();
  DWORD written = 0;
  if (LockMarker(marker.Get()) &&
      ::WriteFile(marker.Get(), kMarkerText, kMarkerSize, &written, nullptr) &&
      written == kMarkerSize && RenameOpenFile(marker.Get(), longFolder + kMarkerName)) {
    return marker;
  }
  DeleteOpenFile(marker.Get());
  return FileGuard();
}

// The volume and file index of the folder at `path` (without a final separator), 0 when it
// cannot be read or is a link. Wine opens a Linux link to a folder as that folder, whose index is
// then another.
uint64_t FolderIdentity(const std::wstring& path) {
  FileGuard folder(::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!folder || !::GetFileInformationByHandle(folder.Get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          FILE_ATTRIBUTE_DIRECTORY) {
    return 0;
  }
  const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return index ^ (static_cast<uint64_t>(info.dwVolumeSerialNumber) << 40) ^ 1;
}

// Makes a new staging folder in `full` (a full path ending in a separator).
bool MakeStagingFolder(const std::wstring& full, Staging& staging) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    wchar_t name[48];
    std::swprintf(name, sizeof name / sizeof name[0], L"%ls%016llx%ls", kStagingPrefix,
                  static_cast<unsigned long long>(FreshNumber()), kStagingSuffix);
    // CreateDirectoryW keeps room for an 8.3 name below MAX_PATH, and the marker's name must
    // fit after it.
    const std::wstring plain = full + name;
    const std::wstring own = plain.size() + 12 < MAX_PATH ? plain : LongForm(full) + name;
    if (!::CreateDirectoryW(own.c_str(), nullptr)) {
      if (::GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return false;
    }
    // A moved marker of that number stands for a folder of that name that is being removed (by
    // a run that may go on to remove this one, empty as it is): another number is taken.
    if (::GetFileAttributesW(LongForm(MovedMarkerOf(full + name)).c_str()) !=
        INVALID_FILE_ATTRIBUTES) {
      ::RemoveDirectoryW(own.c_str());
      continue;
    }
    ::SetFileAttributesW(own.c_str(), FILE_ATTRIBUTE_HIDDEN);
    staging.Folder = own + L"\\";
    staging.OwnFolder = true;
    staging.Identity = FolderIdentity(own);
    staging.Marker = MakeMarker(staging.Folder, LongForm(full) + name + L"\\");
    return true;
  }
  return false;
}

}  // namespace

int& StagingRemovalStopForTests() {
  static int stop = -1;
  return stop;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return std::wstring();
}

bool PrepareStaging(const std::wstring& target) {
  Staging& staging = FileState().CopyStaging;
  const std::wstring folder = FolderOf(target);
  if (!staging.Target.empty() && staging.Target == folder) return true;
  EndCopyStaging();

  // The full path (a computation on the text and the current folder, no look at the disk), so
  // the staging folder's path can take the long form.
  const DWORD needed = ::GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::wstring full(needed, L'\0');
  full.resize(::GetFullPathNameW(target.c_str(), needed, full.data(), nullptr));
  const size_t separator = full.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return false;
  full.resize(separator + 1);
  std::replace(full.begin(), full.end(), L'/', L'\\');

  // In the \\?\ form: a leftover's marker in a deep folder may lie beyond MAX_PATH even where
  // the staging folder made next does not need that form.
  ClearLeftovers(LongForm(full));
  staging.Target = folder;
  staging.Next = 0;
  if (!MakeStagingFolder(full, staging)) {
    // No folder can be made here (a file system or a share that forbids it): the temporaries go
    // beside their targets, as hidden files.
    staging.Folder = folder;
    staging.OwnFolder = false;
  }
  return true;
}

void EndCopyStaging() {
  Staging& staging = FileState().CopyStaging;
  if (staging.Target.empty()) return;
  // Only while its name still leads to the folder made: whatever took the name meanwhile (a
  // link to a folder of someone else's, another folder renamed there) is not this run's to
  // empty. The folder made, wherever it went, keeps its marker, unlocked once closed, and is
  // removed by the next copy into the folder it is in. (A folder whose identity could not be
  // read when it was made is removed by its name, as before.)
  if (staging.OwnFolder &&
      (staging.Identity == 0 ||
       FolderIdentity(staging.Folder.substr(0, staging.Folder.size() - 1)) == staging.Identity)) {
    RemoveStagingFolder(staging.Folder, std::move(staging.Marker));
  }
  staging = Staging();
}

}  // namespace platform::win32
