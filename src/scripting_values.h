// The general value words: a setter "name!" and a getter "name@" over one
// field of a shared record. Native words get no user pointer, so each
// handler is a template over the field's address (SCRIPTV_AT); a table row names the
// word, the field, its kind and its store rule.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "forth/fsystem.h"
#include "framework/core/util.h"

struct fs_system;

// A field as a template argument: a function that answers its address (a
// pointer to a member of a global record is not a template argument every
// compiler takes).
#define SCRIPTV_AT(field) (+[]() { return &(field); })

// --- the tables script_general registers, each in its own order
extern const fs_func_row script_value_words[];    // the value words after the registrars
extern const size_t script_value_word_count;
extern const fs_func_row script_action_words[];   // the rooms-file words first, then every family
extern const size_t script_action_word_count;
extern const fs_func_row script_last_words[];     // addloot, fword
extern const size_t script_last_word_count;

namespace scriptv {

// --- int: stored as it comes
template <auto P> void get_int(fs_system *sys) { fs_push_int(sys, static_cast<int32_t>(*P())); }
template <auto P> void set_int(fs_system *sys) { *P() = static_cast<std::remove_reference_t<decltype(*P())>>(fs_pop_int(sys)); }
template <auto P, int32_t LO, int32_t HI> void set_int_clamp(fs_system *sys) {
    *P() = std::clamp(fs_pop_int(sys), LO, HI);
}

// --- float
template <auto P> void get_float(fs_system *sys) { fs_push_float(sys, static_cast<double>(*P())); }
template <auto P> void set_float(fs_system *sys) { *P() = static_cast<float>(fs_pop_float(sys)); }
template <auto P> void set_float_01(fs_system *sys) {
    const double v = fs_pop_float(sys);
    *P() = static_cast<float>(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);  // NaN stores 0 below
    if (!(v == v)) *P() = 0.0f;
}

// --- int via float: the record holds an integer, the words speak floats
template <auto P> void get_int_f(fs_system *sys) { fs_push_float(sys, static_cast<double>(*P())); }
template <auto P> void set_int_f(fs_system *sys) { *P() = sat_i32(fs_pop_float(sys)); }

// --- word handle: 0 stores null; anything else must be a live word reference
template <auto P> void get_handle(fs_system *sys) {
    const auto h = static_cast<fs_handle>(*P());
    if (h) fs_push_handle(sys, h);
    else fs_push_int(sys, 0);
}
template <auto P> void set_handle(fs_system *sys) {
    *P() = static_cast<std::remove_reference_t<decltype(*P())>>(fs_pop_handle(sys));
}

// --- text of at most 39 characters
template <auto P> void get_text(fs_system *sys) { fs_push_string(sys, *P()); }
template <auto P> void set_text(fs_system *sys) {
    if (fs_depth(sys) < 1) fs_throw_it(sys, FS_ERR_UNDERFLOW);
    const char *text = fs_get_string(sys, -1);
    char buf[sizeof *P()] = {};
    if (text) std::strncpy(buf, text, sizeof buf - 1);
    std::memcpy(*P(), buf, sizeof buf);
    fs_pop(sys);
}

}  // namespace scriptv

// Rows of a value pair: "name!" then "name@".
#define SCRIPTV_PAIR(name, set, get) {name "!", set, 0}, {name "@", get, 0}
#define SCRIPTV_INT(name, field) SCRIPTV_PAIR(name, scriptv::set_int<SCRIPTV_AT(field)>, scriptv::get_int<SCRIPTV_AT(field)>)
#define SCRIPTV_FLOAT(name, field) SCRIPTV_PAIR(name, scriptv::set_float<SCRIPTV_AT(field)>, scriptv::get_float<SCRIPTV_AT(field)>)
#define SCRIPTV_INT_F(name, field) SCRIPTV_PAIR(name, scriptv::set_int_f<SCRIPTV_AT(field)>, scriptv::get_int_f<SCRIPTV_AT(field)>)
#define SCRIPTV_HANDLE(name, field) SCRIPTV_PAIR(name, scriptv::set_handle<SCRIPTV_AT(field)>, scriptv::get_handle<SCRIPTV_AT(field)>)
#define SCRIPTV_TEXT(name, field) SCRIPTV_PAIR(name, scriptv::set_text<SCRIPTV_AT(field)>, scriptv::get_text<SCRIPTV_AT(field)>)
