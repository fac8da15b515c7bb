#pragma once
// Small routines the HUD and the front end share with the game: the marker
// colour emphasis, the animated waiting text, giving back the hero freezes
// an owner asked for, and the neighbourhood-name lookup.

#include <cstdint>

#include "core/strings/mstring.h"

// Highlighted: the colour x 2 and the fourth value x 7; else dimmed: x 0.5
// and x 3; else only the fourth x 5. Highlighted wins over dimmed.
void emphasis_scale(float out[4], const float in[4], uint8_t highlighted, uint8_t dimmed);

// Empty up to 15 s; then global text 3519 with its "..." as 0 to 3 dots,
// one more each half second past 15 s, modulo 4. A text without "..." is
// shown as it is.
mString waiting_dots_text(float seconds);

// Every freeze the count holds is given back, one set_hero_frozen(false)
// each; the count ends at 0.
void release_hero_freezes(int32_t& freeze_count);

