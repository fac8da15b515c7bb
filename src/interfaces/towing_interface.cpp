/*
 * Links a tower and a towed entity by handle and answers the motion compensators' questions about
 * the link. towing_attach gets or creates an interface on both entities and fills in both ends,
 * with the tower's end going through set_partner so that an actor tower's collision list follows.
 * The two mocomp answers later read those fields back. Construction and loading enter an interface
 * in the file's registry; release and destruction take it out.
 */
#include "interfaces/towing_interface.h"

#include "anim/mocomp/mocomp_interfaces.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/live_registry.h"

namespace {
live_registry<towing_interface> registry;
}  // namespace

towing_interface::towing_interface()
    : flags(1), partner(0), value(0), tow_point(0, 0, 0), towed_point(0, 0, 0) {
  registry.add(this);
}

towing_interface::~towing_interface() { registry.remove(this); }

// The in-place constructor does not register, so a loaded interface enters the registry here.
void towing_interface::post_unmash() {
  entity_interface::post_unmash();
  owner = nullptr;
  registry.add(this);
}

void towing_interface::release_members() {
  // The destructor removes the object again after this, so removal has to tolerate an object that
  // is already out.
  registry.remove(this);
  owner = nullptr;
}

void towing_interface::set_partner(uint32_t handle) {
  if (owner != nullptr && owner->is_actor()) {
    auto* a = static_cast<actor*>(owner);
    // Must run while partner still holds the old handle; storing the new one first would leave the
    // old body ignored for good.
    a->remove_collision_ignorance(partner);
    a->add_collision_ignorance(handle);
  }
  partner = handle;
}

towing_interface* entity_towing_interface(const entity_base* e) {
  if (!interface_table_has(e, interface_type_towing)) return nullptr;
  return static_cast<towing_interface*>(entity_get_interface(e, interface_type_towing));
}

towing_interface* create_towing_interface_on_demand(entity_base* e) {
  if (e == nullptr) return nullptr;
  return static_cast<towing_interface*>(
      interface_table_get_or_create(e, interface_type_towing, []() -> generic_interface* { return new towing_interface(); }));
}

void towing_attach(entity_base* tower, float tx, float ty, float tz, entity_base* towed, float dx, float dy, float dz) {
  towing_interface* a = create_towing_interface_on_demand(tower);
  towing_interface* b = create_towing_interface_on_demand(towed);
  // Without both ends nothing is linked, though the entity that was given may by now have gained
  // an interface.
  if (a == nullptr || b == nullptr) return;
  // Written directly, not through set_partner, so the towed side's collision list stays as it was.
  b->partner = tower->handle;
  a->tow_point = vector3d(tx, ty, tz);
  a->set_partner(towed->handle);
  b->towed_point = vector3d(dx, dy, dz);
}

uint32_t towing_interface_registry_count() { return registry.count(); }
bool towing_interface_registry_allocated() { return registry.allocated(); }

void towing_interface_mocomp_answers(als_owner_services& s) {
  s.get_tow_link = [](entity_base* e, uint32_t* towing_handle, vector3d* offset) {
    towing_interface* t = entity_towing_interface(e);
    // On false the outputs are left untouched, so a caller must test the result before reading
    // them.
    if (t == nullptr) return false;
    *towing_handle = t->partner;
    *offset = t->towed_point;
    return true;
  };
  s.get_tow_attach_point = [](entity_base* e, vector3d* point) {
    towing_interface* t = entity_towing_interface(e);
    if (t == nullptr) return false;
    *point = t->tow_point;
    return true;
  };
}
