// Every input a fuzz harness ever crashed on, replayed through the same entry
// function: a plain test, so the regressions run without clang.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"

// ctest lists a harness by its name rather than its bytes (found by lookup
// in the type's own namespace, so outside the unnamed one).
static void PrintTo(const fuzz_entry &e, std::ostream *os) { *os << e.name; }

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpus_files(const char *harness) {
    std::vector<fs::path> files;
    fs::path dir = fs::path(KV2T_SOURCE_DIR) / "fuzz" / "corpus" / harness;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().filename() != ".keep") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzCorpus : public ::testing::TestWithParam<fuzz_entry> {};

TEST_P(FuzzCorpus, EveryFileRunsThroughItsEntry) {
    const fuzz_entry &entry = GetParam();
    for (const fs::path &p : corpus_files(entry.name)) {
        SCOPED_TRACE(p.string());
        std::ifstream in(p, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(entry.fn(bytes.data(), bytes.size()), 0);
    }
}

TEST(FuzzCorpusFolders, EachHarnessHasOne) {
    for (size_t k = 0; k < fuzz_entry_count; ++k)
        EXPECT_TRUE(fs::is_directory(fs::path(KV2T_SOURCE_DIR) / "fuzz" / "corpus" / fuzz_entries[k].name))
            << fuzz_entries[k].name;
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzCorpus, ::testing::ValuesIn(fuzz_entries, fuzz_entries + fuzz_entry_count),
                         [](const ::testing::TestParamInfo<fuzz_entry> &info) { return std::string(info.param.name); });

}  // namespace
