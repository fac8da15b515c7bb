#pragma once
// The combo-move tracker's life from a world's start to its end, and the
// three hooks through which hero states report a move by its index.
//
// The hooks read their own copy of the tracker pointer; both are null while
// no world runs, and every hook is then a no-op, as it is for a negative
// index (a state that has no move to report passes -1).
//
// TODO(hero): the hero states that report moves (combat, pole swing, wall
// plant, trick, wall sprint) are not built yet.

#include <cstdint>

struct combo_move_tracker;

// Allocates and constructs a tracker into the tracker pointer (null when the
// allocation fails).
void combo_move_tracker_create();
// World start-up, before the hero is placed: creates the tracker, copies the
// pointer for the hooks and loads "common_combo_moves".
void combo_move_tracker_start();
// World shut-down: the tracker's members released and the tracker freed;
// both pointers null.
void combo_move_tracker_end();

// The tracker (null without a world).
combo_move_tracker* combo_move_tracker_get();

// A move performed (combat state), an award (pole-swing and wall-plant
// states) and the third report (trick and wall-sprint states).
void report_combo_move_a(int32_t move_index, float value);
void report_combo_move_b(int32_t move_index, float value);
void report_combo_move_c(int32_t move_index, float value);
