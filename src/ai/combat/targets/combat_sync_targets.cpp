// The combat state's targets and its own combat sync: adding, asking and
// releasing targets under the combat lock, beginning and ending the sync in
// which the targets follow the actor's animation, and the throw target.
//
// Other fighters' jobs ask is_target while this fighter's job changes the
// lists, so every change of target_list, and every read from another job,
// is under the process-wide combat lock; a thread holding the fighter's
// machine lock (its own frame, or a hit on it) reads them without it
// (combat_own_targets.h), as every change is made under that lock too. The
// lock is recursive, so the operations may be called from code that holds
// it already.

#include <cmath>
#include <vector>

#include "ai/combat/targets/combat_own_targets.h"
#include "ai/combat/moves/move_start.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/behaviours/target_search/target_search.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

using namespace combat_detail;

namespace {

constexpr uint32_t standing_flag_manage = 0x1;
constexpr uint32_t standing_flag_standing = 0x2;

// The entity kinds a throw may aim at.
constexpr uint32_t throw_target_kinds = 0x40500D9;

// The actor's position and axes (zero without a transform).
vector3d forward_of(const entity_base* e) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 0.0f, 1.0f);
  return vector3d(e->world_po->m[2][0], e->world_po->m[2][1], e->world_po->m[2][2]);
}

actor* actor_of(entity_base* e) { return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr; }

// The actor's animation logic system: its own, else its AI's.
als::animation_logic_system* logic_of(actor* a) {
  if (a == nullptr) return nullptr;
  if (als::animation_logic_system* s = a->get_als()) return s;
  als_inode* als = als_of_core(ai_core_of(a));
  return als != nullptr ? als->get_system() : nullptr;
}

// A state request on one layer of the system, under its lock.
void request_on_layer(als::animation_logic_system* system, uint32_t layer, string_hash category) {
  als::state_machine* m = system != nullptr ? system->get_layer_state_machine(layer) : nullptr;
  if (m == nullptr) return;
  recursive_lock* lock = system->get_lock();
  if (lock != nullptr) recursive_lock_enter(lock);
  m->request(category.value, system, false);
  if (lock != nullptr) recursive_lock_release(lock);
}

}  // namespace

// ---- the targets --------------------------------------------------------------------------------

void combat_state::add_target(entity_handle handle) {
  recursive_lock_guard guard(combat_lock());
  entity_base* e = resolve(handle);
  if (e == nullptr || e == get_actor() || target_list == nullptr) return;
  array_push_word(target_list, handle);
  if (e->is_hero()) tracked_target_present = 1;
}

void combat_state::release_targets() {
  recursive_lock_guard guard(combat_lock());
  actor* self = get_actor();
  const uint32_t n = array_count(target_list);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t handle = array_word(target_list, i);
    entity_base* e = resolve(handle);
    if (e == nullptr) continue;
    cpu_combat_inode::notify_attack_released(e, self, 0);
    if (self != nullptr && e->is_actor()) self->remove_collision_ignorance(handle);
  }
  std::swap(target_list, previous_target_list);
  if (self != nullptr && player_interface_of(self) != nullptr) combat_hero().set_combat_target(self, 0);
  array_clear(target_list);
  array_clear(contact_list);
  tracked_target_present = 0;
}

// ---- the actor's own sync -----------------------------------------------------------------------

void combat_state::end_self_sync(bool keep) {
  if (keep || self_sync_active == 0) return;
  const uint32_t n = array_count(sync_partners);
  for (uint32_t i = 0; i < n; ++i) release_sync_partner(resolve(array_word(sync_partners, i)));
  array_clear(sync_partners);

  actor* self = get_actor();
  standing_interface* si = self != nullptr ? find_standing_interface(self) : nullptr;
  if (si != nullptr && (si->flags & standing_flag_manage) != 0) {
    si->manage_standing(0.01f, true, 0.5f);
    started_on_ground = (si->flags & standing_flag_standing) != 0 ? 1 : 0;
    if (started_on_ground == 0) {
      // Not standing after the sync: still on the ground when the floor is
      // found within half a unit of the feet.
      const vector3d at = position_of(self);
      const float offset = si->get_floor_offset();
      vector3d hit;
      if (ai_world().probe_floor_below(self, at, offset + 0.5f, &hit) && at.y - hit.y < offset + 0.5f)
        started_on_ground = 1;
    }
  }
  if (self != nullptr) self->raise_event(event_id::AI_COMBAT_SYNC_END);
  self_sync_active = 0;
}

