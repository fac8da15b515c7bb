// The switch search: the walk over the switch registry and the rating of a
// switch by its distance.

#include "ai/behaviours/target_search/ai_switch_inode.h"

#include <algorithm>
#include <vector>

#include "ai/behaviours/target_search/target_validity.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/switch_obj_interface.h"

namespace {

// The handle of the first switch at or after `index` that has an owner; 0
// past the last.
uint32_t switch_handle_from(size_t index) {
  // Both callers hold the switch lock, which keeps the registry from changing under this
  // reference. Null entries and owners with handle 0 are skipped, so a returned 0 can only mean
  // the end.
  const std::vector<switch_obj_interface*>& all = switch_obj_registry();
  for (; index < all.size(); ++index) {
    entity_base* owner = all[index] != nullptr ? all[index]->owner : nullptr;
    if (owner != nullptr && owner->handle != 0) return owner->handle;
  }
  return 0;
}

}  // namespace

ai_switch_inode::ai_switch_inode() : target_search_inode() {
  cursor = 0;
  cursor_word = 0;
  restarted = 0;
  std::fill(std::begin(pad_113), std::end(pad_113), uint8_t{0});
}

void ai_switch_inode::post_unmash() {
  target_search_inode::post_unmash();
  cursor = 0;
  cursor_word = 0;
  restarted = 0;
}

void ai_switch_inode::frame_advance(float dt) {
  // Held across the whole base call. The lock is recursive, so start_candidates and next_switch
  // can take it again on the same thread.
  recursive_lock_guard hold(&switch_obj_lock());
  target_search_inode::frame_advance(dt);
}

bool ai_switch_inode::scan_step(float dt, bool forced) {
  recursive_lock_guard hold(&switch_obj_lock());
  // Gives each step its own single restart in next_switch.
  restarted = 0;
  return target_search_inode::scan_step(dt, forced);
}

void ai_switch_inode::start_scan(int32_t interval, uint32_t kind) {
  recursive_lock_guard hold(&switch_obj_lock());
  target_search_inode::start_scan(interval, kind);
}

bool ai_switch_inode::scan_now(uint32_t kind, uint32_t word) {
  recursive_lock_guard hold(&switch_obj_lock());
  return target_search_inode::scan_now(kind, word);
}

int32_t ai_switch_inode::clear_target() {
  recursive_lock_guard hold(&lock);
  cursor = 0;
  cursor_word = 0;
  target_search_inode::clear_target();
  return -1;
}

float ai_switch_inode::score_candidate(target_hit_info& hit, float min_range, float max_range, float min_height,
                                       float max_height, float fov_cos, float vert_fov_cos, uint32_t kind) {
  // Facing plays no part in rating a switch, and the validity test below uses the member
  // search_kind, not the argument.
  static_cast<void>(fov_cos);
  static_cast<void>(vert_fov_cos);
  static_cast<void>(kind);
  entity_base* candidate = entity_base_from_handle(hit.handle);
  if (candidate == nullptr) return -1.0f;
  actor* self = get_actor();
  if (!is_valid_target(self, candidate, search_kind, 0, 20)) return -1.0f;
  vector3d at;
  candidate->get_abs_position(at);
  vector3d from{0.0f, 0.0f, 0.0f};
  if (self != nullptr) self->get_abs_position(from);
  const vector3d d{at.x - from.x, at.y - from.y, at.z - from.z};
  // Both ends are excluded: with min_height 0, a switch exactly level with the actor is refused.
  if (!(d.y > min_height && d.y < max_height)) return -1.0f;
  // Squares on both sides: a negative minimum range refuses as its
  // magnitude does.
  const float flat = d.x * d.x + d.z * d.z;
  // Range is measured on the ground plane only. With min_range 0, a switch straight above or below
  // has a flat distance of 0 and is refused.
  if (!(flat > min_range * min_range && flat < max_range * max_range)) return -1.0f;
  const float s = flat + d.y * d.y;
  // Nearer rates higher: 2 units away gives 1.25, 10 units gives 1.01. The fixed 100 at very small
  // distances avoids dividing by zero.
  return s > 0.01f ? 1.0f + 1.0f / s : 100.0f;
}

void ai_switch_inode::start_candidates() {
  recursive_lock_guard hold(&switch_obj_lock());
  cursor = switch_handle_from(0);
}

bool ai_switch_inode::candidate_is_self() {
  actor* self = get_actor();
  return self != nullptr && cursor == self->handle;
}

void ai_switch_inode::next_switch() {
  recursive_lock_guard hold(&switch_obj_lock());
  // The cursor is a handle, so its place in the registry is searched anew on each call and
  // survives entries being added or removed between steps.
  entity_base* e = entity_base_from_handle(cursor);
  const std::vector<switch_obj_interface*>& all = switch_obj_registry();
  // The size stands for not found. A cursor found at index 2 continues from index 3.
  size_t at = all.size();
  if (e != nullptr) {
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] != nullptr && all[i]->owner == e) {
        at = i;
        break;
      }
    }
  }
  if (at < all.size()) {
    cursor = switch_handle_from(at + 1);
    return;
  }
  // The cursor's switch has gone.
  if (restarted != 0) {
    cursor = 0;
    return;
  }
  restarted = 1;
  cursor = switch_handle_from(0);
}

void bind_target_search_mash_classes() { mash_bind_class<ai_switch_inode>(); }
