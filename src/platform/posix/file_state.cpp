// The posix backend's state record, its guards, and the release of everything it holds.
#include "platform/posix/file_state.h"

#include <unistd.h>

#include <cerrno>

#include "platform/internal.h"

namespace platform::posix {

FileDescriptor::~FileDescriptor() { Close(); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileDescriptor::Close() {
  if (fd_ < 0) return true;
  // On Linux the descriptor is gone even when close reports EINTR, so it is never retried.
  const bool closed = ::close(Release()) == 0;
  return closed;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

FileBackendState& State() {
  static FileBackendState state;
  return state;
}

}  // namespace platform::posix

namespace platform::internal {

void ReleaseFileObjects() {
  posix::State().Files.clear();  // each file writes out what is pending as it closes
  posix::State().Scans.clear();
  posix::EndCopySequence();
}

}  // namespace platform::internal
