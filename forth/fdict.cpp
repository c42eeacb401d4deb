// Dictionaries of words, and the handle table behind word handles.
#include "forth/fdict.h"
#include "forth/fmachine.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "forth/fcode.h"
#include "forth/fhash.h"

namespace {

// Handle = generation << 20 | slot. A slot's generation moves on when its
// word goes, so old handles find nothing.
constexpr uint32_t HANDLE_BITS = 20;
constexpr uint32_t HANDLE_MASK = (1u << HANDLE_BITS) - 1;
// The upper 12 bits hold the generation, so a slot serves generations 1 to 4095; slot 5 in
// generation 1 gives the handle 0x100005.
constexpr uint32_t GEN_LIMIT = 1u << (32 - HANDLE_BITS);

struct HandleSlot {
    fs_word *word;
    uint32_t gen;
};
struct HandleTable {
    std::vector<HandleSlot> slots{HandleSlot{nullptr, 1}};  // slot 0 unused
    std::vector<uint32_t> free_list;
    uint32_t live = 0;
};
HandleTable handles;

// Reuses the most recently freed slot first and grows the table only when none is free. Returns 0
// when no slot is left, which dict_add_word treats as out of memory.
fs_handle handle_alloc(fs_word *w) {
    uint32_t idx;
    if (!handles.free_list.empty()) {
        idx = handles.free_list.back();
        handles.free_list.pop_back();
    } else {
        if (handles.slots.size() > HANDLE_MASK) return 0;
        idx = static_cast<uint32_t>(handles.slots.size());
        handles.slots.push_back(HandleSlot{nullptr, 1});
    }
    handles.slots[idx].word = w;
    handles.live++;
    return (handles.slots[idx].gen << HANDLE_BITS) | idx;
}

// Ignores handle 0 and empty slots, so a failed allocation may be passed in. The generation is not
// compared: the caller must pass the handle of a word that still holds its slot.
void handle_release(fs_handle h) {
    uint32_t idx = h & HANDLE_MASK;
    if (idx == 0 || idx >= handles.slots.size() || handles.slots[idx].word == nullptr) return;
    HandleSlot &s = handles.slots[idx];
    s.word = nullptr;
    handles.live--;
    // A slot whose generations are spent is retired for good: reusing it
    // would let a stale handle name the slot's next word.
    if (s.gen + 1 >= GEN_LIMIT) {
        // Generation 0 is never issued and fs_handle_to_word refuses it. Staying off the free list
        // is what keeps the slot from coming back.
        s.gen = 0;
        return;
    }
    s.gen++;
    handles.free_list.push_back(idx);
}

// Cuts every tie of a word (filing, list, references, value) but keeps the record.
void word_detach(fs_dict *d, fs_word *w) {
    // Must happen before the name is freed, because the hash item borrows that text as its key.
    if (w->item) {
        mh_del_item(d->hash, w->item);
        w->item = 0;
    }
    if (w->newer) w->newer->older = w->older;
    if (w->older) w->older->newer = w->newer;
    // The next older word becomes the head, which is what lets dict_release loop on newest until
    // the list is empty.
    if (d->newest == w) d->newest = w->older;
    w->newer = w->older = nullptr;
    if (w->cell) {
        // The ref cell stays in the pool with its target cleared, so whoever still holds the cell
        // finds null instead of a dangling pointer.
        fs_ref_cell *c = value_cell_at(w->cell);
        if (c) c->target = nullptr;
        w->cell = 0;
    }
    value_clean(&w->value, 1);
    handle_release(w->handle);
}

// Frees memory only. A word that was filed or listed must go through word_detach first, or the
// table, its neighbours and its handle slot would still point at it.
void word_free(fs_word *w) {
    std::free(w->name);
    code_block_free(w->code);
    std::free(w);
}

}  // namespace

// A deleted record keeps its old handle number, but the slot may already serve another word, hence
// the test of deleted.
fs_handle fs_word_to_handle(const fs_word *w) { return w && !w->deleted ? w->handle : 0; }

