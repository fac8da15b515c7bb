/*
 * Chooses a velocity for an entity's sounds by trying sources in a fixed order. With a physical
 * interface, that interface's velocity counts while physics moves the entity; otherwise the
 * player's or the entity's own is used. Without one, a non-actor yields zero, and an actor tries
 * its physics record before the same fallback.
 */
#include "interfaces/sound/entity_sound_velocity.h"

#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"

namespace {

constexpr uint32_t standing_managed =
    standing_interface::flag_allow_manage | standing_interface::flag_standing;

bool physics_moves(const physical_interface& pi, const entity_base* e) {
  // Running prop physics or a running biped settles the answer before the enabled and suspended
  // flags are looked at.
  if (pi.is_prop_physics_running() || (pi.flags & physical_interface::flag_biped_running) != 0) return true;
  if ((pi.flags & physical_interface::flag_enabled) == 0 || (pi.flags & physical_interface::flag_suspended) != 0)
    return false;
  const standing_interface* standing = find_standing_interface(e);
  // Comparing with the whole mask demands both bits, so an entity with just one of them set still
  // counts as moved by physics.
  return standing == nullptr || (standing->flags & standing_managed) != standing_managed;
}

vector3d player_or_own(entity_base* e) {
  if (player_interface* p = player_interface_of(e)) return p->get_velocity();
  vector3d v(0, 0, 0);
  e->get_abs_velocity(v);
  return v;
}

}  // namespace

vector3d sound_get_entity_velocity(entity_base* e) {
  vector3d v(0, 0, 0);
  if (e == nullptr) return v;
  if (physical_interface* pi = find_physical_interface(e)) {
    if (!physics_moves(*pi, e)) return player_or_own(e);
    pi->get_velocity(v);
    return v;
  }
  if (!e->is_actor()) return v;
  if (const phys_entity_record* record = phys_entity_map_find(e)) {
    const phys_body_record* first = record->first;
    // A record without a usable first body gives zero and does not fall through to player_or_own.
    if (first != nullptr && first->body != nullptr)
      v = vector3d(first->body->velocity.x, first->body->velocity.y, first->body->velocity.z);
    return v;
  }
  return player_or_own(e);
}
