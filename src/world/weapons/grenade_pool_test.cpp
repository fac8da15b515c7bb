/*
 * Tests how thrown weapons of one kind share a pool of grenades, and what is left when weapons or
 * grenades go away. The fixture builds weapons on entities of their own, gives each a kind and
 * lets it join a pool when it takes its owner. A throw is imitated by taking a grenade from the
 * pool and filing it in the weapon's in-flight array and in the global live list. The tests then
 * clear, destroy or tear down parts of this and check the user counts, handles and lists.
 */
#include "world/weapons/grenade_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/service_table.h"
#include "entity/containers/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "world/weapons/grenade.h"
#include "world/weapons/weapon_interface.h"

namespace {

world_entity_list* g_list = nullptr;

// The callback's data word carries the address of an int, which works because pointers are 32 bits
// wide here. The counter has to outlive the callbacks.
void count_event(event*, uint32_t, uint32_t data) { ++*reinterpret_cast<int*>(data); }

// A thrown weapon on its own entity, of one kind, set up as after a load.
struct test_weapon {
  // Declared before the interface so that it is destroyed after it: the interface refers to this
  // entity as its owner.
  std::unique_ptr<entity> body;
  thrown_weapon_interface thrown;
};

class GrenadePool : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_list = &list;
    // Installed only after the base fixture is up and removed before it goes down. The lambda
    // captures nothing, so it reaches the fixture's list through g_list.
    scene_entity_world_services w{};
    w.world_entities = [] { return g_list; };
    world.emplace(scene_entity_world, w);
  }
  void TearDown() override {
    // Weapons are torn down while the world list is still installed, because the last user of a
    // pool destroys its grenades. Weapons that a test has already torn down pass through here
    // again without effect.
    for (auto& w : weapons) thrown_weapon_grenade_teardown(&w->thrown);
    weapons.clear();
    live_grenades().clear();
    world.reset();
    g_list = nullptr;
    world_fixture::TearDown();
  }

  thrown_weapon_interface* weapon_of_kind(uint32_t kind) {
    weapons.push_back(std::make_unique<test_weapon>());
    test_weapon& w = *weapons.back();
    w.body = std::make_unique<entity>(string_hash("weapon"), 0u);
    // The kind must be known before set_owner, which picks the pool by it. The setup also comes
    // first, as it creates the in-flight array that throws are filed in.
    create_weapon_interface_on_demand(w.body.get())->description_id = kind;
    thrown_weapon_grenade_setup(&w.thrown);
    w.thrown.set_owner(w.body.get());
    return &w.thrown;
  }
  // A throw's bookkeeping: a grenade of the pool in flight for the weapon.
  grenade* throw_one(thrown_weapon_interface* w) {
    grenade* g = grenade_pool_take(w->grenade_pool, w);
    w->grenades_in_flight->push_back(g);
    live_grenades().push_back(g);
    return g;
  }
  static bool resolves(uint32_t handle) { return entity_from_handle(handle) != nullptr; }

  world_entity_list list;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::vector<std::unique_ptr<test_weapon>> weapons;
};

TEST_F(GrenadePool, TakingTheOwnerJoinsThePoolOfItsKindAndSetsTheRunTimeBits) {
  thrown_weapon_interface* a = weapon_of_kind(7);
  thrown_weapon_interface* b = weapon_of_kind(7);
  thrown_weapon_interface* other = weapon_of_kind(8);
  ASSERT_NE(a->grenade_pool, nullptr);
  EXPECT_EQ(a->grenade_pool, b->grenade_pool);
  EXPECT_NE(a->grenade_pool, other->grenade_pool);
  EXPECT_EQ(a->grenade_pool->users, 2);
  EXPECT_TRUE(a->grenade_pool->handles.empty()) << "no grenade is made in advance";
  ASSERT_NE(grenade_pools(), nullptr);
  EXPECT_EQ(grenade_pools()->size(), 2u);

  // Bit 0x8 is not part of 0x2109800, so the exact comparison shows that taking the owner also
  // drops bits that were set before.
  a->weapon->flags = 0x8u;
  a->set_owner(weapons[0]->body.get());  // again: still one user for it
  EXPECT_EQ(a->weapon->flags, 0x2109800u);
  EXPECT_EQ(a->grenade_pool->users, 2);
}

