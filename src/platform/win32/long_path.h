// Whole paths on Windows: a path handed to the API so that all of it counts, however long.
#pragma once

#include <string>

namespace platform::win32 {

// The full path of `path` (the current folder put before a relative one, "." and ".." resolved,
// "/" made "\"), as GetFullPathNameW computes it from the text alone; empty when it cannot.
std::wstring FullPathOf(const std::wstring& path);

// `path` itself when it is shorter than `plainLimit` units, else its full path in the \\?\ form.
// The plain form of a longer path is cut or refused by Windows at MAX_PATH (without the
// long-path opt-in) and taken whole by Wine: only the long form reaches the same file on both,
// which the copy reaches by the same path.
std::wstring WholePathOf(const std::wstring& path, size_t plainLimit);

}  // namespace platform::win32
