// The file-system backend's state record, the hold on the folder a walk's copies go into, and
// the release of both at shut-down.
#include "platform/win32/file_state.h"

#include <algorithm>

#include "platform/internal.h"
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

// The folder at `path` itself, not what a link there leads to: a link (a symbolic link, a
// junction) is opened as the link and refused.
// https://learn.microsoft.com/windows/win32/fileio/symbolic-link-effects-on-file-systems-functions
FileGuard OpenFolderItself(const std::wstring& path, DWORD access, DWORD share,
                           BY_HANDLE_FILE_INFORMATION* info) {
  FileGuard folder(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
  if (!folder || !::GetFileInformationByHandle(folder.Get(), info) ||
      !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return FileGuard();
  }
  return folder;
}

// Whether the held folder's path still names the folder held: the same volume serial number
// and file index (under Wine the Linux inode), and no link. On Windows the held handle keeps the
// folder from being renamed, so this holds there; under Wine a Linux process renames or
// replaces a folder whatever the share modes (Wine sees its paths lead elsewhere), and only
// this comparison notices. Reading attributes needs no share of other opens.
bool StillNamed(const TargetFolder& held) {
  BY_HANDLE_FILE_INFORMATION now{};
  const FileGuard named =
      OpenFolderItself(FolderItself(held.Folder), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &now);
  return named && now.dwVolumeSerialNumber == held.Volume && now.nFileIndexHigh == held.IndexHigh &&
         now.nFileIndexLow == held.IndexLow;
}

// Opens `folder` and holds it in `held`. Shared for reading and writing but not for delete:
// delete access is what a rename or a deletion of the folder needs, so neither this program nor
// another can rename img away, or delete it, while it is held ("Delete access allows both
// delete and rename operations"). The handle lists the folder: a handle opened for attributes
// alone does not take part in share checks.
// https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createfilew
bool Hold(const std::wstring& folder, TargetFolder& held) {
  const std::wstring itself = FolderItself(folder);
  BY_HANDLE_FILE_INFORMATION info{};
  FileGuard handle = OpenFolderItself(itself, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &info);
  if (!handle) return false;
  // Wine opens a Linux symbolic link to a folder as that folder even with
  // FILE_FLAG_OPEN_REPARSE_POINT; its attributes by path mark it as a link. Asked after the
  // open, so the folder held was no link when it was opened.
  const DWORD byPath = ::GetFileAttributesW(itself.c_str());
  if (byPath == INVALID_FILE_ATTRIBUTES || (byPath & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  held.Folder = folder;
  held.Handle = std::move(handle);
  held.Volume = info.dwVolumeSerialNumber;
  held.IndexHigh = info.nFileIndexHigh;
  held.IndexLow = info.nFileIndexLow;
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
  return Hold(folder, state.Target);
}

bool ProbeMayLook(const std::wstring& path) {
  return FileState().Scans.empty() || InTargetFolder(path);
}

void EndCopySequence() {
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
  // Numbered files are written straight through, so closing loses nothing.
  win32::FileState().Files.clear();
  win32::FileState().Scans.clear();
  win32::EndCopySequence();
}

}  // namespace internal

}  // namespace platform
