// A state's blends list: per previous animation, the blend time and start
// offset to enter the state with, and defaults for any other previous
// animation. Loaded in place with the state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/als/definition/als_scripted_records.h"
#include "core/strings/hashed_name.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"

namespace als {

// The vector of a record made at run time: empty, owning what it is given.
template <class T>
void init_owned_vector(mash_ptr_vector<T>& v) {
  v.in_place_extent = 0;
  v.count = 0;
  v.data = nullptr;
  v.capacity = 0;
  v.owns_elements = 1;
  v.pad[0] = v.pad[1] = v.pad[2] = 0;
}

// A loaded vector that owns its elements: its count, its slots, then each
// element as its own object.
template <class T>
void unmash_owning_vector(mash_ptr_vector<T>& v, mash_info& info, void* owner, uint32_t section) {
  v.unmash_count(info, owner, section);
  v.unmash(info, owner, section);
  v.owns_elements = 1;
}

class animation_blend : public mash_virtual_base {
  MASH_CLASS(animation_blend, "als::animation_blend", mash_virtual_base)

 public:
  animation_blend() : word(0), from_anim{}, blend_time(-1.0f), start_offset(0.0f) {}

  uint32_t word;                 // not read
  stored_hashed_name from_anim;  // the previous state's animation, compared in all 32 bytes
  float blend_time;        // seconds; negative: not given (0 cuts)
  float start_offset;      // seconds
};
static_assert(offsetof(animation_blend, from_anim) == 8);
static_assert(offsetof(animation_blend, blend_time) == 40);
static_assert(offsetof(animation_blend, start_offset) == 44);

class animation_blends_list : public mash_virtual_base {
  MASH_CLASS_GLUE(animation_blends_list, "als::animation_blends_list", mash_virtual_base)

 public:
  animation_blends_list();
  explicit animation_blends_list(mash_in_place_t t) : mash_virtual_base(t) {}
  ~animation_blends_list() override { blends.clear(); }

  void post_unmash() override { blends.post_unmash_elements(); }
  void release_members() override { blends.clear(); }
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  float default_blend_time;    // seconds; negative: not given
  float default_start_offset;  // seconds
  mash_ptr_vector<animation_blend> blends;
};
static_assert(offsetof(animation_blends_list, default_blend_time) == 4);
static_assert(offsetof(animation_blends_list, blends) == 12);

// The first blend whose from-animation equals the name in all 32 bytes, or
// null (also for a null list).
const animation_blend* animation_blends_list_find(const animation_blends_list* list, const hashed_name& anim_name);

// The blend time the list gives for entering from the blend's animation
// (the blend found by animation_blends_list_find, or null): the blend's time
// when it is not negative, else the list's default when that is not
// negative. False when neither gives one and the next source decides.
bool animation_blends_list_blend_time(const animation_blends_list* list, const animation_blend* blend, float* out);

// The start offset: the blend's, else the list's default, else 0.0.
float animation_blends_list_start_offset(const animation_blends_list* list, const animation_blend* blend);

}  // namespace als
