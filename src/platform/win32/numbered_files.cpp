// Numbered files on Windows: the new content goes into a hidden temporary of its own beside the
// file, written straight through as UTF-8 with CR LF, and takes the file's name when it closes.
//
// Replacing is never writing into the file that holds the name: CREATE_ALWAYS empties and writes
// the file a hard link or a symbolic link leads to, which may be another file of the user's. A
// rename replaces the name only, so whatever it led to stays exactly as it was, and the name
// holds either the old file or the whole new content. The posix backend does the same.
//
// The temporary is `~orvanta-<pid in hex>-<n>.tmp`, hidden, in the file's folder, made with
// CREATE_NEW so it never takes over an existing file. What a kill leaves: before the temporary
// is made, nothing; while the file is bound, the old file (or no file) under the name and the
// hidden temporary, empty or with the new lines, which stays for the user to delete (nothing
// proves a file of that name abandoned, so no run removes it); after the rename, the new file.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/platform.h"
#include "platform/win32/file_state.h"
#include "platform/win32/long_path.h"
#include "platform/win32/text.h"

namespace platform {

namespace win32 {

NumberedFile::~NumberedFile() {
  if (!Temporary) return;  // moved from
  // The attributes the replaced file had (hidden, system), or none: the temporary's hidden mark
  // is its own. A file system that keeps no attributes still gets the content.
  FILE_BASIC_INFO basic{};  // zero times are left as they are
  basic.FileAttributes = Attributes;
  ::SetFileInformationByHandle(Temporary.Get(), FileBasicInfo, &basic, sizeof basic);
  // A flush of the temporary's data to the disk belongs here, before its close and rename.
  // Some file systems report a failed write only when the file is closed.
  const bool whole = ::CloseHandle(Temporary.Release()) && !Failed;
  // The old file is held without sharing until here: another program that held it was refused
  // when the file was created, and one that opens it in this instant makes the rename fail.
  Replaced.Reset();
  // MoveFileExW rather than ReplaceFileW, which keeps more of the replaced file than its
  // attributes and needs it to exist. A failed rename (a folder put at the name meanwhile, a
  // file another program opened) leaves the old file as it was; like a failed write, it is not
  // reported.
  // https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-movefileexw
  if (!whole || !::MoveFileExW(TemporaryPath.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::DeleteFileW(TemporaryPath.c_str());
  }
}

}  // namespace win32

namespace {

using win32::FileGuard;
using win32::NumberedFile;

// Room for the temporary's name after the folder in the plain form.
constexpr size_t kTemporaryNameUnits = 32;

bool WriteBytes(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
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

// Another number bound to the same file: a new name has no file to hold yet, and the second
// binding would silently replace the first's. Names compare case-blind, as the file system does.
bool BoundElsewhere(const std::wstring& path) {
  for (const auto& [number, file] : win32::FileState().Files) {
    if (::CompareStringOrdinal(file.Path.c_str(), static_cast<int>(file.Path.size()), path.c_str(),
                               static_cast<int>(path.size()), TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

FileGuard CreateTemporary(const std::wstring& folder, std::wstring* path) {
  static unsigned next = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[kTemporaryNameUnits];
    std::swprintf(name, kTemporaryNameUnits, L"~orvanta-%lx-%x.tmp",
                  static_cast<unsigned long>(::GetCurrentProcessId()), next++);
    const std::wstring candidate = folder + name;
    FileGuard file(::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0 /* no sharing */, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (file) {
      *path = candidate;
      return file;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return FileGuard();
}

bool Bind(int fileNumber, const std::wstring& given) {
  const std::wstring full = win32::FullPathOf(given);
  const size_t separator = full.find_last_of(L"\\/");
  if (separator == std::wstring::npos || separator + 1 == full.size()) return false;
  NumberedFile file;
  file.Path = win32::WholePathOf(full, MAX_PATH - kTemporaryNameUnits);
  if (BoundElsewhere(file.Path)) return false;

  // What is at the name: a read-only file or a folder is refused (checked here, not left to the
  // rename: Wine running as root renames over a read-only file, where Windows refuses), a file
  // another program holds open is refused by the open without sharing, which then keeps it
  // until its name goes to the new content. A hidden or system file's marks go to the new file.
  const DWORD existing = ::GetFileAttributesW(file.Path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    file.Replaced = FileGuard(::CreateFileW(file.Path.c_str(), GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Replaced) return false;
    const DWORD kept = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (kept != 0) file.Attributes = kept;
  } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;  // a missing folder, no access ...
  }

  const std::wstring folder = file.Path.substr(0, file.Path.find_last_of(L"\\/") + 1);
  file.Temporary = CreateTemporary(folder, &file.TemporaryPath);
  if (!file.Temporary) return false;
  win32::FileState().Files.emplace(fileNumber, std::move(file));
  return true;
}

}  // namespace

bool CreateNumberedFile(int fileNumber, const Text& path) {
  CloseNumberedFile(fileNumber);
  return Bind(fileNumber, win32::WideOf(path));
}

void WriteNumberedLine(int fileNumber, const Text& text) {
  auto& files = win32::FileState().Files;
  const auto found = files.find(fileNumber);
  if (found == files.end() || found->second.Failed) return;
  NumberedFile& file = found->second;
  file.Failed = !WriteBytes(file.Temporary.Get(), Utf8Of(text)) ||
                !WriteBytes(file.Temporary.Get(), Utf8Of(u"\r\n"));
}

void CloseNumberedFile(int fileNumber) { win32::FileState().Files.erase(fileNumber); }

}  // namespace platform
