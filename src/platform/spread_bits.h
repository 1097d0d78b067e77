// Mixing a few changing numbers (process, clock, a counter) into one whose every bit depends on
// all of them: both file-system backends name their staging folders with it.
#pragma once

#include <cstdint>

namespace platform {

// The splitmix64 finaliser: every input bit spreads over the whole number.
inline uint64_t SpreadBits(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace platform
