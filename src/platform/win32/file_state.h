// The Windows file-system backend's one state record: which file number and which scan number
// is bound to what, with the handles owned by small RAII guards.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/win32/guards.h"

namespace platform::win32 {

// An open walk over one folder's entries.
struct FolderScan {
  FindGuard Search;  // empty when the folder opened but nothing matched the pattern
  WIN32_FIND_DATAW Found{};
  bool FirstPending = false;  // FindFirstFileW has already given the first entry
  bool HasCurrent = false;
  Text Current;  // Found.cFileName, refilled in place entry by entry (no allocation per entry)
};

// Where the copies into one folder write their new content before it is moved into place
// (copy_staging.h).
struct Staging {
  std::wstring Target;     // the target folder as the copies name it; empty when none is ready
  std::wstring Folder;     // where temporaries are made, ending in a separator
  bool OwnFolder = false;  // Folder is a private folder made for this sequence of copies
  FileGuard Marker;        // its marker, open without sharing and locked while the folder is used
  // The private folder's volume and file index when it was made: what its name leads to at the
  // end may be another folder (under Wine a Linux link or rename is not stopped by share modes).
  uint64_t Identity = 0;
  unsigned Next = 0;  // the number of the next temporary
};

// What the size probe last found at a path it looked at whole (not cut at MAX_PATH, no
// trailing separator dropped). The copy that follows trusts it: a path found free is not looked
// up again, and a file is replaced only where the probe reported one, the file the user was
// asked about.
struct ProbedTarget {
  std::wstring Path;  // empty: nothing is known
  bool File = false;  // a file was there; otherwise the name was free
};

// A file bound to a number (numbered_files.cpp). Its content goes into a hidden temporary of its
// own beside the file it is to replace, and takes that file's name in one rename when it is
// closed: a link at the name is replaced as a name, and the file it led to is never written.
struct NumberedFile {
  NumberedFile() = default;
  ~NumberedFile();  // gives the content the name
  NumberedFile(NumberedFile&&) = default;
  NumberedFile& operator=(NumberedFile&&) = delete;
  NumberedFile(const NumberedFile&) = delete;
  NumberedFile& operator=(const NumberedFile&) = delete;

  FileGuard Temporary;  // the new content, open without sharing
  FileGuard Replaced;   // the file the name held, open without sharing; none for a new name
  std::wstring TemporaryPath;
  std::wstring Path;  // the file's full path, in the \\?\ form when it is long
  DWORD Attributes = FILE_ATTRIBUTE_NORMAL;  // what the new file is to carry
  bool Failed = false;  // a write failed: the content is not whole and never gets the name
};

// The folder the copies of one walk go into ("img", which "Go !" made or found), held open from
// the first copy (or probe) of the walk that reaches it until the walk ends: on Windows it can
// then be neither renamed nor deleted, and what its path names is compared with it by identity.
struct TargetFolder {
  std::wstring Folder;  // as the targets name it, up to their last separator; empty: none held
  FileGuard Handle;
  LONGLONG Index = 0;             // its file index (under Wine the Linux inode number)
  bool LeftoversCleared = false;  // what crashed runs left in it has been removed
};

struct FileBackendState {
  std::map<int, NumberedFile> Files;
  std::map<int, FolderScan> Scans;
  ProbedTarget Probed;
  Staging CopyStaging;
  TargetFolder Target;
};

FileBackendState& FileState();

// The file index of an open file (FileInternalInformation: under Wine the Linux inode number),
// without the volume serial number GetFileInformationByHandle asks the drive for.
bool ReadIndex(HANDLE file, LONGLONG* index);

// Whether `target` lies in the folder the copies of this walk go into. The first call of a walk
// (or the first for another folder) opens that folder and holds it; each later one checks by
// handle that the path still names the folder held. False when the folder cannot be opened, is
// a link (or junction), or is no longer the folder held (replaced meanwhile): then nothing may
// be made, replaced or asked about there. The copy calls it before it looks at its target.
bool InTargetFolder(const std::wstring& target);

// A folder path as a name of the folder itself: without trailing separators, through which a
// link would be followed, but a root keeps its one; "." for the empty path.
std::wstring FolderItself(const std::wstring& folder);

// Whether `target` lies in the folder held for this walk and its path still names that folder,
// without opening or letting go of anything: the batch's last check before it names a copy.
bool TargetFolderStillHeld(const std::wstring& target);

// For the size probe, before it looks at `path`: in a folder walk, InTargetFolder (so no
// question is asked about a file of a folder put in the target folder's place, and the folder
// is held from the first question on); outside any walk nothing is held and this is true.
bool ProbeMayLook(const std::wstring& path);

// Removes the private staging folder of the copies, if one is made: at the end of a folder walk
// (the copies of one "Go !" run inside one), after a copy outside any walk, at shut-down.
void EndCopyStaging();

// Ends the copies' sequence at those same points: the batch is settled (its failures wait for
// the next SettleCopies), then the staging folder is removed as above while
// the held folder is still the one its path names, and the folder is let go. If the folder was
// replaced meanwhile, nothing is removed through its path (that would reach into whatever is
// there now): the staging folder is let go with its marker unlocked, and a later copy into the
// folder where it now lies removes it.
void EndCopySequence();

}  // namespace platform::win32
