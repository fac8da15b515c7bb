#pragma once
// The dodge and block animations of a defender: meta animations of the
// animation logic that name, for the fighter that owns them, the animation
// chosen for the attack it is dodging (blocking). The defender's own
// animation name comes first, after the meta animation's file name as a
// prefix and then alone, when such an animation is loaded; else a weighted
// choice among the names the meta animation carries.
//
// Both are loaded with an .ALS resource and fixed up in place; the names
// never change after loading.

#include <cstddef>
#include <cstdint>

#include "anim/als/meta/als_meta_anim.h"
#include "core/strings/hashed_name.h"
#include "resources/classes/mash_class_glue.h"

class entity_base;

// One fallback name with its weight: a plain 40-byte record of the image,
// 8-aligned.
struct alignas(8) weighted_anim_name {
  hashed_name name;
  float weight;
  uint32_t reserved;
};
static_assert(sizeof(weighted_anim_name) == 40);
static_assert(offsetof(weighted_anim_name, weight) == 32);

// The names as a mash pointer vector lays them out: element addresses to
// plain records (the loader fills the slots), so the vector's own fix-up is
// done here rather than by a class's.
struct weighted_anim_name_vector {
  uint32_t in_place_extent;
  uint32_t count;
  weighted_anim_name** data;
  uint32_t capacity;
  uint8_t owns_elements;
  uint8_t pad[3];

  // Count, slots at the next 4-byte step, then each record at its 8-byte
  // step; a short stream ends the list where it failed.
  void unmash(mash_info& info, uint32_t section);
  // Deletes the records and the slot array that do not lie in the loaded
  // block; count and capacity 0.
  void destroy_all();
  bool lies_in_place(const void* p) const;
};
static_assert(sizeof(weighted_anim_name_vector) == 20);

// The weighted choice: the first record whose running sum of the positive
// weights reaches (draw x 1/32767) x their total; -1 when no weight is
// positive. draw lies in [0, 32767].
int32_t weighted_anim_name_pick(const weighted_anim_name_vector& names, int32_t draw);

// What the defender names for its dodge or block.
enum class combat_evasion { dodge, block };
// The defender's current dodge (block) animation name: the hero's player
// interface first, else its AI combat brain; empty for neither.
const char* combat_evasion_anim_name(entity_base* owner, combat_evasion kind);
// The answer of either class: the prefix file name followed by the
// defender's name, the name alone, a weighted pick (one draw of rand()),
// or the empty name.
hashed_name combat_evasion_anim_pick(const mString& file_name, const weighted_anim_name_vector& names,
                                     entity_base* owner, combat_evasion kind);

class combat_dodge_meta_anim : public als::als_meta_anim_by_filename {
  MASH_CLASS_GLUE(combat_dodge_meta_anim, "combat_dodge_meta_anim", als::als_meta_anim_by_filename)

 public:
  combat_dodge_meta_anim() : weighted_names{} {}
  explicit combat_dodge_meta_anim(mash_in_place_t t) : als::als_meta_anim_by_filename(t) {}
  ~combat_dodge_meta_anim() override { weighted_names.destroy_all(); }

  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // The name of the animation to play for the owner (get_anim_name).
  void resolve_filename(hashed_name& out, entity_base* owner) override;

  weighted_anim_name_vector weighted_names;
};
static_assert(offsetof(combat_dodge_meta_anim, weighted_names) == 56);
static_assert(sizeof(combat_dodge_meta_anim) == 76);

class combat_block_meta_anim : public als::als_meta_anim_by_filename {
  MASH_CLASS_GLUE(combat_block_meta_anim, "combat_block_meta_anim", als::als_meta_anim_by_filename)

 public:
  combat_block_meta_anim() : weighted_names{} {}
  explicit combat_block_meta_anim(mash_in_place_t t) : als::als_meta_anim_by_filename(t) {}
  ~combat_block_meta_anim() override { weighted_names.destroy_all(); }

  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void resolve_filename(hashed_name& out, entity_base* owner) override;

  weighted_anim_name_vector weighted_names;
};
static_assert(offsetof(combat_block_meta_anim, weighted_names) == 56);
static_assert(sizeof(combat_block_meta_anim) == 76);

// Joins both classes to the class registry.
void bind_combat_meta_anim_classes();
