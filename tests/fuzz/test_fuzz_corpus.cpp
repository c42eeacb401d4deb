// Every input a fuzz harness ever crashed on, replayed through the same entry
// function: a plain test, so the regressions run without clang.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

// A stand-in harness under the harnesses' own 1 MiB file-size limit: chatter
// of the code under test well past the limit, libFuzzer's figures, then a
// finding's report. The log keeps the figures and the whole report.
TEST(FuzzLog, KeepsTheFiguresAndFindingsPastTheHarnesssLimit) {
    const fs::path dir = fs::temp_directory_path() / ("kv2t_fuzz_log_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path fake = dir / "harness.sh", log = dir / "fuzz.log";
    std::ofstream(fake) << "ulimit -f 1024\n"  // 1024-byte blocks
                           "trap '' XFSZ\n"
                           "printf 'INFO: Seed: 1\\n#2\\tINITED cov: 10 ft: 11 corp: 1/1b\\n' >&2\n"
                           "for i in $(seq 30000); do echo \"UNUSED DATA (len 40): 'chatter of the code under test'\"; done\n"
                           "printf '#9\\tNEW    cov: 12 ft: 13\\n' >&2\n"
                           "printf '==77==ERROR: AddressSanitizer: heap-buffer-overflow\\n    #0 0x1 in f\\n' >&2\n"
                           "echo 'UNUSED DATA (len 1): after'\n"
                           "printf 'SUMMARY: AddressSanitizer: heap-buffer-overflow\\n' >&2\n"
                           "exit 1\n";
    const std::string cmd = std::string("bash '") + KV2T_SOURCE_DIR + "/tools/fuzz-log.sh' '" + log.string() +
                            "' -- bash '" + fake.string() + "'";
    ASSERT_NE(std::system(cmd.c_str()), -1);
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    EXPECT_EQ(text,
              "INFO: Seed: 1\n#2\tINITED cov: 10 ft: 11 corp: 1/1b\n#9\tNEW    cov: 12 ft: 13\n"
              "==77==ERROR: AddressSanitizer: heap-buffer-overflow\n    #0 0x1 in f\n"
              "UNUSED DATA (len 1): after\nSUMMARY: AddressSanitizer: heap-buffer-overflow\n");
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzCorpus, ::testing::ValuesIn(fuzz_entries, fuzz_entries + fuzz_entry_count),
                         [](const ::testing::TestParamInfo<fuzz_entry> &info) { return std::string(info.param.name); });

}  // namespace
