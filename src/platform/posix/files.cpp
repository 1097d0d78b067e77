// PLACEHOLDER, to be replaced: numbered files, folder scan, probe, folder creation and copy.
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {
int64_t ProbePath(const Text&) { return kProbeNothing; }
bool MakeFolder(const Text&) { return false; }
bool CreateNumberedFile(int, const Text&) { return false; }
void WriteNumberedLine(int, const Text&) {}
void CloseNumberedFile(int) {}
bool StartFolderScan(int, const Text&, const Text&) { return false; }
bool NextFolderEntry(int) { return false; }
Text FolderEntryName(int) { return Text(); }
void FinishFolderScan(int) {}
bool CopyFileOver(const Text&, const Text&) { return false; }
namespace internal {
void ReleaseFileObjects() {}
}  // namespace internal
}  // namespace platform
