// The copies' batches on Windows: what SettleCopies makes durable and names, and the failures it
// reports.
//
// A copy writes its data into a staged file in the staging folder (file_copy.cpp) and leaves it
// open here, unnamed. SettleCopies then, for the whole batch:
//   1. flushes every staged file (FlushFileBuffers), several at a time on worker threads while
//      the window thread keeps the window alive: "all buffered data" of the file goes to the
//      device, and a file whose flush fails is never named;
//   2. gives each flushed file its target's name through its own handle
//      (SetFileInformationByHandle, FileRenameInfo): no second open by path, which under Wine
//      costs three server requests per file; a Yes replaces, a free name is never taken over;
//   3. flushes the target folder's own handle, which makes the new names durable: NTFS journals
//      the renames and a flush of the folder forces the journal out; under Wine the flush is
//      an fsync of the Linux folder, which ext4, xfs and btrfs need for a new name to survive a
//      power cut;
//   4. closes the files, catching the close's error (some file systems report a failed write
//      only then).
// So after a power cut a target holds the old file or the whole new one, never an empty or
// short file: the name moves only onto data already on the disk.
//
// Why not fewer flushes: the documented ways to flush many files at once are a flush of the
// whole volume (FlushFileBuffers on \\.\X:, which needs administrator rights and also writes
// what every other program left dirty there) and unbuffered write-through handles
// (FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, sector-aligned writes, every write waiting
// for the device, which the documentation itself offers in place of frequent flushes). Neither
// fits a copy run by a user: so one flush per file, but never one after another with the copy
// waiting for each; the batch's flushes run together, which lets the device (and, under Wine,
// the Linux journal) take them in one go, while the data written meanwhile is already on its
// way to the disk.
// https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-flushfilebuffers
// https://learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createfilew
// https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-movefileexw
#include "platform/win32/copy_batch.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/copy_staging.h"
#include "platform/win32/file_copy.h"
#include "platform/win32/file_state.h"
#include "platform/win32/long_path.h"
#include "platform/win32/text.h"

