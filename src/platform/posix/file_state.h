// The posix backend's one state record: which file number and which scan number is bound to
// what, with the descriptors and directory streams owned by small RAII guards.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform::posix {

// Owns one file descriptor; -1 means none.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release();
  // Closes now and reports whether the system accepted it (some file systems report a failed
  // write only here).
  bool Close();

 private:
  int fd_ = -1;
};

// Writes all of `size` bytes, resuming after interruptions and short writes.
bool WriteAll(int fd, const char* data, size_t size);

// A file bound to a number (numbered_files.cpp). Its content goes into a temporary of its own
// beside the file it is to replace, and takes that file's name in one rename when it is closed:
// a link at the name is replaced as a name, and the file it led to is never written. Lines wait
// in memory and reach the temporary when it is closed (or when enough has gathered).
class NumberedFile {
 public:
  struct Parts {
    FileDescriptor Folder;     // the folder of the file, open (O_PATH)
    std::string Name;          // the file's name in it
    FileDescriptor Temporary;  // the new content, open for writing
    std::string TemporaryName;
    FileDescriptor Replaced;  // the file the name held, open and locked; none for a new name
  };
  explicit NumberedFile(Parts parts) : parts_(std::move(parts)) {}
  ~NumberedFile();  // writes out, then gives the content the name
  NumberedFile(NumberedFile&&) = default;
  NumberedFile& operator=(NumberedFile&&) = delete;
  NumberedFile(const NumberedFile&) = delete;
  NumberedFile& operator=(const NumberedFile&) = delete;

  void Append(const std::string& bytes);
  const Parts& Bound() const { return parts_; }

 private:
  void WriteOut();

  Parts parts_;
  std::string pending_;
  bool failed_ = false;  // a write failed: the content is not whole and never gets the name
};

struct DirectoryCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// An open walk over one folder's entries; memory stays the same whatever the folder holds.
struct FolderScan {
  std::unique_ptr<DIR, DirectoryCloser> Directory;
  std::string Pattern;  // fnmatch pattern; empty means every entry
  std::string Folder;   // the folder opened, as the walk was given it, ending in '/'; "./" for none
  Text Current;
  bool Ended = false;
};

// Where the copies into one folder write their new content when it needs a name before it is
// complete (copy_staging.h).
struct Staging {
  bool Ready = false;     // Target is the folder of the copies, its leftovers are cleared
  bool NoFolder = false;  // no staging folder could be made there: temporaries go beside targets
  std::string Target;     // the target folder as the copies name it ("" is the current folder)
  std::string Folder;     // the staging folder, ending in '/'; empty until a temporary needs it
  FileDescriptor Marker;  // its marker, open and locked for as long as the folder is used
  // The staging folder itself, open: what its name holds at the end may be another folder, or
  // a link to one, put there while the copies ran.
  FileDescriptor Directory;
  unsigned Next = 0;  // the number of the next temporary
  // Whether a lock there may be local to this machine (copy_staging.cpp): -1 until asked.
  int LocksLocal = -1;
};

// The folder the copies and the probes of one walk go into, opened once when the first of them
// reaches it and held until the walk ends: they all work relative to it, so that a folder or a
// link put under its name meanwhile (while a question waits) is never written into.
struct BoundFolder {
  std::string Path;  // as the copies name it: "" for the current folder, else ending in '/'
  FileDescriptor Directory;
  dev_t Device = 0;
  ino_t Inode = 0;
  // The folder that held it when it was opened, and its name there: whether that name still
  // leads to it is then one short lookup per copy, not the whole path's (img swapped while a
  // question waits is caught; its parent moved away with img inside keeps leading to it, and
  // the copies go on into the user's img, which nothing outside). The whole path is looked at
  // when there is no such parent ("" or "/").
  FileDescriptor Parent;
  std::string LastName;
};

struct FileBackendState {
  std::map<int, NumberedFile> Files;
  std::map<int, FolderScan> Scans;
  Staging CopyStaging;
  // The path at which the size probe last found a file (or a link): the one file the user was
  // asked about, and the only one the copy that follows may replace. Empty when it found none.
  std::string ProbedFile;
  // The path at which the size probe of a walk last found nothing: the copy that follows need
  // not look again (naming it never replaces what appeared meanwhile).
  std::string ProbedFree;
  BoundFolder Target;
};

FileBackendState& State();

// Removes the staging folder of the copies, if one is made: at the end of a folder walk (the
// copies of one "Go !" run inside one), after a copy outside any walk, at shut-down.
void EndCopyStaging();

// The folder `folder` (as the copies name it) opened for the copies and probes into it, its last
// component not followed: the one already bound when it is that folder, else opened now, and
// then the empty names a killed run had claimed there are removed first (copy_staging.h).
// -1 when it cannot be opened (missing, not a folder, a symbolic link).
int BindTargetFolder(const std::string& folder);
// Whether the bound folder's name still names that very folder.
bool BoundFolderStillNamed();
// Ends a sequence of copies: its staging folder is removed and its target folder let go.
void EndCopySequence();
// Splits a path as the copies name it into its folder ("" or ending in '/') and its last name.
void SplitPath(const std::string& path, std::string* folder, std::string* name);

}  // namespace platform::posix
