// The script system's data stack as text for table tests, bottom first:
// i:int f:float s:text; user values as the test's own formatter writes
// them (it answers "" for types it does not know), else ?type.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "forth/fsystem.h"
#include "src/scripting.h"

// The game's script system, as the table tests drive it.
inline fs_system *sys() { return script_get_sys(); }

// One line of a table test: the text, 0 if it ran or the abort it ends
// with, and the stack it leaves.
struct ScriptRow {
    const char *text;
    int result;
    const char *stack;
};

// The per-user log file the script host appends its error reports to, as it stands.
std::string script_log_text();

typedef std::string (*script_user_text_fn)(const fs_value *v);
std::string script_stack_text(fs_system *sys, script_user_text_fn user = nullptr);

namespace kit {

// The integer a script leaves on top (-999 when none); the stack is emptied.
int64_t eval_int(const char *text);

// A vocabulary's table tests: rows run through the host, the console shown
// when one goes wrong, the stack read with the vocabulary's own formatter.
class ScriptTable : public testing::Test {
protected:
    static const std::string &console();
    virtual std::string stack_text() { return script_stack_text(sys()); }
    virtual void before_row() {}  // each row's fresh start, when it needs one
    bool exact_results_ = false;  // a failing row must end with its own code, not just fail
    // Each row runs, its result and stack are checked, and the stack is emptied.
    void run_rows(const ScriptRow *rows, size_t n);
    // Runs a text that must abort with the message and leave the bytes as they were.
    void expect_abort(const char *text, const char *message, const void *record, size_t size);
};

// The names (without the "!") of the words that end in "!", of the vocabulary
// voc (its opening word, as "sfx{"; null: any), whose names start with prefix.
std::vector<std::string> field_word_names(const char *voc, const char *prefix);

// Stores a number of its own through each field word (store is the text with a
// %d for the number and a %s for the name, fetch the text that reads it back with
// a %s), then reads them all again. The names whose value moved meanwhile, each
// followed by a blank: "" when every word keeps a field of its own. A word that
// refuses the store or the fetch (an error or a warning) is left out; *stored
// counts the others.
std::string field_words_that_move(const std::vector<std::string> &names, const char *store, const char *fetch,
                                  std::string (*stack)(), size_t *stored);

}  // namespace kit
