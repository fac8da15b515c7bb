// The parked entity pool over a small world: entities made from a template
// by name (or by a creation function), parked hidden at (-999, -999, -999)
// and suspended when actors, handed out in blocks that grow, taken back and
// parked again, creations that fail skipped, and the clear that destroys.

#include "entity/model/services/game_state.h"
#include "world/missions/parked_entity_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"

namespace {

struct pool_world {
  std::unique_ptr<fixture_buffer> image;
  world_entity_list list;
  std::vector<uint32_t> created, acquired, released;
  uint32_t create_calls = 0;
  uint32_t fail_every = 0;  // the creation function fails every n-th call (0: never)
} *g_pool = nullptr;

void note_created(uint32_t h) { g_pool->created.push_back(h); }
void note_acquired(uint32_t h) { g_pool->acquired.push_back(h); }
void note_released(uint32_t h) { g_pool->released.push_back(h); }

// Makes actors (the pool's other kind of entity), filed in the world's list
// so the pool's clear can destroy them; every fail_every-th call fails.
entity_base* make_actor(uint32_t name_hash, uint32_t) {
  ++g_pool->create_calls;
  if (g_pool->fail_every != 0 && g_pool->create_calls % g_pool->fail_every == 0) return nullptr;
  auto* a = new actor(string_hash(name_hash + g_pool->create_calls), 0);
  g_pool->list.add(a);
  return a;
}

entity_base* entity_of(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

vector3d where(uint32_t handle) {
  vector3d at(0, 0, 0);
  entity_of(handle)->get_abs_position(at);
  return at;
}

bool parked(uint32_t handle) {
  entity_base* e = entity_of(handle);
  if (e == nullptr) return false;
  const vector3d at = where(handle);
  return at.x == -999.0f && at.y == -999.0f && at.z == -999.0f && (e->flags & entity_base::flag_visible) == 0;
}

bool actor_suspended(uint32_t handle) {
  return (entity_of(handle)->flags & entity_base::flag_actor_suspended) != 0;
}

class ParkedEntityPool : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_pool = &store;
    entity_image_contents c;
    c.id = compute_string_hash("template_id");
    c.flags = entity_base::flag_visible;
    store.image = std::make_unique<fixture_buffer>(entity_image_write(c));
    entity_world_services s = entity_world();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != compute_string_hash("itm_markgen_clone")) return false;
      *image = g_pool->image->data();
      *size = static_cast<uint32_t>(g_pool->image->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);  // the fixture's tear-down resets it
    scene_entity_world_services w{};
    world.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = &g_pool->list});
  }
  void TearDown() override {
    pool.clear();
    while (!store.list.entities.empty()) world_destroy_entity(&store.list, store.list.entities.back());
    world_record_.reset();
    world.reset();
    g_pool = nullptr;
    world_fixture::TearDown();
  }

  void init_markers(int32_t initial, int32_t grow_by) {
    pool.init("itm_markgen_clone", initial, grow_by, note_acquired, note_released, note_created, nullptr);
  }

  pool_world store;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
  parked_entity_pool pool;
};

TEST_F(ParkedEntityPool, InitMakesEveryEntityParkedHiddenAndReportsItsCreation) {
  init_markers(5, 4);
  EXPECT_EQ(pool.total, 5);
  EXPECT_EQ(pool.free_count, 5);
  ASSERT_EQ(store.created.size(), 5u);
  EXPECT_EQ(store.list.entities.size(), 5u);
  for (uint32_t h : store.created) {
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(parked(h)) << h;
  }
  EXPECT_TRUE(store.acquired.empty());
}

TEST_F(ParkedEntityPool, HandsOutEightyEightThenGrowsByABlockOfFour) {
  init_markers(88, 4);
  std::set<uint32_t> handed;
  for (int32_t i = 0; i < 88; ++i) {
    int32_t block = -1, index = -1;
    uint32_t h = pool.acquire(&block, &index);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(block, 0);
    EXPECT_EQ(index, i);  // in the order they were made
    EXPECT_EQ(h, store.created[static_cast<size_t>(i)]);
    handed.insert(h);
  }
  EXPECT_EQ(handed.size(), 88u);
  EXPECT_EQ(pool.total, 88);  // no growth yet
  EXPECT_EQ(pool.free_count, 0);
  EXPECT_EQ(store.acquired.size(), 88u);

  int32_t block = -1, index = -1;
  uint32_t h = pool.acquire(&block, &index);
  EXPECT_EQ(pool.total, 92);
  EXPECT_EQ(pool.free_count, 3);
  ASSERT_EQ(store.created.size(), 92u);
  EXPECT_EQ(h, store.created[88]);  // the new block's first
  EXPECT_EQ(block, 1);
  EXPECT_EQ(index, 0);
}

TEST_F(ParkedEntityPool, WithoutGrowthADryPoolAnswersZeroAndLeavesTheOuts) {
  init_markers(2, 0);
  EXPECT_NE(pool.acquire(), 0u);
  EXPECT_NE(pool.acquire(), 0u);
  int32_t block = 77, index = 78;
  EXPECT_EQ(pool.acquire(&block, &index), 0u);
  EXPECT_EQ(block, 77);
  EXPECT_EQ(index, 78);
  EXPECT_EQ(pool.total, 2);
  EXPECT_EQ(store.acquired.size(), 2u);
}

