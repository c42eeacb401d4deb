// Text words, the program-wide string buffer, whole-file words over the save
// and data folders, and words on script-visible stacks. Positions are checked
// in 64 bits; file names from scripts go through the one checked join.
#include "src/forth_global_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <optional>
#include <iterator>
#include <string>

#include "framework/core/file_fault.h"
#include "framework/core/file_whole.h"
#include "framework/core/util.h"
#include "src/forth_global.h"

namespace {

// ---------------------------------------------------------------- state

std::optional<std::string> strbuf;  // the string buffer; none until the first $strbuf-cat
std::string save_folder;            // per-user save folder, "" = not set
std::string data_folder = "./";

std::string as_folder(const char *dir) {
    std::string f = dir ? dir : "";
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

// ---------------------------------------------------------------- helpers

// Raises underflow after dropping what is there when fewer than n values are given.
bool need_or_drop(fs_system *s, int32_t n) {
    int32_t d = fs_depth(s);
    if (d >= n) return true;
    fs_remove(s, d);
    fs_throw_it(s, FS_ERR_UNDERFLOW);
    return false;
}

bool need(fs_system *s, int32_t n) {
    if (fs_depth(s) >= n) return true;
    fs_throw_it(s, FS_ERR_UNDERFLOW);
    return false;
}

// Replaces the top n values by the text.
void replace_with(fs_system *s, int32_t n, const std::string &text) {
    fs_remove(s, n);
    fs_push_string_span(s, text.data(), text.size());
}

void position_abort(fs_system *s, const char *where, int line) { fs_host_abort(s, "%s [%d]", where, line); }

// ---------------------------------------------------------------- text words

void word_strcat(fs_system *s) {
    if (!need_or_drop(s, 2)) return;
    if (!fs_string_fits(s, fs_strlen(s, -2, nullptr) + fs_strlen(s, -1, nullptr))) return;
    replace_with(s, 2, fs_get_str(s, -2) + fs_get_str(s, -1));
}

void word_strlen(fs_system *s) {
    if (!need(s, 1)) return;
    int32_t n = static_cast<int32_t>(fs_get_str(s, -1).size());
    fs_pop(s);
    fs_push_int(s, n);
}

void word_strlen_keep(fs_system *s) {
    if (!need(s, 1)) return;
    fs_push_int(s, static_cast<int32_t>(fs_get_str(s, -1).size()));
}

void word_strleft(fs_system *s) {
    if (!need(s, 2)) return;
    std::string t = fs_get_str(s, -2);
    int64_t n = fs_get_int(s, -1);
    if (n < 0 || n > static_cast<int64_t>(t.size())) return position_abort(s, "word_strleft", 1264);
    replace_with(s, 2, t.substr(0, static_cast<size_t>(n)));
}

void word_strright(fs_system *s) {
    if (!need(s, 2)) return;
    std::string t = fs_get_str(s, -2);
    int64_t n = fs_get_int(s, -1);
    if (n < 0 || n > static_cast<int64_t>(t.size())) return position_abort(s, "word_strright", 1283);
    replace_with(s, 2, t.substr(t.size() - static_cast<size_t>(n)));
}

void word_strmid(fs_system *s) {
    if (!need(s, 3)) return;
    std::string t = fs_get_str(s, -3);
    int64_t p = fs_get_int(s, -2), n = fs_get_int(s, -1);
    if (p < 0 || n < 0 || p + n > static_cast<int64_t>(t.size())) return position_abort(s, "word_strmid", 1305);
    replace_with(s, 3, t.substr(static_cast<size_t>(p), static_cast<size_t>(n)));
}

void word_strsplit(fs_system *s) {
    if (!need(s, 2)) return;
    std::string t = fs_get_str(s, -2);
    int64_t p = fs_get_int(s, -1);
    if (p < 0 || p >= static_cast<int64_t>(t.size())) return position_abort(s, "word_strsplit", 1320);
    replace_with(s, 2, t.substr(0, static_cast<size_t>(p)));
    std::string tail = t.substr(static_cast<size_t>(p));
    fs_push_string_span(s, tail.data(), tail.size());
}

void word_strasc(fs_system *s) {
    if (!need(s, 2)) return;
    std::string t = fs_get_str(s, -2);
    int64_t p = fs_get_int(s, -1);
    if (p < 0 || p >= static_cast<int64_t>(t.size())) return position_abort(s, "word_strasc", 1344);
    fs_remove(s, 2);
    fs_push_int(s, static_cast<signed char>(t[static_cast<size_t>(p)]));
}

void word_strchr(fs_system *s) {
    if (!need(s, 1)) return;
    char c = static_cast<char>(fs_pop_int(s) & 0xFF);
    fs_push_string_span(s, &c, 1);
}

int text_compare(const std::string &a, const std::string &b) {
    int r = std::strcmp(a.c_str(), b.c_str());
    return (r > 0) - (r < 0);
}

void word_streq(fs_system *s) {
    if (!need_or_drop(s, 2)) return;
    bool eq = text_compare(fs_get_str(s, -2), fs_get_str(s, -1)) == 0;
    fs_remove(s, 2);
    fs_push_int(s, eq ? -1 : 0);
}

void word_strcmp(fs_system *s) {
    if (!need_or_drop(s, 2)) return;
    int r = text_compare(fs_get_str(s, -2), fs_get_str(s, -1));
    fs_remove(s, 2);
    fs_push_int(s, r);
}

void word_strstr(fs_system *s) {
    if (!need(s, 2)) return;
    std::string t = fs_get_str(s, -2), pat = fs_get_str(s, -1);
    const char *hit = std::strstr(t.c_str(), pat.c_str());
    replace_with(s, 2, hit ? std::string(hit) : std::string());
}

void word_strrep(fs_system *s) {
    if (!need_or_drop(s, 3)) return;
    std::string t = fs_get_str(s, -3), pat = fs_get_str(s, -2), rep = fs_get_str(s, -1);
    if (pat.empty() || pat == rep) {
        replace_with(s, 3, t);
        return;
    }
    std::string out;
    size_t at = 0, hits = 0;
    for (size_t hit; (hit = t.find(pat, at)) != std::string::npos; at = hit + pat.size()) {
        if ((++hits & 0xFFF) == 0) fs_interrupt_poll(s);
        out.append(t, at, hit - at);
        out += rep;
        if (out.size() > fs_string_max(s)) return (void)fs_string_fits(s, out.size());
    }
    out.append(t, at, std::string::npos);
    if (!fs_string_fits(s, out.size())) return;
    replace_with(s, 3, out);
}

int upper_byte(int c) { return std::toupper(c); }
int lower_byte(int c) { return std::tolower(c); }

template <int (*F)(int)> void word_strcase(fs_system *s) {
    if (!need(s, 1)) return;
    std::string t = fs_get_str(s, -1);
    for (char &c : t) c = static_cast<char>(F(static_cast<unsigned char>(c)));
    replace_with(s, 1, t);
}

void word_typeof(fs_system *s) {
    if (!need(s, 1)) return;
    std::string name = fs_get_type_name(s, fs_get_type(s, -1));
    replace_with(s, 1, name);
}

void word_totype(fs_system *s) {
    if (!need(s, 1)) return;
    int32_t t = fs_get_type(s, -1);
    fs_pop(s);
    fs_push_int(s, t);
}

// The byte hash of the shell's stamps, started fresh for every text.
constexpr uint32_t HASH_SEED = 0x5EED1E55u;
uint32_t text_hash(const std::string &t, uint32_t h) {
    static constexpr int shifts[8] = {7, 3, 7, 5, 11, 13, 9, 17};
    for (size_t p = 0; p < t.size(); p++) {
        h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(t[p])));
        int k = shifts[p & 7];
        h ^= (p & 1) ? (h >> k) : (h << k);
    }
    return h;
}

