/*
 * Exercises the sphere search, the query slots that keep a walk from counting an entity twice, the
 * search mask, the damage hit list and the line-check filter. The fixture swaps the collision
 * area's sphere walk for a fake that reports the filed entities once per box, so duplicates are
 * certain. The slot tests skip that walk and call acquire, visit and release themselves, on one
 * thread and on several. In those tests a visit answers true only the first time an entity is met
 * under the slot's current stamp.
 */
#include "entity/searches/entity_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/searches/entity_query.h"

namespace {

using entity_test::test_interface;

// The entities a fake subdivision holds. Each box lists every entity, so a
// walk meets each entity once per box.
std::vector<entity*> g_filed;
constexpr int boxes = 3;

// Stands in for the subdivision walk. A nonzero answer from the callback ends the whole walk, not
// just the current box.
void visit_boxes(const vector3d&, float, uint32_t (*visit)(entity*, void*), void* context) {
  for (int box = 0; box < boxes; ++box)
    for (entity* e : g_filed)
      if (visit(e, context)) return;
}

class EntitySearch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    test_interface::register_class();
    // The current table is copied and one entry replaced, so the other services stay as the base
    // fixture left them.
    actor_physics_services s = actor_physics();
    s.visit_sphere = visit_boxes;
    actor_physics.install(s);
  }
  void TearDown() override {
    actor_physics.reset(&actor_physics_services::visit_sphere);
    // The filed pointers are already dangling here, since the test body's entities died when it
    // returned. Clearing the list doesn't follow them, and keeps the next test from walking them.
    g_filed.clear();
    find_entities_results_free();
    world_fixture::TearDown();
  }
};

// Four entities in three boxes make 12 visits, of which 4 may count.
TEST_F(EntitySearch, SphereSearchFindsEachEntityOnceWhateverTheBoxes) {
  std::vector<std::unique_ptr<entity>> entities;
  for (int i = 0; i < 4; ++i) {
    entities.push_back(std::make_unique<entity>(string_hash(i + 1), entity_base::flag_visible));
    g_filed.push_back(entities.back().get());
  }
  EXPECT_EQ(find_entities_in_sphere(vector3d(0, 0, 0), 10.0f, 0), 4u);
  // A second search finds them again without anyone clearing marks.
  EXPECT_EQ(find_entities_in_sphere(vector3d(0, 0, 0), 10.0f, 0), 4u);
  // With one entity unseen, the count of 1 and its place at index 0 also show that the four
  // earlier results were dropped.
  entities[2]->flags &= ~entity_base::flag_visible;
  EXPECT_EQ(find_entities_in_sphere(vector3d(0, 0, 0), 10.0f, search_mask::not_visible), 1u);
  EXPECT_EQ(find_entities_results()[0], entities[2].get());
}

TEST_F(EntitySearch, NestedSearchesOnOneThreadTakeDifferentSlots) {
  uint32_t outer = entity_query_buffer_acquire(false);
  uint32_t inner = entity_query_buffer_acquire(false);
  EXPECT_NE(outer, inner);
  entity e(string_hash("e"), 0);
  EXPECT_TRUE(entity_query_visit(&e, outer));
  EXPECT_TRUE(entity_query_visit(&e, inner));  // its own slot: not yet visited
  EXPECT_FALSE(entity_query_visit(&e, outer));
  entity_query_buffer_release(inner, false);
  entity_query_buffer_release(outer, false);
  EXPECT_EQ(entity_query_in_flight(), 0u);
}

TEST_F(EntitySearch, StampSkipsZeroWhenItWraps) {
  uint32_t slot = entity_query_buffer_acquire(false);
  entity_query_buffer_release(slot, false);
  // The stamp is set while the slot is idle because acquiring advances it: 0xFFFFFFFF would wrap
  // to 0, the value a new entity carries, and that entity would look already visited. The expected
  // stamp is therefore 1.
  entity_query_slot_set_stamp(slot, 0xFFFFFFFFu);
  // Slot choice starts from slot 0 among idle slots; take the same one back.
  uint32_t again = entity_query_buffer_acquire(false);
  ASSERT_EQ(again, slot);
  EXPECT_EQ(entity_query_slot_stamp(again), 1u);
  entity fresh(string_hash("f"), 0);  // stamps 0: unvisited in every query
  EXPECT_TRUE(entity_query_visit(&fresh, again));
  entity_query_buffer_release(again, false);
}

// Searches from several threads over one set of entities: each query slot
// keeps its own marks, so every search sees every entity exactly once.
TEST_F(EntitySearch, ConcurrentSearchesEachSeeEveryEntityOnce) {
  std::vector<std::unique_ptr<entity>> entities;
  for (int i = 0; i < 64; ++i) entities.push_back(std::make_unique<entity>(string_hash(i + 1), 0));
  constexpr int threads = 4;
  constexpr int rounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (int r = 0; r < rounds; ++r) {
        // Acquired anew in each round, so marks left by the round before don't count. Of the 192
        // visits in a round (64 entities, 3 boxes), exactly 64 must answer true.
        uint32_t slot = entity_query_buffer_acquire(false);
        int seen = 0;
        for (int box = 0; box < boxes; ++box)
          for (auto& e : entities) seen += entity_query_visit(e.get(), slot) ? 1 : 0;
        entity_query_buffer_release(slot, false);
        if (seen != static_cast<int>(entities.size())) ++wrong;
      }
    });
  }
  // The threads use this function's locals by reference, so they must be joined before the
  // counters are read and the entities go.
  for (auto& th : pool) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(entity_query_in_flight(), 0u);
}

