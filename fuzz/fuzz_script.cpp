// Script text on a system booted as the game boots its own: the standard
// words, typechk, the prelude, two records for the field words, and the file
// words on the scratch folder. Each input first runs one cell at a time under
// a step budget, so an endless loop is no finding; only an input that ends
// within the budget then runs again, fresh, through the real inner loop.
// Texts are held to 1 MiB and each run to a quarter of a second, so a text
// that doubles itself or a slow loop ends far inside the fuzzer's timeout.

#include <chrono>
#include <cstring>

#include "forth/fsystem.h"
#include "fuzz/fuzz_entries.h"
#include "src/forth_global.h"
#include "src/forth_global_fields.h"
#include "src/forth_global_prelude.h"
#include "src/forth_global_text.h"

namespace {

constexpr long STEP_BUDGET = 20000;
constexpr int32_t TIME_BUDGET_MS = 250;  // a run of slow words: the steps alone do not bound the time
constexpr size_t TEXT_MAX = size_t{1} << 20;  // as the files it may write
constexpr int32_t RECORD_BYTES = 64;

struct Booted {
    ForthHost host{};
    fs_system sys{};
    alignas(8) unsigned char records[2][RECORD_BYTES]{};

    Booted() {
        host.console_write = [](void *, const char *, size_t) {};
        forth_fields_reset();
        forth_set_record_size(1, RECORD_BYTES);
        forth_set_record_size(2, RECORD_BYTES);
        forth_set_folders(fuzz_scratch_folder(), fuzz_scratch_folder());
        fs_sys_init_ex(&sys, 128, 128, 4096);
        fs_set_host(&sys, &host);
        fs_set_string_max(&sys, TEXT_MAX);
        forth_init(&sys);
        fs_register_func(&sys, "typechk", forth_word_typechk, 0);
        const char *names[2] = {"rec", "chr"};
        for (int n = 0; n < 2; ++n) {
            fs_push_user(&sys, records[n], n + 1);
            fs_register_const(&sys, names[n], 0);
            fs_pop(&sys);
        }
        forth_global_prelude_run(&sys);
        fs_reset(&sys);
        // the same start for both runs
        fs_evaluate(&sys, "1 seed!");
    }
    ~Booted() {
        fs_sys_exit(&sys);
        forth_global_exit();
        forth_text_reset();
        forth_fields_reset();
    }
    Booted(const Booted &) = delete;
    Booted &operator=(const Booted &) = delete;
};

// True when the text ended within the budget, in steps and in time.
bool run_stepped(const char *text, size_t size) {
    Booted b;
    if (fs_load_input_span(&b.sys, text, size) != 0) return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIME_BUDGET_MS);
    for (long step = 0; step < STEP_BUDGET; ++step) {
        if (fs_step(&b.sys) != FS_RESULT_STEP) return true;
        if ((step & 63) == 63 && std::chrono::steady_clock::now() > end) return false;
    }
    return false;
}

void run_real(const char *text, size_t size) {
    Booted b;
    // The steps are counted otherwise than one cell at a time: only the clock bounds this run.
    fs_set_budget(&b.sys, 0, TIME_BUDGET_MS);
    if (fs_load_input_span(&b.sys, text, size) == 0) fs_run(&b.sys);
}

}  // namespace

int fuzz_script(const uint8_t *data, size_t size) {
    fuzz_limit_file_size();
    const char *text = reinterpret_cast<const char *>(data);
    bool ended = run_stepped(text, size);
    fuzz_clear_scratch();
    if (ended) run_real(text, size);
    fuzz_clear_scratch();
    return 0;
}