void word_strhash(fs_system *s) {
    if (!need(s, 1)) return;
    uint32_t h = text_hash(fs_get_str(s, -1), HASH_SEED);
    fs_pop(s);
    fs_push_int(s, static_cast<int32_t>(h));
}

// ---------------------------------------------------------------- files

// Aborts with the file error of a name: the system's text or the reason a name was refused.
void file_abort(fs_system *s, const std::string &name, const char *why) {
    fs_host_abort(s, "%s [%d] file '%s', %s", "handle_file_error", 2185, name.c_str(), why);
}

// Joins a script's name onto a folder; aborts when the name is refused.
// shown is the name as the script gave it, for the message. inside: the name
// must not lead out of the folder through a link either.
bool join(fs_system *s, const std::string &folder, const std::string &name, std::string *out,
          const std::string *shown = nullptr, bool inside = false) {
    if (!shown) shown = &name;
    if (folder.empty()) {
        file_abort(s, *shown, "no save folder is set");
        return false;
    }
    char buf[1024];
    // A name of the temporaries' form would be swept away at the next start.
    int r = path_temp_check(name.c_str());
    if (r == PATH_OK)
        r = inside ? path_join_inside(buf, sizeof buf, folder.c_str(), name.c_str())
                   : path_join(buf, sizeof buf, folder.c_str(), name.c_str());
    if (r != PATH_OK) {
        file_abort(s, *shown, path_error_text(r));
        return false;
    }
    *out = buf;
    return true;
}

