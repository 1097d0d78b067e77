// The held copy natively: a forked copy of the test process, which holds in the copy's own
// hook before naming, told to go on (or killed) through pipes.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/file_copy.h"
#include "support/held_copy.h"

namespace testing_support {

struct HeldCopy::Process {
  pid_t Pid = -1;
  int Ready = -1;  // read end: the child writes one byte when it holds
  int Go = -1;     // write end: one byte lets the child go on
};

namespace {

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

HeldCopy::HeldCopy(const Text& source, const Text& target) : process_(new Process) {
  int ready[2];
  int go[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(go) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    platform::posix::CopyWaysForTests().BeforeNaming = [&] {
      char byte = 'h';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
      if (::read(go[0], &byte, 1) != 1) ::_exit(3);
    };
    platform::ProbePath(target);
    ::_exit(platform::CopyFileOver(source, target) ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  process_->Ready = ready[0];
  process_->Go = go[1];
  if (child < 0) return;
  process_->Pid = child;
  pollfd wait{ready[0], POLLIN, 0};
  char byte = 0;
  holding_ = ::poll(&wait, 1, 60 * 1000) == 1 && ::read(ready[0], &byte, 1) == 1;
}

HeldCopy::~HeldCopy() {
  Kill();
  CloseIfOpen(process_->Ready);
  CloseIfOpen(process_->Go);
  delete process_;
}

void HeldCopy::Kill() {
  if (process_->Pid < 0) return;
  ::kill(process_->Pid, SIGKILL);
  ::waitpid(process_->Pid, nullptr, 0);
  process_->Pid = -1;
}

bool HeldCopy::Finish() {
  if (process_->Pid < 0) return false;
  const char byte = 'g';
  const bool told = ::write(process_->Go, &byte, 1) == 1;
  int status = 0;
  const bool ended = ::waitpid(process_->Pid, &status, 0) == process_->Pid;
  process_->Pid = -1;
  return told && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
