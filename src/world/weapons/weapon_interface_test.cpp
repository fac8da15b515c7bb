#include "world/weapons/weapon_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/stub_log.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"

namespace {

class WeaponInterface : public entity_test::world_fixture {};

template <class T>
T* add_interface(entity_base* e) {
  auto* iface = new T();
  iface->set_owner(e);
  if (!e->interfaces) e->interfaces = new entity_interface_table();
  interface_table_insert(e->interfaces, iface);
  return iface;
}

TEST_F(WeaponInterface, MeleeOwnerGetsAWeaponInterfaceOnce) {
  entity club(string_hash("CLUB"), 0);
  auto* melee = add_interface<melee_weapon_interface>(&club);
  ASSERT_TRUE(interface_table_has(&club, interface_type_weapon));
  weapon_interface* weapon = static_cast<weapon_interface*>(entity_get_interface(&club, interface_type_weapon));
  EXPECT_EQ(melee->weapon, weapon);
  EXPECT_EQ(melee->get_owner(), &club);
  EXPECT_EQ(weapon->get_owner(), &club);
  // A second binding keeps the interface the entity has.
  melee->set_owner(&club);
  EXPECT_EQ(melee->weapon, weapon);
}

TEST_F(WeaponInterface, HolderFollowsTheChainOfLiveSubmunitionItems) {
  // charge -> cluster -> bomblet; the bomblet's item is dead.
  entity charge(string_hash("CHARGE"), 0);
  entity cluster(string_hash("CLUSTER"), 0);
  entity bomblet(string_hash("BOMBLET"), 0);
  auto gone = std::make_unique<entity>(string_hash("GONE"), 0);
  auto* charge_throw = add_interface<thrown_weapon_interface>(&charge);
  auto* cluster_throw = add_interface<thrown_weapon_interface>(&cluster);
  auto* bomblet_throw = add_interface<thrown_weapon_interface>(&bomblet);
  charge_throw->submunition_item = cluster.handle;
  cluster_throw->submunition_item = bomblet.handle;
  bomblet_throw->submunition_item = gone->handle;
  gone.reset();

  item_holder_chain_set(charge_throw->weapon, 0x1234);
  EXPECT_EQ(charge_throw->weapon->holder, 0x1234u);
  EXPECT_EQ(cluster_throw->weapon->holder, 0x1234u);
  EXPECT_EQ(bomblet_throw->weapon->holder, 0x1234u);

  // Starting in the middle leaves what lies before alone.
  item_holder_chain_set(cluster_throw->weapon, 0x99);
  EXPECT_EQ(charge_throw->weapon->holder, 0x1234u);
  EXPECT_EQ(cluster_throw->weapon->holder, 0x99u);
  EXPECT_EQ(bomblet_throw->weapon->holder, 0x99u);
}

TEST_F(WeaponInterface, HolderChainWithoutAThrownInterfaceOrLoopingBackEnds) {
  entity gun(string_hash("GUN"), 0);
  weapon_interface* w = create_weapon_interface_on_demand(&gun);
  item_holder_chain_set(w, 5);
  EXPECT_EQ(w->holder, 5u);

  // Bad data: an item that names itself.
  entity loop(string_hash("LOOP"), 0);
  auto* t = add_interface<thrown_weapon_interface>(&loop);
  t->submunition_item = loop.handle;
  item_holder_chain_set(t->weapon, 6);
  EXPECT_EQ(t->weapon->holder, 6u);
}

class counting_gun : public gun_weapon_interface {
 public:
  explicit counting_gun(std::vector<counting_gun*>* log) : seen(log) {}
  void frame_advance(float dt) override {
    seen->push_back(this);
    last_dt = dt;
  }
  std::vector<counting_gun*>* seen;
  float last_dt = 0;
};

TEST_F(WeaponInterface, EveryRegisteredGunAdvancesOncePerFrameInOrder) {
  std::vector<counting_gun*> seen;
  const uint32_t before = gun_weapon_interface_count();
  auto a = std::make_unique<counting_gun>(&seen);
  auto b = std::make_unique<counting_gun>(&seen);
  auto c = std::make_unique<counting_gun>(&seen);
  EXPECT_EQ(gun_weapon_interface_count(), before + 3);
  gun_weapon_interfaces_frame_advance(0.25f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{a.get(), b.get(), c.get()}));
  EXPECT_EQ(b->last_dt, 0.25f);

  seen.clear();
  b.reset();
  c->unlink();
  c->unlink();  // not in the registry any more: nothing
  gun_weapon_interfaces_frame_advance(0.5f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{a.get()}));
  c->link();
  seen.clear();
  gun_weapon_interfaces_frame_advance(0.5f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{a.get(), c.get()}));
  a.reset();
  c.reset();
  EXPECT_EQ(gun_weapon_interface_count(), before);
}

}  // namespace