bool save_path(fs_system *s, const std::string &name, std::string *out) {
    return join(s, save_folder, name, out, nullptr, true);
}

// Data paths come from the prelude as cwd "/" name with an empty cwd, so the
// one leading "/" stands for the data folder itself; a name that is still
// absolute after it is refused as the save folder refuses it.
bool data_path(fs_system *s, const std::string &name, std::string *out) {
    size_t skip = !name.empty() && name[0] == '/' ? 1 : 0;
    return join(s, data_folder, name.substr(skip), out, &name);
}

// Up to max bytes from the start of a regular file into text (nothing past them
// is read); *more tells whether the file holds further bytes. false with errno
// set when it cannot be read (ENOENT: there is no such file; a pipe, a device
// or a folder is refused without waiting on it).
bool read_head(const std::string &path, std::string *text, size_t max, bool *more) {
    FILE *f = file_fault_fopen_read(path.c_str());
    if (!f) return false;
    text->clear();
    errno = 0;
    char buf[65536];
    *more = false;
    for (;;) {
        size_t want = text->size() < max ? std::min(sizeof buf, max - text->size()) : 1;  // 1: is there more?
        size_t n = file_fault_fread(buf, want, f);
        if (n == 0) break;
        if (text->size() >= max) {
            *more = true;
            break;
        }
        text->append(buf, n);
    }
    int err = errno;
    bool ok = !file_fault_ferror(f);
    file_fault_fclose(f);
    errno = ok ? 0 : err ? err : EIO;
    return ok;
}

// The whole file; false with errno set, EFBIG when it holds more than max bytes
// (then told by its length, before any of it is read).
bool read_whole(const std::string &path, std::string *text, size_t max = SIZE_MAX) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) > max) {
        errno = EFBIG;
        return false;
    }
    bool more = false;
    if (!read_head(path, text, max, &more)) return false;
    if (more) errno = EFBIG;
    return !more;
}

// Writes the text as the whole file, so a failed write keeps the old file.
// false with errno set.
bool write_whole(const std::string &path, const std::string &text) {
    return file_whole_save(path.c_str(), text.data(), text.size(), FILE_WHOLE_REFUSE_LINK) == 0;
}

// All of the text or none of it; false with errno set.
bool append_whole(const std::string &path, const std::string &text) {
    return file_whole_append(path.c_str(), text.data(), text.size()) == 0;
}

// ( s name -- ) writers of the save folder; s stays when the write fails.
void write_named(fs_system *s, bool append) {
    if (!need(s, 2)) return;
    std::string name = fs_pop_str(s), path;
    if (!save_path(s, name, &path)) return;
    std::string text = fs_get_str(s, -1);
    if (!(append ? append_whole(path, text) : write_whole(path, text)))
        return file_abort(s, name, file_whole_strerror(errno));
    fs_pop(s);
}

void word_swrite(fs_system *s) { write_named(s, false); }
void word_sappend(fs_system *s) { write_named(s, true); }

void word_snew(fs_system *s) {
    if (!need(s, 1)) return;
    std::string name = fs_get_str(s, -1), path;
    if (!save_path(s, name, &path)) return;
    if (!write_whole(path, std::string())) return file_abort(s, name, file_whole_strerror(errno));
    fs_pop(s);
}

