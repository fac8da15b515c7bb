/*
 * Puts thrown weapons through set-up, taking an owner, throwing and tear-down, and checks which
 * pools and grenades exist after each step. The fixture installs a world list and world services,
 * then builds weapons whose kind is written before the owner is set, since taking the owner joins
 * them to a pool. A throw is imitated by taking a grenade and entering it in the in-flight and
 * live arrays. A second fixture adds an entity template and actors with a model to check the look
 * and scale of new grenades.
 */
#include "world/weapons/grenades/grenade_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/service_table.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/physical/physical_interface.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/weapon_interface.h"

namespace {

world_entity_list* g_list = nullptr;
// The template lookup below is a lambda that captures nothing, so the image reaches it through
// this pointer, which must be set before a grenade is made from the template.
fixture_buffer* g_visual_image = nullptr;

// The data word carries the address of an int counter, so the cast needs pointers that fit in 32
// bits.
void count_event(event*, uint32_t, uint32_t data) { ++*reinterpret_cast<int*>(data); }

// A thrown weapon on its own entity, of one kind, set up as after a load.
struct test_weapon {
  std::unique_ptr<entity> body;
  thrown_weapon_interface thrown;
};

class GrenadePool : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_list = &list;
    scene_entity_world_services w{};
    world.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = g_list});
  }
  void TearDown() override {
    // Tear-down runs while the world list is still installed, because the last user of a pool
    // destroys its grenades through their handles; only after that may the weapons and the world
    // records go.
    for (auto& w : weapons) thrown_weapon_grenade_teardown(&w->thrown);
    weapons.clear();
    live_grenades().clear();
    world_record_.reset();
    world.reset();
    g_list = nullptr;
    world_fixture::TearDown();
  }

  // The kind has to be in place before set_owner, which joins the pool by it: two calls with 7
  // give one pool with two users, a call with 8 another pool. The returned pointer stays good as
  // the vector grows, since only the unique_ptrs move.
  thrown_weapon_interface* weapon_of_kind(uint32_t kind) {
    weapons.push_back(std::make_unique<test_weapon>());
    test_weapon& w = *weapons.back();
    w.body = std::make_unique<entity>(string_hash("weapon"), 0u);
    create_weapon_interface_on_demand(w.body.get())->description_id = kind;
    thrown_weapon_grenade_setup(&w.thrown);
    w.thrown.set_owner(w.body.get());
    return &w.thrown;
  }
  // A throw's bookkeeping: a grenade of the pool in flight for the weapon.
  grenade* throw_one(thrown_weapon_interface* w) {
    grenade* g = grenade_pool_take(w->grenade_pool, w);
    // Tear-down clears what it finds in the in-flight array, so a grenade taken without this entry
    // would not be cleared by it.
    w->grenades_in_flight->push_back(g);
    live_grenades().push_back(g);
    return g;
  }
  static bool resolves(uint32_t handle) { return entity_from_handle(handle) != nullptr; }

  world_entity_list list;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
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

  // Only bit 3 is set going in; 0x2109800 coming out has bits 11, 12, 15, 20 and 25 and not bit 3,
  // so taking the owner both sets and clears bits.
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
  // Clearing frees the grenade but keeps its handle in the pool, so b's take finds it again; a's
  // next take finds it busy and has to make a second one.
  first->clear();
  EXPECT_EQ(throw_one(b), first) << "a cleared grenade is thrown again by the other weapon";
  grenade* second = throw_one(a);
  EXPECT_NE(second, first);
  // A copy, because the pool and its vector are freed when b lets go, and the handles are still
  // looked up after that.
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
  // Cleared before it is destroyed, which takes it out of the in-flight and live arrays; otherwise
  // tear-down would walk over a dead pointer.
  lost->clear();
  ASSERT_EQ(pool->handles.size(), 3u);
  const uint32_t stale = lost->handle;
  world_destroy_entity(&list, lost);  // destroyed elsewhere
  ASSERT_FALSE(resolves(stale));
  pool->handles.insert(pool->handles.begin(), 0u);  // and a zero handle before them

  // The handles are now zero, two in flight and the stale one. The take drops the first and last,
  // finds neither of the others free and appends a new one, so the size goes 4, 2, 3.
  grenade* made = throw_one(w);
  EXPECT_FALSE(made->is_free);
  EXPECT_EQ(pool->handles.size(), 3u);
  EXPECT_EQ(std::count(pool->handles.begin(), pool->handles.end(), stale), 0);
  EXPECT_EQ(std::count(pool->handles.begin(), pool->handles.end(), 0u), 0);
  EXPECT_EQ(pool->handles.back(), made->handle);
}

TEST_F(GrenadePool, TearDownClearsEveryGrenadeInFlightBeforeFreeingTheArray) {
  thrown_weapon_interface* w = weapon_of_kind(2);
  // The callbacks keep this local's address, so the tear-down that raises the events has to run
  // inside the test body.
  int faded = 0;
  std::vector<grenade*> thrown;
  for (int i = 0; i < 3; ++i) {
    thrown.push_back(throw_one(w));
    add_event_callback(event_id::FADED_OUT, thrown.back()->handle, count_event, reinterpret_cast<uint32_t>(&faded),
                       false);
  }
  // One that its clear cannot take out of the array (it lost its weapon)
  // still leaves, and the walk ends.
  thrown[1]->weapon = nullptr;
  thrown_weapon_grenade_teardown(w);
  // One event for each grenade: the walk neither skips the one without a weapon nor clears it
  // twice.
  EXPECT_EQ(faded, 3);
  EXPECT_EQ(w->grenades_in_flight, nullptr);
  EXPECT_EQ(w->grenade_pool, nullptr);
  EXPECT_EQ(w->submunition_item, 0u);
  thrown_weapon_grenade_teardown(w);  // twice is harmless
}

