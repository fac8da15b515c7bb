#include "hero/progression/combo_move_type_file.h"

#include <algorithm>

#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"

// ---- records ----

void combo_move_track_info::unmash(mash_info& info, void* owner, uint32_t section) {
  name.unmash(info, owner, section);
}

// A loaded move is in no chain yet, whatever its counter word held.
void combo_move_track_info::post_unmash() {
  name.count_instance();
  use_count = 0;
}

void combo_move_track_info::release_members() { name.finalize(); }

// ---- the table ----

namespace {

void unmash_list(mash_ptr_vector<combo_move_track_info>& list, mash_info& info, void* owner, uint32_t section) {
  list.unmash_count(info, owner, section);
  list.unmash(info, owner, section);
}

void sort_by_id(mash_ptr_vector<combo_move_track_info>& list) {
  if (list.data == nullptr || list.count < 2) return;
  // Stable, so that of equal ids the one the file gives last is found.
  std::stable_sort(list.data, list.data + list.count,
                   [](const combo_move_track_info* a, const combo_move_track_info* b) { return a->id < b->id; });
}

void release_list(mash_ptr_vector<combo_move_track_info>& list) {
  // The records lie in the block: each gives its name back, and clearing
  // frees no storage of theirs.
  list.owns_elements = 1;
  list.clear();
}

}  // namespace

void combo_move_type_file::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_list(moves, info, this, section);
  unmash_list(tricks, info, this, section);
}

void combo_move_type_file::post_unmash() {
  key = 0;
  moves.post_unmash_elements();
  tricks.post_unmash_elements();
  sort_by_id(moves);
  sort_by_id(tricks);
}

void combo_move_type_file::release_members() {
  release_list(moves);
  release_list(tricks);
}

combo_move_track_info* combo_move_type_file::find_in(const mash_ptr_vector<combo_move_track_info>& list,
                                                     int32_t id) {
  const uint32_t count = list.count;
  if (count == 0 || list.data == nullptr) return nullptr;
  combo_move_track_info* const* entries = list.data;
  if (count == 1) return entries[0]->id == id ? entries[0] : nullptr;
  // lo stays on an entry whose id is at most the key, hi past every such
  // entry: the last of equal ids is where lo ends.
  uint32_t lo = 0;
  uint32_t hi = count;
  while (lo + 1 != hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (entries[mid]->id <= id)
      lo = mid;
    else
      hi = mid;
  }
  return entries[lo]->id == id ? entries[lo] : nullptr;
}

// ---- loading ----

namespace {

class combo_move_resource_handler : public mashable_resource_handler<combo_move_type_file> {
 public:
  using mashable_resource_handler::mashable_resource_handler;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override {
    if (unloading && entry->data != nullptr && entry->get_object() != nullptr)
      combo_move_tracker_table_released(static_cast<const combo_move_type_file*>(entry->get_object()));
    return mashable_resource_handler::process_entry(unloading, entry, timer);
  }
};

}  // namespace

void install_combo_move_resource_handler() {
  resource_handler_table_set(combo_move_type_file_resource_type, &make_resource_handler<combo_move_resource_handler>);
}

void bind_combo_move_mash_classes() {
  mash_bind_class<instant_trick_move_track_info>();
  mash_bind_class<holdable_trick_move_track_info>();
  mash_bind_class<combat_move_track_info>();
  mash_bind_class<power_move_track_info>();
  mash_bind_class<focus_move_track_info>();
}
