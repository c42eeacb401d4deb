// Dictionary, hash table and word handles.
#include <cstring>

#include "forth/fhash.h"
#include "forth_fixture.h"

TEST(Hash, FiguresOfAbc) {
    EXPECT_EQ(hashfunc_key_str("abc", 3, 0), 0x84145967u);
    // The same key gives another hash when the third argument changes.
    EXPECT_EQ(hashfunc_key_str("abc", 3, 0x1000), 0x84944967u);
    EXPECT_EQ(hashfunc_key_str("", 0, 0), 0u);
}

// Works on a bare dictionary with no system around it. Each test gets a fresh one, and the
// reference taken in SetUp is given back in TearDown. A null vocabulary in get means the global
// names.
struct Dict : ::testing::Test {
    fs_dict *d = nullptr;
    void SetUp() override { d = dict_create(0); }
    void TearDown() override { dict_release(d); }
    fs_word *get(const char *name, fs_word *voc = nullptr) { return dict_get(d, name, std::strlen(name), voc); }
};

TEST_F(Dict, GrowthKeepsEveryWord) {
    char name[16];
    for (int k = 0; k < 127; k++) {
        std::snprintf(name, sizeof name, "w%d", k);
        ASSERT_NE(dict_add_word(d, name, nullptr, 0), nullptr);
    }
    EXPECT_EQ(fhash_dict_size(d->hash), 128u);
    ASSERT_NE(dict_add_word(d, "w127", nullptr, 0), nullptr);
    // The 128th word is the one that doubles the table. All words are looked up again afterwards,
    // because growing has to keep each of them reachable.
    EXPECT_EQ(fhash_dict_size(d->hash), 256u);
    for (int k = 0; k < 128; k++) {
        std::snprintf(name, sizeof name, "w%d", k);
        fs_word *w = get(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_STREQ(w->name, name);
    }
}

TEST_F(Dict, RedefineForgetAndVocabularies) {
    fs_word *old_foo = dict_add_word(d, "foo", nullptr, 0);
    fs_word *voc = dict_add_word(d, "voc", nullptr, 0);
    fs_word *in_voc = dict_add_word(d, "bar", voc, 0);
    fs_word *new_foo = dict_add_word(d, "foo", nullptr, 0);
    // Both words named foo exist at this point, and the newer one hides the older.
    EXPECT_EQ(get("foo"), new_foo);
    EXPECT_EQ(get("bar"), nullptr);
    EXPECT_EQ(get("bar", voc), in_voc);
    // Forgetting removes a word and everything added after it. new_foo is the newest, so it goes
    // alone and the old foo shows again.
    EXPECT_EQ(dict_forget(d, new_foo), 1);
    EXPECT_EQ(get("foo"), old_foo);
    EXPECT_EQ(dict_forget(d, old_foo), 1);  // older, then newer: nothing left behind
    EXPECT_EQ(get("foo"), nullptr);
    // voc was added after old_foo and is gone by now too; the pointer serves only as a lookup key
    // here.
    EXPECT_EQ(get("bar", voc), nullptr);
    EXPECT_EQ(d->newest, nullptr);
    // Slot 0 is left out because index 0 stands for a word that is not in the table.
    for (uint32_t i = 1; i < d->hash->item_slots; i++) EXPECT_EQ(d->hash->items[i].key, nullptr);
}

TEST_F(Dict, NamelessAndHidden) {
    fs_word *a = dict_add_word(d, "a", nullptr, 0);
    fs_word *anon = dict_add_word(d, "", nullptr, 0);
    // A word with an empty name is in the list of words but not in the hash table, so its item
    // index stays 0.
    EXPECT_EQ(dict_get_last(d), anon);
    EXPECT_EQ(anon->item, 0u);
    dict_add_word(d, "h", nullptr, FS_FLAG_HIDDEN);
    // The hidden word is newer than anon, yet the walk from the newest word passes over it.
    EXPECT_EQ(dict_get_last(d), anon);
    EXPECT_EQ(dict_get_first(d), a);
    EXPECT_EQ(dict_get_linear(d, "h", 1, nullptr), nullptr);
}

TEST_F(Dict, DeletedSlotIsReusedFirst) {
    dict_add_word(d, "a", nullptr, 0);
    fs_word *b = dict_add_word(d, "b", nullptr, 0);
    // The slot has to be read before dict_del, after which b must no longer be used.
    uint32_t slot = b->item;
    dict_del(d, b);
    fs_word *c = dict_add_word(d, "c", nullptr, 0);
    EXPECT_EQ(c->item, slot);
}

TEST_F(Dict, RenameRefilesTheWord) {
    fs_word *w = dict_add_word(d, "old", nullptr, 0);
    // Renaming has to take the entry out under the old key and file it under the new one. A null
    // name only takes it out, and the word itself lives on with item 0.
    dict_set_name(w, "new");
    EXPECT_EQ(get("old"), nullptr);
    EXPECT_EQ(get("new"), w);
    dict_set_name(w, nullptr);
    EXPECT_EQ(get("new"), nullptr);
    EXPECT_EQ(w->item, 0u);
}

TEST_F(Dict, HandlesGoStaleWithTheirWord) {
    fs_word *w = dict_add_word(d, "x", nullptr, 0);
    // A handle carries a generation besides its slot, so a word that later takes over the same
    // slot gets a different handle and the old one resolves to null.
    fs_handle h = fs_word_to_handle(w);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(fs_handle_to_word(h), w);
    dict_del(d, w);
    EXPECT_EQ(fs_handle_to_word(h), nullptr);
    fs_word *again = dict_add_word(d, "y", nullptr, 0);  // may reuse the slot, not the generation
    EXPECT_NE(fs_word_to_handle(again), h);
    EXPECT_EQ(fs_handle_to_word(h), nullptr);
    EXPECT_EQ(fs_handle_to_word(0), nullptr);
    EXPECT_EQ(fs_handle_to_word(0xFFFFFFFFu), nullptr);
}

using DictSystem = ForthFixture;

TEST_F(DictSystem, ReferenceToForgottenWordIsBad) {
    // The reference pushed by the tick outlives foo on the stack, and execute must notice this
    // instead of following it.
    ASSERT_EQ(eval(": foo 1 ; ' foo forget foo"), 0);
    EXPECT_EQ(eval("execute"), FS_ERR_BAD_REFERENCE);
    fs_reset(&sys);
    ASSERT_EQ(eval(": bar 2 ;"), 0);
    fs_handle h = fs_word_to_handle(fs_find_word_handle(&sys, "bar"));
    ASSERT_EQ(eval("forget bar"), 0);
    fs_push_handle(&sys, h);
    // The push happens outside a run, so the error is only recorded in last_result.
    EXPECT_EQ(sys.last_result, FS_ERR_BAD_REFERENCE);
}
