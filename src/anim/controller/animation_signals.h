#pragma once
// The scan that raises, for the owner, the signals an animation stores
// within a played stretch of phase.

#include <cstdint>

class actor;
struct nalAnim;
struct layer_anim_entry;

// Raises the signals of the animation that lie within (from, to] ([from, to]
// with include_start); a looping stretch is taken modulo one pass and wraps.
void scan_animation_signals(const nalAnim* anim, float from, float to, bool include_start, bool looping,
                            actor* owner);

// The scan of a track's last stretch (its previous phase to its phase).
void scan_track_signals(const layer_anim_entry* track, actor* owner);

// A name-table entry without text, as "0x%08X" in one of the calling
// thread's 16 rotating buffers.
const char* signal_name_text(uint32_t id);
