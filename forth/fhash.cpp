// Chained hash table of words keyed by (name, vocabulary word).
#include "forth/fhash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forth/fdict.h"

// Worked case: "ab" with owner 0 starts at 97, then (97 + 98) ^ (97 << 13) ^ (97 >> 7) gives
// 0xC20C3. An owner of 0 leaves the text's hash unchanged, and an empty text contributes 0.
uint32_t hashfunc_key_str(const char *text, size_t length, uint32_t owner) {
    uint32_t h = 0;
    if (length > 0) {
        // The sign extension is part of the hash: byte 0xE9 enters as 0xFFFFFFE9, whether or not
        // plain char is signed on the platform.
        h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[0])));
        for (size_t i = 1; i < length; i++) {
            uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
            h = (h + c) ^ (h << 13) ^ (h >> 7);
        }
    }
    return h ^ owner ^ ((owner >> 17) ^ (owner << 11));
}

// The vocabulary word's stable 32-bit identity; 0 for the global one.
static uint32_t fhash_owner_key(const fs_word *owner) { return owner ? owner->handle : 0; }

// 100 gives 128 and 129 gives 256; growth stops at 1 << 30. Bucket numbers are taken with a mask
// of count - 1, which works only for powers of two.
static uint32_t pow2_at_least(uint32_t n) {
    uint32_t p = 128;
    while (p < n && p < (1u << 30)) p <<= 1;
    return p;
}

// Max(count, 128) buckets, a power of two.
static mh_table *mh_new_ex(uint32_t bucket_count, uint32_t shift) {
    if (shift > 4) shift = 4;
    mh_table *t = static_cast<mh_table *>(std::calloc(1, sizeof(mh_table)));
    if (!t) return nullptr;
    t->bucket_count = pow2_at_least(bucket_count);
    t->shift = shift;
    t->item_slots = t->bucket_count << shift;
    t->buckets = static_cast<uint32_t *>(std::calloc(t->bucket_count, sizeof(uint32_t)));
    t->items = static_cast<mh_item *>(std::calloc(t->item_slots, sizeof(mh_item)));
    t->cursor = 1;
    if (!t->buckets || !t->items) {
        // Works on a half-built table, since calloc left the pointer that failed null and free
        // accepts null.
        fhash_free_dict(t);
        return nullptr;
    }
    return t;
}

mh_table *fhash_new_dict_ex(uint32_t bucket_count, uint32_t shift) {
    mh_table *t = mh_new_ex(bucket_count, shift);
    if (t) t->growable = 1;
    return t;
}

mh_table *fhash_new_dict() { return fhash_new_dict_ex(128, 1); }

void fhash_free_dict(mh_table *t) {
    if (!t) return;
    std::free(t->buckets);
    std::free(t->items);
    std::free(t);
}

uint32_t fhash_dict_size(const mh_table *t) { return t ? t->bucket_count : 0; }
uint32_t fhash_dict_load(const mh_table *t) { return t ? t->item_slots : 0; }

// The stored hash is compared first to avoid most text comparisons. Equal hashes prove nothing, so
// owner and text are checked too, and key[length] must be the terminator to rule out longer names.
static bool item_matches(const mh_item *it, uint32_t h, const char *key, size_t length, const fs_word *owner) {
    return it->hash == h && it->owner == owner && std::strncmp(it->key, key, length) == 0 && it->key[length] == 0;
}

// The item index, or 0.
static uint32_t mh_find(const mh_table *t, const char *key, size_t length, const fs_word *owner) {
    if (!t || !key) return 0;
    uint32_t h = hashfunc_key_str(key, length, fhash_owner_key(owner));
    // Chains run from newest to oldest, so the first match is the latest definition. Index 0 ends
    // the chain, which is why slot 0 can never hold an item.
    for (uint32_t i = t->buckets[h & (t->bucket_count - 1)]; i; i = t->items[i].next)
        if (item_matches(&t->items[i], h, key, length, owner)) return i;
    return 0;
}

// Doubles buckets and slots. Items keep their slot numbers (words remember
// them), and each chain keeps its order, so the newest definition of a name
// still comes first.
static bool mh_grow(mh_table *t) {
    if (t->bucket_count >= (1u << 30)) return false;
    uint32_t nb = t->bucket_count * 2, ns = t->item_slots * 2;
    uint32_t *buckets = static_cast<uint32_t *>(std::calloc(nb, sizeof(uint32_t)));
    uint32_t *tails = static_cast<uint32_t *>(std::calloc(nb, sizeof(uint32_t)));
    mh_item *items = static_cast<mh_item *>(std::calloc(ns, sizeof(mh_item)));
    // All three arrays are obtained before the table is touched, so a failure leaves it usable at
    // its old size.
    if (!buckets || !items || !tails) {
        std::free(buckets); std::free(items); std::free(tails);
        return false;
    }
    std::memcpy(items, t->items, t->item_slots * sizeof(mh_item));
    for (uint32_t b = 0; b < t->bucket_count; b++) {
        // Walks the old array's links, because the next fields in the copy are being rewritten.
        // Hashes 2 and 130 share bucket 2 of 128; with 256 buckets they part into 2 and 130.
        for (uint32_t i = t->buckets[b]; i; i = t->items[i].next) {
            uint32_t nbk = items[i].hash & (nb - 1);
            items[i].next = 0;
            // Appending at the tail keeps the chain's order; pushing at the head would reverse it
            // and let an older definition win.
            if (tails[nbk]) items[tails[nbk]].next = i;
            else buckets[nbk] = i;
            tails[nbk] = i;
        }
    }
    std::free(tails);
    std::free(t->buckets);
    std::free(t->items);
    t->buckets = buckets;
    t->items = items;
    t->bucket_count = nb;
    t->item_slots = ns;
    return true;
}

