// The file copy on Windows: the new content goes to a temporary file and is then renamed over
// the target in one step, so the target is either replaced whole or left exactly as it was (the
// posix backend makes the same promise the same way). CopyFileW itself empties an existing
// target first, and a full disk then leaves a part of the new file there.
//
// The temporaries of one sequence of copies into a folder are made in a small hidden staging
// folder inside it, made once and removed when the sequence ends (copy_staging.cpp, which also
// says how a crashed run's staging folder is recognised and removed). Under Wine every new name
// costs a case-blind read of the whole folder it goes into, so a temporary beside the target
// cost one such read per copy; in the private folder it costs next to nothing.
//
// Every copy goes into the folder that the walk holds open (file_state.h, InTargetFolder): the
// target's folder is checked against it before anything is looked at or made, and again just
// before the naming, so a folder put in img's place (a link to another folder, another folder
// renamed there) gets neither the copy nor a temporary. The posix backend works relative to a
// folder descriptor for the same promise.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/copy_staging.h"
#include "platform/win32/file_copy.h"
#include "platform/win32/file_state.h"
#include "platform/win32/guards.h"
#include "platform/win32/text.h"

namespace platform {

namespace win32 {

CopyWays& CopyWaysForTests() {
  static CopyWays ways;
  return ways;
}

}  // namespace win32

namespace {

using win32::FileGuard;
using win32::FolderOf;
using win32::PrepareStaging;

// The names of the temporaries beside their targets, where no staging folder can be made: the
// prefix, the process number in hex, then "-<n>.tmp".
constexpr wchar_t kOwnPrefix[] = L"~orvanta-";

// The data moves in pieces of at most 64 KiB: under Wine pieces of 1 MiB made the copy of 5 MiB
// files three times slower than CopyFileW's. Between pieces the window gets its turn.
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

  // In the staging folder, under a fresh name that CREATE_NEW can never take over from an
  // existing file. Beside the target (when no private folder could be made) the name ends in
  // ".tmp", so no image rule matches it, and the file is hidden while it exists. Not a leading
  // dot: Wine treats such names as hidden by themselves, which would cling to the copy.
  FileGuard Create(win32::Staging& staging) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      wchar_t name[40];
      if (staging.OwnFolder) {
        std::swprintf(name, sizeof name / sizeof name[0], L"%x", staging.Next++);
      } else {
        std::swprintf(name, sizeof name / sizeof name[0], L"%ls%lx-%x.tmp", kOwnPrefix,
                      static_cast<unsigned long>(::GetCurrentProcessId()), staging.Next++);
      }
      const std::wstring path = staging.Folder + name;
      const DWORD marks = staging.OwnFolder ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_HIDDEN;
      FileGuard file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   marks | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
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

int64_t AsLarge(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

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
    // One picture of any size keeps the window alive, not only a folder of many: a gigabyte
    // onto a USB stick takes a minute. A clock reading when nothing is due; the posix backend
    // does the same between its in-kernel blocks.
    KeepWindowAlive();
  }
}

// What the copy carries over from the source is what CopyFileW carries: its attributes and
// its last write time. Except the read-only attribute: the copy is the program's own and must
// stay replaceable by the next copy after the user's Yes. Neither is the copy's content: a file
// system that keeps no attributes (under Wine they live in an extended attribute, which a FUSE
// FAT refuses) still gets the copy with its time, and one that refuses both still gets it whole.
// https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-copyfilew
void TakeOverSourceDetails(HANDLE to, const FILE_BASIC_INFO& source) {
  constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
  FILE_BASIC_INFO basic{};  // zero times are left as they are
  basic.LastWriteTime = source.LastWriteTime;
  basic.FileAttributes = source.FileAttributes & kSettable;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic)) return;
  basic.FileAttributes = 0;  // left as they are
  ::SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic);
}

