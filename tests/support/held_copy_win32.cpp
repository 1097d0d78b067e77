// The held copy under Wine: tests/win32/copy_child.cpp, which lies beside the test program, in
// the same prefix; it says it holds by making a file and goes on once another file exists.
#include <windows.h>

#include <cwchar>
#include <string>

#include "support/held_copy.h"

namespace testing_support {

struct HeldCopy::Process {
  HANDLE Handle = nullptr;
  std::wstring Ready;  // made by the child when it holds
  std::wstring Go;     // made here to let it go on
};

namespace {

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring Quoted(const Text& text) {
  return L"\"" + std::wstring(text.begin(), text.end()) + L"\"";
}

}  // namespace

HeldCopy::HeldCopy(const Text& source, const Text& target) : process_(new Process) {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return;
  std::wstring child(self, length);
  child.resize(child.find_last_of(L"\\/") + 1);
  child += L"win32_copy_child.exe";

  static unsigned counter = 0;
  wchar_t temporary[MAX_PATH];
  if (::GetTempPathW(MAX_PATH, temporary) == 0) return;
  const std::wstring stem = std::wstring(temporary) + L"orvanta-held-" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter++);
  process_->Ready = stem + L".ready";
  process_->Go = stem + L".go";
  ::DeleteFileW(process_->Ready.c_str());
  ::DeleteFileW(process_->Go.c_str());

  std::wstring command = L"\"" + child + L"\" " + Quoted(source) + L" " + Quoted(target) + L" \"" +
                         process_->Ready + L"\" \"" + process_->Go + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(child.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
    return;
  }
  ::CloseHandle(started.hThread);
  process_->Handle = started.hProcess;
  for (int i = 0; i < 6000 && !holding_; ++i) {  // up to a minute
    if (Exists(process_->Ready)) {
      holding_ = true;
    } else if (::WaitForSingleObject(process_->Handle, 10) == WAIT_OBJECT_0) {
      break;  // it ended without holding
    }
  }
}

HeldCopy::~HeldCopy() {
  Kill();
  ::DeleteFileW(process_->Ready.c_str());
  ::DeleteFileW(process_->Go.c_str());
  delete process_;
}

void HeldCopy::Kill() {
  if (process_->Handle == nullptr) return;
  ::TerminateProcess(process_->Handle, 9);
  ::WaitForSingleObject(process_->Handle, INFINITE);
  ::CloseHandle(process_->Handle);
  process_->Handle = nullptr;
  // The end of a killed process can be signalled before all of its handles are closed (seen
  // under Wine on a slow FUSE drive); the child holds READY open without sharing until then.
  for (int i = 0; i < 1000; ++i) {  // up to ten seconds
    const HANDLE ready = ::CreateFileW(process_->Ready.c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION) {
      if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
      return;
    }
    ::Sleep(10);
  }
}

bool HeldCopy::Finish() {
  if (process_->Handle == nullptr) return false;
  const HANDLE go = ::CreateFileW(process_->Go.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (go != INVALID_HANDLE_VALUE) ::CloseHandle(go);
  DWORD code = 1;
  const bool ended = ::WaitForSingleObject(process_->Handle, 120 * 1000) == WAIT_OBJECT_0 &&
                     ::GetExitCodeProcess(process_->Handle, &code);
  if (!ended) ::TerminateProcess(process_->Handle, 9);
  ::WaitForSingleObject(process_->Handle, INFINITE);
  ::CloseHandle(process_->Handle);
  process_->Handle = nullptr;
  return ended && code == 0;
}

}  // namespace testing_support
