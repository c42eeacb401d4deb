// The bridge as the program sees it (no store client here), and the same
// source over a fake store that can be told to answer "running".
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "bridge/vendlink.h"

namespace {

// KV2T_BINARY_DIR must be defined by the build as a string literal naming the build directory.
const std::string kLibDir = std::string(KV2T_BINARY_DIR) + "/bridge/";

// Reads the library's dynamic symbol table with nm, which has to be on the path. Comparing whole
// sets makes an extra export fail the test just as a missing one does.
TEST(Vendlink, ExportsExactlyTheEightNames) {
    std::string cmd = "nm -D --defined-only " + kLibDir + "libvendlink.so";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        char addr[64], type[8], name[256];
        // Each width is one less than its buffer, leaving room for the terminating zero. Lines
        // without three fields are passed over.
        if (sscanf(line, "%63s %7s %255s", addr, type, name) == 3) names.insert(name);
    }
    // A failed nm is reported here as such, before its empty output could look like a library
    // without exports.
    ASSERT_EQ(pclose(p), 0);
    std::set<std::string> want = {"steam_api_get_achievement_icon", "steam_api_init", "steam_api_is_steam_running",
                                  "steam_api_persona_name", "steam_api_set_achievement", "steam_api_set_stat",
                                  "steam_api_shutdown", "steam_api_store_stats"};
    EXPECT_EQ(names, want);
}