bool CopyInto(const std::wstring& from, const std::wstring& to) {
  // The share modes CopyFileW opens its source with; a source locked by another program, a
  // folder or a missing file fails here, before anything is written.
  FileGuard input(::CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!input) return false;
  FileFacts facts{};
  if (!ReadFacts(input.Get(), &facts) || (facts.Basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  if (FolderOf(to).size() == to.size()) return false;  // no file name: "folder\"
  // Only into the folder the walk holds, and only while its path still names it: a folder put in
  // its place (img renamed away and a link made there while a question waited) gets nothing,
  // not even a temporary.
  if (!win32::InTargetFolder(to)) return false;

  // A file is replaced only where the size probe of this very path reported one: that is the
  // file the user said Yes to. Whatever else the copy finds at the target (a file made since a
  // probe found the name free, or one the probe never saw because it counts MAX_PATH units
  // only) stays, and the copy fails. A name the probe found free is not looked up again.
  win32::ProbedTarget probed = std::move(win32::FileState().Probed);
  win32::FileState().Probed = win32::ProbedTarget();
  const bool probedHere = probed.Path == to;
  bool targetExists = false;
  if (!(probedHere && !probed.File)) {
    WIN32_FILE_ATTRIBUTE_DATA target{};
    targetExists = ::GetFileAttributesExW(to.c_str(), GetFileExInfoStandard, &target) != 0;
    if (!targetExists) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
    } else {
      if (!probedHere) return false;
      if (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
      // Checked here rather than left to the rename: Wine running as root renames over a
      // read-only file, where Windows refuses.
      if (target.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return false;
      // The source itself under another name (another spelling, a hard link) would gain
      // nothing from a copy onto itself, so it is left alone. A file of another size or other
      // times is another file; only a target alike in all of them is opened to make sure.
      // Reading attributes only needs no share.
      if (AsLarge(target.ftLastWriteTime) == facts.Basic.LastWriteTime.QuadPart &&
          AsLarge(target.ftCreationTime) == facts.Basic.CreationTime.QuadPart &&
          ((static_cast<int64_t>(target.nFileSizeHigh) << 32) | target.nFileSizeLow) ==
              facts.Size.QuadPart) {
        FileGuard existing(::CreateFileW(to.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
        if (!existing || SameFile(input.Get(), facts, existing.Get())) return false;
      }
    }
  }

  if (!PrepareStaging(to)) return false;
  TemporaryFile temporary;
  win32::Staging& staging = win32::FileState().CopyStaging;
  FileGuard output = temporary.Create(staging);
  if (!output && staging.OwnFolder) {
    // The staging folder was removed under the walk (by the user, or a cleaning tool): made
    // again, once.
    staging = win32::Staging();
    if (!PrepareStaging(to)) return false;
    output = temporary.Create(staging);
  }
  if (!output) return false;  // a missing or unwritable folder, or no room for one more name
  if (!CopyData(input.Get(), output.Get(), static_cast<uint64_t>(facts.Size.QuadPart))) {
    return false;
  }
  TakeOverSourceDetails(output.Get(), facts.Basic);
  // Some file systems report a failed write only when the file is closed.
  if (!::CloseHandle(output.Release())) return false;
  const auto& beforeNaming = win32::CopyWaysForTests().BeforeNaming;
  if (beforeNaming) beforeNaming();
  // The point before the naming: the folder is checked once more, as the copy of a large file
  // leaves time to replace it. If its path leads elsewhere now, the temporary is not deleted
  // through that path (it would name something in the other folder): it stays in the staging
  // folder, which the walk then leaves for a later copy into that folder to remove.
  if (!win32::InTargetFolder(to)) {
    temporary.Keep();
    return false;
  }
  // The source's share mode keeps Windows programs from writing it while it is read; a program
  // that is not bound by it (a Linux program under Wine, a share's other clients) may still
  // have. A source whose size or times changed is copied as no version the user has.
  FileFacts after{};
  if (!ReadFacts(input.Get(), &after) || after.Size.QuadPart != facts.Size.QuadPart ||
      after.Basic.LastWriteTime.QuadPart != facts.Basic.LastWriteTime.QuadPart ||
      after.Basic.ChangeTime.QuadPart != facts.Basic.ChangeTime.QuadPart) {
    return false;
  }

  // One rename puts the whole copy in place: MoveFileExW rather than ReplaceFileW, because
  // ReplaceFileW gives the new file the replaced one's attributes and creation time (the copy
  // must carry the source's, as CopyFileW's does) and needs a target that exists. A target that
  // did not exist is not replaced if one appeared meanwhile; a folder there, or a file another
  // program holds open without delete sharing, makes the rename fail and stays as it was.
  // No MOVEFILE_WRITE_THROUGH: it waits for the rename to reach the disk but not for the data
  // (Wine ignores it altogether), and flushing the data of every copy would cost more than the
  // copy; CopyFileW flushes nothing either. The promise is the one a program can keep: no
  // failure it sees leaves a part of a file in place of the target.
  // https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-movefileexw
  if (!::MoveFileExW(temporary.Path().c_str(), to.c_str(),
                     targetExists ? MOVEFILE_REPLACE_EXISTING : 0)) {
    return false;
  }
  temporary.Keep();
  return true;
}

}  // namespace

bool CopyFileOver(const Text& source, const Text& target) {
  const bool copied = CopyInto(win32::WideOf(source), win32::WideOf(target));
  win32::FileState().Probed = win32::ProbedTarget();
  // A copy outside any folder walk is a sequence of its own.
  if (win32::FileState().Scans.empty()) win32::EndCopySequence();
  return copied;
}

}  // namespace platform