fs_word *fs_handle_to_word(fs_handle h) {
    uint32_t idx = h & HANDLE_MASK;
    if (idx == 0 || idx >= handles.slots.size()) return nullptr;
    const HandleSlot &s = handles.slots[idx];
    // Once the word in slot 5 goes, the slot moves to generation 2 and the old handle 0x100005, of
    // generation 1, no longer matches.
    if (s.gen == 0 || s.gen != (h >> HANDLE_BITS)) return nullptr;
    // a colon word still being compiled has no code to run yet
    if (s.word && s.word->op == FS_OP_ENTER && !s.word->code) return nullptr;
    return s.word;
}

uint32_t fs_handle_live() { return handles.live; }

fs_dict *dict_create(uint32_t hash_size) {
    fs_dict *d = static_cast<fs_dict *>(std::calloc(1, sizeof(fs_dict)));
    if (!d) return nullptr;
    // Shift 0 gives one item slot per bucket. At the minimum of 128 buckets, with slot 0 unused,
    // 127 named words fit before the table doubles.
    d->hash = fhash_new_dict_ex(hash_size, 0);
    if (!d->hash) {
        std::free(d);
        return nullptr;
    }
    d->count = 1;
    return d;
}

fs_dict *dict_attach(fs_dict *d) {
    if (!d) return nullptr;
    d->count++;
    d->attached = 1;
    return d;
}

int dict_release(fs_dict *d) {
    if (!d) return 0;
    if (--d->count > 0) return 1;
    while (d->newest) {
        fs_word *w = d->newest;
        word_detach(d, w);
        word_free(w);
    }
    while (d->graveyard) {
        // These words were already detached by dict_del, so only their memory remains. The link is
        // read before the record holding it is freed.
        fs_word *w = d->graveyard;
        d->graveyard = w->older;
        word_free(w);
    }
    fhash_free_dict(d->hash);
    std::free(d);
    return 1;
}

int32_t dict_refcount(const fs_dict *d) { return d ? d->count : 0; }
int32_t dict_attached(const fs_dict *d) { return d ? d->attached : 0; }

fs_word *dict_add_word(fs_dict *d, const char *name, fs_word *voc, uint32_t flags) {
    if (!d) return nullptr;
    fs_word *w = static_cast<fs_word *>(std::calloc(1, sizeof(fs_word)));
    if (!w) return nullptr;
    w->name = strdup(name ? name : "");
    w->handle = handle_alloc(w);
    if (!w->name || !w->handle) {
        handle_release(w->handle);
        word_free(w);
        return nullptr;
    }
    w->op = FS_OP_NATIVE;
    w->run = vm_op_handler(FS_OP_NATIVE);
    w->flags = flags;
    w->dict = d;
    w->voc = voc;
    // Filing reads name and voc, so both are set above. Nameless words are not filed and dict_get
    // cannot find them. Linking into the list waits until filing has worked, so the failure path
    // has nothing to unlink.
    if (w->name[0]) {
        w->item = fhash_put_dict(d->hash, w);
        if (!w->item) {
            handle_release(w->handle);
            word_free(w);
            return nullptr;
        }
    }
    w->older = d->newest;
    if (d->newest) d->newest->newer = w;
    d->newest = w;
    return w;
}

fs_word *dict_get(const fs_dict *d, const char *text, size_t length, const fs_word *voc) {
    if (!d || !text) return nullptr;
    return fhash_get_dict(d->hash, text, length, voc);
}

fs_word *dict_get_linear(const fs_dict *d, const char *text, size_t length, const fs_word *voc) {
    if (!d || !text) return nullptr;
    // After the first length characters agree, the name must also end there: "dup" with length 3
    // passes over "dupe", whose name[3] is 'e'. dict_get, in contrast, does not skip hidden words.
    for (fs_word *w = d->newest; w; w = w->older)
        if (!(w->flags & FS_FLAG_HIDDEN) && w->voc == voc && std::strncmp(w->name, text, length) == 0 &&
            w->name[length] == 0)
            return w;
    return nullptr;
}

fs_word *dict_get1(const fs_dict *d, const char *text, size_t length, const fs_word *voc) {
    return dict_get_linear(d, text, length, voc);
}

