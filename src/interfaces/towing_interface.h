// towing_interface (interface type 14): links a towing entity and a towed
// one and keeps the tow points the towed-orientation motion compensator
// reads. Every live towing interface stands in one process-wide registry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "interfaces/base/entity_interface.h"

class towing_interface : public entity_interface {
  MASH_CLASS_GLUE(towing_interface, "towing_interface", entity_interface)

 public:

  // Flags bit 0 set, no partner, zero points; registered.
  towing_interface();
  explicit towing_interface(mash_in_place_t t) : entity_interface(t) {}
  ~towing_interface() override;

  const char* get_name() const override { return "towing"; }
  uint32_t get_type_id() const override { return interface_type_towing; }
  // Loaded in place: no owner, registered.
  void post_unmash() override;
  // Out of the registry, no owner.
  void release_members() override;
  // Stores the partner; an actor owner stops colliding with the new partner
  // and collides again with the one it had, so that a towed body is not
  // kept apart from its tower.
  void set_partner(uint32_t handle);

  uint32_t flags;
  uint32_t partner;  // handle of the entity this one tows or is towed by
  float value;
  vector3d tow_point;    // where this entity tows, in its own frame
  vector3d towed_point;  // where this entity is towed, in its own frame
};
static_assert(offsetof(towing_interface, flags) == 12);
static_assert(offsetof(towing_interface, partner) == 16);
static_assert(offsetof(towing_interface, tow_point) == 24);
static_assert(offsetof(towing_interface, towed_point) == 36);
static_assert(sizeof(towing_interface) == 48);

towing_interface* entity_towing_interface(const entity_base* e);
// Gets or creates the entity's towing interface; null for no entity.
towing_interface* create_towing_interface_on_demand(entity_base* e);

// Links the tower and the towed entity, creating a towing interface on
// either that lacks one: the towed entity's partner is the tower and its
// towed point the last three floats; the tower's partner is the towed
// entity and its tow point the first three.
void towing_attach(entity_base* tower, float tx, float ty, float tz, entity_base* towed, float dx, float dy, float dz);

uint32_t towing_interface_registry_count();
bool towing_interface_registry_allocated();

// The motion compensators' questions of a towed entity and its tower, set
// in the table the app's mocomp answers install whole.
struct als_owner_services;
void towing_interface_mocomp_answers(als_owner_services& s);
