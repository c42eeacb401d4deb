// A fresh script system with a capturing host and a few test words.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "forth/fsystem.h"

struct ForthFixture : ::testing::Test {
    fs_system sys{};
    std::string out;
    ForthHost host{};

    void SetUp() override;
    void TearDown() override { fs_sys_exit(&sys); }

    int eval(const char *text);  // runs text; on error resets nothing
    // The data stack with types: "i:3 f:2.5 s:\"hi\" w:name nil ..."
    std::string stack();
};
