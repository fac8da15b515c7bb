#pragma once
// The global natives that switch the free debug and animated cameras, set
// fields of view, freeze the hero, and flip the presentation switches: blur,
// pause and interface availability, points of interest and bloom.

#include <cstdint>
#include <span>

#include "natives/natives_game.h"
#include "script/library/script_core_natives.h"

// The bloom switch is the renderer's own byte (g_post_process_bloom_on) and
// the points-of-interest switch the UI root's.
std::span<const script_core_native> presentation_natives();
