/*
 * Null-tolerant steps lead from a core to its aggressor module, then to the target's core and its
 * fear module, so the crime states can chain them, while a scoped guard holds the locks of both
 * sides of a crime.
 */
#include "ai/civilian/crimes/crime_common.h"

#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/data/state_graph.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"

namespace {

constexpr uint32_t aggressor_kind = 16;

}  // namespace

ai_civilian_agressor_inode* crime_aggressor_of(const ai_core* core) {
  return core != nullptr ? as_aggressor_module(core->get_inode(aggressor_kind)) : nullptr;
}

ai_core* crime_victim_core(ai_civilian_agressor_inode* aggressor) {
  return aggressor != nullptr ? ai_core_of(aggressor->get_target_entity()) : nullptr;
}

crime_lock::crime_lock(ai_civilian_agressor_inode* aggressor)
    : own(aggressor != nullptr ? &aggressor->lock : nullptr), victim(nullptr) {
  if (own == nullptr) return;
  recursive_lock_enter(own);
  // Which lock is the victim's depends on the aggressor's current target, so it is looked up with
  // the aggressor's own lock already held. The pointer is kept, and the destructor releases this
  // same lock even if the target is cleared within the scope.
  victim = aggressor->get_victim_lock();
  if (victim != nullptr) recursive_lock_enter(victim);
}

crime_lock::~crime_lock() {
  if (victim != nullptr) recursive_lock_release(victim);
  if (own != nullptr) recursive_lock_release(own);
}

void crime_scare_victim(ai_civilian_agressor_inode* aggressor) {
  if (std_fear_inode* fear = find_fear_module(crime_victim_core(aggressor)))
    fear->break_morale(aggressor->get_actor(), -1.0f);
}

bool crime_next_is(const state_graph_node* next, std::initializer_list<uint32_t> classes) {
  if (next == nullptr) return false;
  for (uint32_t c : classes)
    if (next->class_hash == c) return true;
  return false;
}

void crime_face_along(ai_core* core, const vector3d& from, const vector3d& to) {
  if (core != nullptr) core->face_direction(vector3d_unit(vector3d_sub(to, from)), 0.0f);
}
