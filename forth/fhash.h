// Chained hash table keyed by (name, vocabulary word), holding words.
#pragma once
#include "forth/ftypes.h"

struct mh_item {
    const char *key;   // the word's name text, borrowed from the word; null = free slot
    fs_word *owner;    // vocabulary word, null for global
    fs_word *value;    // the word
    uint32_t hash;     // hash of key and the owner's 32-bit identity
    uint32_t next;     // next item of the chain, 0 = end
};

struct mh_table {
    uint32_t cursor;        // slot where the search for a free slot starts
    uint32_t buckets_used;  // statistic, filled by the statistics dump
    uint32_t bucket_count;  // power of two
    uint32_t item_slots;    // bucket_count << shift
    uint32_t shift;
    uint32_t *buckets;      // item index per bucket, 0 = empty
    mh_item *items;         // slot 0 never used
    uint8_t growable;       // a full table doubles instead of refusing
    uint8_t unique;         // a put of an existing key replaces its value
};

// --- hash of a text and an owner identity (signed bytes, unsigned 32-bit arithmetic)
uint32_t hashfunc_key_str(const char *text, size_t length, uint32_t owner);

// --- tables
mh_table *fhash_new_dict_ex(uint32_t bucket_count, uint32_t shift);  // growable
mh_table *fhash_new_dict();                                          // 128 buckets, shift 1
void fhash_free_dict(mh_table *t);
uint32_t fhash_dict_size(const mh_table *t);  // bucket count
uint32_t fhash_dict_load(const mh_table *t);  // item slots

// --- items
void mh_del_item(mh_table *t, uint32_t item);  // unlinks one item and frees its slot
uint32_t fhash_put_dict(mh_table *t, fs_word *word);  // files under (name, vocabulary); item index or 0
fs_word *fhash_get_dict(const mh_table *t, const char *name, size_t length, const fs_word *owner);
void fhash_del_dict(mh_table *t, const char *name, const fs_word *owner);  // first item under the key

// --- dumps to standard output
void fhash_dump_stats(mh_table *t);
void fhash_dump_dict(mh_table *t);
