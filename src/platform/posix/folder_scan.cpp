// Flat folder walks on Linux over opendir/readdir: one entry in memory at a time, no stat.
#include <dirent.h>
#include <fnmatch.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/file_state.h"
#include "platform/posix/names.h"

namespace platform {

namespace {

// On Windows "*.*" matches every entry, names without a dot included; here it is taken to
// mean every entry as well. Other patterns go to fnmatch, which unlike Windows compares case.
constexpr char16_t kEveryEntry[] = u"*.*";

// Most names are plain ASCII: those are widened into the buffer the entry before used, so a
// walk over a large folder allocates nothing per entry. Others take the one tested conversion.
void SetCurrentName(Text& current, const char* name) {
  const size_t length = std::strlen(name);
  unsigned char anyHigh = 0;  // no early exit, so the compiler can vectorise both loops
  for (size_t i = 0; i < length; ++i) anyHigh |= static_cast<unsigned char>(name[i]);
  if (anyHigh >= 0x80) {
    current = posix::TextFromName(name);
    return;
  }
  current.resize(length);
  char16_t* units = current.data();
  for (size_t i = 0; i < length; ++i) units[i] = static_cast<unsigned char>(name[i]);
}

}  // namespace

bool StartFolderScan(int scanNumber, const Text& folder, const Text& pattern) {
  auto& scans = posix::State().Scans;
  scans.erase(scanNumber);

  Text searchPath = folder;
  if (!searchPath.empty() && searchPath.back() != kFolderSeparator) searchPath += kFolderSeparator;
  searchPath += pattern.empty() ? Text(kEveryEntry) : pattern;

  // The folder to open is everything up to the last separator of the search path, as Windows
  // splits it; without one it is the current folder.
  const size_t lastSeparator = searchPath.rfind(kFolderSeparator);
  const Text folderPart =
      lastSeparator == Text::npos ? Text(u".") : searchPath.substr(0, lastSeparator + 1);
  const Text namePattern =
      lastSeparator == Text::npos ? searchPath : searchPath.substr(lastSeparator + 1);

  const auto folderBytes = posix::PathFromText(folderPart);
  const auto patternBytes = posix::PathFromText(namePattern);
  if (!folderBytes || !patternBytes) return false;
  DIR* directory = ::opendir(folderBytes->c_str());  // glibc opens it close-on-exec
  if (directory == nullptr) return false;

  posix::FolderScan scan;
  scan.Directory.reset(directory);
  if (namePattern != kEveryEntry) scan.Pattern = *patternBytes;
  scan.Folder = lastSeparator == Text::npos ? std::string("./") : *folderBytes;
  scans.emplace(scanNumber, std::move(scan));
  return true;
}

bool NextFolderEntry(int scanNumber) {
  auto& scans = posix::State().Scans;
  const auto found = scans.find(scanNumber);
  if (found == scans.end()) return false;
  posix::FolderScan& scan = found->second;
  while (!scan.Ended) {
    errno = 0;
    const dirent* entry = ::readdir(scan.Directory.get());
    if (entry == nullptr) {
      scan.Ended = true;  // the end of the folder, or a failure (errno set): the walk ends
      break;
    }
    if (!scan.Pattern.empty() &&
        ::fnmatch(scan.Pattern.c_str(), entry->d_name, FNM_NOESCAPE) != 0) {
      continue;
    }
    SetCurrentName(scan.Current, entry->d_name);
    return true;
  }
  return false;
}

const Text& FolderEntryName(int scanNumber) {
  static const Text kNoName;
  const auto& scans = posix::State().Scans;
  const auto found = scans.find(scanNumber);
  return found == scans.end() ? kNoName : found->second.Current;
}

void FinishFolderScan(int scanNumber) {
  auto& scans = posix::State().Scans;
  scans.erase(scanNumber);
  if (scans.empty()) posix::EndCopySequence();
}

}  // namespace platform