bool combat_state::gather_sync_partners() {
  als_inode* als = als_of_core(get_ai_core());
  const bool multiple =
      als != nullptr &&
      als->get_int_param(compute_string_hash("use_multiple_sync_targets"), 0, 0, nullptr) != 0;

  if (!dynamic_array_is_empty(sync_partners) && array_word(sync_partners, 0) != own_first_target(*this))
    end_self_sync(false);

  if (dynamic_array_is_empty(sync_partners)) {
    for (entity_handle h : own_targets(*this)) {
      entity_base* e = resolve(h);
      if (e == nullptr) continue;
      if (ai_core* core = e->is_actor() ? ai_core_of(e) : nullptr) {
        resource_key key;
        get_sync_react_machine_key(&key, e);
        // Already held in a sync reaction by someone: not a partner.
        if (core->find_machine(key) != nullptr) continue;
      }
      uint32_t partner = 0;
      add_sync_partner(&partner, h);
      if (partner != 0) array_push_word(sync_partners, partner);
      if (!multiple) break;
    }
  }
  return !dynamic_array_is_empty(sync_partners);
}

void combat_state::begin_self_sync(const combo_move_data* m) {
  if (m == nullptr || !(m->flag(combo_move_flags::continues_self_sync[0]) ||
                        m->flag(combo_move_flags::continues_self_sync[1])))
    return;
  actor* self = get_actor();
  // keep_facing (4.4): the actor is left as it leans.
  if (!m->flag(4, 4) && self != nullptr)
    entity_orient_to(self, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), 0);

  string_hash category;
  m->get_target_sync_category(&category);
  const int32_t layer = m->params().get_int(compute_string_hash("target_sync_layer"), 0, nullptr);
  // A move without a category reads "None", the empty id of move data.
  static const string_hash none("None");
  if (category.value == 0 || category == none || own_targets_empty(*this) || !gather_sync_partners()) return;

  if (self != nullptr) {
    self->raise_event(event_id::AI_COMBAT_SYNC_BEGIN);
    als_force_update(logic_of(self), 0.0001f, true);
  }
  const uint32_t n = array_count(sync_partners);
  for (uint32_t i = 0; i < n; ++i) {
    actor* partner = actor_of(resolve(array_word(sync_partners, i)));
    if (partner == nullptr) continue;
    als::animation_logic_system* logic = logic_of(partner);
    request_on_layer(logic, static_cast<uint32_t>(layer), category);
    als_force_update(logic, 0.0001f, true);
    if (standing_interface* si = find_standing_interface(partner)) si->clear_standing();
  }
  self_sync_active = 1;
  if (standing_interface* si = self != nullptr ? find_standing_interface(self) : nullptr) si->clear_standing();
}

// ---- the throw target ---------------------------------------------------------------------------

void combat_state::compute_throw_target(const combo_move_data*, als_inode* als) {
  throw_target = 0;
  const float radius =
      als != nullptr
          ? als->get_float_param_or_default(compute_string_hash("auto_calc_throw_target_radius"), 0, 20.0f, nullptr)
          : 20.0f;
  const float arc =
      als != nullptr
          ? als->get_float_param_or_default(compute_string_hash("auto_calc_throw_target_arc"), 0, 60.0f, nullptr)
          : 60.0f;

  actor* self = get_actor();
  const vector3d origin = position_of(self);
  vector3d direction = forward_of(self);
  if (player_interface* pi = self != nullptr ? player_interface_of(self) : nullptr) {
    // The hero throws where the movement stick points.
    direction = *pi->get_movement_direction();
  }
  direction = vector3d_unit(direction);

  const std::vector<uint32_t> excluded = own_targets(*this);
  entity_base* best = find_best_dmg_phys_target(self, origin, vector3d(0.0f, 1.0f, 0.0f), direction, 0.0f, radius,
                                                -radius, radius, std::cos(arc * 0.5f * 0.017453292f), -1.1f,
                                                &excluded, throw_target_kinds);
  if (best != nullptr) throw_target = best->handle;
}
