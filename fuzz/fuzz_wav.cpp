// A WAV file: loaded, played on a voice with settings from the file's last
// bytes, and mixed in stereo and mono until it ends or a few buffers went by.
#include <vector>

#include "framework/core/wav_play.h"
#include "fuzz/fuzz_entries.h"

int fuzz_wav(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("sound.wav", data, size);
    if (!path) return 0;
    wave_init(22050, 16);
    WAVE *w = wave_load(path);
    fuzz_clear_scratch();
    if (!w) return 0;
    uint8_t k = size ? data[size - 1] : 0;
    float pitch = 0.25f * static_cast<float>(1 + (k & 15));  // 0.25 .. 4
    float pan = static_cast<float>((k >> 4) & 7) / 3.5f - 1.0f;
    int voice = wave_play(w, 1.0f, pitch, pan, k >> 7);
    std::vector<int16_t> buf(2 * 512);
    for (int n = 0; n < 8 && voice >= 0; ++n) {
        wave_output_stereo(buf.data(), 512);
        wave_output(buf.data(), 512);
    }
    wave_free(w);
    return 0;
}
