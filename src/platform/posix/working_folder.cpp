// The working folder and the folder separator on Linux.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/posix/names.h"

namespace platform {

const char16_t kFolderSeparator = u'/';

Text WorkingFolder() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return Text();  // the folder was removed, or no access to a parent
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  Text folder = posix::TextFromName(buffer);
  if (!folder.empty() && folder.back() != kFolderSeparator) folder += kFolderSeparator;
  return folder;
}

}  // namespace platform
