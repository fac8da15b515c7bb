#pragma once
// The combo move tracker's life from a world's start to its end, and the
// three hooks through which hero states report a move by its id.
//
// The hooks read their own copy of the tracker pointer; both are null while
// no world runs, and every hook is then a no-op, as it is for a negative
// id (a state that has no move to report passes -1).
//
// One thing, one name: the states' own names for the hooks and the
// tracker operations they reach.
//   report_combo_move_a = the combat state's note function -> combo_move_tracker::note_move
//   report_combo_move_b = combo_moves_note_move            -> combo_move_tracker::note_instant_trick
//   report_combo_move_c = combo_moves_note_continuous_move -> combo_move_tracker::note_holdable_trick
//
// The states that report moves: combat, pole swing, the swing's wall hits,
// wall plant, trick, and the wall sprint with its transition.

#include <cstdint>

class combo_move_tracker;
class entity_base;
struct combo_move_type_file;

// Allocates and constructs a tracker into the tracker pointer (null when the
// allocation fails).
void combo_move_tracker_create();
// World start-up, before the hero is placed: creates the tracker, copies the
// pointer for the hooks and loads "common_combo_moves" from the current
// resource context (the level's).
void combo_move_tracker_start();
// World shut-down: the tracker's members released and the tracker freed
// (which ends a combo still running); both pointers null.
void combo_move_tracker_end();

// The tracker (null without a world).
combo_move_tracker* combo_move_tracker_get();

// What the trackers did over the run, for the headless run's summary: the
// move and trick counts of the last table a starting tracker found (0 when
// none was found) and the frames a tracker stepped with the hero.
struct combo_tracker_tally {
  uint32_t tables_found;
  uint32_t moves;
  uint32_t tricks;
  uint32_t frames_with_hero;
};
const combo_tracker_tally& combo_tracker_tally_get();

// The hero's player-interface frame: the tracker learns the hero it serves
// (the hero placed in the world) and takes its frame step.
void combo_move_tracker_hero_frame(entity_base* hero, float dt);

// A type-56 table whose pack unloads: the tracker forgets it.
void combo_move_tracker_table_released(const combo_move_type_file* table);

// A move performed (combat state), an instant trick (pole-swing and
// wall-plant states) and a holdable trick noted this frame (trick and
// wall-sprint states). Safe from the hero's AI job: the tracker queues what
// comes off the main thread.
void report_combo_move_a(int32_t move_id, float value);
void report_combo_move_b(int32_t move_id, float value);
void report_combo_move_c(int32_t move_id, float value);