// ( name ... -- s n | 0 ) of $sread, the top n values taken, reading at most
// max bytes. Only a missing file answers 0 as an empty one does; any other
// failure aborts, so a caller never takes a file it could not read for an empty
// one (and saves over it).
void sread_pushing(fs_system *s, int32_t n, size_t max, bool whole) {
    std::string name = fs_get_str(s, -n), path, text;
    if (!save_path(s, name, &path)) return;
    fs_remove(s, n);
    bool more = false;
    if (!(whole ? read_whole(path, &text, max) : read_head(path, &text, max, &more))) {
        if (errno == ENOENT) return fs_push_int(s, 0);
        return file_abort(s, name, file_fault_error_text(errno));
    }
    if (text.empty()) return fs_push_int(s, 0);
    // A text ends at its first zero byte: a file holding one could not be seen
    // whole, so it is refused rather than read cut.
    if (text.find('\0') != std::string::npos) return file_abort(s, name, "it holds a zero byte, not text");
    fs_push_string_span(s, text.data(), text.size());
    fs_push_int(s, static_cast<int32_t>(text.size()));
}

// A file longer than a text may be is refused by its length, before it is read.
void word_sread(fs_system *s) {
    if (need(s, 1)) sread_pushing(s, 1, FS_STRING_MAX, true);
}

// ( name max -- s n | 0 ) the file's first max bytes at most: a reader that can
// use only so much never reads (or holds) a huge file whole.
void word_sread_max(fs_system *s) {
    if (!need(s, 2)) return;
    // No text holds more than the cap, so no more than that is read, however big max is.
    const size_t max = std::min(static_cast<size_t>(std::max<int32_t>(fs_get_int(s, -1), 0)), FS_STRING_MAX);
    sread_pushing(s, 2, max, false);
}

void word_sexist(fs_system *s) {
    if (!need(s, 1)) return;
    std::string name = fs_get_str(s, -1), path;
    if (!save_path(s, name, &path)) return;
    fs_pop(s);
    FILE *f = file_fault_fopen_read(path.c_str());  // a pipe would hang a plain open
    if (f) file_fault_fclose(f);
    fs_push_int(s, f ? 1 : 0);
}

void word_sdelete(fs_system *s) {
    // the name is dropped; no file is removed
    if (need(s, 1)) fs_pop(s);
}

void word_filesize(fs_system *s) {
    if (!need(s, 1)) return;
    std::string name = fs_get_str(s, -1), path;
    if (!data_path(s, name, &path)) return;
    fs_pop(s);
    struct stat st;
    bool ok = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        FILE *f = file_fault_fopen_read(path.c_str());
        ok = f != nullptr;
        if (f) file_fault_fclose(f);
    }
    fs_push_int(s, ok ? sat_i32(static_cast<double>(st.st_size)) : 0);
}

// The data-folder file named at the top ($readfile, and $loadfile through it), or an abort.
bool read_data_file(fs_system *s, std::string *text) {
    if (!need(s, 1)) return false;
    std::string name = fs_get_str(s, -1), path;
    if (!data_path(s, name, &path)) return false;
    if (!read_whole(path, text)) {
        file_abort(s, name, file_fault_error_text(errno));
        return false;
    }
    // As $sread: the text would end at a zero byte, so such a file is refused, not read cut.
    if (text->find('\0') != std::string::npos) {
        file_abort(s, name, "it holds a zero byte, not text");
        return false;
    }
    fs_pop(s);
    return true;
}

void word_readfile(fs_system *s) {
    std::string text;
    if (read_data_file(s, &text)) fs_push_string_span(s, text.data(), text.size());
}

void word_loadfile(fs_system *s) {
    std::string text;
    if (read_data_file(s, &text)) fs_load_input_span(s, text.data(), text.size());
}

void word_openurl(fs_system *s) {
    if (!need(s, 1)) return;
    std::string url = fs_get_str(s, -1);
    fs_pop(s);
    // the host opens it without a shell; none: nothing happens
    const ForthHost *h = fs_get_host(s);
    if (h && h->open_url) h->open_url(h->user, url.c_str());
}

// ---------------------------------------------------------------- string buffer

void word_strbuf_cat(fs_system *s) {
    if (!need(s, 1)) return;
    std::string t = fs_get_str(s, -1);
    if (!fs_string_fits(s, t.size() + (strbuf ? strbuf->size() : 0))) return;
    if (!strbuf) {
        strbuf.emplace();
        strbuf->reserve(t.size() + 1);
    } else if (t.size() + strbuf->size() >= strbuf->capacity()) {
        strbuf->reserve(std::min(2 * (t.size() + strbuf->size()), FS_STRING_MAX + 1));
    }
    *strbuf += t;
    fs_pop(s);
}

