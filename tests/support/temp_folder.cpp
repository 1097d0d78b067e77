// Temporary folders for tests, through std::filesystem so the same code runs on both systems.
#include "support/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

// Gives a test its own folder on disk and turns relative names into full paths inside it.
// FreshRoot creates the folder, TempFolder keeps its text form in path_, and the FolderFiles
// methods build their paths from that through operator/. The destructor widens permissions, then
// deletes the tree. WorkingFolderGuard stands apart and restores the process-wide working folder.
fs::path PathOf(const Text& text) { return fs::path(text); }

Text TextOf(const fs::path& path) { return path.u16string(); }

Text Folder(const Text& name) { return name + platform::kFolderSeparator; }

namespace {

// The system's temporary folder, or ORVANTA_TEST_ROOT when set: scripts/with-mounted-fs puts
// the tests' folders on a file system mounted from an image (under Wine, through its letter).
fs::path TemporaryBase() {
  const char* chosen = std::getenv("ORVANTA_TEST_ROOT");
  return chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::temp_directory_path();
}

fs::path FreshRoot() {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path base = TemporaryBase();
  for (;;) {
    const fs::path candidate =
        base /
        ("orvanta-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    // False means the name is already taken, so the loop goes on with the next counter value;
    // other errors throw. The counter also separates calls that read the same clock tick.
    if (fs::create_directory(candidate)) return candidate;
  }
}

void MakeWritable(const fs::path& root) {
  std::error_code ignored;
  // The root comes first because listing it needs read permission. Each entry is widened before
  // increment descends into it, so a locked subfolder can be entered.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

}  // namespace

TempFolder::TempFolder() : root_(FreshRoot()) {
  path_ = TextOf(root_);
  if (path_.back() != platform::kFolderSeparator) path_ += platform::kFolderSeparator;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Deleting can fail inside a folder that denies writing, so permissions come first. Errors are
  // dropped because a destructor must not throw.
  MakeWritable(root_);
  fs::remove_all(root_, ignored);
}

Text FolderFiles::operator/(const Text& relative) const {
  Text joined = path_ + relative;
  // Only the relative part is converted: with a backslash separator "out/img" becomes "out\img".
  // No separator is inserted, so path_ must already end in one.
  std::replace(joined.begin() + static_cast<std::ptrdiff_t>(path_.size()), joined.end(), u'/',
               platform::kFolderSeparator);
  return joined;
}

void FolderFiles::WriteFile(const Text& relative, const std::string& bytes) const {
  std::ofstream out(PathOf(*this / relative), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // This also catches a failed open, such as a missing parent folder.
  if (!out) throw std::runtime_error("cannot write a test file");
}

std::string FolderFiles::ReadFile(const Text& relative) const {
  std::ifstream in(PathOf(*this / relative), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read a test file");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FolderFiles::MakeFolder(const Text& relative) const {
  fs::create_directories(PathOf(*this / relative));
}

bool FolderFiles::Exists(const Text& relative) const {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link counts as existing; IsFolder follows
  // them.
  return fs::exists(fs::symlink_status(PathOf(*this / relative), ignored));
}

bool FolderFiles::IsFolder(const Text& relative) const {
  std::error_code ignored;
  return fs::is_directory(PathOf(*this / relative), ignored);
}

std::vector<Text> FolderFiles::List(const Text& relative) const {
  std::vector<Text> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(PathOf(*this / relative))) {
    names.push_back(TextOf(entry.path().filename()));
  }
  // Directory iteration has no fixed order, and tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

WorkingFolderGuard::WorkingFolderGuard(const fs::path& folder) : previous_(fs::current_path()) {
  fs::current_path(folder);
}

WorkingFolderGuard::~WorkingFolderGuard() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

}  // namespace testing_support
