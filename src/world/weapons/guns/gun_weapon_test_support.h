#pragma once
// The gun's shots traced through the test city's stand-ins: a shooter (the
// hull actor), a victim 10 ahead of it (the capsule actor) and an unheld
// gun between them aiming at the victim. Shared by the gun's test files.

#include <memory>
#include <vector>

#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "physics/collision/queries/query_test_support.h"
#include "world/weapons/weapon_interface.h"

// The first-flag bit of what stops shots and bolts.
inline constexpr uint32_t blocks_beams = 0x80000;

class GunShot : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    shooter = ents->hull_actor;
    victim = ents->capsule_actor;
    victim->get_abs_position(at);
    ents->move(shooter, vector3d(at.x - 10, at.y, at.z));
    body = std::make_unique<entity>(string_hash("SHOTGUN"), 0);
    body->set_abs_position(vector3d(at.x - 10, at.y, at.z));
    weapon = create_weapon_interface_on_demand(body.get());
    gun = new gun_weapon_interface();
    interface_table_insert(body->interfaces, gun);
    gun->set_owner(body.get());
    gun->aim_point = vector3d(at.x, at.y + 0.5f, at.z);
    victim_damage = with_damage(victim, 500);
  }
  void TearDown() override {
    for (damage_interface* d : registered) damage_interface_unregister(d);
    // The stand-ins go without their destructors: the tables made for
    // their damage interfaces are freed here.
    for (damage_interface* d : registered) {
      entity_base* e = d->get_owner();
      if (e == nullptr || e->interfaces == nullptr) continue;
      entity_interface_table* table = e->interfaces;
      e->interfaces = nullptr;
      delete table;
    }
    body.reset();
    query_fixture::TearDown();
  }
  // Registered, so that the radius queries of blasts find it.
  damage_interface* with_damage(entity_base* e, int32_t hp) {
    damage_interface* d = create_damage_interface_on_demand(e);
    d->set_owner(e);
    d->hit_points.reset(hp, 0, 1000);
    damage_interface_register(d);
    registered.push_back(d);
    return d;
  }
  std::vector<damage_interface*> registered;

  actor* shooter = nullptr;
  actor* victim = nullptr;
  vector3d at{0, 0, 0};
  std::unique_ptr<entity> body;
  weapon_interface* weapon = nullptr;
  gun_weapon_interface* gun = nullptr;
  damage_interface* victim_damage = nullptr;
};