void word_strbuf_fetch(fs_system *s) {
    if (strbuf) fs_push_string_span(s, strbuf->data(), strbuf->size());
    else fs_push_string(s, "");
}

void word_strbuf_clear(fs_system *s) {
    if (strbuf) strbuf->clear();
}

void word_strbuf_delete(fs_system *s) { strbuf.reset(); }

void word_strbuf_write(fs_system *s) {
    if (!need(s, 1)) return;
    if (!strbuf) {
        fs_host_abort(s, "String buffer is NULL\n");
        return;
    }
    std::string name = fs_get_str(s, -1), path;
    if (!save_path(s, name, &path)) return;
    if (!write_whole(path, *strbuf)) return file_abort(s, name, file_whole_strerror(errno));
    fs_pop(s);
}

// ---------------------------------------------------------------- stack values

// The slot that holds the stack at offset: the referenced variable for a
// reference, else the data entry itself (null after -93).
fs_value *stack_slot(fs_system *s, int32_t offset) {
    if (!fs_get_stack(s, offset)) return nullptr;
    fs_value *target = stack_get_deref(s, &s->data, offset);
    return target ? target : fs_get_value(s, offset);
}

// Puts the stack value on top into slot (a data entry or a referenced
// variable) and drops the old stack.
void adopt_top(fs_system *s, fs_value *slot) {
    value_swap(slot, fs_get_value(s, -1));
    fs_pop(s);
}

void word_stack(fs_system *s) {
    if (!need(s, 1)) return;
    int32_t n = fs_pop_int(s);
    fs_create_stack(s, n);
}

void word_pushs(fs_system *s) {
    if (!need(s, 2)) return;
    fs_stack_push(s, -2);
    fs_pop(s);
}

void word_shove(fs_system *s) {
    if (!need(s, 2)) return;
    fs_stack *st = fs_get_stack(s, -2);
    if (!st) return;
    if (stack_space(st) == 0) {
        if (st->size > FS_STACK_MAX / 2) { fs_throw_it(s, FS_ERR_OVERFLOW); return; }
        fs_value *slot = stack_slot(s, -2);
        fs_stack_copy_resized(s, -2, st->size * 2);  // st a copy
        adopt_top(s, slot);                          // st' a
    }
    fs_stack_push(s, -2);
    fs_pop(s);
}

void word_pops(fs_system *s) {
    if (need(s, 1)) fs_stack_pop(s, -1);
}

void word_picks(fs_system *s) {
    if (!need(s, 2)) return;
    int32_t n = fs_pop_int(s);
    fs_stack_pick(s, -1, n);
}

void word_swaps(fs_system *s) {
    if (!need(s, 3)) return;
    int32_t n = fs_pop_int(s);
    fs_stack_swap_out(s, -2, n);
}

void word_swaps_drop(fs_system *s) {
    if (!need(s, 3)) return;
    int32_t n = fs_pop_int(s);
    fs_stack_swap_out(s, -2, n);
    fs_swap(s, -1, -2);
    fs_pop(s);
}

void word_enqueues(fs_system *s) {
    if (!need(s, 2)) return;
    fs_stack *st = fs_get_stack(s, -2);
    if (!st) return;
    if (stack_space(st) == 0) { fs_throw_it(s, FS_ERR_OVERFLOW); return; }
    fs_stack_push(s, -2);
    fs_pop(s);
    fs_stack_rotr(s, -1, -1, stack_depth(st));
}

void word_dequeues(fs_system *s) {
    if (!need(s, 1)) return;
    fs_stack *st = fs_get_stack(s, -1);
    if (!st) return;
    if (stack_depth(st) == 0) { fs_throw_it(s, FS_ERR_UNDERFLOW); return; }
    fs_stack_rotl(s, -1, -1, stack_depth(st));
    fs_stack_pop(s, -1);
}

void word_pulls(fs_system *s) {
    if (!need(s, 2)) return;
    int64_t n = fs_pop_int(s);
    if (n < 0) n = -n;
    if (n == 0) { fs_throw_it(s, FS_ERR_BAD_PARAMETER); return; }
    fs_stack *st = fs_get_stack(s, -1);
    if (!st) return;
    if (n > stack_depth(st)) { fs_throw_it(s, FS_ERR_UNDERFLOW); return; }
    fs_stack_rotl(s, -1, -1, static_cast<int32_t>(n));
}

