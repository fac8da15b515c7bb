#pragma once
// The combo-move tracker: the one object that knows the table of combo moves
// and what each is worth, and that the hero states tell of the moves they
// perform. The player interface makes it when a world starts and removes it
// when the world ends (hero/player_interface/combo_move_tracker_hooks.h).
//
// TODO(hero): provisional. The move table ("common_combo_moves", requested
// as the combo-move data file), the move records and their kinds, the award
// rules, the chain marks and the running total are the hero states' own; the
// three report operations here only remember what they were told.

#include <cstdint>

#include "entity/handles/entity_handle.h"

struct combo_move_tracker {
  combo_move_tracker();

  // Releases a table already held, then asks for the table of that name.
  void load_move_table(uint32_t name_hash);
  void release_members();

  // The three report operations: a move performed, an award (value scales
  // the base points) and the third report.
  void note_move(int32_t index, float value);
  void award_move(int32_t index, float value);
  void report_move(int32_t index, float value);

  struct report_record {
    uint32_t count;
    int32_t last_index;
    float last_value;
  };

  entity_handle hero;         // stored when the hero is placed
  uint32_t table_name_hash;   // 0 while no table is asked for
  report_record reports[3];   // a, b, c
};
