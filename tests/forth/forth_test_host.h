// A script system with the standard words and a host that captures what the
// scripts print, for table tests: run a text, then read the result, the
// typed stack and the console text.
#pragma once
#include <string>

#include "forth/fsystem.h"
#include "src/forth_global.h"

// What a table line expects: it ran, or the host aborted it; and the lead of
// an error entry on the console.
inline constexpr int OK = 0;
inline constexpr int USER = FS_ERR_USER;
#define ERR "\363ERROR: "

struct ForthTestHost {
    ForthHost host{};
    fs_system sys{};
    std::string console;   // everything printed
    std::string pad;       // what reached the text pad
    int echo = 0;          // text-pad echo flag
    int bleeps[3] = {};    // requests per FS_BLEEP_ kind
    int32_t zov_ticks = 0, game_ticks = 0;
    double seconds = 0;

    ForthTestHost() {
        host.user = this;
        host.console_write = [](void *u, const char *t, size_t n) { self(u).console.append(t, n); };
        host.textpad_write = [](void *u, const char *t, size_t n) { self(u).pad.append(t, n); };
        host.textpad_echo = [](void *u) { return self(u).echo; };
        host.bleep = [](void *u, int kind) { if (kind >= 0 && kind < 3) self(u).bleeps[kind]++; };
        host.zov_ticks = [](void *u) { return self(u).zov_ticks; };
        host.game_ticks = [](void *u) { return self(u).game_ticks; };
        host.seconds = [](void *u) { return self(u).seconds; };
        fs_sys_init_ex(&sys, 128, 128, 4096);
        fs_set_host(&sys, &host);
        forth_init(&sys);
    }
    ~ForthTestHost() {
        fs_sys_exit(&sys);
        forth_global_exit();
    }
    ForthTestHost(const ForthTestHost &) = delete;
    ForthTestHost &operator=(const ForthTestHost &) = delete;

    int run(const char *text) {
        fs_load_input(&sys, text);
        return fs_run(&sys);
    }

    // Calls a word the way the host does, outside any run: false when there is no such word.
    bool exec_outside_run(const char *name) {
        fs_word *w = fs_find_word_handle(&sys, name);
        if (!w) return false;
        w->exec(&sys);
        return true;
    }

    // The data stack bottom to top with types: i:3 f:2.5 s:"hi" nil w:name ...
    std::string stack() {
        std::string out;
        for (int32_t k = 1; k <= fs_depth(&sys); ++k) {
            const fs_value *v = &sys.data.values[sys.data.size - k];
            if (!out.empty()) out += ' ';
            out += typed(v);
        }
        return out;
    }

    static std::string typed(const fs_value *v) {
        char num[64];
        switch (v->type) {
        case FORTH_NONE: return "nil";
        case FORTH_INT: return "i:" + std::to_string(v->i);
        case FORTH_FLOAT: value_format_float(v->f, num, sizeof num); return std::string("f:") + num;
        case FORTH_STRING: return std::string("s:\"") + (v->s ? v->s : "") + "\"";
        case FORTH_WORDREF: {
            const fs_word *w = v->ref && v->ref->is_word ? static_cast<const fs_word *>(v->ref->target) : nullptr;
            return w ? std::string("w:") + dict_get_name(w) : "w:stale";
        }
        case FORTH_REF: return v->ref && v->ref->target ? "ref" : "ref:stale";
        case FORTH_STACK: return "stack:" + std::to_string(stack_depth(v->stack)) + "/" + std::to_string(v->stack->size);
        case FORTH_TOKEN: return v->token ? "token" : "token:null";
        case FORTH_FUNC: return "func";
        default: return "user:" + std::to_string(v->type - FORTH_USERTYPE);
        }
    }

  private:
    static ForthTestHost &self(void *u) { return *static_cast<ForthTestHost *>(u); }
};

// One row of a word table: the script, the run's result, the typed stack
// after it and everything it printed.
struct ForthRow {
    const char *script;
    int result;
    const char *stack;
    const char *printed;
};