TEST_F(GrenadePool, WithoutALoadableSubmunitionTemplateTheWeaponHasNoItem) {
  for (const uint32_t template_name : {0u, 0xBADu}) {
    thrown_weapon_interface w;
    // Left-over values, so that the zeros checked below must come from the set-up and not from the
    // defaults.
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
    thrown_weapon_grenade_teardown(&w);
  }
}

// The look and size of the grenades a pool makes: a borrowed actor model,
// a separate visual entity from the weapon's template, or neither; the
// grenade takes the weapon's hand scale.
class GrenadePoolLook : public GrenadePool {
 protected:
  void SetUp() override {
    GrenadePool::SetUp();
    entity_image_contents c;
    c.id = compute_string_hash("look_id");
    image = std::make_unique<fixture_buffer>(entity_image_write(c));
    g_visual_image = image.get();
    entity_world_services s = entity_world();
    s.find_entity_template = [](uint32_t name, uint8_t** bytes, uint32_t* size, void** slot) {
      if (name != compute_string_hash("frag_look")) return false;
      *bytes = g_visual_image->data();
      *size = static_cast<uint32_t>(g_visual_image->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);  // the fixture's tear-down resets it
  }
  void TearDown() override {
    // The weapons go before their owners, and both before the base tear-down, which removes the
    // world list that releasing a pool needs.
    for (auto& w : thrown) thrown_weapon_grenade_teardown(w.get());
    thrown.clear();
    actors.clear();
    while (!list.entities.empty()) world_destroy_entity(&list, list.entities.back());
    GrenadePool::TearDown();
    g_visual_image = nullptr;
  }
  // A thrown weapon whose owner is an actor carrying a model of its own.
  thrown_weapon_interface* actor_weapon(uint32_t flags, uint32_t visual_template, float hand_scale) {
    actors.push_back(std::make_unique<actor>(string_hash("weapon_actor"), 0u));
    actor* body = actors.back().get();
    body->mesh = reinterpret_cast<nglMesh*>(&model_stand_in);
    weapon_interface* wi = create_weapon_interface_on_demand(body);
    // The actor is already in the vector, so the first weapon gets kind 78 and the next 79; no
    // weapon can be handed a grenade that was given another one's look.
    wi->description_id = 77 + static_cast<uint32_t>(actors.size());  // a pool of its own
    wi->attach.hand_scale = hand_scale;
    thrown.push_back(std::make_unique<thrown_weapon_interface>());
    thrown_weapon_interface* w = thrown.back().get();
    w->visual_template = resource_key(visual_template, 92);
    thrown_weapon_grenade_setup(w);
    // Joining the pool makes no grenade yet, so the flags written next still decide the look of
    // the first one taken.
    w->set_owner(body);
    wi->flags = flags;  // after the owner, whose run-time bits would lend the model
    return w;
  }

  std::unique_ptr<fixture_buffer> image;
  int model_stand_in = 0;
  std::vector<std::unique_ptr<actor>> actors;
  std::vector<std::unique_ptr<thrown_weapon_interface>> thrown;
};

TEST_F(GrenadePoolLook, APoolGrenadeBorrowsTheModelOrWearsTheVisualTemplate) {
  const uint32_t borrow = thrown_weapon_interface::flag_borrow_model;
  const uint32_t look = compute_string_hash("frag_look");
  struct row {
    const char* what;
    uint32_t flags;
    uint32_t visual_template;
    bool borrows;
    bool has_visual;
  };
  // The first row sets both the borrow flag and a template: borrowing wins and no visual entity is
  // made.
  for (const row& r : {row{"borrows the actor's model", borrow, look, true, false},
                       row{"wears the template", 0u, look, false, true},
                       row{"an unknown template leaves it plain", 0u, compute_string_hash("nothing"), false, false},
                       row{"no template leaves it plain", 0u, 0u, false, false}}) {
    thrown_weapon_interface* w = actor_weapon(r.flags, r.visual_template, 1.0f);
    grenade* g = grenade_pool_take(w->grenade_pool, w);
    ASSERT_NE(g, nullptr) << r.what;
    EXPECT_EQ(g->mesh != nullptr, r.borrows) << r.what;
    if (r.borrows) {
      EXPECT_EQ(g->mesh, actors.back()->mesh);
    }
    entity* visual = g->get_visual_entity();
    EXPECT_EQ(visual != nullptr, r.has_visual) << r.what;
    if (visual != nullptr) {
      if (const physical_interface* pi = find_physical_interface(visual)) {
        EXPECT_FALSE(pi->flags & 1u);
      }
    }
    // This grenade was not entered in the in-flight array, so the tear-down's walk would not clear
    // it.
    g->clear();
    thrown_weapon_grenade_teardown(w);
  }
}

TEST_F(GrenadePoolLook, APoolGrenadeFliesAtTheWeaponsHandScale) {
  thrown_weapon_interface* w = actor_weapon(0u, 0u, 0.4f);
  grenade* g = grenade_pool_take(w->grenade_pool, w);
  EXPECT_FLOAT_EQ(g->scale, 0.4f);
}

}  // namespace
