// Writes the sample music of the data tree: four short tracks composed here
// (chords, bass, a melody, drums) and rendered by a small additive
// synthesizer into 16-bit mono WAV files at the game's mixing rate. Each
// track is one loop: what rings past its end is folded back onto its start
// and the echo runs round the loop, so it repeats without a seam. The drums'
// noise comes from a generator seeded per track: every run writes the same
// bytes.
//
// usage: musicgen OUTPUT_MUSIC_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 22050;
constexpr double TWO_PI = 6.283185307179586;
constexpr double TAIL_S = 4.0;  // the longest release or echo rendered past the loop
// Of full scale: at the default volumes (three quarters each) the music's
// peaks and the sound effects' loudest still stay under the ceiling.
constexpr double PEAK = 0.32;

// sin(2 pi x) for x in 0..1, from a table: the oscillators' one cost.
constexpr int SINE_SIZE = 8192;
double sine_table[SINE_SIZE + 1];  // filled by main
inline double sine01(double x) {
    x -= std::floor(x);
    const double p = x * SINE_SIZE;
    const int i = std::min(static_cast<int>(p), SINE_SIZE - 1);
    return sine_table[i] + (sine_table[i + 1] - sine_table[i]) * (p - i);
}

double midi_hz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }

struct Rng {
    uint32_t s;
    // -1..1
    float noise() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

// A pitched voice: harmonics of one or two slightly detuned oscillators, an
// envelope, and a tone that may close after the attack like a plucked string.
struct Timbre {
    int harmonics;
    double tilt;          // harmonic k at 1 / k^tilt
    bool odd_only;        // hollow, square-like
    double detune_cents;  // 0: one oscillator
    double attack, decay, sustain, release;  // seconds, seconds, level, seconds
    double close = 0;     // how fast the upper harmonics die after the onset (per second)
    double vibrato = 0;   // relative depth at 5 Hz, reached after a third of a second
    double tremolo = 0;   // amplitude depth at 6 Hz
};

const Timbre PAD{8, 1.6, false, 7, 0.6, 1.5, 0.8, 1.2};
const Timbre DARK_PAD{5, 2.2, false, 9, 1.0, 2.0, 0.8, 1.6, 0, 0, 0.25};
const Timbre STRINGS{8, 1.2, false, 5, 0.25, 1.0, 0.9, 0.5, 0, 0.004, 0.15};
const Timbre BASS{8, 1.0, false, 0, 0.005, 0.25, 0.55, 0.06, 3.0};
const Timbre DRONE{6, 1.8, false, 4, 0.3, 2.0, 0.8, 0.9};
const Timbre LEAD{7, 1.3, true, 0, 0.02, 0.4, 0.7, 0.15, 0, 0.004};
const Timbre EERIE{3, 2.0, true, 3, 0.5, 2.0, 0.8, 1.0, 0, 0.012};

struct Song {
    double bpm;
    int bars;
    Rng rng;
    std::vector<float> dry, send;  // the loop plus the tail that is folded back
    size_t loop = 0;

