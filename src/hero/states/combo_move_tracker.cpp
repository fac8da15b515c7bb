#include "hero/states/combo_move_tracker.h"

combo_move_tracker::combo_move_tracker() : hero(0), table_name_hash(0), reports{} {
  for (report_record& r : reports) r.last_index = -1;
}

void combo_move_tracker::load_move_table(uint32_t name_hash) {
  release_members();
  // TODO(hero): request the combo-move data file of that name.
  table_name_hash = name_hash;
}

void combo_move_tracker::release_members() { table_name_hash = 0; }

namespace {
void remember(combo_move_tracker::report_record& r, int32_t index, float value) {
  ++r.count;
  r.last_index = index;
  r.last_value = value;
}
}  // namespace

// TODO(hero): the move's record by index, handled by its kind (2, 3, 4)
// when the hero's interface is the hero's.
void combo_move_tracker::note_move(int32_t index, float value) { remember(reports[0], index, value); }
// TODO(hero): the award once per chain, base points times the value plus
// the base points, into the total.
void combo_move_tracker::award_move(int32_t index, float value) { remember(reports[1], index, value); }
void combo_move_tracker::report_move(int32_t index, float value) { remember(reports[2], index, value); }
