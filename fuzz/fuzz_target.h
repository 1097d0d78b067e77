// What every fuzz target shares: the libFuzzer entry point, which the replay main also calls, and
// a check that stops the run at the first broken property with its place and reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// Aborts, so that libFuzzer saves the input and the replay test fails; both print the reason.
[[noreturn]] inline void Broken(const char* file, int line, const char* property) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
  std::abort();
}

// Raw input as UTF-16 code units: byte 0xFF escapes the two bytes after it (low byte first),
// every other byte is a unit of its own. ASCII stays one byte, so the mutator reaches dots,
// spaces and letters cheaply, and yet every unit, lone surrogates included, can be written.
inline platform::Text UnitsFromBytes(const uint8_t* data, size_t size) {
  platform::Text text;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 2 < size) {
      text += static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8));
      i += 2;
    } else {
      text += static_cast<char16_t>(data[i]);
    }
  }
  return text;
}

inline bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::Broken(__FILE__, __LINE__, #condition))
