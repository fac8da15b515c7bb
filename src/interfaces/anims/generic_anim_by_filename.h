// generic_anim_by_filename: a meta animation whose file name comes from its
// owner's script data ("als_anim_filename"), optionally after the meta
// animation's own file name as a prefix ("als_anim_filename_use_prefix").
#pragma once

#include "anim/als/als_meta_anim.h"

class generic_anim_by_filename : public als::als_meta_anim_by_filename {
 public:
  using mash_base_class = als::als_meta_anim_by_filename;
  static constexpr const char* mash_class_name = "generic_anim_by_filename";
  static constexpr uint32_t mash_class_hash = mash_name_hash("generic_anim_by_filename");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<als::als_meta_anim_by_filename>(hash); }
  uint32_t get_size() const override { return sizeof(generic_anim_by_filename); }

  generic_anim_by_filename() = default;
  explicit generic_anim_by_filename(mash_in_place_t t) : als::als_meta_anim_by_filename(t) {}

  // The empty key unless the owner has script data; then the prefix (only
  // when "als_anim_filename_use_prefix" is exactly 1) followed by
  // "als_anim_filename".
  // TODO(interfaces): the class's own description reads the flag as "above
  // 0.5" and answers a resource key; settle which holds with the animation
  // look-up that consumes it.
  void resolve_filename(hashed_name& out, entity_base* owner) override;
};
static_assert(sizeof(generic_anim_by_filename) == 56);
