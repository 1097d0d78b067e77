// Replays a fuzz target's corpus without libFuzzer, so that the ordinary builds (GCC, and GCC
// with the sanitizers) run every input that was ever kept as a test.
// Usage: REPLAY FOLDER_OR_FILE...   Fails when it finds no input at all.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "fuzz_target.h"

namespace {

void Replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // A copy of its exact size, so the address sanitizer sees a read past the end.
  std::vector<uint8_t> input(bytes.begin(), bytes.end());
  std::cerr << "replay " << file.string() << " (" << input.size() << " bytes)\n";
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path place = argv[i];
    if (std::filesystem::is_directory(place)) {
      for (const auto& entry : std::filesystem::directory_iterator(place)) {
        if (!entry.is_regular_file()) continue;
        Replay(entry.path());
        ++replayed;
      }
    } else if (std::filesystem::is_regular_file(place)) {
      Replay(place);
      ++replayed;
    }
  }
  std::cout << replayed << " inputs replayed, every property held\n";
  if (replayed == 0) {
    std::cerr << "no input found: a corpus folder is missing or empty\n";
    return 1;
  }
  return 0;
}
