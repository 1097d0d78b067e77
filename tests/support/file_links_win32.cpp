// Links under Wine and on Windows. Wine 8's CreateSymbolicLinkW reports success and makes
// nothing; the links it follows are the Linux file system's, so under Wine the link is made by
// the Linux `ln`, started as a program of its own (whose handle cannot be waited on: the test
// waits for the link to appear). Wine shows a live link as the file it leads to.
#include <windows.h>

#include <string>

#include "support/file_links.h"

namespace testing_support {

namespace {

std::wstring Wide(const Text& text) { return std::wstring(text.begin(), text.end()); }

using UnixNameOf = char*(__cdecl*)(const wchar_t*);

UnixNameOf WineUnixNameOf() {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<UnixNameOf>(
      reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
}

}  // namespace

bool MakeHardLink(const Text& existing, const Text& at) {
  return ::CreateHardLinkW(Wide(at).c_str(), Wide(existing).c_str(), nullptr) != 0;
}

bool MakeSymbolicLink(const Text& pointsTo, const Text& at) {
  const UnixNameOf unixNameOf = WineUnixNameOf();
  if (unixNameOf == nullptr) {
    return ::CreateSymbolicLinkW(Wide(at).c_str(), Wide(pointsTo).c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
  }
  char* unixAt = unixNameOf(Wide(at).c_str());
  if (unixAt == nullptr) return false;
  const std::string target(pointsTo.begin(), pointsTo.end());  // ASCII names only
  // Wine splits the line by the Windows rules: double quotes.
  const std::string command = "ln -s \"" + target + "\" \"" + unixAt + "\"";
  ::HeapFree(::GetProcessHeap(), 0, unixAt);
  std::wstring line(command.begin(), command.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  for (int waited = 0; waited < 1000; ++waited) {  // 10 s at most
    if (::GetFileAttributesW(Wide(at).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    ::Sleep(10);
  }
  return false;
}

}  // namespace testing_support
