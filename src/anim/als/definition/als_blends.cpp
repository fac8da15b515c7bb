/*
 * Decides how a state is entered from the previous animation. The search yields the blend for that
 * animation, and the time and offset readers take it together with the list, falling back to the
 * list's defaults. The two fall back separately: a blend with a negative time still supplies its
 * own offset.
 */
#include "anim/als/definition/als_blends.h"

#include <cstring>

namespace als {

animation_blends_list::animation_blends_list() : default_blend_time(-1.0f), default_start_offset(0.0f) {
  init_owned_vector(blends);
}

void animation_blends_list::unmash(mash_info& info, void* owner, uint32_t section) {
  // Passes this list as the vector's owner, not the owner received.
  unmash_owning_vector(blends, info, this, section);
}

const animation_blend* animation_blends_list_find(const animation_blends_list* list, const hashed_name& anim_name) {
  if (list == nullptr || list->blends.data == nullptr) return nullptr;
  for (uint32_t i = 0; i < list->blends.count; ++i) {
    const animation_blend* b = list->blends.data[i];
    // Empty slots are skipped, and the earliest of several equal names wins.
    if (b != nullptr && std::memcmp(&b->from_anim, &anim_name, sizeof(hashed_name)) == 0) return b;
  }
  return nullptr;
}

bool animation_blends_list_blend_time(const animation_blends_list* list, const animation_blend* blend, float* out) {
  if (blend != nullptr && !(blend->blend_time < 0.0f)) {
    *out = blend->blend_time;
    return true;
  }
  if (list != nullptr && !(list->default_blend_time < 0.0f)) {
    *out = list->default_blend_time;
    return true;
  }
  // The output is left untouched here, so callers must test the result first.
  return false;
}

float animation_blends_list_start_offset(const animation_blends_list* list, const animation_blend* blend) {
  if (blend != nullptr) return blend->start_offset;
  if (list != nullptr) return list->default_start_offset;
  return 0.0f;
}

}  // namespace als
