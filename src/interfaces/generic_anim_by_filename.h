// generic_anim_by_filename: a meta animation whose file name comes from its
// owner's script data ("als_anim_filename"), optionally after the meta
// animation's own file name as a prefix ("als_anim_filename_use_prefix").
#pragma once

#include "anim/als/meta/als_meta_anim.h"
#include "resources/classes/mash_class_glue.h"

// Loading, fix-up and release are the base's: the class adds no fields.
class generic_anim_by_filename : public als::als_meta_anim_by_filename {
  MASH_CLASS_GLUE(generic_anim_by_filename, "generic_anim_by_filename", als::als_meta_anim_by_filename)

 public:
  generic_anim_by_filename() = default;
  explicit generic_anim_by_filename(mash_in_place_t t) : als::als_meta_anim_by_filename(t) {}

  // The empty name unless the owner has script data; then the prefix (only
  // when "als_anim_filename_use_prefix" is above 0.5) followed by
  // "als_anim_filename". The answer is the hashed name the animation look-up
  // turns into the resource key it loads.
  void resolve_filename(hashed_name& out, entity_base* owner) override;
};
static_assert(sizeof(generic_anim_by_filename) == 56);