// rnd(1, depth) from the engine's global generator
int32_t shuffle_pick(int32_t depth) {
    const ForthEngine *e = forth_global_engine();
    uint32_t r = static_cast<uint32_t>(e->rand_step(e->rand_state));
    return 1 + static_cast<int32_t>(r % static_cast<uint32_t>(depth));
}

void word_shuffles(fs_system *s) {
    if (!need(s, 1)) return;
    fs_stack *st = fs_get_stack(s, -1);
    if (!st) return;
    int32_t depth = stack_depth(st);
    for (int32_t p = 1; p <= depth; p++) {
        int32_t q = shuffle_pick(depth);
        if (q != p) stack_swap(s, st, p, q);
    }
}

void word_resizes(fs_system *s) {
    if (!need(s, 2)) return;
    int32_t n = fs_pop_int(s);
    fs_value *slot = stack_slot(s, -1);
    if (!slot) return;
    fs_stack_copy_resized(s, -1, n);
    adopt_top(s, slot);
}

void word_sizes(fs_system *s) {
    fs_stack *st = need(s, 1) ? fs_get_stack(s, -1) : nullptr;
    if (st) fs_push_int(s, st->size);
}

void word_depths(fs_system *s) {
    fs_stack *st = need(s, 1) ? fs_get_stack(s, -1) : nullptr;
    if (st) fs_push_int(s, stack_depth(st));
}

const fs_func_row text_rows[] = {
    // text
    {"$cat", word_strcat, 0},
    {"$len", word_strlen, 0},
    {"$$len", word_strlen_keep, 0},
    {"$right", word_strright, 0},
    {"$left", word_strleft, 0},
    {"$mid", word_strmid, 0},
    {"$split", word_strsplit, 0},
    {"$asc", word_strasc, 0},
    {"$chr", word_strchr, 0},
    {"$=", word_streq, 0},
    {"$cmp", word_strcmp, 0},
    {"$strstr", word_strstr, 0},
    {"$strrep", word_strrep, 0},
    {"$typeof", word_typeof, 0},
    {"$upper", word_strcase<upper_byte>, 0},
    {"$lower", word_strcase<lower_byte>, 0},
    {">type", word_totype, 0},
    {"$hash", word_strhash, 0},
    // string buffer and files
    {"strbuf@", word_strbuf_fetch, 0},
    {"$strbuf-cat", word_strbuf_cat, 0},
    {"strbuf-delete", word_strbuf_delete, 0},
    {"strbuf-clear", word_strbuf_clear, 0},
    {"$strbuf-write", word_strbuf_write, 0},
    {"$filesize", word_filesize, 0},
    {"$readfile", word_readfile, 0},
    {"$loadfile", word_loadfile, 0},
    {"$snew", word_snew, 0},
    {"$sappend", word_sappend, 0},
    {"$swrite", word_swrite, 0},
    {"$sread", word_sread, 0},
    {"$sread-max", word_sread_max, 0},
    {"$sexist", word_sexist, 0},
    {"$sdelete", word_sdelete, 0},
    {"openurl", word_openurl, 0},
    // stack values
    {"stack", word_stack, 0},
    {"shove", word_shove, 0},
    {"pushs", word_pushs, 0},
    {"resizes", word_resizes, 0},
    {"pops", word_pops, 0},
    {"picks", word_picks, 0},
    {"shuffles", word_shuffles, 0},
    {"swaps", word_swaps, 0},
    {"dequeues", word_dequeues, 0},
    {"enqueues", word_enqueues, 0},
    {"pulls", word_pulls, 0},
    {"swaps-", word_swaps_drop, 0},
    {"sizes", word_sizes, 0},
    {"depths", word_depths, 0},
};

}  // namespace

void forth_set_folders(const char *save_dir, const char *data_dir) {
    save_folder = as_folder(save_dir);
    data_folder = data_dir && *data_dir ? as_folder(data_dir) : "./";
}

const char *forth_save_folder() { return save_folder.c_str(); }
const char *forth_data_folder() { return data_folder.c_str(); }

void forth_global_text_exit() { strbuf.reset(); }

void forth_text_reset() {
    strbuf.reset();
    save_folder.clear();
    data_folder = "./";
}

forth_word_table forth_global_text_words() { return {text_rows, std::size(text_rows)}; }
