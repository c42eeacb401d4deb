#include "script_kit.h"

#include <cstdio>
#include <cstring>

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
        if (text.empty()) std::snprintf(buf, sizeof buf, "?%d", v->type), text = buf;
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}

namespace kit {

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
    const size_t at = console().size();
    EXPECT_EQ(script_do(text), FS_ERR_USER);
    EXPECT_NE(console().find(message, at), std::string::npos) << console().substr(at);
    EXPECT_EQ(std::memcmp(before.data(), record, size), 0);
}

}  // namespace kit
