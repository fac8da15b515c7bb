#pragma once
// The collision system's per-frame bookkeeping, run at the start of every tick.
//
// TODO(physics): the query stamps it advances.

// Copies the current query stamp to the previous one.
void collision_frame_begin();
