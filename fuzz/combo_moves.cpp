// Combo move type tables (type 56): the input is a table's mashed bytes,
// fixed up by the real reader; then every record is looked up in its list
// and a tracker notes each id as every kind of move, so a record is only
// ever read as the kind it is. Nothing may read outside the input.
#include <cstdint>

#include "fuzz_support.h"
#include "hero/progression/combo_move_tracker.h"
#include "hero/progression/combo_move_type_file.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  bind_combo_move_mash_classes();
  register_mash_classes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  combo_move_type_file* table = mash_fixup_resource<combo_move_type_file>(buf.data(), buf.size());
  if (table == nullptr) return 0;
  {
    combo_move_tracker tracker;
    tracker.move_types = table;
    for (const mash_ptr_vector<combo_move_track_info>* list : {&table->moves, &table->tricks}) {
      for (uint32_t i = 0; i < list->count && i < 256; ++i) {
        const int32_t id = list->data[i]->id;
        table->find_move(id);
        table->find_trick(id);
        // Without a hero the notes stop at the hero test; the chain itself
        // is driven directly.
        tracker.note_move(id, 1.0f);
        tracker.note_instant_trick(id, 0.5f);
        tracker.note_holdable_trick(id, 0.5f);
        tracker.push_move(list->data[i]);
        tracker.add_hold_points(0.1f);
      }
    }
    tracker.end_combo();
    tracker.move_types = nullptr;
  }
  table->release_members();
  return 0;
}
