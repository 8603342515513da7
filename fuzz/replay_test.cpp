// Every file of a harness's seed corpus (fuzz/corpus/<harness>/), fed to the
// harness as libFuzzer would: an input that once broke a parser stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace qor::fuzz {
namespace {

namespace fs = platform::fs;

// One test per harness, named after it.
TEST(FuzzCorpus, QOR_FUZZ_NAME) {
  std::vector<std::string> names;
  for (const fs::DirEntry& e : fs::FindFiles(QOR_FUZZ_CORPUS, "*"))
    if (!e.is_directory) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty()) << "no seed in " << QOR_FUZZ_CORPUS;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string bytes;
    ASSERT_EQ(fs::ReadFile(fs::Join(QOR_FUZZ_CORPUS, name), &bytes), fs::kOk);
    // A broken property aborts the run with its text on stderr.
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
              0);
  }
}

}  // namespace
}  // namespace qor::fuzz
