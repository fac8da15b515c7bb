#pragma once
// Per-frame pointer lists: each kind of object that collects pointers every
// frame takes the next list index when the statics are built, and the frame's
// table of lists is made with room for the final count.
//
// TODO(entity): which kinds take an index, and where the frame keeps its
// table of lists sized by per_frame_list_count, are not known.

#include <cstdint>

// Indexes handed out so far; 0 before any static initialiser runs.
extern uint32_t per_frame_list_count;

// The next index (0, 1, 2, ... in construction order).
uint32_t take_per_frame_list_index();
