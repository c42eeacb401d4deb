// Linked into a coverage build of a test program only: after each test the
// line counters go to a folder of that test's own, then start from zero, so
// a planted slip can be run against just the tests that reach its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" void __gcov_dump(void);
extern "C" void __gcov_reset(void);

namespace {

class CoverageSplitter : public testing::EmptyTestEventListener {
public:
    explicit CoverageSplitter(std::string dir) : dir_(std::move(dir)) {
        index_ = std::fopen((dir_ + "/index.txt").c_str(), "w");
    }
    void OnTestProgramStart(const testing::UnitTest &) override {
        // What ran before the first test is start-up, not a test's.
        __gcov_reset();
    }
    void OnTestEnd(const testing::TestInfo &info) override {
        const std::string where = dir_ + "/" + std::to_string(n_);
        setenv("GCOV_PREFIX", where.c_str(), 1);
        __gcov_dump();
        __gcov_reset();
        if (index_) {
            std::fprintf(index_, "%d %s.%s %lld\n", n_, info.test_suite_name(), info.name(),
                         static_cast<long long>(info.result()->elapsed_time()));
            std::fflush(index_);
        }
        ++n_;
    }

private:
    std::string dir_;
    std::FILE *index_ = nullptr;
    int n_ = 0;
};

const bool installed = [] {
    const char *dir = std::getenv("KV2T_COVERAGE_SPLIT");
    if (!dir || !*dir) return false;
    testing::UnitTest::GetInstance()->listeners().Append(new CoverageSplitter(dir));
    // A test that runs this program again counts towards the test that ran
    // it (the counters go where GCOV_PREFIX points); it must not split too.
    unsetenv("KV2T_COVERAGE_SPLIT");
    return true;
}();

}  // namespace
