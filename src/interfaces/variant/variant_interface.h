// variant_interface (interface type 12): the named appearance variants of a
// conglomerate and its packed choice of texture indices.
//
// TODO(interfaces): choosing and applying variants (the merged mesh and what
// the owner's other interfaces are told), textures, unmash, release of the
// merged mesh, and the records' remaining meaning. The records are laid out
// as the post-load step and the release of the part groups read them; the
// fuller description of a variant (36 bytes, ending with the texture packs)
// is still to be reconciled with the 28-byte record that ends with its
// shared table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "entity/conglomerate/conglomerate_skeleton.h"
#include "interfaces/conglomerate_interface.h"
#include "resources/mash/mash_vector.h"

// One selectable variant (28 bytes, loaded in place).
struct variant_record {
  uint32_t name;
  uint32_t words[5];
  shared_table_ref<uint32_t>* table;  // shared with the template; null when none

  // After loading: the record holds one more reference to its table, which
  // it does not own.
  void post_unmash();
};
static_assert(sizeof(variant_record) == 28);
static_assert(offsetof(variant_record, table) == 24);

// One entry of the part-group list (24 bytes): a vector of values and a
// two-word mashed object.
struct variant_part_group {
  mash_vector<uint64_t> values;
  uint32_t object[2];
};
static_assert(sizeof(variant_part_group) == 24);

// Releases one part group of the list: the group's values are freed unless
// they lie inside the group's loaded bytes, the group itself unless it lies
// inside the list's; the slot becomes null either way.
void variant_list_entry_release(mash_vector<variant_part_group*>& list, variant_part_group*& slot);

class variant_interface : public conglomerate_interface {
 public:
  using mash_base_class = conglomerate_interface;
  static constexpr const char* mash_class_name = "variant_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("variant_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<conglomerate_interface>(hash); }
  uint32_t get_size() const override { return sizeof(variant_interface); }

  variant_interface();
  explicit variant_interface(mash_in_place_t t) : conglomerate_interface(t) {}
  ~variant_interface() override;

  const char* get_name() const override { return "variant"; }
  uint32_t get_type_id() const override { return interface_type_variant; }

  // Loaded in place: each record takes its table reference; nothing changed yet.
  void post_unmash() override;
  void release_members() override;

  // Releases the part groups from the last to the first, then the list.
  void clear_part_groups();

  mash_vector<variant_record*> variants;
  mash_vector<variant_part_group*> part_groups;
  variant_record* current;
  void* merged_mesh;
  uint32_t mesh_source;
  uint32_t word_56;
  uint32_t texture_choice;  // eight 4-bit indices, slot 0 lowest
  uint32_t texture_mode;
  uint32_t min_textures;
  uint32_t max_textures;
  uint8_t changed;
  uint8_t pad_77[3];
};
static_assert(offsetof(variant_interface, variants) == 12);
static_assert(offsetof(variant_interface, part_groups) == 28);
static_assert(offsetof(variant_interface, changed) == 76);
