#include "script_kit.h"

#include <cstdio>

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
