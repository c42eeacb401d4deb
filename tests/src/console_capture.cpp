#include "console_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "src/console.h"

namespace {
std::string captured;

class CaptureListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override {
        captured.clear();
        console_set_write_tap([](const char *text, size_t length) { captured.append(text, length); });
    }
};

// Every process gets a per-user folder of its own below the run's: the error
// log is appended to by all the suites running beside each other, so a test
// reading back what it logged could get another process's lines.
const bool own_user_folder = [] {
    if (const char *a = std::getenv("APPDATA"); a && *a)
        setenv("APPDATA", (std::string(a) + "/p" + std::to_string(getpid())).c_str(), 1);
    return true;
}();

// Installed once per binary, before any test runs.
const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CaptureListener);
    return true;
}();
}  // namespace

const std::string &console_captured() { return captured; }
