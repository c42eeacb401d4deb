#include "console_capture.h"

#include <gtest/gtest.h>

#include "src/console.h"

namespace {
std::string captured;

class CaptureListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override {
        captured.clear();
        console_set_write_tap([](const char *text, size_t length) { captured.append(text, length); });
    }
};

// Installed once per binary, before any test runs.
const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CaptureListener);
    return true;
}();
}  // namespace

const std::string &console_captured() { return captured; }