namespace platform {

namespace win32 {

namespace {

// A batch is handed to the flushes once it holds this many open files or unflushed bytes: the
// files stay open until named (a handle each), and the bytes are what a question or the end
// waits for on a slow stick. Copies go on into the next batch while one is being flushed.
constexpr size_t kBatchFiles = 256;  // two handles each: the staged file and its source
constexpr uint64_t kBatchBytes = 64ull << 20;
// A batch is also handed over after this long, as on Linux, so that on a slow drive the
// pictures take their names as the copy goes on, not all at its end.
constexpr ULONGLONG kLongestWaitMs = 2000;
// Flushes in flight at once.
constexpr size_t kFlushThreads = 8;
// A batch of one file up to this size (a question after each picture) is flushed on the window
// thread: a thread would cost more than the flush, and so small a flush is quick.
constexpr uint64_t kInlineFlushBytes = 4ull << 20;

// The flushes of one batch, shared with its worker threads.
struct Flushes {
  std::vector<StagedCopy> Copies;
  std::atomic<size_t> Next{0};
  std::vector<DWORD> Errors;  // 0: flushed; else the error with a bit set, so never 0
  std::vector<HANDLE> Threads;
};

struct Batch {
  std::vector<StagedCopy> Copies;  // written, not yet handed to the flushes
  uint64_t Bytes = 0;
  ULONGLONG Started = 0;              // when its first copy came
  std::unique_ptr<Flushes> Flushing;  // the batch before, being flushed meanwhile
  CopyFailures Failures;              // since the last SettleCopies
  bool Settling = false;
  std::wstring FlushedFolder;  // the folder whose entries FolderFlush flushes
  FileGuard FolderFlush;       // opened for writing, which a flush needs
};

Batch& TheBatch() {
  static Batch batch;
  return batch;
}

void Count(const std::wstring& target) {
  CopyFailures& failures = TheBatch().Failures;
  if (failures.Count++ == 0) failures.First = TextOf(target);
}

// The errors that say the copy could not be made for want of room or because the drive fails
// or went away; all others are the copy's quiet refusals (a folder in the way, a locked or
// missing source, a name taken meanwhile, no access).
bool IsLoud(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_GEN_FAILURE:  // what Wine makes of an errno it has no name for
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_MEDIA_CHANGED:
    case ERROR_FILE_INVALID:  // the volume went away under an open file
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_DISK_OPERATION_FAILED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:  // Wine's EIO
      return true;
    default:
      return false;
  }
}

std::wstring LongFormOf(const std::wstring& path) {
  const std::wstring full = FullPathOf(path);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool RenameThrough(HANDLE file, const std::wstring& target, bool replace) {
  const std::wstring path = LongFormOf(target);
  const size_t bytes = path.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, path.data(), bytes);
  return ::SetFileInformationByHandle(file, FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

void DeleteThrough(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

constexpr DWORD kFailedBit = 0x40000000u;

void FlushSome(Flushes& work) {
  for (;;) {
    const size_t i = work.Next.fetch_add(1);
    if (i >= work.Copies.size()) return;
    work.Errors[i] =
        ::FlushFileBuffers(work.Copies[i].File.Get()) ? 0 : ::GetLastError() | kFailedBit;
  }
}

DWORD WINAPI FlushWorker(void* parameter) {
  FlushSome(*static_cast<Flushes*>(parameter));
  return 0;
}

// Starts the flushes of `copies` on worker threads (on this thread, at once, for a lone small
// file or when no thread can be had).
std::unique_ptr<Flushes> StartFlushes(std::vector<StagedCopy> copies, uint64_t bytes) {
  auto work = std::make_unique<Flushes>();
  work->Copies = std::move(copies);
  work->Errors.assign(work->Copies.size(), 0);
  if (work->Copies.size() > 1 || bytes > kInlineFlushBytes) {
    const size_t wanted = work->Copies.size() < kFlushThreads ? work->Copies.size() : kFlushThreads;
    for (size_t i = 0; i < wanted; ++i) {
      HANDLE thread = ::CreateThread(nullptr, 64 * 1024, FlushWorker, work.get(),
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
      if (thread == nullptr) break;
      work->Threads.push_back(thread);
    }
  }
  if (work->Threads.empty()) FlushSome(*work);
  return work;
}

// Waits for the flushes; the window lives between the waits.
void AwaitFlushes(Flushes& work) {
  if (work.Threads.empty()) return;
  while (::WaitForMultipleObjects(static_cast<DWORD>(work.Threads.size()), work.Threads.data(),
                                  TRUE, 15) == WAIT_TIMEOUT) {
    KeepWindowAlive();
  }
  for (HANDLE thread : work.Threads) ::CloseHandle(thread);
  work.Threads.clear();
}

// Flushes the entries of `folder` through a handle kept for the folder of the names given.
bool FlushNamesIn(const std::wstring& folder) {
  Batch& batch = TheBatch();
  if (!batch.FolderFlush || batch.FlushedFolder != folder) {
    batch.FolderFlush = OpenForFlush(folder);
    batch.FlushedFolder = folder;
    if (!batch.FolderFlush) return !IsLoud(::GetLastError());
  }
  if (::FlushFileBuffers(batch.FolderFlush.Get())) return true;
  // A file system without a flush of folders (ERROR_INVALID_FUNCTION) keeps its entries as it
  // keeps them; only a failing drive makes the names unsure.
  return !IsLoud(::GetLastError());
}

// Whether the source was written since it was read (size or times changed); unknown counts as
// changed.
bool SourceChanged(const StagedCopy& copy) {
  FILE_BASIC_INFO basic{};
  LARGE_INTEGER size{};
  if (!::GetFileInformationByHandleEx(copy.Source.Get(), FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileSizeEx(copy.Source.Get(), &size)) {
    return true;
  }
  return size.QuadPart != copy.SourceSize || basic.LastWriteTime.QuadPart != copy.SourceWritten ||
         basic.ChangeTime.QuadPart != copy.SourceChanged;
}

// Names the flushed copies of `work`, flushes their folder's entries, closes them. True when
// every one got its name.
bool NameFlushed(Flushes& work) {
  std::vector<StagedCopy>& copies = work.Copies;
  bool allNamed = true;
  std::wstring folder;     // the folder of the names given since its last flush
  size_t folderFirst = 0;  // the first of `named` given into it
  std::vector<size_t> named;
  const auto flushFolder = [&] {
    if (folder.empty() || folderFirst == named.size()) return;
    if (!FlushNamesIn(folder)) {
      for (size_t i = folderFirst; i < named.size(); ++i) Count(copies[named[i]].Target);
      allNamed = false;
    }
    folderFirst = named.size();
  };
  for (size_t i = 0; i < copies.size(); ++i) {
    StagedCopy& copy = copies[i];
    if (work.Errors[i] != 0) {
      CountFailure(copy.Target, work.Errors[i] & ~kFailedBit);
      DeleteThrough(copy.File.Get());
      allNamed = false;
      continue;
    }
    const auto& beforeNaming = CopyWaysForTests().BeforeNaming;
    if (beforeNaming) beforeNaming();
    // The folder is checked once more before its name is given: a copy waits in the batch
    // long enough for img to be replaced. If its path leads elsewhere now, the staged file
    // stays in the staging folder (deleting it through that path would name something in the
    // other folder), which the walk then leaves for a later copy into that folder to remove.
    if (!TargetFolderStillHeld(copy.Target)) {
      allNamed = false;
      continue;
    }
    if (SourceChanged(copy)) {
      Count(copy.Target);  // the user's picture changed under the copy: told, not named
      DeleteThrough(copy.File.Get());
      allNamed = false;
      continue;
    }
    const std::wstring copyFolder = FolderOf(copy.Target);
    if (copyFolder != folder) {
      flushFolder();
      folder = copyFolder;
    }
    if (!RenameThrough(copy.File.Get(), copy.Target, copy.Replace)) {
      // A name taken meanwhile, a folder put there, a file another program holds: the user's
      // file stays as it is, quietly; a failing drive is told.
      CountFailure(copy.Target, ::GetLastError());
      DeleteThrough(copy.File.Get());
      allNamed = false;
      continue;
    }
    named.push_back(i);
    KeepWindowAlive();
  }
  flushFolder();
  for (size_t i : named) {
    if (!::CloseHandle(copies[i].File.Release())) {
      CountFailure(copies[i].Target, ::GetLastError());
      allNamed = false;
    }
  }
  return allNamed;  // the rest close with `copies`
}

// Ends the batch being flushed in the background, if any: waits, names.
// Whether the flushes of the batch before have all ended, without waiting for them.
bool FlushesEnded(const Flushes& work) {
  return work.Threads.empty() ||
         ::WaitForMultipleObjects(static_cast<DWORD>(work.Threads.size()), work.Threads.data(),
                                  TRUE, 0) != WAIT_TIMEOUT;
}

bool FinishFlushing() {
  Batch& batch = TheBatch();
  if (!batch.Flushing) return true;
  std::unique_ptr<Flushes> work = std::move(batch.Flushing);
  AwaitFlushes(*work);
  return NameFlushed(*work);
}

bool Matches(const std::vector<StagedCopy>& copies, const std::wstring& path) {
  for (const StagedCopy& copy : copies) {
    if (::CompareStringOrdinal(copy.Target.c_str(), static_cast<int>(copy.Target.size()),
                               path.c_str(), static_cast<int>(path.size()), TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

}  // namespace

FileGuard OpenForFlush(const std::wstring& folder) {
  const std::wstring path = FolderItself(folder);
  // Write access is what a flush needs; a folder is opened with it only through backup
  // semantics, and shared with everyone.
  return FileGuard(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool FlushFolder(const std::wstring& folder) {
  const FileGuard handle = OpenForFlush(folder);
  if (!handle) return !IsLoud(::GetLastError());
  if (::FlushFileBuffers(handle.Get())) return true;
  return !IsLoud(::GetLastError());
}

void AddToBatch(StagedCopy copy) {
  Batch& batch = TheBatch();
  if (batch.Copies.empty()) batch.Started = ::GetTickCount64();
  batch.Bytes += copy.Bytes;
  batch.Copies.push_back(std::move(copy));
  // The batch before takes its names as soon as it is on the disk.
  if (batch.Flushing && FlushesEnded(*batch.Flushing)) FinishFlushing();
  if (batch.Copies.size() < kBatchFiles && batch.Bytes < kBatchBytes &&
      ::GetTickCount64() - batch.Started < kLongestWaitMs) {
    return;
  }
  // The batch before is named once flushed, and this one flushed while the copies go on.
  FinishFlushing();
  batch.Flushing = StartFlushes(std::move(batch.Copies), batch.Bytes);
  batch.Copies.clear();
  batch.Bytes = 0;
}

bool CountFailure(const std::wstring& target, DWORD error) {
  if (IsLoud(error)) Count(target);
  return false;
}

bool WaitsInBatch(const std::wstring& path) {
  const Batch& batch = TheBatch();
  return Matches(batch.Copies, path) || (batch.Flushing && Matches(batch.Flushing->Copies, path));
}

bool SettleBatch() {
  Batch& batch = TheBatch();
  if (batch.Settling) return true;
  batch.Settling = true;
  bool allNamed = FinishFlushing();
  if (!batch.Copies.empty()) {
    batch.Flushing = StartFlushes(std::move(batch.Copies), batch.Bytes);
    batch.Copies.clear();
    batch.Bytes = 0;
    allNamed = FinishFlushing() && allNamed;
  }
  batch.Settling = false;
  return allNamed;
}

void EndBatchFolder() {
  Batch& batch = TheBatch();
  batch.FolderFlush.Reset();
  batch.FlushedFolder.clear();
}

}  // namespace win32

CopyFailures SettleCopies() {
  win32::SettleBatch();
  CopyFailures failures = std::move(win32::TheBatch().Failures);
  win32::TheBatch().Failures = CopyFailures();
  return failures;
}

}  // namespace platform