// Passing true to acquire asks for an exclusive search: a second thread has to wait there until
// the first releases with true.
TEST_F(EntitySearch, BigSearchesFromTwoThreadsTakeTurns) {
  std::vector<std::unique_ptr<entity>> entities;
  for (int i = 0; i < 32; ++i) entities.push_back(std::make_unique<entity>(string_hash(i + 1), 0));
  std::atomic<int> inside{0}, overlap{0}, wrong{0};
  auto search = [&] {
    for (int r = 0; r < 100; ++r) {
      uint32_t slot = entity_query_buffer_acquire(true);
      // fetch_add returns the count before the addition, so anything but 0 means the other thread
      // is also between acquire and release.
      if (inside.fetch_add(1) != 0) ++overlap;
      int seen = 0;
      for (int box = 0; box < boxes; ++box)
        for (auto& e : entities) seen += entity_query_visit(e.get(), slot) ? 1 : 0;
      if (seen != 32) ++wrong;
      // Must come before the release. Otherwise the waiting thread could enter, still find 1 and
      // report a false overlap.
      inside.fetch_sub(1);
      entity_query_buffer_release(slot, true);
    }
  };
  std::thread a(search), b(search);
  a.join();
  b.join();
  EXPECT_EQ(overlap.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(EntitySearch, MaskConditions) {
  entity plain(string_hash("p"), entity_base::flag_visible);
  entity hero(string_hash("h"), 0);
  hero.set_hero(true);
  struct row {
    entity* e;
    uint32_t mask;
    bool passes;
  };
  // Conditions combine with AND, so the visible plain entity fails once not_visible joins the
  // mask. It has no damage interface, yet counts as alive and not dead.
  const row rows[] = {
      {&plain, 0, true},
      {&plain, search_mask::visible_or_hero, true},
      {&plain, search_mask::visible_or_hero | search_mask::not_visible, false},
      {&hero, search_mask::visible_or_hero | search_mask::not_visible, true},  // only the unseen hero
      {&plain, search_mask::damage, false},
      {&plain, search_mask::has_ai_core, false},
      {&plain, search_mask::not_vehicle | search_mask::alive, true},
      {&plain, search_mask::dead, false},
  };
  for (const row& r : rows) EXPECT_EQ(entity_passes_search_mask(r.e, r.mask), r.passes) << std::hex << r.mask;
}

TEST_F(EntitySearch, DamageRootOfAMemberIsItsConglomerateWithADamageInterface) {
  struct test_conglomerate : actor {
    using actor::actor;
    bool is_conglomerate() const override { return true; }
  };
  test_conglomerate c(string_hash("c"), 0);
  actor member(string_hash("m"), entity_base::flag_member);
  entity loose(string_hash("l"), 0);
  member.set_parent(&c);
  // Being under a conglomerate isn't enough: there is no root until the conglomerate has a damage
  // interface.
  EXPECT_EQ(member.get_damage_root(), nullptr);
  EXPECT_EQ(loose.get_damage_root(), nullptr);
  c.interfaces = new entity_interface_table();
  interface_table_insert(c.interfaces, new test_interface(interface_type_damage));
  EXPECT_EQ(member.get_damage_root(), &c);
  EXPECT_EQ(c.get_damage_root(), &c);
  damage_hit_list hits{};
  hits.owner_word = 9;
  hits.add_hit(&member, vector3d(1, 0, 0), vector3d(0, 1, 0), 2.0f, 5);
  // Resolves to the same root as the member's hit, so the two merge: hits 2, amount 2 + 3 = 5,
  // with position and extra taken from the later one.
  hits.add_hit(&c, vector3d(2, 0, 0), vector3d(0, 1, 0), 3.0f, 6);
  hits.add_hit(&loose, vector3d(3, 0, 0), vector3d(0, 1, 0), 4.0f, 7);  // no root: nothing
  ASSERT_EQ(hits.count, 1u);
  EXPECT_EQ(hits.items[0].hits, 2u);
  EXPECT_FLOAT_EQ(hits.items[0].amount, 5.0f);
  EXPECT_EQ(hits.items[0].position.x, 2.0f);
  EXPECT_EQ(hits.items[0].extra, 6u);
  EXPECT_EQ(hits.items[0].owner_word, 9u);
  hits.clear();
  member.unlink_from_parent();
}

TEST_F(EntitySearch, DynamicCollisionFilterTakesTheFirstOptionSet) {
  entity plain(string_hash("p"), entity_base::flag_beamable);
  entity other(string_hash("o"), 0);
  find_entities_dynamic_collision_filter f{0};
  // With no option set the filter accepts the entity.
  EXPECT_TRUE(f.accept(&other));
  f.options = find_entities_dynamic_collision_filter::beamable;
  EXPECT_TRUE(f.accept(&plain));
  EXPECT_FALSE(f.accept(&other));
  // The entity still isn't beamable, but not_capsule is tested first and settles the answer, so
  // the beamable bit is no longer consulted.
  f.options |= find_entities_dynamic_collision_filter::not_capsule;  // decides first
  EXPECT_TRUE(f.accept(&other));
}

}  // namespace
