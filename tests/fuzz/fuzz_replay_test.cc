// Every fuzz target, run without the fuzzer: its committed corpus (the seeds
// and the inputs that once broke something) and a few thousand generated
// inputs, so that builds without libFuzzer still exercise the readers of
// outside input. A fault aborts the test with the fuzzer's own report.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_inputs.h"
#include "tests/fuzz/fuzz_machine.h"

#define FUZZ_ENTRY(what) extern "C" int FuzzEntry_##what(const uint8_t* data, size_t size);
#include "fuzz_entries.inc"
#undef FUZZ_ENTRY

namespace fs = std::filesystem;

namespace {

struct Target {
  const char* pName;
  int (*pEntry)(const uint8_t*, size_t);
};

const std::vector<Target>& Targets() {
#define FUZZ_ENTRY(what) {#what, &FuzzEntry_##what},
  static const std::vector<Target> targets = {
#include "fuzz_entries.inc"
  };
#undef FUZZ_ENTRY
  return targets;
}

void RunInput(const Target& t, const std::string& bytes) {
  t.pEntry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

// The committed corpus of the target, file by file.
TEST_P(FuzzReplay, Corpus) {
  const Target& t = GetParam();
  fs::path dir = fs::path(MOX4_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / t.pName;
  ASSERT_TRUE(fs::is_directory(dir)) << "no corpus for " << t.pName;
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    SCOPED_TRACE(e.path().string());
    RunInput(t, ReadHostFile(e.path().string()));
    ++files;
  }
  EXPECT_GT(files, 0) << "empty corpus for " << t.pName;
}

// Generated inputs: the target's own structured ones (valid forms cut and
// damaged), then the corpus files mutated byte by byte.
TEST_P(FuzzReplay, GeneratedInputs) {
  const Target& t = GetParam();
  for (const std::string& input : GeneratedFuzzInputs(t.pName)) RunInput(t, input);

  fs::path dir = fs::path(MOX4_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / t.pName;
  std::vector<std::string> seeds;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) seeds.push_back(ReadHostFile(e.path().string()));
  ASSERT_FALSE(seeds.empty());
  FuzzRandom random(0x6d6f7834u);
  for (int i = 0; i < MutationsPerTarget(t.pName); ++i) {
    RunInput(t, MutateInput(seeds[random.Below(static_cast<uint32_t>(seeds.size()))], random));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(Targets()),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.pName); });

}  // namespace
