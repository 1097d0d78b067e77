// The size probe and folder creation on Windows. Both count the whole path, as the copy and the
// numbered files do: a probe cut at MAX_PATH saw nothing where a longer path named a file, and
// the file was then replaced by its whole path with no question; a folder made under a cut name
// was a stray beside the user's own.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/file_state.h"
#include "platform/win32/long_path.h"
#include "platform/win32/text.h"

namespace platform {

namespace {

bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// "C:" or "C:\" (or any third unit): the drive itself.
bool IsDriveForm(const Text& path) {
  return (path.size() == 2 || path.size() == 3) && path[1] == u':';
}

// \\server\share with nothing after the share name.
bool IsShareRoot(const Text& path) {
  if (path.size() < 5 || path[0] != u'\\' || path[1] != u'\\') return false;
  const size_t afterServer = path.find(u'\\', 2);
  if (afterServer == Text::npos || afterServer == 2 || afterServer + 1 == path.size()) {
    return false;
  }
  return path.find(u'\\', afterServer + 1) == Text::npos;
}

}  // namespace

int64_t ProbePath(const Text& path) {
  win32::ProbedTarget& probed = win32::FileState().Probed;
  probed = win32::ProbedTarget();
  Text probe = path;
  if (probe.empty()) return kProbeNothing;
  if (IsDriveForm(probe)) {
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-getdrivetypew
    const std::wstring root{static_cast<wchar_t>(probe[0]), L':', L'\\'};
    const UINT type = ::GetDriveTypeW(root.c_str());
    return type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN ? kProbeNothing : kProbeFolder;
  }
  while (!probe.empty() && IsSeparator(probe.back())) probe.pop_back();
  if (probe.empty()) return kProbeNothing;
  // A share root has attributes only when named with its trailing backslash.
  if (IsShareRoot(probe)) probe += u'\\';
  WIN32_FILE_ATTRIBUTE_DATA data{};
  std::wstring wide = win32::WideOf(probe);
  // Remembered for a copy to this very path, when the probe saw the path as given. A free name
  // need not be looked up again (under Wine every look for an absent name reads the whole
  // folder), and a copy that trusts it never replaces anything, so a file made there meanwhile
  // is kept and that copy fails. A file found is the one the user is asked about; the copy
  // replaces no other.
  const bool whole = probe.size() == path.size();
  // In a copy's walk the target folder is held from the first question on, and a folder put
  // in its place meanwhile is not looked into: nothing there is asked about.
  if (!win32::ProbeMayLook(wide)) return kProbeNothing;
  const std::wstring asked = win32::WholePathOf(wide, MAX_PATH);
  if (!::GetFileAttributesExW(asked.c_str(), GetFileExInfoStandard, &data)) {
    if (whole && ::GetLastError() == ERROR_FILE_NOT_FOUND) probed.Path = std::move(wide);
    return kProbeNothing;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kProbeFolder;
  if (whole) {
    probed.Path = std::move(wide);
    probed.File = true;
  }
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                              data.nFileSizeLow);
}

bool MakeFolder(const Text& path) {
  Text folder = path;
  while (!folder.empty() && (folder.back() == u' ' || IsSeparator(folder.back()))) {
    folder.pop_back();
  }
  if (folder.empty()) return false;
  // CreateDirectoryW keeps room for an 8.3 name below MAX_PATH in the plain form.
  // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createdirectoryw
  const std::wstring whole = win32::WholePathOf(win32::WideOf(folder), MAX_PATH - 12);
  // Fails with ERROR_ALREADY_EXISTS for a folder (or file) already there: that is a false too.
  return ::CreateDirectoryW(whole.c_str(), nullptr) != 0;
}

}  // namespace platform