int dict_del(fs_dict *d, fs_word *w) {
    if (!d || !w || w->deleted) return 0;
    word_detach(d, w);
    // Its code may be running under ip (a word that reloads its own file), and
    // its record may be the current word: keep both until the dictionary goes.
    w->exec = code_forgotten;
    w->op = FS_OP_NATIVE;
    w->run = vm_op_handler(FS_OP_NATIVE);
    w->deleted = 1;
    code_block_forget(w->code);
    // word_detach has cleared older, so the field is free to chain the graveyard.
    w->older = d->graveyard;
    d->graveyard = w;
    return 1;
}

int dict_destroy_word(fs_dict *d, fs_word *w) {
    if (!d || !w || w->deleted) return 0;
    word_detach(d, w);
    word_free(w);
    return 1;
}

int dict_forget(fs_dict *d, fs_word *w) {
    if (!d || !w || w->deleted || w->dict != d) return 0;
    while (w) {
        // Read first, because dict_del clears the link. With a, b and c added in that order,
        // forgetting b deletes b, then c, and leaves a as the newest.
        fs_word *next = w->newer;
        if (!dict_del(d, w)) return 0;
        w = next;
    }
    return 1;
}

void dict_set_exec(fs_word *w, fs_native exec, int32_t op) {
    if (!w) return;
    w->exec = exec;
    w->op = op >= 0 && op < FS_OP_END ? op : FS_OP_NATIVE;
    w->run = vm_op_handler(w->op);
}
void dict_set_code(fs_word *w, fs_cell *code) {
    if (!w) return;
    w->code = code;
    // This is a copy, so code[0] must be written before the call, and changing it later needs
    // another call.
    w->first = code ? code[0].w : nullptr;  // a call dispatches on it
}
void dict_set_flags(fs_word *w, uint32_t flags) {
    if (w) w->flags = flags;
}
uint32_t dict_get_flags(const fs_word *w) { return w ? w->flags : 0; }
const char *dict_get_name(const fs_word *w) { return w && w->name ? w->name : ""; }

void dict_set_name(fs_word *w, const char *name) {
    if (!w) return;
    if (w->item) {
        mh_del_item(w->dict->hash, w->item);
        w->item = 0;
    }
    char *copy = strdup(name ? name : "");
    if (!copy) return;
    std::free(w->name);
    w->name = copy;
    // Refiling puts the word at the front of its chain, so dict_get finds it even ahead of a newer
    // word with the same name and vocabulary; dict_get_linear still goes by list order.
    if (copy[0] && !w->deleted) w->item = fhash_put_dict(w->dict->hash, w);
}

fs_dict *dict_get_word_dict(const fs_word *w) { return w ? w->dict : nullptr; }
fs_value *dict_value(fs_word *w) { return w ? &w->value : nullptr; }
fs_word *dict_get_next(const fs_word *w) { return w ? w->older : nullptr; }
fs_word *dict_get_prev(const fs_word *w) { return w ? w->newer : nullptr; }

fs_word *dict_get_last(const fs_dict *d) {
    for (fs_word *w = d ? d->newest : nullptr; w; w = w->older)
        if (!(w->flags & FS_FLAG_HIDDEN)) return w;
    return nullptr;
}

fs_word *dict_get_first(const fs_dict *d) {
    fs_word *first = nullptr;
    // The list has no tail pointer, so this walks to the oldest end and keeps the last visible
    // word it met.
    for (fs_word *w = d ? d->newest : nullptr; w; w = w->older)
        if (!(w->flags & FS_FLAG_HIDDEN)) first = w;
    return first;
}

bool dict_is_colon(const fs_word *w) { return w && w->op == FS_OP_ENTER && w->code; }

void dict_dump_hash_stats(fs_dict *d) {
    if (d) fhash_dump_stats(d->hash);
}
void dict_dump_hash_table(fs_dict *d) {
    if (!d) return;
    fhash_dump_stats(d->hash);
    fhash_dump_dict(d->hash);
}
void dict_rehash_table(fs_dict *) {}