    Song(double b, int n, uint32_t seed) : bpm(b), bars(n), rng{seed} {
        loop = static_cast<size_t>(std::lround(bars * 16 * step_s() * RATE));
        const size_t total = loop + static_cast<size_t>(TAIL_S * RATE);
        dry.assign(total, 0.0f);
        send.assign(total, 0.0f);
    }
    double step_s() const { return 60.0 / bpm / 4.0; }  // a sixteenth
    size_t at(double step) const { return static_cast<size_t>(std::lround(step * step_s() * RATE)); }
    void add(size_t i, float v, float echo) {
        if (i >= dry.size()) return;
        dry[i] += v;
        send[i] += v * echo;
    }
};

// One note of a pitched voice from a sixteenth step, held len steps.
void tone(Song &s, double step, double len, double midi, float vol, const Timbre &t, float echo) {
    const double on_s = len * s.step_s(), f0 = midi_hz(midi);
    const size_t start = s.at(step), n = static_cast<size_t>((on_s + t.release) * RATE);
    const int copies = t.detune_cents > 0 ? 2 : 1;
    int kmax = t.harmonics;
    while (kmax > 1 && kmax * f0 * (1 + t.detune_cents / 1200) > RATE * 0.45) --kmax;  // no aliasing
    std::vector<double> amp(static_cast<size_t>(kmax) + 1, 0.0);
    double norm = 0;
    for (int k = 1; k <= kmax; ++k)
        if (!t.odd_only || k % 2) norm += amp[static_cast<size_t>(k)] = 1.0 / std::pow(k, t.tilt);
    const double step_hz[2] = {f0 * std::pow(2.0, -t.detune_cents / 1200) / RATE,
                               f0 * std::pow(2.0, t.detune_cents / 1200) / RATE};
    double phase[2] = {0, 0.25};
    double level_at_off = 0;
    for (size_t i = 0; i < n; ++i) {
        const double time = static_cast<double>(i) / RATE;
        double env;
        if (time < t.attack) env = time / t.attack;
        else env = t.sustain + (1 - t.sustain) * std::exp(-(time - t.attack) / t.decay);
        if (time < on_s) level_at_off = env;
        else env = level_at_off * (1 - (time - on_s) / t.release);
        if (t.tremolo > 0) env *= 1 - t.tremolo * 0.5 * (1 + sine01(6 * time));
        const double vib = t.vibrato > 0 ? 1 + t.vibrato * sine01(5 * time) * std::min(1.0, time * 3) : 1;
        const double closing = t.close > 0 ? std::exp(-t.close * time) : 1;
        double sum = 0;
        for (int c = 0; c < copies; ++c) {
            phase[c] += (copies == 2 ? step_hz[c] : f0 / RATE) * vib;
            phase[c] -= std::floor(phase[c]);
            // sin(k x) by the recurrence sin(kx) = 2 cos(x) sin((k-1)x) - sin((k-2)x)
            const double c1 = 2 * sine01(phase[c] + 0.25);
            double prev = 0, cur = sine01(phase[c]), fade = 1;
            for (int k = 1; k <= kmax; ++k) {
                sum += amp[static_cast<size_t>(k)] * fade * cur;
                fade *= closing;
                const double next = c1 * cur - prev;
                prev = cur;
                cur = next;
            }
        }
        s.add(start + i, static_cast<float>(vol * env * sum / (norm * copies)), echo);
    }
}

// A struck bell: inharmonic partials, each dying at its own rate.
void bell(Song &s, double step, double midi, float vol, float echo) {
    const double ratio[] = {1.0, 2.0, 2.76, 4.07}, amp[] = {1.0, 0.45, 0.3, 0.15}, life[] = {1.8, 1.0, 0.6, 0.3};
    const double f0 = midi_hz(midi);
    const size_t start = s.at(step), n = static_cast<size_t>(3.5 * RATE);
    for (size_t i = 0; i < n; ++i) {
        const double time = static_cast<double>(i) / RATE;
        double v = 0;
        for (int p = 0; p < 4; ++p) v += amp[p] * std::exp(-time / life[p]) * sine01(f0 * ratio[p] * time);
        v *= std::min(1.0, time * 400);  // a soft strike, no click
        s.add(start + i, static_cast<float>(vol * v / 1.9), echo);
    }
}

// A drum: a sine falling from hi to lo Hz, plus noise; each with its own life.
void drum(Song &s, double step, float vol, double hi, double lo, double tone_life, double noise_amt,
          double noise_life, bool bright_noise) {
    const size_t start = s.at(step), n = static_cast<size_t>(0.6 * RATE);
    double phase = 0, last = 0;
    for (size_t i = 0; i < n; ++i) {
        const double time = static_cast<double>(i) / RATE;
        const double f = lo + (hi - lo) * std::exp(-time / 0.03);
        phase += f / RATE;
        double v = sine01(phase) * std::exp(-time / tone_life);
        const double r = s.rng.noise();
        const double nz = bright_noise ? r - last : r;  // a difference: only the hiss
        last = r;
        v += noise_amt * nz * std::exp(-time / noise_life);
        v *= std::min(1.0, time * 2000);
        s.add(start + i, static_cast<float>(vol * v), 0.0f);
    }
}
void kick(Song &s, double step, float vol) { drum(s, step, vol, 120, 45, 0.16, 0.05, 0.01, false); }
void snare(Song &s, double step, float vol) { drum(s, step, vol, 240, 180, 0.05, 0.7, 0.09, false); }
void hat(Song &s, double step, float vol) { drum(s, step, vol, 0, 0, 0.001, 0.5, 0.025, true); }
void tom(Song &s, double step, float vol, double hz) { drum(s, step, vol, hz * 1.6, hz, 0.22, 0.1, 0.03, false); }

// A chord: root pitch class and its intervals, voiced into one octave from lo.
struct Chord {
    int root;  // pitch class, C = 0
    int third, fifth;
};
constexpr Chord Cm{0, 3, 7}, Dm{2, 3, 7}, E{4, 4, 7}, Em{4, 3, 7}, F{5, 4, 7}, Fm{5, 3, 7}, G{7, 4, 7}, Gm{7, 3, 7},
    Ab{8, 4, 7}, Am{9, 3, 7}, A{9, 4, 7}, Bb{10, 4, 7}, B{11, 4, 7}, D{2, 4, 7}, C{0, 4, 7};
int in_octave(int pc, int lo) { return lo + (((pc - lo) % 12) + 12) % 12; }
void chord(Song &s, double step, double len, const Chord &c, int lo, float vol, const Timbre &t, float echo) {
    for (int iv : {0, c.third, c.fifth}) tone(s, step, len, in_octave(c.root + iv, lo), vol, t, echo);
}

struct Note {
    double step, len;
    int midi;
};
void melody(Song &s, const std::vector<Note> &notes, float vol, const Timbre &t, float echo) {
    for (const Note &n : notes) tone(s, n.step, n.len * 0.92, n.midi, vol, t, echo);
}
void bells(Song &s, const std::vector<Note> &notes, float vol, float echo) {
    for (const Note &n : notes) bell(s, n.step, n.midi, vol, echo);
}

// The loop as heard on its second time round: the tail folded onto the start,
// then an echo of the send that runs round the loop, then the level.
std::vector<int16_t> finish(Song &s, double delay_steps, float feedback, float wet, float rms_target) {
    const size_t L = s.loop;
    std::vector<float> dry(L, 0.0f), send(L, 0.0f), echo(L, 0.0f);
    for (size_t i = 0; i < s.dry.size(); ++i) {
        dry[i % L] += s.dry[i];
        send[i % L] += s.send[i];
    }
    const size_t D = s.at(delay_steps);
    for (int lap = 0; lap < 4; ++lap) {
        float lp = 0;
        for (size_t i = 0; i < L; ++i) {
            const size_t j = (i + L - D) % L;
            const float in = send[j] + feedback * echo[j];
            lp += 0.35f * (in - lp);  // each repeat a little duller
            echo[i] = lp;
        }
    }
    std::vector<float> mix(L);
    double sq = 0;
    for (size_t i = 0; i < L; ++i) {
        mix[i] = dry[i] + wet * echo[i];
        sq += static_cast<double>(mix[i]) * mix[i];
    }
    const double gain = rms_target / std::sqrt(sq / static_cast<double>(L));
    // The set loudness, with the peaks rounded off softly below PEAK.
    std::vector<int16_t> out(L);
    for (size_t i = 0; i < L; ++i)
        out[i] = static_cast<int16_t>(std::lround(PEAK * std::tanh(mix[i] * gain / PEAK) * 32767.0));
    return out;
}

// ---- the tracks --------------------------------------------------------------

// The title: slow and uneasy, A minor with a major dominant; a bell over a pad.
std::vector<int16_t> title() {
    Song s(60, 4, 0x7171e);
    const Chord prog[] = {Am, F, Dm, E};
    for (int bar = 0; bar < 4; ++bar) {
        chord(s, bar * 16, 16, prog[bar], 55, 0.16f, PAD, 0.4f);
        tone(s, bar * 16, 16, in_octave(prog[bar].root, 36), 0.3f, DRONE, 0.0f);
        tom(s, bar * 16, 0.25f, 55);
    }
    bells(s, {{0, 4, 76}, {4, 4, 72}, {8, 8, 71},    {16, 4, 69}, {20, 4, 72}, {24, 8, 77},
              {32, 4, 76}, {36, 4, 74}, {40, 8, 69}, {48, 6, 68}, {54, 2, 71}, {56, 8, 76}},
          0.3f, 0.6f);
    return finish(s, 3, 0.35f, 0.5f, 0.075f);
}

// The road: driving rock in E minor, eighth-note bass, a plain tune on top.
std::vector<int16_t> road() {
    Song s(116, 8, 0x70ad);
    const Chord prog[] = {Em, C, G, D, Em, C, Am, B};
    for (int bar = 0; bar < 8; ++bar) {
        const double b = bar * 16;
        chord(s, b, 16, prog[bar], 53, 0.09f, PAD, 0.3f);
        const int root = in_octave(prog[bar].root, 36);
        for (int e = 0; e < 8; ++e) tone(s, b + e * 2, 1.6, root + (e >= 6 ? 12 : 0), 0.32f, BASS, 0.0f);
        for (double k : {0.0, 8.0, 10.0}) kick(s, b + k, 0.55f);
        snare(s, b + 4, 0.3f);
        if (bar == 7) {
            for (int k = 12; k < 16; ++k) snare(s, b + k, 0.18f + 0.04f * (k - 12));
        } else {
            snare(s, b + 12, 0.3f);
        }
        for (int h = 0; h < 16; h += 2) hat(s, b + h, h % 4 ? 0.1f : 0.16f);
    }
    melody(s, {{0, 4, 76},   {4, 2, 79},   {6, 2, 78},  {8, 4, 76},   {12, 4, 74},  {16, 8, 76},  {24, 8, 71},
               {32, 4, 74},  {36, 2, 71},  {38, 2, 74}, {40, 4, 79},  {44, 4, 78},  {48, 4, 81},  {52, 4, 78},
               {56, 8, 74},  {64, 4, 79},  {68, 2, 78}, {70, 2, 76},  {72, 4, 71},  {76, 4, 76},  {80, 8, 76},
               {88, 4, 79},  {92, 4, 76},  {96, 4, 72}, {100, 4, 76}, {104, 4, 81}, {108, 4, 79}, {112, 8, 78},
               {120, 8, 75}},
           0.2f, LEAD, 0.35f);
    return finish(s, 3, 0.3f, 0.3f, 0.09f);
}

// A mission: tense D minor, a sixteenth-note ostinato under held strings.
std::vector<int16_t> mission() {
    Song s(100, 8, 0x3155);
    const Chord prog[] = {Dm, Dm, Bb, Bb, Gm, Gm, A, A};
    const int ostinato[] = {0, 2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15};
    for (int bar = 0; bar < 8; ++bar) {
        const double b = bar * 16;
        chord(s, b, 16, prog[bar], 50, 0.08f, STRINGS, 0.2f);
        const int root = in_octave(prog[bar].root, 33);
        for (int k : ostinato) tone(s, b + k, 0.7, root, k % 4 ? 0.2f : 0.3f, BASS, 0.0f);
        for (double k : {0.0, 6.0, 8.0}) kick(s, b + k, 0.5f);
        snare(s, b + 12, 0.22f);
        for (int h = 0; h < 16; ++h) hat(s, b + h, h % 2 ? 0.09f : 0.05f);
        if (bar % 2) {
            tom(s, b + 13, 0.3f, 160);
            tom(s, b + 14, 0.3f, 120);
            tom(s, b + 15, 0.3f, 90);
        }
    }
    melody(s, {{0, 16, 69},  {16, 8, 70},  {24, 8, 69},  {32, 16, 74}, {48, 8, 72}, {56, 8, 70},
               {64, 16, 70}, {80, 8, 69},  {88, 8, 67},  {96, 16, 73}, {112, 8, 76}, {120, 8, 73}},
           0.16f, STRINGS, 0.3f);
    return finish(s, 4, 0.25f, 0.25f, 0.085f);
}

// The night and danger: slow C minor over a drone, a heartbeat and a thin high voice.
std::vector<int16_t> night() {
    Song s(56, 4, 0x9167);
    const Chord prog[] = {Cm, Ab, Fm, G};
    for (int bar = 0; bar < 4; ++bar) {
        const double b = bar * 16;
        chord(s, b, 16, prog[bar], 48, 0.13f, DARK_PAD, 0.4f);
        tone(s, b, 16, in_octave(prog[bar].root, 36), 0.3f, DRONE, 0.0f);
        for (double k : {0.0, 8.0}) {
            kick(s, b + k, 0.45f);
            kick(s, b + k + 1.5, 0.3f);
        }
    }
    melody(s, {{0, 16, 79}, {16, 8, 80}, {24, 8, 79}, {32, 12, 77}, {44, 4, 75}, {48, 8, 74}, {56, 8, 71}}, 0.14f,
           EERIE, 0.6f);
    return finish(s, 3, 0.45f, 0.5f, 0.07f);
}

void put32(std::string &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16(std::string &b, uint16_t v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>(v >> 8);
}

bool write_wav(const std::filesystem::path &path, const std::vector<int16_t> &pcm) {
    const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
    std::string b = "RIFF";
    put32(b, 36 + data);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, RATE);
    put32(b, RATE * 2);
    put16(b, 2);
    put16(b, 16);
    b += "data";
    put32(b, data);
    for (int16_t v : pcm) put16(b, static_cast<uint16_t>(v));
    std::ofstream out(path, std::ios::binary);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    if (!out) {
        std::fprintf(stderr, "musicgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: musicgen OUTPUT_MUSIC_DIR\n");
        return 2;
    }
    for (int i = 0; i <= SINE_SIZE; ++i) sine_table[i] = std::sin(TWO_PI * i / SINE_SIZE);
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "musicgen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    const struct {
        const char *name;
        std::vector<int16_t> (*make)();
    } tracks[] = {{"title.wav", title}, {"road.wav", road}, {"mission.wav", mission}, {"night.wav", night}};
    for (const auto &t : tracks)
        if (!write_wav(dir / t.name, t.make())) return 1;
    return 0;
}
