/*
 * Chooses the animation name for a dodge or a block: the owner's own choice when it is loaded,
 * otherwise a weighted random one from the class's list. Both classes share this path and differ
 * only in the evasion kind they pass. The list is read from mash data after the base's part, and
 * destroy_all frees only what lies outside that data.
 */
#include "ai/combat/brain/combat_meta_anims.h"

#include <cstdlib>
#include <string>

#include "ai/framework/combat/cpu_combat_inode.h"
#include "anim/als/computed/als_game_source.h"
#include "interfaces/player/player_interface.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_vector.h"

namespace {

// 1/32767 as the single-precision factor the draw is scaled by.
constexpr float draw_scale = 3.0518509447574615e-05f;

bool is_loaded(const hashed_name& name) { return als_game_source().find_animation(name.hash) != nullptr; }

}  // namespace

// ---- the names ----

void weighted_anim_name_vector::unmash(mash_info& info, uint32_t section) {
  // The count comes first, then the pointer array, then the elements one by one from the same
  // section; the order of these reads has to match the stored layout.
  count = info.read_prefix();
  data = nullptr;
  if (count != 0) {
    data = reinterpret_cast<weighted_anim_name**>(info.take_array(section, 4, count, sizeof(weighted_anim_name*)));
    if (data == nullptr) {
      count = 0;
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        auto* e = reinterpret_cast<weighted_anim_name*>(info.take(section, 8, sizeof(weighted_anim_name)));
        if (e == nullptr) {
          // Only the elements before this one were filled in, so the count shrinks to them and no
          // later loop meets an unset pointer.
          count = i;
          break;
        }
        data[i] = e;
      }
    }
  }
  capacity = count;
  owns_elements = 1;
  // Measured after the last take, so the extent covers the array and its elements; lies_in_place
  // relies on it to tell them from heap memory.
  in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(this));
}

bool weighted_anim_name_vector::lies_in_place(const void* p) const {
  return mash_lies_in_place(this, in_place_extent, p);
}

void weighted_anim_name_vector::destroy_all() {
  if (data != nullptr) {
    // The elements go before the array that points to them, and the extent is cleared last because
    // both tests need it.
    for (uint32_t i = 0; i < count; ++i)
      if (data[i] != nullptr && !lies_in_place(data[i])) delete data[i];
    if (!lies_in_place(data)) mash_heap_free(data);
  }
  data = nullptr;
  count = 0;
  capacity = 0;
  in_place_extent = 0;
}

int32_t weighted_anim_name_pick(const weighted_anim_name_vector& names, int32_t draw) {
  float total = 0.0f;
  for (uint32_t i = 0; i < names.count; ++i)
    if (names.data[i] != nullptr && names.data[i]->weight > 0.0f) total += names.data[i]->weight;
  // Gives -1 for an empty list or one without a positive weight, so the caller must check before
  // indexing.
  if (!(total > 0.0f)) return -1;
  // With weights 1 and 3, a draw of 16384 gives a goal just above 2: the sum 1 falls short, 4
  // reaches it, and index 1 is picked. A draw of 0 picks the first entry with a positive weight.
  const float goal = (static_cast<float>(draw) * draw_scale) * total;
  float sum = 0.0f;
  int32_t last = -1;
  for (uint32_t i = 0; i < names.count; ++i) {
    const weighted_anim_name* e = names.data[i];
    // The negated comparison skips a NaN weight as well as zero and negative ones, matching the
    // entries that were totalled.
    if (e == nullptr || !(e->weight > 0.0f)) continue;
    sum += e->weight;
    last = static_cast<int32_t>(i);
    if (sum >= goal) return last;
  }
  // Rounding may leave the whole sum a hair below the goal of the top draw.
  return last;
}

// ---- the defender ----

const char* combat_evasion_anim_name(entity_base* owner, combat_evasion kind) {
  if (owner == nullptr) return "";
  // The player interface is asked first; the combat brain answers only for an owner without one.
  if (const player_interface* pi = player_interface_of(owner))
    return kind == combat_evasion::dodge ? pi->get_dodge_anim_name() : pi->get_block_anim_name();
  if (const cpu_combat_inode* brain = cpu_combat_inode_of(owner))
    return kind == combat_evasion::dodge ? brain->get_dodge_anim_name() : brain->get_block_anim_name();
  return "";
}

hashed_name combat_evasion_anim_pick(const mString& file_name, const weighted_anim_name_vector& names,
                                     entity_base* owner, combat_evasion kind) {
  const char* n = combat_evasion_anim_name(owner, kind);
  if (n != nullptr && n[0] != '\0') {
    // With file name "a_" and owner name "roll", "a_roll" is tried first and then "roll"; if
    // neither is loaded, the weighted list decides.
    std::string joined = file_name.c_str() != nullptr ? file_name.c_str() : "";
    joined += n;
    const hashed_name prefixed(joined.c_str());
    if (is_loaded(prefixed)) return prefixed;
    const hashed_name alone(n);
    if (is_loaded(alone)) return alone;
  }
  if (names.count > 0) {
    const int32_t i = weighted_anim_name_pick(names, std::rand());
    return i >= 0 ? names.data[i]->name : hashed_name();
  }
  return hashed_name();
}

// ---- the classes ----

void combat_dodge_meta_anim::release_members() {
  // The list is freed before the base lets go of its own members.
  weighted_names.destroy_all();
  als::als_meta_anim_by_filename::release_members();
}

void combat_dodge_meta_anim::unmash(mash_info& info, void* owner, uint32_t section) {
  // The base reads its part of the section first, so the list starts where the base stopped.
  als::als_meta_anim_by_filename::unmash(info, owner, section);
  weighted_names.unmash(info, section);
}

void combat_dodge_meta_anim::resolve_filename(hashed_name& out, entity_base* owner) {
  out = combat_evasion_anim_pick(file_name, weighted_names, owner, combat_evasion::dodge);
}

void combat_block_meta_anim::release_members() {
  weighted_names.destroy_all();
  als::als_meta_anim_by_filename::release_members();
}

void combat_block_meta_anim::unmash(mash_info& info, void* owner, uint32_t section) {
  als::als_meta_anim_by_filename::unmash(info, owner, section);
  weighted_names.unmash(info, section);
}

void combat_block_meta_anim::resolve_filename(hashed_name& out, entity_base* owner) {
  out = combat_evasion_anim_pick(file_name, weighted_names, owner, combat_evasion::block);
}

void bind_combat_meta_anim_classes() {
  mash_bind_class<combat_dodge_meta_anim>();
  mash_bind_class<combat_block_meta_anim>();
}
