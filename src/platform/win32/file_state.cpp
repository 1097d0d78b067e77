// The file-system backend's state record, the hold on the folder a walk's copies go into, and
// the release of both at shut-down.
#include "platform/win32/file_state.h"

#include <winternl.h>

#include <algorithm>

#include "platform/internal.h"
#include "platform/win32/copy_batch.h"
#include "platform/win32/copy_staging.h"

namespace platform {

namespace win32 {

namespace {

bool IsSeparator(wchar_t unit) { return unit == L'\\' || unit == L'/'; }

// A drive root ("C:", "\\?\C:") or a share root ("\\server\share", "\\?\UNC\server\share"),
// given without its trailing separator: these are opened with it.
bool IsRootForm(const std::wstring& path) {
  if (path.back() == L':') return true;
  size_t rest = 0;
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    rest = 8;
  } else if (path.rfind(L"\\\\", 0) == 0 && path.rfind(L"\\\\?\\", 0) != 0) {
    rest = 2;
  } else {
    return false;
  }
  return std::count_if(path.begin() + static_cast<std::ptrdiff_t>(rest), path.end(), IsSeparator) <=
         1;
}

bool IsPlainFolder(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
         FILE_ATTRIBUTE_DIRECTORY;
}

}  // namespace

// The folder part of a target (FolderOf) as a name of the folder itself: without its trailing
// separator, because through one a link is followed (Wine looks up "img/" on Linux, which leads
// through a link named img), except for a root, which needs it.
std::wstring FolderItself(const std::wstring& folder) {
  if (folder.empty()) return L".";
  if (folder.back() == L':') return folder + L".";  // the drive's current folder
  std::wstring path = folder;
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  if (IsRootForm(path)) path += L'\\';
  return path;
}

// The file index of an open file from FileInternalInformation, which GetFileInformationByHandle
// also reports. That call asks the drive for its volume serial number as well, which under Wine
// took 0.32 ms a call here against 0.09 ms for this whole check, and a copy checks twice.
// https://learn.microsoft.com/windows-hardware/drivers/ddi/ntifs/ns-ntifs-_file_internal_information
bool ReadIndex(HANDLE file, LONGLONG* index) {
  using Query = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
  static const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  constexpr int kFileInternalInformation = 6;
  IO_STATUS_BLOCK status{};
  LARGE_INTEGER number{};
  if (query == nullptr ||
      query(file, &status, &number, sizeof number, kFileInternalInformation) < 0) {
    return false;
  }
  *index = number.QuadPart;
  return true;
}

namespace {

// The folder at `path` itself, not what a link there leads to: a link (a symbolic link, a
// junction) is opened as the link and refused.
// https://learn.microsoft.com/windows/win32/fileio/symbolic-link-effects-on-file-systems-functions
FileGuard OpenFolderItself(const std::wstring& path, DWORD access, DWORD share, LONGLONG* index) {
  FileGuard folder(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
  FILE_BASIC_INFO basic{};
  if (!folder ||
      !::GetFileInformationByHandleEx(folder.Get(), FileBasicInfo, &basic, sizeof basic) ||
      !IsPlainFolder(basic.FileAttributes) || !ReadIndex(folder.Get(), index)) {
    return FileGuard();
  }
  return folder;
}

// Whether the held folder's path still names the folder held: the same file index, and no link
// there. On Windows the held handle keeps the folder (and the folders above it) from being
// renamed, so this holds there; under Wine a Linux process renames or replaces folders whatever
// the share modes (Wine's paths then lead elsewhere), and only this comparison notices. The
// volume serial number is not compared again: while the folder is held no other folder of its
// volume has its index, a link or mount point in img's place is refused as a reparse point, and
// so only a link made above img under Wine could lead to a folder of another volume that
// happens to have the same index. Reading attributes needs no share of other opens.
bool StillNamed(const TargetFolder& held) {
  LONGLONG index = 0;
  const FileGuard named =
      OpenFolderItself(FolderItself(held.Folder), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &index);
  return named && index == held.Index;
}

// Opens `folder` and holds it in `held`. Shared for reading and writing but not for delete:
// delete access is what a rename or a deletion of the folder needs, so neither this program nor
// another can rename img away, or delete it, while it is held ("Delete access allows both
// delete and rename operations"). The handle lists the folder: a handle opened for attributes
// alone does not take part in share checks.
// https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createfilew
bool Hold(const std::wstring& folder, TargetFolder& held) {
  LONGLONG index = 0;
  FileGuard handle =
      OpenFolderItself(FolderItself(folder), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &index);
  if (!handle) return false;
  // Wine opens a Linux symbolic link to a folder as that folder even with
  // FILE_FLAG_OPEN_REPARSE_POINT; by path its attributes mark it as a link. Asked after the
  // open, so the folder held was no link when it was opened. The later checks need not ask: a
  // link put there since leads to a folder of another index.
  if (!IsPlainFolder(::GetFileAttributesW(FolderItself(folder).c_str()))) return false;
  held.Folder = folder;
  held.Handle = std::move(handle);
  held.Index = index;
  return true;
}

}  // namespace

FileBackendState& FileState() {
  static FileBackendState state;
  return state;
}

bool InTargetFolder(const std::wstring& target) {
  FileBackendState& state = FileState();
  const std::wstring folder = FolderOf(target);
  if (state.Target.Handle && state.Target.Folder == folder) return StillNamed(state.Target);
  EndCopySequence();
  if (!Hold(folder, state.Target)) return false;
  ClearStagingLeftovers(target);
  return true;
}

bool TargetFolderStillHeld(const std::wstring& target) {
  const TargetFolder& held = FileState().Target;
  return held.Handle && held.Folder == FolderOf(target) && StillNamed(held);
}

bool ProbeMayLook(const std::wstring& path) {
  return FileState().Scans.empty() || InTargetFolder(path);
}

void EndCopySequence() {
  SettleBatch();
  EndBatchFolder();
  FileBackendState& state = FileState();
  if (state.CopyStaging.OwnFolder && state.Target.Handle &&
      state.CopyStaging.Target == state.Target.Folder && !StillNamed(state.Target)) {
    state.CopyStaging = Staging();  // its marker closed, so unlocked, and nothing removed
  }
  EndCopyStaging();
  state.Target = TargetFolder();
}

}  // namespace win32

namespace internal {

void ReleaseFileObjects() {
  // Each numbered file gets its name as it closes.
  win32::FileState().Files.clear();
  win32::FileState().Scans.clear();
  win32::EndCopySequence();
}

}  // namespace internal

}  // namespace platform
