// The size probe and folder creation on Windows; both look at the first MAX_PATH units only.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/file_state.h"
#include "platform/win32/text.h"

namespace platform {

namespace {

constexpr size_t kPathUnits = MAX_PATH;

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
  Text probe = path.substr(0, kPathUnits);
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
  // Remembered for a copy to this very path, when the probe saw the path whole. A free name
  // need not be looked up again (under Wine every look for an absent name reads the whole
  // folder), and a copy that trusts it never replaces anything, so a file made there meanwhile
  // is kept and that copy fails. A file found is the one the user is asked about; the copy
  // replaces no other.
  const bool whole = probe.size() == path.size();
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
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
  Text folder = path.substr(0, kPathUnits);
  while (!folder.empty() && (folder.back() == u' ' || IsSeparator(folder.back()))) {
    folder.pop_back();
  }
  // Fails with ERROR_ALREADY_EXISTS for a folder (or file) already there: that is a false too.
  return ::CreateDirectoryW(win32::WideOf(folder).c_str(), nullptr) != 0;
}

}  // namespace platform
