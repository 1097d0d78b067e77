// Numbered files on Windows: created or emptied with no sharing, lines written straight through
// as UTF-8 with CR LF.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "platform/win32/file_state.h"
#include "platform/win32/text.h"

namespace platform {

namespace {

void WriteBytes(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

// Code page 65001 with an explicit length, so no terminating zero is converted; a lone
// surrogate becomes U+FFFD.
// https://learn.microsoft.com/windows/win32/api/stringapiset/nf-stringapiset-widechartomultibyte
std::string Utf8Of(const Text& text) {
  if (text.empty()) return std::string();
  const std::wstring wide = win32::WideOf(text);
  const int units = static_cast<int>(wide.size());
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

}  // namespace

bool CreateNumberedFile(int fileNumber, const Text& path) {
  CloseNumberedFile(fileNumber);
  const std::wstring wide = win32::WideOf(path);
  // CREATE_ALWAYS on an existing hidden or system file fails with access denied unless the same
  // attributes are asked for; asking for them also keeps them.
  // https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createfilew
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  const DWORD existing = ::GetFileAttributesW(wide.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_DIRECTORY)) {
    const DWORD kept = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (kept != 0) attributes = kept;
  }
  win32::FileGuard file(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0 /* no sharing */, nullptr,
                                      CREATE_ALWAYS, attributes, nullptr));
  if (!file) return false;
  win32::FileState().Files[fileNumber] = std::move(file);
  return true;
}

void WriteNumberedLine(int fileNumber, const Text& text) {
  auto& files = win32::FileState().Files;
  const auto found = files.find(fileNumber);
  if (found == files.end()) return;
  WriteBytes(found->second.Get(), Utf8Of(text));
  WriteBytes(found->second.Get(), Utf8Of(u"\r\n"));
}

void CloseNumberedFile(int fileNumber) { win32::FileState().Files.erase(fileNumber); }

}  // namespace platform
