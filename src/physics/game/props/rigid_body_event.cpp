/*
 * Turns the contact of a touching pair into an event and raises it on the first body's entity. The
 * raiser looks up the engine's contact between the two bodies, picks a block with points, takes
 * the point to world space and fills an event on the stack. Prop pairs use the contact's current
 * block, while pairs with the static world search the world body's blocks for the one of the
 * touched candidate. Ragdoll contacts are filled in by a separate function and not raised here.
 */
#include "physics/game/props/rigid_body_event.h"

#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/props/prop_stage_ops.h"
#include "physics/game/props/vehicle_wheels.h"

namespace {

void store3(float* out, const vector4& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The block's first point on the contact's second body, in world space.
vector4 first_point_world(const phys_contact_block& block, const rigid_body* second) {
  const vector4& p = block.points_b[0];
  const matrix4x4& m = second->predicted;
  // The point is a row vector times the matrix, with the translation in row 3. The stored w is
  // ignored and the result gets w = 1.
  return vector4(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                 p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                 p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2], 1.0f);
}

vector4 negated(const vector4& v) { return vector4(-v.x, -v.y, -v.z, -v.w); }

// "COLLIDE_VEHICLE" for a vehicle without a record driven as one.
uint32_t pair_event_name(entity_base* first) {
  return first->is_vehicle() && !phys_vehicle_is_driven(first) ? event_id::COLLIDE_VEHICLE : event_id::COLLIDE_PROP;
}

void raise_on(entity_base* e, rigid_body_event& ev) { e->raise_event_object(&ev); }

}  // namespace

void rigid_body_event_init(rigid_body_event& e, uint32_t name, uint32_t handle_a, uint32_t handle_b,
                           const vector4& point, const vector4& normal, const vector4& velocity_a,
                           const vector4& velocity_b) {
  // Fills the fields common to the three events. The ragdoll pass's own fields, such as
  // closing_speed and key, are not written here.
  e.name = name;
  e.handle_a = handle_a;
  e.handle_b = handle_b;
  store3(e.position, point);
  store3(e.normal, normal);
  store3(e.velocity_a, velocity_a);
  store3(e.velocity_b, velocity_b);
}

void ragdoll_contact_event_init(rigid_body_event& e, entity_base* ragdoll_entity, entity_base* other,
                                const rigid_body* body, const phys_contact_block& block) {
  // Uses the block's normal before it is negated, so the speed is positive when the body moves
  // along that normal.
  e.closing_speed = body->velocity.x * block.normal.x + body->velocity.y * block.normal.y +
                    body->velocity.z * block.normal.z;
  e.key = other != nullptr ? other->handle : 0;
  rigid_body_event_init(e, event_id::COLLIDE_RAGDOLL, ragdoll_entity->handle, other != nullptr ? other->handle : 0,
                        block.points_b != nullptr ? block.points_b[0] : vector4(0, 0, 0, 0), negated(block.normal),
                        body->velocity, vector4(0, 0, 0, 0));
}

void phys_pair_event_raise(entity_base* ragdoll_entity, phys_body_record* first, phys_body_record* second,
                           entity_base* static_entity, uint32_t static_reference) {
  if (first == nullptr || ragdoll_entity != nullptr) return;
  entity_base* entity = first->entity;
  // The event lives on this stack frame, so a listener that needs its data later must copy it.
  rigid_body_event ev;
  if (second != nullptr) {
    const rbc_contact* c = phys_world_find_contact(first->body, second->body);
    if (c == nullptr || c->current == nullptr || c->current->point_count == 0) return;
    const phys_contact_block& block = *c->current;
    // points_b is relative to the contact's own second body, so c->b supplies the pose.
    rigid_body_event_init(ev, pair_event_name(entity), entity->handle, second->entity->handle,
                          first_point_world(block, c->b), negated(block.normal), first->body->velocity,
                          second->body->velocity);
    raise_on(entity, ev);
    return;
  }
  rbc_contact* c = phys_world_find_contact(first->body, phys_world_body());
  if (c == nullptr) return;
  for (const phys_contact_block* block = c->current; block != nullptr; block = block->next) {
    if (block->pair_word != static_reference || block->point_count == 0) continue;
    // Frees the whole contact, including blocks from other candidates. The return must follow at
    // once, because block and its next pointer belong to the contact just freed.
    if (vehicle_meets_capsule_actor(entity, static_entity)) {
      phys_pool_free_rbc_contact(c);
      return;
    }
    rigid_body_event_init(ev, pair_event_name(entity), entity->handle,
                          static_entity != nullptr ? static_entity->handle : 0, first_point_world(*block, c->b),
                          negated(block->normal), first->body->velocity, phys_world_body()->velocity);
    raise_on(entity, ev);
    // The first matching block with points ends the search, so a call raises at most one event.
    return;
  }
}