TEST(Vendlink, NoClientAnswersZeroAndSaysNothing) {
    // Both streams are captured from before the first call, so a message from any call below,
    // shutdown included, fails the test.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {  // before any init, then after one that failed
        EXPECT_EQ(steam_api_set_achievement("ACH_WIN"), 0);
        EXPECT_EQ(steam_api_set_stat("kills", 3), 0);
        EXPECT_EQ(steam_api_store_stats(), 0);
        EXPECT_EQ(steam_api_get_achievement_icon("ACH_WIN"), 0);
        EXPECT_EQ(steam_api_persona_name(), nullptr);
        EXPECT_EQ(steam_api_is_steam_running(), 0);
        EXPECT_EQ(steam_api_init(), 0);
    }
    steam_api_shutdown();
    EXPECT_EQ(steam_api_persona_name(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// libvendlink_fake.so, loaded fresh for each test.
class FakeStore : public testing::Test {
protected:
    void SetUp() override {
        // RTLD_LOCAL keeps this library's steam_api_ names apart from the ones the test program
        // calls directly. RTLD_NOW makes an unresolved symbol fail here and not at some later
        // call.
        lib = dlopen((kLibDir + "libvendlink_fake.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        bind(init, "steam_api_init");
        bind(running, "steam_api_is_steam_running");
        bind(shutdown, "steam_api_shutdown");
        bind(persona, "steam_api_persona_name");
        bind(set_ach, "steam_api_set_achievement");
        bind(set_stat, "steam_api_set_stat");
        bind(store, "steam_api_store_stats");
        bind(icon, "steam_api_get_achievement_icon");
        bind(f_running, "fake_store_set_running");
        bind(f_name, "fake_store_set_name");
        bind(f_icon, "fake_store_set_icon");
        bind(f_answer, "fake_store_set_answer");
        bind(f_early, "fake_store_early_calls");
        bind(f_calls, "fake_store_calls");
        bind(f_inits, "fake_store_inits");
        bind(f_shutdowns, "fake_store_shutdowns");
        bind(f_asks, "fake_store_running_asks");
        bind(f_last_name, "fake_store_last_name");
        bind(f_last_value, "fake_store_last_value");
        // dlopen hands back a library that is still loaded together with its old counters. A zero
        // here shows that the previous test's copy was really unloaded.
        ASSERT_EQ(f_inits(), 0) << "the fake library was not loaded fresh";
    }
    // gtest runs this even after a fatal failure in SetUp, when lib may still be null.
    void TearDown() override {
        if (lib) dlclose(lib);
    }
    // The signature comes from the member passed in, and dlsym cannot check it, so each pointer
    // below has to match its export by hand. The function returns void because the ASSERT macros
    // require it.
    template <typename F>
    void bind(F &fn, const char *name) {
        fn = reinterpret_cast<F>(dlsym(lib, name));
        ASSERT_NE(fn, nullptr) << name;
    }
    // Every export that reaches an interface, answering 0 or null when the flag is 0.
    void expect_all_refused() {
        EXPECT_EQ(set_ach("ACH_WIN"), 0);
        EXPECT_EQ(set_stat("kills", 5), 0);
        EXPECT_EQ(store(), 0);
        EXPECT_EQ(icon("ACH_WIN"), 0);
        EXPECT_EQ(persona(), nullptr);
    }

    void *lib = nullptr;
    int32_t (*init)() = nullptr;
    int32_t (*running)() = nullptr;
    void (*shutdown)() = nullptr;
    const char *(*persona)() = nullptr;
    int32_t (*set_ach)(const char *) = nullptr;
    int32_t (*set_stat)(const char *, int32_t) = nullptr;
    int32_t (*store)() = nullptr;
    int32_t (*icon)(const char *) = nullptr;
    void (*f_running)(int) = nullptr;
    void (*f_name)(const char *) = nullptr;
    void (*f_icon)(int) = nullptr;
    void (*f_answer)(int) = nullptr;
    int (*f_early)() = nullptr;
    int (*f_calls)() = nullptr;
    int (*f_inits)() = nullptr;
    int (*f_shutdowns)() = nullptr;
    int (*f_asks)() = nullptr;
    const char *(*f_last_name)() = nullptr;
    int32_t (*f_last_value)() = nullptr;
};

TEST_F(FakeStore, NothingReachesTheStoreBeforeAGoodInit) {
    // The store is ready to answer, so a refusal now can only come from the bridge's own flag.
    f_running(1);
    expect_all_refused();  // before any init, though the store would answer
    f_running(0);
    EXPECT_EQ(init(), 0);
    expect_all_refused();  // after an init that failed
    EXPECT_EQ(f_inits(), 1);
    // The fake counts every interface call and context request, so zero proves the refusals were
    // made without asking it.
    EXPECT_EQ(f_calls(), 0);
    EXPECT_EQ(f_early(), 0);
}

TEST_F(FakeStore, RunningStorePassesCallsThrough) {
    f_running(1);
    f_name("Ada");
    // A handle that needs more than 16 bits: cut to 16 it would come back as 0x1234.
    f_icon(0x7ff01234);
    EXPECT_EQ(init(), 1);
    EXPECT_STREQ(persona(), "Ada");
    EXPECT_EQ(set_ach("ACH_FIRST_BLOOD"), 1);
    EXPECT_STREQ(f_last_name(), "ACH_FIRST_BLOOD");
    // A negative value shows that the sign survives the trip.
    EXPECT_EQ(set_stat("zombies_killed", -7), 1);
    EXPECT_STREQ(f_last_name(), "zombies_killed");
    EXPECT_EQ(f_last_value(), -7);
    EXPECT_EQ(store(), 1);
    EXPECT_EQ(icon("ACH_FIRST_BLOOD"), 0x7ff01234);  // the handle whole
    // The bridge stays initialised and the store itself now says no, so these zeros are its
    // answers passed on.
    f_answer(0);
    EXPECT_EQ(set_ach("ACH_FIRST_BLOOD"), 0);
    EXPECT_EQ(store(), 0);
    EXPECT_EQ(f_early(), 0);
}

TEST_F(FakeStore, FlagFollowsTheLastInitAndSurvivesShutdown) {
    f_running(1);
    ASSERT_EQ(init(), 1);
    shutdown();
    EXPECT_EQ(f_shutdowns(), 1);
    // Compared with an earlier count and not a fixed number, because fetching the context adds to
    // the count as well.
    int before = f_calls();
    EXPECT_EQ(store(), 1);  // the flag stays set: the call still reaches the store
    EXPECT_GT(f_calls(), before);

    f_running(0);
    EXPECT_EQ(init(), 0);  // a second init overwrites the flag
    before = f_calls();
    expect_all_refused();
    // An unchanged count shows that the failed init closed the way to the store again, even though
    // the earlier one had succeeded.
    EXPECT_EQ(f_calls(), before);
}

// No init is called here at all: these two exports do not depend on the flag, and the fake counts
// them apart from the interface calls.
TEST_F(FakeStore, RunningAndShutdownAlwaysAskTheStore) {
    EXPECT_EQ(running(), 0);
    f_running(1);
    EXPECT_EQ(running(), 1);
    shutdown();
    EXPECT_EQ(f_asks(), 2);
    EXPECT_EQ(f_shutdowns(), 1);
    EXPECT_EQ(f_early(), 0);
}

}  // namespace
