/*
 * Keeps one combo tracker alive between start and end and passes the hero's reports on to it.
 * Start builds the tracker and copies its address to a second pointer, which the three report
 * functions read; the frame step and the table release use the first. End destroys the tracker and
 * nulls both, but the tally lives on, since nothing here resets it.
 */
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"

#include <new>

#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "hero/progression/combo_move_tracker.h"
#include "hero/progression/combo_move_type_file.h"

namespace {
combo_move_tracker* tracker = nullptr;
// The hooks' own copy, set once the tracker has been started.
combo_move_tracker* report_tracker = nullptr;
combo_tracker_tally tally{};
}  // namespace

// Overwrites the pointer without freeing what it held, so start runs the end function first.
void combo_move_tracker_create() {
  void* block = heap_alloc(sizeof(combo_move_tracker));
  tracker = block != nullptr ? new (block) combo_move_tracker() : nullptr;
}

void combo_move_tracker_start() {
  // A world that starts again without having ended keeps no second tracker.
  combo_move_tracker_end();
  combo_move_tracker_create();
  report_tracker = tracker;
  if (tracker == nullptr) return;
  tracker->load_move_types(compute_string_hash("common_combo_moves"));
  if (const combo_move_type_file* table = tracker->move_types) {
    // This count adds up over restarts while the two below are overwritten: two starts that each
    // find a table leave 2 here and the second table's sizes there.
    ++tally.tables_found;
    tally.moves = table->moves.count;
    tally.tricks = table->tricks.count;
  }
}

void combo_move_tracker_end() {
  if (tracker != nullptr) {
    tracker->release_members();
    tracker->~combo_move_tracker();
    heap_free(tracker);
  }
  tracker = nullptr;
  report_tracker = nullptr;
}

combo_move_tracker* combo_move_tracker_get() { return tracker; }

const combo_tracker_tally& combo_tracker_tally_get() { return tally; }

void combo_move_tracker_hero_frame(entity_base* hero, float dt) {
  if (tracker == nullptr) return;
  // A null hero is handed on too: the tracker loses its owner and still steps, but the frame isn't
  // counted.
  if (tracker->get_owner() != hero) tracker->set_owner(hero);
  tracker->frame_advance(dt);
  if (hero != nullptr) ++tally.frames_with_hero;
}

void combo_move_tracker_table_released(const combo_move_type_file* table) {
  if (tracker != nullptr) tracker->forget_table(table);
}

void report_combo_move_a(int32_t move_id, float value) {
  if (move_id < 0 || report_tracker == nullptr) return;
  report_tracker->note_move(move_id, value);
}

void report_combo_move_b(int32_t move_id, float value) {
  if (move_id < 0 || report_tracker == nullptr) return;
  report_tracker->note_instant_trick(move_id, value);
}

void report_combo_move_c(int32_t move_id, float value) {
  if (move_id < 0 || report_tracker == nullptr) return;
  report_tracker->note_holdable_trick(move_id, value);
}
