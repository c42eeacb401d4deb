// fuzz_seeds OUT GAMEDATA: writes starting inputs for the settings, WAV and
// sheet harnesses into OUT/<harness>/: a default settings file and cut-down
// ones, tiny hand-made WAV headers, and every generated sheet small enough
// to fuzz quickly, each behind the byte that picks its row. Last, from the
// data tree, a call of each word the sample scripts boot (OUT/vocab/) and
// the names as a dictionary (OUT/vocab.dict); the name lists and the room
// file as they are, and a slots file of a few rolled characters, whole and
// as records.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/wrapper_file.h"
#include "fuzz/fuzz_entries.h"
#include "src/character.h"
#include "src/charmake.h"
#include "src/custom_chars.h"
#include "src/graphics.h"
#include "src/scripting.h"
#include "src/settings.h"

namespace {

namespace fs = std::filesystem;

// Opens with truncation, so a repeated run replaces the old seed; the folder has to exist already,
// as opening a stream creates none.
void put(const fs::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Appends the low n bytes of x, lowest first: x = 116 with n = 4 gives 116, 0, 0, 0. n must not
// exceed 4, since a shift by 32 is undefined.
void le(std::vector<uint8_t> &v, uint32_t x, int n) {
    for (int k = 0; k < n; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
}

// A 44-byte header, then frames * block sample bytes. For mono16 the block is 2, so 40 frames give
// 80 data bytes and a file of 124. A claimed size of 0 means the true one; another value changes
// the data chunk's length field alone.
std::vector<uint8_t> wav(int channels, int rate, int bits, int frames, uint32_t data_bytes_claimed) {
    std::vector<uint8_t> v;
    int block = channels * bits / 8;
    uint32_t data = static_cast<uint32_t>(frames * block);
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's head make the 36.
    le(v, 36 + data, 4);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(v, 16, 4);
    le(v, 1, 2);
    le(v, static_cast<uint32_t>(channels), 2);
    le(v, static_cast<uint32_t>(rate), 4);
    le(v, static_cast<uint32_t>(rate * block), 4);
    le(v, static_cast<uint32_t>(block), 2);
    le(v, static_cast<uint32_t>(bits), 2);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    le(v, data_bytes_claimed ? data_bytes_claimed : data, 4);
    for (uint32_t k = 0; k < data; ++k) v.push_back(static_cast<uint8_t>(k * 37));
    return v;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Returns 2 on a wrong argument count and 1 when the data tree cannot be entered; seeds written
// before that stay.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT GAMEDATA\n");
        return 2;
    }
    fs::path out = argv[1], data = argv[2];
    for (const char *h : {"settings", "wav", "sheet", "roomfile", "btestate", "names", "custchars", "roomplot"})
        fs::create_directories(out / h);
    // With an error code passed, a missing source does not throw: that seed is just left out and
    // the rest still get written.
    std::error_code ec;
    for (const char *h : {"roomfile", "roomplot"})
        fs::copy_file(data / "data" / "roomdefs.txt", out / h / "roomdefs.txt", fs::copy_options::overwrite_existing, ec);
    for (const char *n : {"mnames.txt", "fnames.txt"})
        fs::copy_file(data / "data" / n, out / "names" / n, fs::copy_options::overwrite_existing, ec);

    settings_defaults();
    std::vector<uint8_t> s(reinterpret_cast<const uint8_t *>(settings), reinterpret_cast<const uint8_t *>(settings) + SETTINGS_BYTES);
    put(out / "settings" / "defaults", s);
    put(out / "settings" / "short", std::vector<uint8_t>(s.begin(), s.begin() + 64));
    put(out / "settings" / "empty", {});

    put(out / "wav" / "mono16", wav(1, 22050, 16, 40, 0));
    put(out / "wav" / "stereo8", wav(2, 11025, 8, 40, 0));
    put(out / "wav" / "stereo16-44k", wav(2, 44100, 16, 30, 0));
    // Holds 16 bytes of samples while its data chunk claims 100000.
    put(out / "wav" / "claims-more", wav(1, 22050, 16, 8, 100000));
    put(out / "wav" / "header-only", wav(1, 22050, 16, 0, 0));

    constexpr uintmax_t SMALL = 16384;
    auto sheet = [&](int row, const char *file, const std::string &name) {
        fs::path p = data / file;
        std::error_code ec;
        // On failure file_size returns the largest uintmax_t, so a file whose size cannot be read
        // is skipped as too big.
        if (!fs::is_regular_file(p, ec) || fs::file_size(p, ec) > SMALL) return;
        std::vector<uint8_t> bytes = read_file(p);
        // fuzz_sheet takes this byte modulo GFX_SHEET_COUNT + 2, so a row that fits a byte comes
        // back unchanged.
        bytes.insert(bytes.begin(), static_cast<uint8_t>(row));
        put(out / "sheet" / name, bytes);
    };
    for (int i = 0; i < GFX_SHEET_COUNT; ++i) sheet(i, gfx_sheets[i].file, "row" + std::to_string(i));
    // The two numbers past the last row are those fuzz_sheet sends to the font and palette
    // loaders.
    sheet(GFX_SHEET_COUNT, GFX_FONT_FILE, "font");
    sheet(GFX_SHEET_COUNT + 1, GFX_HAIR_PALETTE_FILE, "palette");

    // A building of two groups with roof, side and front bands.
    std::vector<uint8_t> b(2212, 0);
    auto word = [&](size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    for (int e = 0; e < 8; ++e) word(60 + 4 * e, 1 + e);
    for (int r = 1; r < 7; ++r)
        for (int c = 2; c < 12; ++c) {
            // Cells are 5 bytes each, 20 to a row, from offset 668: row 2, column 2 starts at 668
            // + 5 * 42 = 878.
            uint8_t *cell = &b[668 + 5 * (r * 20 + c)];
            // Stays within 1 to 8, the same values the eight words at offset 60 hold, and is never
            // 0.
            cell[0] = static_cast<uint8_t>(1 + (r + c) % 8);
            cell[3] = static_cast<uint8_t>(c % 3);
        }
    b[668 + 5 * (2 * 20 + 2) + 2] = 'R';
    b[668 + 5 * (3 * 20 + 2) + 2] = 'R';
    b[668 + 5 * (5 * 20 + 3) + 2] = 'S';
    b[668 + 5 * (1 * 20 + 5) + 2] = 'F';
    b[668 + 5 * (1 * 20 + 8) + 2] = 'F';
    b[668 + 5 * (4 * 20 + 6) + 2] = '$';
    word(2172 + 4, 1 | 2 | 4);
    word(2172 + 8, 1 | 4);
    put(out / "btestate" / "bands", b);
    // Ends 32 bytes into the cells: six whole ones and two bytes of the seventh.
    put(out / "btestate" / "short", std::vector<uint8_t>(b.begin(), b.begin() + 700));

    fs::create_directories(out / "vocab");
    // Made absolute before the chdir, because the seed writer opens its files after it.
    const std::string vocab = fs::absolute(out / "vocab").string();
    if (chdir(data.c_str()) != 0) return 1;
    std::printf("fuzz_seeds: %d vocab seeds\n", fuzz_vocab_write_seeds(vocab.c_str()));

    fuzz_boot_game();
    // A leading 1 marks this seed as records, where the whole slots file below leads with 0. Each
    // record is a slot index from 0 to 3, then the raw bytes of its CHARACTER.
    std::vector<uint8_t> records{1};
    for (int id = CUSTOM_SLOT_FIRST; id < CUSTOM_SLOT_FIRST + 4; ++id) {
        charmake_roll_a_char(id);
        CHARACTER *c = chara_get_custom(id);
        std::snprintf(c->name, sizeof c->name, "Seed %d", id);  // no name lists here: a slot without a name is empty
        validate_body(id);
        records.push_back(static_cast<uint8_t>(id - CUSTOM_SLOT_FIRST));
        records.insert(records.end(), reinterpret_cast<const uint8_t *>(c), reinterpret_cast<const uint8_t *>(c + 1));
    }
    put(out / "custchars" / "records", records);
    script_do("custchars-save");
    // Read before the save folder is cleared, which would take the file away.
    std::vector<uint8_t> file = read_file(fs::path(wrapper_file_save_path()) / "custchars.txt");
    file.insert(file.begin(), 0);
    put(out / "custchars" / "file", file);
    fuzz_clear_save_folder();
    return 0;
}
