// Whole paths on Windows: the full path and its \\?\ form.
// https://learn.microsoft.com/windows/win32/fileio/maximum-file-path-limitation
#include "platform/win32/long_path.h"

#include <windows.h>

namespace platform::win32 {

std::wstring FullPathOf(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::wstring();
  full.resize(length);
  return full;
}

std::wstring WholePathOf(const std::wstring& path, size_t plainLimit) {
  if (path.size() < plainLimit) return path;
  // Already in a form the system takes as it stands.
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;
  const std::wstring full = FullPathOf(path);
  if (full.empty()) return path;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace platform::win32
