// Another run of the program's copy, for the tests of what one run may remove of another's
// (support/held_copy_win32.cpp, tests/win32/two-prefixes): copies SOURCE onto TARGET as the
// program does (probe, then copy). Given READY and GO, it holds just before naming the copy: it
// makes the file READY, keeping it open without sharing, and waits until the file GO exists.
// Usage: win32_copy_child SOURCE TARGET [READY GO]
// Exit code: 0 when the copy was made, 1 when it failed, 2 on wrong use, 3 when GO never came.
#include <windows.h>

#include <cwchar>

#include "platform/platform.h"
#include "platform/win32/file_copy.h"

namespace {

platform::Text TextOf(const wchar_t* text) {
  return platform::Text(text, text + std::wcslen(text));
}

}  // namespace

int wmain(int argc, wchar_t** argv);  // the entry point -municode asks for

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 5) return 2;
  bool late = false;
  if (argc == 5) {
    const wchar_t* ready = argv[3];
    const wchar_t* go = argv[4];
    platform::win32::CopyWaysForTests().BeforeNaming = [ready, go, &late] {
      // Held open without sharing until the process ends: whoever waits for the end of a
      // killed run can tell when the system has closed its handles.
      ::CreateFileW(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
      for (int i = 0; i < 12000; ++i) {  // up to two minutes
        if (::GetFileAttributesW(go) != INVALID_FILE_ATTRIBUTES) return;
        ::Sleep(10);
      }
      late = true;
    };
  }
  const platform::Text target = TextOf(argv[2]);
  platform::ProbePath(target);
  const bool copied = platform::CopyFileOver(TextOf(argv[1]), target);
  return late ? 3 : copied ? 0 : 1;
}
