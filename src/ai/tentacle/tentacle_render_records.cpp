/*
 * Fills both records with fixed starting values or the caller's arguments; a null second pointer
 * is stored as zero.
 */
#include "ai/tentacle/tentacle_render_records.h"

tentacle_render_params::tentacle_render_params()
    : name(""), first_value(0.05f), second_value(1.0f), count(0), segments(5), third_value(0.0f) {
  colour.b = colour.g = colour.r = colour.a = 0xFF;
}

tentacle_attachment::tentacle_attachment(uint32_t w, float v, const uint32_t* second)
    : cleared{0, 0, 0}, word(w), value(v), second_word(second != nullptr ? *second : 0), flag(0) {}
