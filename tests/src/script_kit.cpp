/*
 * Turns script runs into plain values that tests can compare. Text goes in through script_do, and
 * results come back as the data stack rendered to a string, as one integer, or as the console text
 * captured since a marked position. The data stack is shared by everything here, so the helpers
 * that run scripts empty it between runs and a leftover never counts as the next result. The
 * field-word helpers work as a pair: one lists the storing words of the dictionary, the other
 * stores through them and finds words that share a field.
 */
#include "script_kit.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "forth/fdict.h"

#include "console_capture.h"

#include "framework/core/file.h"
#include "src/error_state.h"

std::string script_log_text() {
    std::string text;
    if (FILE *f = file_open_save_read(error_log_name())) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

std::string script_stack_text(fs_system *sys, script_user_text_fn user) {
    std::string out;
    for (int32_t i = 1; i <= fs_depth(sys); ++i) {
        const fs_value *v = fs_get_value(sys, i);
        char buf[96];
        std::string text;
        if (v->type == FORTH_INT) std::snprintf(buf, sizeof buf, "i:%d", v->i), text = buf;
        else if (v->type == FORTH_FLOAT) std::snprintf(buf, sizeof buf, "f:%g", v->f), text = buf;
        else if (v->type == FORTH_STRING) text = std::string("s:") + v->s;
        else if (v->type >= FORTH_USERTYPE && user) text = user(v);
        // Text is still empty here for a user type without a formatter, or one the formatter does
        // not know; an empty string value is not caught, since it already reads "s:".
        if (text.empty()) std::snprintf(buf, sizeof buf, "?%d", v->type), text = buf;
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}

namespace kit {

int64_t eval_int(const char *text) {
    fs_system *sys = script_get_sys();
    // Values left by an earlier script would otherwise be read as this one's result.
    fs_remove(sys, fs_depth(sys));
    EXPECT_EQ(script_do(text), 0) << text;
    const int64_t v = fs_depth(sys) > 0 ? fs_get_int(sys, -1) : -999;
    fs_remove(sys, fs_depth(sys));
    return v;
}

const std::string &ScriptTable::console() { return console_captured(); }

void ScriptTable::run_rows(const ScriptRow *rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const ScriptRow &r = rows[i];
        SCOPED_TRACE(r.text);
        before_row();
        const int result = script_do(r.text);
        if (r.result == 0) EXPECT_EQ(result, 0) << console();
        else if (exact_results_) EXPECT_EQ(result, r.result) << console();
        else EXPECT_NE(result, 0);
        EXPECT_EQ(stack_text(), r.stack);
        fs_remove(sys(), fs_depth(sys()));
    }
}

void ScriptTable::expect_abort(const char *text, const char *message, const void *record, size_t size) {
    SCOPED_TRACE(text);
    const std::string before(static_cast<const char *>(record), size);
    // Only console text from this position on is searched, so the same message from an earlier
    // abort cannot satisfy the check.
    const size_t at = console().size();
    EXPECT_EQ(script_do(text), FS_ERR_USER);
    EXPECT_NE(console().find(message, at), std::string::npos) << console().substr(at);
    EXPECT_EQ(std::memcmp(before.data(), record, size), 0);
}

std::vector<std::string> field_word_names(const char *voc, const char *prefix) {
    std::vector<std::string> names;
    const std::string start = prefix ? prefix : "";
    for (fs_word *w = dict_get_first(sys()->dict); w; w = dict_get_prev(w)) {
        if (voc && (!w->voc || std::strcmp(dict_get_name(w->voc), voc) != 0)) continue;
        const std::string name = dict_get_name(w);
        // At least one character must stand between the prefix and the "!": with the prefix "."
        // the word ".!" is passed over and ".x!" is kept as ".x".
        if (name.size() <= start.size() + 1 || name.back() != '!' || name.compare(0, start.size(), start) != 0) continue;
        const std::string base = name.substr(0, name.size() - 1);
        bool seen = false;
        for (const std::string &n : names) seen = seen || n == base;
        if (!seen) names.push_back(base);
    }
    return names;
}

std::string field_words_that_move(const std::vector<std::string> &names, const char *store, const char *fetch,
                                  std::string (*stack)(), size_t *stored) {
    std::vector<std::pair<std::string, std::string>> kept;  // name, what it read back
    char text[256];
    // The number grows for every name, refused or not, so no two words store the same value; the
    // first stores 3.
    int n = 2;
    for (const std::string &name : names) {
        const size_t at = console_captured().size();
        std::snprintf(text, sizeof text, store, ++n, name.c_str());
        const bool refused = script_do(text) != 0 || console_captured().find("WARNING", at) != std::string::npos;
        fs_remove(sys(), fs_depth(sys()));
        if (refused) continue;
        std::snprintf(text, sizeof text, fetch, name.c_str());
        if (script_do(text) != 0) {
            fs_remove(sys(), fs_depth(sys()));
            continue;
        }
        kept.emplace_back(name, stack());
        fs_remove(sys(), fs_depth(sys()));
    }
    std::string moved;
    // This pass runs after all the stores. If two words share a field, the first stores 3, the
    // second 4, and the first now reads 4, so the first is named.
    for (const auto &k : kept) {
        std::snprintf(text, sizeof text, fetch, k.first.c_str());
        script_do(text);
        if (stack() != k.second) moved += k.first + " ";
        fs_remove(sys(), fs_depth(sys()));
    }
    if (stored) *stored = kept.size();
    return moved;
}

}  // namespace kit
