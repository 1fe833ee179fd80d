// Inputs for running the fuzz targets without the fuzzer: a small
// deterministic random source, byte mutations of a seed, and the structured
// inputs some targets generate for themselves (valid forms cut at every
// offset, damaged in every field).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FuzzRandom {
 public:
  explicit FuzzRandom(uint32_t seed) : iState(seed ? seed : 1) {}
  uint32_t Next() {
    iState ^= iState << 13;
    iState ^= iState >> 17;
    iState ^= iState << 5;
    return iState;
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }

 private:
  uint32_t iState;
};

// A few random edits of the seed: bytes changed, set to boundary values,
// inserted, removed, runs copied, the input cut short.
std::string MutateInput(const std::string& seed, FuzzRandom& random);

// How many mutations the replay runs for a target (fewer for the slow ones).
int MutationsPerTarget(const std::string& target);

// The target's structured inputs (empty for most targets).
std::vector<std::string> GeneratedFuzzInputs(const std::string& target);

// The restore target's input: the volume files of disks 1, 2, ... joined by
// this separator.
constexpr const char* RestoreDiskSeparator = "KOP4DISK";
std::string JoinRestoreDisks(const std::vector<std::string>& volumes);
