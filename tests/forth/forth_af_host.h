// A test system booted like the game's: the standard words, typechk and the
// prelude, with a record of each user kind the field tests reach, and the
// table runner for rows of (script, result, typed stack, printed text).
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "src/forth_global_fields.h"
#include "src/forth_global_prelude.h"
#include "src/forth_global_text.h"
#include "tests/forth/forth_test_host.h"

// A record laid out like the game's script-visible records.
struct FieldRec {
    int8_t b;        // 0
    uint8_t pad;     // 1
    int16_t w;       // 2
    int32_t i;       // 4
    int64_t q;       // 8
    float f;         // 16
    uint32_t h;      // 20: word handle
    char name[40];   // 24
};
static_assert(sizeof(FieldRec) == 64 && offsetof(FieldRec, name) == 24, "test record layout");

struct AfHost : ForthTestHost {
    FieldRec rec{}, chr{};
    AfHost() {
        forth_fields_reset();
        forth_set_record_size(1, sizeof(FieldRec));
        forth_set_record_size(2, sizeof(FieldRec));
        fs_register_func(&sys, "typechk", forth_word_typechk, 0);
        define_user("rec", &rec, 1);  // a thing
        define_user("chr", &chr, 2);  // a character
        EXPECT_EQ(forth_global_prelude_run(&sys), 0);
        console.clear();
    }
    void define_user(const char *name, void *record, int32_t n) {
        fs_push_user(&sys, record, n);
        fs_register_const(&sys, name, 0);
        fs_pop(&sys);
    }
};

inline void run_af_rows(const ForthRow *rows, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const ForthRow &r = rows[k];
        SCOPED_TRACE(r.script);
        AfHost t;
        EXPECT_EQ(t.run(r.script), r.result);
        EXPECT_EQ(t.stack(), r.stack);
        EXPECT_EQ(t.console, r.printed);
    }
}
template <size_t N> void run_af_rows(const ForthRow (&rows)[N]) { run_af_rows(rows, N); }

// A fresh temporary folder that serves as both the save and the data folder.
class AfFolderTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/af_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        forth_set_folders(dir.c_str(), dir.c_str());
    }
    void TearDown() override {
        forth_text_reset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    void put(const std::string &name, const std::string &text) { std::ofstream(dir + "/" + name, std::ios::binary) << text; }
    std::string get(const std::string &name) {
        std::ifstream f(dir + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};
