// The I/O-failure sweep: a save (or a load and the save after it) is run again
// and again with its nth file operation failing, n = 1, 2, ... until a run in
// which no operation failed, for each errno of a table. Every run must leave the
// old file byte for byte or the new one whole, claim success only for the new
// one, and leave no temporary after the next start's sweep of strays.
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "framework/core/file_fault.h"
#include "framework/core/file_whole.h"

namespace io_sweep {

struct FAULT {
    const char *name;
    int err;
    int flags;  // FILE_FAULT_ bits
};

struct PATH {
    const char *name;
    std::string folder;                 // where the file and its temporaries live
    std::function<void()> setup;        // puts the old file (and anything else) in place
    std::function<bool()> run;          // the save, or the load and the player's save after it; true when it said it saved
    std::function<std::string()> read;  // the file as it is on disk
    std::string old_bytes, new_bytes;   // before, and after a save that went through
};

struct TALLY {
    int64_t operations = 0;  // counted in the run that nothing failed
    int runs = 0, kept = 0, replaced = 0, failures_said = 0;
};

// A save's: a disk that stays full, EIO, EACCES, EINTR, a short write on a full disk.
inline const FAULT SAVE_FAULTS[5] = {
    {"ENOSPC", ENOSPC, FILE_FAULT_PERSIST},
    {"EIO", EIO, 0},
    {"EACCES", EACCES, 0},
    {"EINTR", EINTR, 0},
    {"short write, ENOSPC", ENOSPC, FILE_FAULT_SHORT | FILE_FAULT_PERSIST},
};

// A load's.
inline const FAULT LOAD_FAULTS[4] = {
    {"EIO", EIO, 0},
    {"EACCES", EACCES, 0},
    {"EINTR", EINTR, 0},
    {"ENOMEM", ENOMEM, 0},
};

// A save the player insisted on keeps the old file aside first (a second link,
// or the file moved where links cannot be made) and then fails: every operation
// of the kinds from the first on fails; the link, when in them, fails as on a
// file system without links.
struct KEPT_FAULT {
    const char *name;
    unsigned ops;
    int err;
};
inline const KEPT_FAULT KEPT_SAVE_FAULTS[6] = {
    {"kept as a link, no temporary", 1u << FILE_OP_OPEN, ENOSPC},
    {"kept as a link, a write failing", 1u << FILE_OP_WRITE, ENOSPC},
    {"kept as a link, the rename failing", 1u << FILE_OP_RENAME, EIO},
    {"moved aside, no temporary", (1u << FILE_OP_LINK) | (1u << FILE_OP_OPEN), EPERM},
    {"moved aside, a write failing", (1u << FILE_OP_LINK) | (1u << FILE_OP_WRITE), EPERM},
    {"moved aside, the flush failing", (1u << FILE_OP_LINK) | (1u << FILE_OP_SYNC), EPERM},
};
inline void plan_kept_fault(const KEPT_FAULT &f) { file_fault_plan(1, f.err, f.ops, FILE_FAULT_PERSIST); }

// The backups beside path ("<path>.bak", "<path>.bak2" ..): "" when none.
inline std::string backups_of(const std::string &path) {
    const std::filesystem::path p(path);
    const std::string base = p.filename().string() + ".bak";
    std::string found;
    std::error_code e;
    for (const auto &f : std::filesystem::directory_iterator(p.parent_path(), e))
        if (f.path().filename().string().compare(0, base.size(), base) == 0) found += f.path().filename().string() + " ";
    return found;
}

// Temporaries the next start's sweep of strays would leave: "" when none.
inline std::string strays_left(const std::string &folder) {
    timespec later{};
    clock_gettime(CLOCK_REALTIME, &later);
    later.tv_sec += 10;  // the next start comes after every save of this one
    file_whole_remove_strays(folder.c_str(), nullptr, &later, 4);
    std::string left;
    std::error_code e;
    for (const auto &f : std::filesystem::recursive_directory_iterator(folder, e))
        if (f.path().filename().string().find(".tmp-") != std::string::npos) left += f.path().string() + " ";
    return left;
}

// One sweep; the outcome is printed as one line for the report and returned.
inline TALLY sweep(const PATH &path, const FAULT &fault) {
    TALLY t;
    constexpr int64_t MOST = 400;  // far above any path's operations
    for (int64_t n = 1; n <= MOST; ++n) {
        SCOPED_TRACE(std::string(path.name) + ", " + fault.name + ", operation " + std::to_string(n));
        path.setup();
        file_fault_plan(n, fault.err, FILE_OPS_ALL, fault.flags);
        const bool ok = path.run();
        const int hit = file_fault_hit();
        const int64_t counted = file_fault_counted();
        file_fault_off();
        const std::string now = path.read();
        ++t.runs;
        EXPECT_TRUE(now == path.old_bytes || now == path.new_bytes) << "the file holds " << now.size() << " bytes";
        if (ok) {
            EXPECT_EQ(now, path.new_bytes) << "said saved, but the file is not the new one";
        }
        if (now == path.old_bytes) ++t.kept;  // a load's new bytes are its old ones
        else if (now == path.new_bytes) ++t.replaced;
        if (!ok) ++t.failures_said;
        const std::string strays = strays_left(path.folder);
        EXPECT_EQ(strays, "");
        if (hit < 0) {  // nothing failed: the save went through
            EXPECT_TRUE(ok);
            EXPECT_EQ(now, path.new_bytes);
            t.operations = counted;
            break;
        }
        if (n == MOST) {
            ADD_FAILURE() << "still failing at operation " << n;
        }
    }
    std::printf("[ io sweep ] %s, %s: %lld operations; %d runs: %d kept the old file, %d the new one whole, %d said they failed\n",
                path.name, fault.name, static_cast<long long>(t.operations), t.runs, t.kept, t.replaced,
                t.failures_said);
    return t;
}

// Every fault of the table over one path. Its new bytes are what a run with no
// failure leaves; for a load (round_trip) that is what it read, saved again.
template <size_t N>
void sweep_table(PATH path, const FAULT (&faults)[N], bool round_trip) {
    path.setup();
    ASSERT_TRUE(path.run()) << path.name << ": no run without a failure went through";
    path.new_bytes = path.read();
    if (round_trip) {
        EXPECT_EQ(path.new_bytes, path.old_bytes) << "a whole load saves what it read";
    }
    for (const FAULT &f : faults) {
        const TALLY t = sweep(path, f);
        EXPECT_GT(t.operations, 0);
        EXPECT_GE(t.runs, 2);
    }
}

}  // namespace io_sweep
