#include "interfaces/variant/variant_interface.h"

#include "resources/mash/mash_memory.h"

void variant_record::post_unmash() {
  if (table != nullptr) table->take();
}

void variant_list_entry_release(mash_vector<variant_part_group*>& list, variant_part_group*& slot) {
  variant_part_group* group = slot;
  if (group != nullptr) {
    mash_vector<uint64_t>& v = group->values;
    if (v.data != nullptr && !v.lies_in_place(v.data)) mash_aligned_free(v.data);
    v.in_place_extent = 0;
    v.count = 0;
    v.data = nullptr;
    v.capacity = 0;
    if (!list.lies_in_place(group)) mash_heap_free(group);
  }
  slot = nullptr;
}

variant_interface::variant_interface()
    : variants{},
      part_groups{},
      current(nullptr),
      merged_mesh(nullptr),
      mesh_source(0),
      word_56(0),
      texture_choice(0),
      texture_mode(0),
      min_textures(0),
      max_textures(0),
      changed(0),
      pad_77{} {}

variant_interface::~variant_interface() {
  clear_part_groups();
  variants.release();
}

void variant_interface::post_unmash() {
  conglomerate_interface::post_unmash();
  owner = nullptr;
  for (variant_record* r : variants)
    if (r != nullptr) r->post_unmash();
  changed = 0;
}

void variant_interface::release_members() {
  // TODO(interfaces): the merged mesh and the owner's render override.
  clear_part_groups();
  variants.release();
  owner = nullptr;
}

void variant_interface::clear_part_groups() {
  for (uint32_t i = part_groups.count; i > 0; --i) variant_list_entry_release(part_groups, part_groups.data[i - 1]);
  part_groups.release();
}
