/*
 * Keeps the one combo-move tracker of a running world and forwards reported moves to it. Starting
 * tears down what is there, builds a tracker, publishes it to the hooks and then loads its move
 * table; ending frees it and clears both pointers. The hooks test only the second pointer, so a
 * tracker made by the create call alone receives no reports.
 */
#include "hero/player_interface/combo_move_tracker_hooks.h"

#include <new>

#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "hero/states/combo_move_tracker.h"

namespace {
combo_move_tracker* tracker = nullptr;
// The hooks' own copy, set once the tracker has been started.
combo_move_tracker* report_tracker = nullptr;
}  // namespace

void combo_move_tracker_create() {
  void* block = heap_alloc(sizeof(combo_move_tracker));
  // The block comes from heap_alloc, so the object is built in place; ending must match this with
  // an explicit destructor call and heap_free, not delete.
  tracker = block != nullptr ? new (block) combo_move_tracker() : nullptr;
}

void combo_move_tracker_start() {
  // A world that starts again without having ended keeps no second tracker.
  combo_move_tracker_end();
  combo_move_tracker_create();
  report_tracker = tracker;
  if (tracker != nullptr) tracker->load_move_table(compute_string_hash("common_combo_moves"));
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

void report_combo_move_a(int32_t move_index, float value) {
  if (move_index < 0 || report_tracker == nullptr) return;
  report_tracker->note_move(move_index, value);
}

void report_combo_move_b(int32_t move_index, float value) {
  if (move_index < 0 || report_tracker == nullptr) return;
  report_tracker->award_move(move_index, value);
}

void report_combo_move_c(int32_t move_index, float value) {
  if (move_index < 0 || report_tracker == nullptr) return;
  report_tracker->report_move(move_index, value);
}
