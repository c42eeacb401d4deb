/*
 * Fills the sine table, needed before any lookup; entry 2048 is 90 degrees.
 */
#include "framework/core/sine.h"

float _sine_table[SINE_TABLE_SIZE];

void init_sine_table() {
    for (int i = 0; i < SINE_TABLE_SIZE; ++i) {
        float rad = static_cast<float>(i * 0.0439453125 * 0.017453292519943295);
        _sine_table[i] = std::sin(rad);
    }
}
