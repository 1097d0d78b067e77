// Folder scans on Windows over FindFirstFileW and FindNextFileW: flat, unsorted, "." and ".."
// included where the file system has them.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/file_state.h"
#include "platform/win32/text.h"

namespace platform {

bool StartFolderScan(int scanNumber, const Text& folder, const Text& pattern) {
  FinishFolderScan(scanNumber);
  Text search = folder;
  if (!search.empty() && search.back() != u'\\') search += u'\\';
  search += pattern.empty() ? Text(u"*.*") : pattern;

  win32::FolderScan scan;
  scan.Search.Reset(::FindFirstFileW(win32::WideOf(search).c_str(), &scan.Found));
  if (scan.Search) {
    scan.FirstPending = true;
  } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
    // ERROR_FILE_NOT_FOUND is a folder in which nothing matched: open, but empty. Anything else
    // (a missing folder, a file, no access, a path too long) is a folder that cannot be read.
    // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-findfirstfilew
    return false;
  }
  win32::FileState().Scans[scanNumber] = std::move(scan);
  return true;
}

bool NextFolderEntry(int scanNumber) {
  auto& scans = win32::FileState().Scans;
  const auto found = scans.find(scanNumber);
  if (found == scans.end()) return false;
  win32::FolderScan& scan = found->second;
  if (scan.FirstPending) {
    scan.FirstPending = false;
    scan.HasCurrent = true;
  } else {
    scan.HasCurrent = scan.Search && ::FindNextFileW(scan.Search.Get(), &scan.Found);
  }
  // The long name, never the 8.3 alias. wchar_t is a UTF-16 unit on Windows.
  if (scan.HasCurrent) scan.Current.assign(reinterpret_cast<const char16_t*>(scan.Found.cFileName));
  return scan.HasCurrent;
}

const Text& FolderEntryName(int scanNumber) {
  static const Text kNoName;
  auto& scans = win32::FileState().Scans;
  const auto found = scans.find(scanNumber);
  return found == scans.end() || !found->second.HasCurrent ? kNoName : found->second.Current;
}

void FinishFolderScan(int scanNumber) {
  auto& scans = win32::FileState().Scans;
  scans.erase(scanNumber);
  if (scans.empty()) win32::EndCopySequence();
}

}  // namespace platform