TEST_F(ParkedEntityPool, ReleaseParksTheEntityAgainAndFreesItsSlot) {
  init_markers(3, 0);
  int32_t block = -1, index = -1;
  pool.acquire();
  uint32_t h = pool.acquire(&block, &index);
  ASSERT_EQ(index, 1);
  // Its user shows it somewhere in the world.
  entity_of(h)->set_abs_position(vector3d(10, 2, 30));
  entity_of(h)->set_visible(true, false);
  ASSERT_FALSE(parked(h));
  EXPECT_EQ(pool.free_count, 1);

  pool.release(block, index);
  EXPECT_TRUE(parked(h));
  EXPECT_EQ(store.released, std::vector<uint32_t>{h});
  EXPECT_EQ(pool.free_count, 2);
  EXPECT_EQ(pool.acquire(), h);  // the freed slot is handed out next

  pool.release(block, index);
  EXPECT_EQ(pool.free_count, 2);
  ASSERT_EQ(store.released.size(), 2u);

  // A slot not in use (released twice, or never handed out), and places
  // that are no slot, are left alone: a second push would hand one entity
  // to two users.
  pool.release(block, index);
  pool.release(0, 2);
  struct bad_slot {
    int32_t block, index;
  } bad[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 3}};
  for (const bad_slot& b : bad) pool.release(b.block, b.index);
  EXPECT_EQ(pool.free_count, 2);
  EXPECT_EQ(store.released.size(), 2u);
  std::set<uint32_t> next = {pool.acquire(), pool.acquire()};
  EXPECT_EQ(next.size(), 2u);
  EXPECT_EQ(pool.acquire(), 0u);
}

TEST_F(ParkedEntityPool, ActorsAreSuspendedWhileParkedAndResumedWhenHandedOut) {
  pool.init("anchor", 2, 0, note_acquired, note_released, note_created, make_actor);
  ASSERT_EQ(store.created.size(), 2u);
  for (uint32_t h : store.created) {
    EXPECT_TRUE(parked(h));
    EXPECT_TRUE(actor_suspended(h));
  }
  int32_t block = -1, index = -1;
  uint32_t h = pool.acquire(&block, &index);
  EXPECT_FALSE(actor_suspended(h));
  pool.release(block, index);
  EXPECT_TRUE(actor_suspended(h));
  EXPECT_TRUE(parked(h));
}

TEST_F(ParkedEntityPool, FailedCreationsGetNoSlot) {
  debug_capture report;
  store.fail_every = 2;  // calls 2, 4 and 6 fail
  pool.init("anchor", 6, 0, note_acquired, nullptr, note_created, make_actor);
  EXPECT_EQ(store.create_calls, 6u);
  EXPECT_EQ(pool.total, 3);
  EXPECT_EQ(pool.free_count, 3);
  EXPECT_EQ(store.created.size(), 3u);
  EXPECT_TRUE(report.contains("3 of 6"));
  // Every slot holds an entity; the indices count the entities made.
  for (int32_t i = 0; i < 3; ++i) {
    int32_t block = -1, index = -1;
    EXPECT_NE(pool.acquire(&block, &index), 0u);
    EXPECT_EQ(index, i);
  }
  EXPECT_EQ(pool.acquire(), 0u);
}

TEST_F(ParkedEntityPool, AnUnknownTemplateGivesAnEmptyPoolThatAnswersZero) {
  debug_capture report;
  pool.init("no_such_template", 4, 4, note_acquired, nullptr, note_created, nullptr);
  EXPECT_EQ(pool.total, 0);
  EXPECT_EQ(pool.acquire(), 0u);  // the growth it tries makes nothing either
  EXPECT_EQ(pool.acquire(), 0u);
  EXPECT_EQ(pool.total, 0);
  EXPECT_TRUE(store.created.empty());
  EXPECT_TRUE(store.acquired.empty());
  EXPECT_TRUE(report.contains("no_such_template"));
  EXPECT_EQ(report.count(), 1u);  // once, not at every acquire of a dry pool
  pool.init("no_such_template", 1, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(report.count(), 2u);  // a new init reports again
}

TEST_F(ParkedEntityPool, ClearDestroysTheEntitiesOnlyWhileTheWorldExists) {
  init_markers(3, 4);
  pool.acquire();
  std::vector<uint32_t> handles = store.created;
  pool.clear();
  for (uint32_t h : handles) EXPECT_EQ(entity_of(h), nullptr);
  EXPECT_TRUE(store.list.entities.empty());
  EXPECT_EQ(pool.total, 0);
  EXPECT_EQ(pool.free_count, 0);
  EXPECT_EQ(pool.grow_count, 0);
  EXPECT_EQ(pool.on_acquire, nullptr);
  EXPECT_EQ(pool.acquire(), 0u);  // nothing left and no growth

  // With the world gone its entities are the world's to free.
  init_markers(2, 0);
  handles = store.created;
  entity_test::g_world = false;
  pool.clear();
  entity_test::g_world = true;
  for (uint32_t h : std::vector<uint32_t>(handles.end() - 2, handles.end())) EXPECT_NE(entity_of(h), nullptr);
  EXPECT_EQ(pool.total, 0);
}

TEST_F(ParkedEntityPool, InitAgainStartsFromAClearedPool) {
  init_markers(3, 0);
  std::vector<uint32_t> first = store.created;
  init_markers(2, 0);
  for (uint32_t h : first) EXPECT_EQ(entity_of(h), nullptr);
  EXPECT_EQ(pool.total, 2);
  EXPECT_EQ(store.list.entities.size(), 2u);
}

}  // namespace
