// The soak scenario of the end-to-end driver (soak.cpp): many cycles of the program's commands
// while its memory, windows and handles are watched.
#pragma once

#include <string>

namespace e2e {

// Runs the soak in `work` (the program's working folder, with a trailing backslash); the number
// of cycles comes from ORVANTA_SOAK_CYCLES. Throws Failure when something grows or goes wrong.
void Soak(const std::wstring& exe, const std::wstring& work, const std::wstring& shots);

}  // namespace e2e
