// A fresh folder on the real file system for one test, removed with everything in it after.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

using platform::Text;

// Text for a std::filesystem path and back (tests only; the program never uses filesystem).
std::filesystem::path PathOf(const Text& text);
Text TextOf(const std::filesystem::path& path);

// "name" followed by the platform's folder separator, as the program writes folder names.
Text Folder(const Text& name);

// The files under one folder, addressed by paths relative to it.
class FolderFiles {
 public:
  explicit FolderFiles(Text path = Text()) : path_(std::move(path)) {}

  // The folder's path with one trailing separator, the form the program's folder paths take.
  const Text& Path() const { return path_; }
  // Path() followed by `relative` (relative may use "/" on every system).
  Text operator/(const Text& relative) const;

  void WriteFile(const Text& relative, const std::string& bytes) const;
  std::string ReadFile(const Text& relative) const;
  void MakeFolder(const Text& relative) const;
  bool Exists(const Text& relative) const;
  bool IsFolder(const Text& relative) const;
  // Names directly inside `relative` (the folder itself for ""), sorted.
  std::vector<Text> List(const Text& relative = Text()) const;

 protected:
  Text path_;
};

class TempFolder : public FolderFiles {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

 private:
  std::filesystem::path root_;
};

// Changes the working folder for one scope and puts the old one back.
class WorkingFolderGuard {
 public:
  explicit WorkingFolderGuard(const std::filesystem::path& folder);
  ~WorkingFolderGuard();
  WorkingFolderGuard(const WorkingFolderGuard&) = delete;
  WorkingFolderGuard& operator=(const WorkingFolderGuard&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace testing_support
