// Provisional definitions of the operations in phys_game_calls.h whose own
// code is not in yet. Whoever defines one in its home deletes it here.

#include "physics/engine/phys_world.h"
#include "physics/game/phys_game_calls.h"
#include "entity/model/entity_base.h"

// TODO(physics): prop bodies (geometry, mass, events) build nothing yet.
void phys_entity_add_bodies(entity_base*, entity_base*, phys_entity_record*, const vector4*, float, const vector4*) {}

// TODO(physics): without the stop event and the moved marks; the body and
// the record go back to their pools.
void phys_body_release(phys_body_record* body) {
  if (body == nullptr || !g_phys_body_records.in_use(body)) return;
  if (body->entity != nullptr) body->entity->flags2 &= ~entity_flags2_has_body;
  phys_free_rigid_body(body->body);
  body->body = nullptr;
  g_phys_body_records.free(body);
}

void rigid_body_speed_limit(rigid_body*) {}      // TODO(physics)
void physics_substep_collide() {}                // TODO(physics)
