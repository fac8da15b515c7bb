#pragma once
// The collision system's per-frame bookkeeping, run at the start of every tick.
//
// TODO(physics): the query stamps it advances.

// Copies the current query stamp to the previous one.
void collision_frame_begin();

// The collision layer's statics: reset when the game is constructed.
// TODO(physics): the statics.
void collision_statics_reset();
// The collision debug drawing: reset at a session end.
void collision_debug_draw_reset();
