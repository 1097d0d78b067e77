// The file copy on Windows: the new content goes to a hidden temporary file beside the target
// and is then renamed over it in one step, so the target is either replaced whole or left
// exactly as it was (the posix backend makes the same promise the same way). CopyFileW itself
// empties an existing target first, and a full disk then leaves a part of the new file there.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/guards.h"
#include "platform/win32/text.h"

namespace platform {

namespace {

using win32::FileGuard;

// The data moves in pieces of at most 64 KiB: under Wine pieces of 1 MiB made the copy of 5 MiB
// files three times slower than CopyFileW's.
constexpr DWORD kCopyBufferLimit = 64u * 1024;

// Removes the temporary file unless it has become the target.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // In `folder` ("" for the current one, else ending in a separator or "C:"), under a fresh
  // name that CREATE_NEW can never take over from an existing file. The name ends in ".tmp", so
  // no image rule matches it, and the file is hidden and temporary while it exists. Not a
  // leading dot: Wine treats such names as hidden by themselves, which would cling to the copy.
  FileGuard Create(const std::wstring& folder) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      wchar_t name[40];
      std::swprintf(name, sizeof name / sizeof name[0], L"~orvanta-%lx-%x.tmp",
                    static_cast<unsigned long>(::GetCurrentProcessId()), counter++);
      const std::wstring path = folder + name;
      FileGuard file(::CreateFileW(
          path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
      if (file) {
        path_ = path;
        return file;
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return FileGuard();
  }
  const std::wstring& Path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::wstring path_;
};

// What is cheap to read of an open file. Wine answers GetFileInformationByHandle (the volume
// serial and file index) only after asking the drive for its serial, which took 0.7 ms per call
// on drive Z:, so copies would pay it twice each.
struct FileFacts {
  FILE_BASIC_INFO Basic{};
  LARGE_INTEGER Size{};
};

bool ReadFacts(HANDLE file, FileFacts* facts) {
  return ::GetFileInformationByHandleEx(file, FileBasicInfo, &facts->Basic, sizeof facts->Basic) &&
         ::GetFileSizeEx(file, &facts->Size);
}

// One file under two names (another spelling, a hard link). The same file has the same size
// and times, so files that differ in them are told apart without the volume serial; a copy has
// a change time of its own.
bool SameFile(HANDLE a, const FileFacts& aFacts, HANDLE b) {
  FileFacts bFacts;
  if (!ReadFacts(b, &bFacts)) return true;  // unknown: treated as the same, so left alone
  if (aFacts.Size.QuadPart != bFacts.Size.QuadPart ||
      aFacts.Basic.LastWriteTime.QuadPart != bFacts.Basic.LastWriteTime.QuadPart ||
      aFacts.Basic.ChangeTime.QuadPart != bFacts.Basic.ChangeTime.QuadPart ||
      aFacts.Basic.CreationTime.QuadPart != bFacts.Basic.CreationTime.QuadPart) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION aInfo{};
  BY_HANDLE_FILE_INFORMATION bInfo{};
  if (!::GetFileInformationByHandle(a, &aInfo) || !::GetFileInformationByHandle(b, &bInfo)) {
    return true;
  }
  return aInfo.dwVolumeSerialNumber == bInfo.dwVolumeSerialNumber &&
         aInfo.nFileIndexHigh == bInfo.nFileIndexHigh && aInfo.nFileIndexLow == bInfo.nFileIndexLow;
}

bool CopyData(HANDLE from, HANDLE to, uint64_t size) {
  const DWORD bufferSize =
      static_cast<DWORD>(size < kCopyBufferLimit ? (size < 4096 ? 4096 : size) : kCopyBufferLimit);
  const std::unique_ptr<char[]> buffer(new char[bufferSize]);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(from, buffer.get(), bufferSize, &read, nullptr)) return false;
    if (read == 0) return true;
    DWORD done = 0;
    while (done < read) {
      DWORD written = 0;
      if (!::WriteFile(to, buffer.get() + done, read - done, &written, nullptr) || written == 0) {
        return false;
      }
      done += written;
    }
  }
}

// What the copy carries over from the source is what CopyFileW carries: its attributes and
// its last write time. Except the read-only attribute: the copy is the program's own and must
// stay replaceable by the next copy after the user's Yes.
// https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-copyfilew
bool TakeOverSourceDetails(HANDLE to, const FILE_BASIC_INFO& source) {
  constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
  FILE_BASIC_INFO basic{};  // zero times are left as they are
  basic.LastWriteTime = source.LastWriteTime;
  basic.FileAttributes = source.FileAttributes & kSettable;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic) != 0;
}

// The folder part of a path as CreateFileW resolves it: up to the last separator, "C:" for a
// drive-relative name, "" for a name alone.
std::wstring FolderOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return std::wstring();
}

}  // namespace

bool CopyFileOver(const Text& source, const Text& target) {
  const std::wstring from = win32::WideOf(source);
  const std::wstring to = win32::WideOf(target);

  // The share modes CopyFileW opens its source with; a source locked by another program, a
  // folder or a missing file fails here, before anything is written.
  FileGuard input(::CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!input) return false;
  FileFacts facts{};
  if (!ReadFacts(input.Get(), &facts) || (facts.Basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }

  const std::wstring folder = FolderOf(to);
  if (folder.size() == to.size()) return false;  // no file name: "folder\"
  const DWORD targetAttributes = ::GetFileAttributesW(to.c_str());
  const bool targetExists = targetAttributes != INVALID_FILE_ATTRIBUTES;
  if (!targetExists) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
  } else {
    if (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    // Checked here rather than left to the rename: Wine running as root renames over a
    // read-only file, where Windows refuses.
    if (targetAttributes & FILE_ATTRIBUTE_READONLY) return false;
    // The source itself under another name (another spelling, a hard link): copying it onto
    // itself would gain nothing, so it is left alone. Reading attributes only needs no share.
    FileGuard existing(::CreateFileW(to.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
    if (!existing || SameFile(input.Get(), facts, existing.Get())) return false;
  }

  TemporaryFile temporary;
  FileGuard output = temporary.Create(folder);
  if (!output) return false;  // a missing or unwritable folder, or no room for one more name
  if (!CopyData(input.Get(), output.Get(), static_cast<uint64_t>(facts.Size.QuadPart))) {
    return false;
  }
  if (!TakeOverSourceDetails(output.Get(), facts.Basic)) return false;
  // Some file systems report a failed write only when the file is closed.
  if (!::CloseHandle(output.Release())) return false;

  // One rename puts the whole copy in place: MoveFileExW rather than ReplaceFileW, because
  // ReplaceFileW gives the new file the replaced one's attributes and creation time (the copy
  // must carry the source's, as CopyFileW's does) and needs a target that exists. A target that
  // did not exist is not replaced if one appeared meanwhile; a folder there, or a file another
  // program holds open without delete sharing, makes the rename fail and stays as it was.
  // WRITE_THROUGH: the rename is on the disk when the call returns.
  // https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-movefileexw
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (targetExists ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!::MoveFileExW(temporary.Path().c_str(), to.c_str(), flags)) return false;
  temporary.Keep();
  return true;
}

}  // namespace platform
