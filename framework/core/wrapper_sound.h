// The audio stream: opening and closing the device through SDL_mixer, and the post-mix
// effect that mixes the hooks, the wave voices and the synthesizer into every buffer.
#pragma once
#include <cstdint>

enum { WRAPPER_SYNTH_BUFFER = 65536 };  // mono samples the synthesizer renders at a time

// --- the stream
// Both 0: 2 when a stream is open now, else 22,050 Hz and 512 frames. Rate 0: 22,050 Hz;
// buffer 0: 512 frames scaled to the rate. 1 when open, -1 when the device refused.
int wrapper_sound_init(int rate, int buffer);
void stream_exit();          // pauses every channel, frees the music, closes the device
void wrapper_sound_exit();
// For the process's end: stops the channels and the music and takes the post-mix
// effect off, so the audio thread mixes only silence and calls nothing of ours,
// and leaves the device open; 1 when there was an open device. Closing it would
// make SDL wait out two buffers of drain on the audio thread (46 ms at 512
// frames) for sound a quitting game need not play; the system closes it with the
// process. A later wrapper_sound_exit or wrapper_sound_init still closes it.
int wrapper_sound_leave_open();
int wrapper_sound_left_open();  // 1 while a device is left open that way
void wrapper_sound_reset();  // closes and forgets the rate, the beat rate and the opened flag
void wrapper_set_audio_for_background();  // nothing on this platform
void wrapper_set_audio_for_ambient();     // nothing on this platform
int wrapper_is_other_music_playing();     // always 0 here

// --- the post-mix effect (audio thread); callable on a plain stereo buffer of len bytes
void mixaudio(int chan, void *stream, int len, void *udata);
