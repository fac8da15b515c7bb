#pragma once
// The contact events of prop bodies: "COLLIDE_PROP", "COLLIDE_VEHICLE" and
// "COLLIDE_RAGDOLL", built on the raiser's stack (or in the sub-step arena
// for the ragdoll event pass) and raised on the entity that listens.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "entity/events/event.h"

class entity_base;
struct phys_body_record;
struct phys_contact_block;
struct rigid_body;

class rigid_body_event : public event {
 public:
  rigid_body_event() : event() {}

  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<mash_base_class>(hash); }
  uint32_t get_size() const override { return sizeof(rigid_body_event); }

  static constexpr const char* mash_class_name = "rigid_body_event";
  static constexpr uint32_t mash_class_hash = mash_name_hash("rigid_body_event");
  using mash_base_class = event;

  uint32_t handle_a;
  uint32_t handle_b;
  float position[3];
  float normal[3];  // minus the contact point's normal
  float velocity_a[3];
  float velocity_b[3];
  // The ragdoll event pass's own fields.
  float closing_speed;
  uint32_t key;  // the entity touched
  rigid_body_event* left;
  rigid_body_event* right;
  int32_t balance;
  rigid_body_event* next;
};
static_assert(offsetof(rigid_body_event, handle_a) == 16);
static_assert(offsetof(rigid_body_event, velocity_b) == 60);
static_assert(sizeof(void*) != 4 || sizeof(rigid_body_event) == 96);

// Name hash, both handles, and point, normal and the two velocities as
// three floats each.
void rigid_body_event_init(rigid_body_event& e, uint32_t name, uint32_t handle_a, uint32_t handle_b,
                           const vector4& point, const vector4& normal, const vector4& velocity_a,
                           const vector4& velocity_b);

// "COLLIDE_RAGDOLL" of a ragdoll part body against the block's contact: the
// approach speed along the block's normal, the other entity, the point and
// the negated normal, the body's velocity and zero.
void ragdoll_contact_event_init(rigid_body_event& e, entity_base* ragdoll_entity, entity_base* other,
                                const rigid_body* body, const phys_contact_block& block);

// The event of one touching pair after the engine's collision step:
// prop against prop (second set), or prop against the static world (second
// null: the contact with the world body whose block carries
// `static_reference`; `static_entity` is the touched entity or null). No
// contact, or no points, raises nothing.
// A ragdoll's pairs (`ragdoll_entity` set) are the stage's to raise, from
// the ragdoll-against-prop records it keeps; this raises nothing for them.
void phys_pair_event_raise(entity_base* ragdoll_entity, phys_body_record* first, phys_body_record* second,
                           entity_base* static_entity, uint32_t static_reference);
