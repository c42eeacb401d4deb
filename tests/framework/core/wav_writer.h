// Writes the WAV files the sound tests play: a 44-byte header, then the data as given.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A path in the test folder of this process: ctest runs tests side by side.
inline std::string wav_temp_path(const std::string &name) {
    return ::testing::TempDir() + "kv2t_wav_" + std::to_string(getpid()) + "_" + name;
}

// `declared` overrides the data size field when non-negative; riff and wave the two tags.
inline std::string write_wav(const std::string &name, int channels, int rate, int bits,
                             const std::vector<uint8_t> &data, long declared = -1, const char *riff = "RIFF",
                             const char *wave = "WAVE") {
    std::string path = wav_temp_path(name);
    FILE *f = std::fopen(path.c_str(), "wb");
    auto u16 = [f](uint32_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    auto u32 = [f](uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    uint32_t size = declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(data.size());
    std::fwrite(riff, 1, 4, f);
    u32(36 + size);
    std::fwrite(wave, 1, 4, f);
    std::fwrite("fmt ", 1, 4, f);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(channels * bits / 8);
    u16(bits);
    std::fwrite("data", 1, 4, f);
    u32(size);
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    return path;
}

// Mono 16-bit samples, little-endian.
inline std::vector<uint8_t> pcm16(const std::vector<int16_t> &samples) {
    std::vector<uint8_t> d;
    for (int16_t s : samples) {
        d.push_back(uint8_t(s));
        d.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return d;
}
