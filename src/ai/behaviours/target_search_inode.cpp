/*
 * Keeps one current target as a handle and looks the entity up again on each query, so a target
 * whose entity has gone reads as none. For a dead owner wants_frame asks for a frame while the
 * target still resolves, and frame_advance then drops it.
 */
#include "ai/behaviours/target_search_inode.h"

#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

namespace {

bool owner_alive(const info_node* node) {
  const actor* a = node->get_actor();
  return a != nullptr && a->is_alive();
}

}  // namespace

bool target_search_inode::wants_frame(uint32_t pass) const {
  if (pass != 0) return false;
  if (scanning != 0) return true;
  if (owner_alive(this)) return false;
  return target.handle != 0 && entity_base_from_handle(target.handle) != nullptr;
}

void target_search_inode::frame_advance(float dt) {
  static_cast<void>(dt);
  recursive_lock_guard hold(&lock);
  if (owner_alive(this)) return;
  scanning = 0;
  // This virtual call takes the lock again on the same thread, which works only because the lock
  // is recursive.
  clear_target();
}

void target_search_inode::set_target(const target_hit_info& hit) {
  recursive_lock_guard hold(&lock);
  target = hit;
  target_changed = 1;
  scanning = 0;
  target_stored = 1;
}

bool target_search_inode::has_target() { return get_target_entity() != nullptr; }

entity_base* target_search_inode::get_target_entity() {
  recursive_lock_guard hold(&lock);
  return target.handle != 0 ? entity_base_from_handle(target.handle) : nullptr;
}

int32_t target_search_inode::clear_target() {
  recursive_lock_guard hold(&lock);
  target = target_hit_info{0, target_hit_value_unset, target_hit_score_unset, 0};
  return 0;
}
