#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/events/event_registry.h"

namespace {

// An entity going into limbo: marked, its effects stopped.
void on_in_limbo(event*, uint32_t recipient, uint32_t) {
  keld_base* object = entity_from_handle(recipient);
  if (!object || !object->is_entity()) return;
  auto* e = static_cast<entity*>(object);
  if (e->flags & entity_base::flag_in_limbo) return;
  e->flags |= entity_base::flag_in_limbo;
  e->stop_all_effects();
  // TODO(entity): pause an actor's entity script; remove a vehicle's physics.
}

}  // namespace

// TODO(entity): the answers to "COLLIDE_RAGDOLL", the footstep, hand-plant,
// sound, effect, trail and tentacle events, "SET_VULNERABLE",
// "PARTICLE_EVENT" and "HIT_PAUSE", registered in that order around
// "IN_LIMBO".
void register_entity_event_handlers() { add_global_event_callback(event_id::IN_LIMBO, on_in_limbo, 0, false); }
