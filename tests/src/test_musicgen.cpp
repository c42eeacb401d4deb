// The sample music generator (tools/musicgen) over the data tree it wrote:
// the same bytes every run, and each track a WAV the mixer plays at its own
// rate, at a level under the ceiling.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

const char *const musicgen_tracks[] = {"title.wav", "road.wav", "mission.wav", "night.wav"};

std::vector<char> musicgen_bytes(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run_musicgen(const fs::path &out) {
    std::string gen = KV2T_MUSICGEN, dir = out.string();
    char *argv[] = {gen.data(), dir.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, gen.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t le(const std::vector<char> &b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

}  // namespace

TEST(MusicGen, WritesTheSameBytesAsTheDataTreeHolds) {
    char tmpl[] = "/tmp/kv2t_musicgen_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    ASSERT_EQ(run_musicgen(dir), 0);
    for (const char *name : musicgen_tracks) {
        const auto shipped = musicgen_bytes(fs::path("data/music") / name);
        EXPECT_GT(shipped.size(), 44u) << name;
        EXPECT_TRUE(musicgen_bytes(dir / name) == shipped) << name;
    }
    fs::remove_all(dir);
}

// 16-bit mono PCM at the mixing rate, between 10 and 25 seconds, loud enough
// to hear and with its peaks under a third of full scale: the sound effects
// mix on top.
TEST(MusicGen, EachTrackIsAShortLoopUnderTheCeiling) {
    for (const char *name : musicgen_tracks) {
        SCOPED_TRACE(name);
        const auto b = musicgen_bytes(fs::path("data/music") / name);
        ASSERT_GT(b.size(), 44u);
        EXPECT_EQ(std::string(b.data(), 4), "RIFF");
        EXPECT_EQ(std::string(b.data() + 8, 8), "WAVEfmt ");
        EXPECT_EQ(le(b, 20, 2), 1u);      // PCM
        EXPECT_EQ(le(b, 22, 2), 1u);      // mono
        EXPECT_EQ(le(b, 24, 4), 22050u);  // the mixer's rate: played unconverted
        EXPECT_EQ(le(b, 34, 2), 16u);
        EXPECT_EQ(std::string(b.data() + 36, 4), "data");
        ASSERT_EQ(le(b, 40, 4), b.size() - 44);
        std::vector<double> x((b.size() - 44) / 2);
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<int16_t>(le(b, 44 + 2 * i, 2)) / 32768.0;
        const double seconds = static_cast<double>(x.size()) / 22050;
        EXPECT_GE(seconds, 10);
        EXPECT_LE(seconds, 25);
        double sq = 0, peak = 0;
        for (double v : x) {
            sq += v * v;
            peak = std::max(peak, std::fabs(v));
        }
        const double rms_db = 20 * std::log10(std::sqrt(sq / static_cast<double>(x.size())));
        EXPECT_LE(peak, 0.33);  // room for the sound effects on top
        EXPECT_GE(rms_db, -26);
        EXPECT_LE(rms_db, -16);
    }
}