TEST_F(GrenadePool, TwoWeaponsShareOnePoolUntilTheLastLetsGo) {
  thrown_weapon_interface* a = weapon_of_kind(3);
  thrown_weapon_interface* b = weapon_of_kind(3);
  grenade* first = throw_one(a);
  EXPECT_EQ(first->weapon, a);
  // Clearing marks the grenade free but keeps it in the pool, so b gets the same one. It is then
  // in flight again, and a's next throw has to make a second.
  first->clear();
  EXPECT_EQ(throw_one(b), first) << "a cleared grenade is thrown again by the other weapon";
  grenade* second = throw_one(a);
  EXPECT_NE(second, first);
  // A copy, because the pool and its own list are gone by the time the handles are checked for the
  // last time.
  const std::vector<uint32_t> handles = a->grenade_pool->handles;
  ASSERT_EQ(handles.size(), 2u);

  thrown_weapon_grenade_teardown(a);
  EXPECT_EQ(a->grenade_pool, nullptr);
  ASSERT_NE(grenade_pools(), nullptr);
  EXPECT_EQ(b->grenade_pool->users, 1);
  for (uint32_t h : handles) EXPECT_TRUE(resolves(h));
  EXPECT_TRUE(second->is_free) << "a's grenade in flight was cleared";

  thrown_weapon_grenade_teardown(b);
  for (uint32_t h : handles) EXPECT_FALSE(resolves(h)) << "the pool's grenades die with it";
  EXPECT_EQ(grenade_pools(), nullptr) << "the last pool takes the array with it";
  EXPECT_TRUE(live_grenades().empty());
  grenade_pool_release(nullptr);  // nothing for none
}

TEST_F(GrenadePool, AStaleHandleIsDroppedAndThePoolGrowsBackToThree) {
  thrown_weapon_interface* w = weapon_of_kind(1);
  grenade_pool* pool = w->grenade_pool;
  throw_one(w);
  throw_one(w);
  grenade* lost = throw_one(w);
  // Cleared first, so that neither the weapon nor the live list still points at the grenade when
  // it is destroyed. Its pool handle stays behind and no longer resolves.
  lost->clear();
  ASSERT_EQ(pool->handles.size(), 3u);
  const uint32_t stale = lost->handle;
  world_destroy_entity(&list, lost);  // destroyed elsewhere
  ASSERT_FALSE(resolves(stale));
  // The pool now holds four handles: the zero, two grenades in flight and the stale one. The take
  // drops the zero and the stale handle, finds no free grenade among the other two and appends a
  // new one, which makes three.
  pool->handles.insert(pool->handles.begin(), 0u);  // and a zero handle before them

  grenade* made = throw_one(w);
  EXPECT_FALSE(made->is_free);
  EXPECT_EQ(pool->handles.size(), 3u);
  EXPECT_EQ(std::count(pool->handles.begin(), pool->handles.end(), stale), 0);
  EXPECT_EQ(std::count(pool->handles.begin(), pool->handles.end(), 0u), 0);
  EXPECT_EQ(pool->handles.back(), made->handle);
}

TEST_F(GrenadePool, TearDownClearsEveryGrenadeInFlightBeforeFreeingTheArray) {
  thrown_weapon_interface* w = weapon_of_kind(2);
  int faded = 0;
  std::vector<grenade*> thrown;
  for (int i = 0; i < 3; ++i) {
    thrown.push_back(throw_one(w));
    // Each grenade reports its own fade-out, so a total of 3 means that all of them were cleared,
    // including the one without a weapon, and not just dropped with the array.
    add_event_callback(event_id::FADED_OUT, thrown.back()->handle, count_event, reinterpret_cast<uint32_t>(&faded),
                       false);
  }
  // One that its clear cannot take out of the array (it lost its weapon)
  // still leaves, and the walk ends.
  thrown[1]->weapon = nullptr;
  thrown_weapon_grenade_teardown(w);
  EXPECT_EQ(faded, 3);
  EXPECT_EQ(w->grenades_in_flight, nullptr);
  EXPECT_EQ(w->grenade_pool, nullptr);
  EXPECT_EQ(w->submunition_item, 0u);
  thrown_weapon_grenade_teardown(w);  // twice is harmless
}

TEST_F(GrenadePool, WithoutALoadableSubmunitionTemplateTheWeaponHasNoItem) {
  // The first name is empty and the second names nothing that can be loaded; both must end with
  // item 0 in place of the stale 99.
  for (const uint32_t template_name : {0u, 0xBADu}) {
    thrown_weapon_interface w;
    w.submunition_item = 99;
    w.pending_throw = 1;
    w.pending_target = 5;
    w.submunition_template = resource_key(template_name, 92);
    thrown_weapon_grenade_setup(&w);
    EXPECT_EQ(w.submunition_item, 0u) << template_name;
    ASSERT_NE(w.grenades_in_flight, nullptr);
    EXPECT_TRUE(w.grenades_in_flight->empty());
    EXPECT_EQ(w.pending_throw, 0u);
    EXPECT_EQ(w.pending_target, 0u);
    // This weapon never took an owner and so never joined a pool; the teardown has to cope with
    // that and still free the in-flight array.
    thrown_weapon_grenade_teardown(&w);
  }
}

}  // namespace