// Searches onward from the cursor and wraps past slot 0, so each usable slot is tried before 0
// reports a full table.
static uint32_t find_free_slot(mh_table *t) {
    uint32_t n = t->item_slots;
    uint32_t c = t->cursor % n;
    if (c != 0 && !t->items[c].key) return c;
    for (uint32_t k = 0; k + 1 < n; k++) {
        c = (c + 1) % n;
        if (c == 0) c = 1;
        if (!t->items[c].key) {
            t->cursor = c;
            return c;
        }
    }
    return 0;
}

// The item index, or 0.
static uint32_t mh_put(mh_table *t, const char *key, fs_word *owner, fs_word *value) {
    if (!t || !key) return 0;
    size_t length = std::strlen(key);
    // The constructors here leave unique at 0, so a repeated name gets a second item that hides
    // the first until it is deleted.
    if (t->unique) {
        uint32_t i = mh_find(t, key, length, owner);
        if (i) { t->items[i].value = value; return i; }
    }
    uint32_t h = hashfunc_key_str(key, length, fhash_owner_key(owner));
    uint32_t slot = find_free_slot(t);
    // Growth doubles the slots, so the search after a successful one finds room. A fixed table, or
    // one that cannot grow, makes the put fail with 0.
    while (!slot) {
        if (!t->growable || !mh_grow(t)) return 0;
        slot = find_free_slot(t);
    }
    t->cursor = slot;
    // Computed only after any growth, since bucket_count may have changed. The new item then goes
    // to the head of its chain.
    uint32_t b = h & (t->bucket_count - 1);
    t->items[slot] = mh_item{key, owner, value, h, t->buckets[b]};
    t->buckets[b] = slot;
    return slot;
}

// The caller must drop its copy of the item number afterwards, as word_detach does: the slot may
// soon hold another word. Item 0, out-of-range numbers and free slots are ignored.
void mh_del_item(mh_table *t, uint32_t item) {
    if (!t || item == 0 || item >= t->item_slots || !t->items[item].key) return;
    // The stored hash locates the bucket, so neither the key text nor the owner word is read here.
    uint32_t b = t->items[item].hash & (t->bucket_count - 1);
    // link points at whichever field leads to the item, the bucket itself or a predecessor's next,
    // so removing the head needs no special case.
    uint32_t *link = &t->buckets[b];
    while (*link && *link != item) link = &t->items[*link].next;
    if (*link == item) *link = t->items[item].next;
    t->items[item] = mh_item{};
    // Makes the freed slot the first candidate for the next put.
    t->cursor = item;
}

uint32_t fhash_put_dict(mh_table *t, fs_word *word) {
    if (!word || !word->name) return 0;
    return mh_put(t, word->name, word->voc, word);
}

fs_word *fhash_get_dict(const mh_table *t, const char *name, size_t length, const fs_word *owner) {
    uint32_t i = mh_find(t, name, length, owner);
    return i ? t->items[i].value : nullptr;
}

// Removes the newest match only, so an older definition under the same key becomes visible again.
// When nothing matches, mh_find gives 0 and mh_del_item ignores it.
void fhash_del_dict(mh_table *t, const char *name, const fs_word *owner) {
    if (!name) return;
    mh_del_item(t, mh_find(t, name, std::strlen(name), owner));
}

static void dump_table(mh_table *t, bool items) {
    enum { MAX_LEN = 256 };
    uint32_t lengths[MAX_LEN] = {};
    uint32_t used = 0, total = 0, longest = 0;
    int top[3] = {-1, -1, -1};
    for (uint32_t bk = t->bucket_count; bk-- > 0;) {
        uint32_t len = 0;
        for (uint32_t i = t->buckets[bk]; i; i = t->items[i].next) {
            len++;
            if (items) std::printf("  bucket #%d key '%s' value %p\n", static_cast<int>(bk), t->items[i].key,
                                   static_cast<void *>(t->items[i].value));
        }
        if (len) used++;
        total += len;
        // The last entry collects every chain of 255 items or more, which keeps the index inside
        // the array.
        lengths[len < MAX_LEN ? len : MAX_LEN - 1]++;
        if (len > longest) {
            longest = len;
            top[2] = top[1];
            top[1] = top[0];
            top[0] = static_cast<int>(bk);
        }
    }
    t->buckets_used = used;
    // An item listing ends here without the summary, which is why dict_dump_hash_table asks for
    // the statistics separately.
    if (items) return;
    for (int len = 0; len < MAX_LEN; len++)
        if (lengths[len]) std::printf("  %d items chains: %d\n", len, static_cast<int>(lengths[len]));
    std::printf("  %d items, %d longest chain (top 3 buckets #%d, #%d, #%d)\n", static_cast<int>(total),
                static_cast<int>(longest), top[0], top[1], top[2]);
    std::printf("%u table size (%lu bytes) %u buckets used\n%u item slots (%lu bytes load)\n%lu total bytes\n",
                t->bucket_count, static_cast<unsigned long>(t->bucket_count) * 4, used, t->item_slots,
                static_cast<unsigned long>(t->item_slots) * 20,
                (static_cast<unsigned long>(t->bucket_count) + 5ul * t->item_slots) * 4);
}

void fhash_dump_stats(mh_table *t) {
    if (t) dump_table(t, false);
}

void fhash_dump_dict(mh_table *t) {
    if (t) dump_table(t, true);
}
