#include "physics/collision/entities/entity_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision_geometry.h"

namespace {

// Entity stand-ins the grid only files by address.
std::vector<entity_base*> fake_entities(size_t n) {
  std::vector<entity_base*> out;
  for (size_t i = 0; i < n; ++i) out.push_back(reinterpret_cast<entity_base*>(0x1000 + 16 * i));
  return out;
}

struct collector : subdivision_visitor {
  std::vector<entity_base*> seen;
  uint32_t visit(void* item) override {
    seen.push_back(static_cast<entity_base*>(item));
    return visit_go_on;
  }
};

struct box {
  vector3d min, max;
};

bool overlaps(const box& a, const box& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

TEST(EntityGrid, AWalkVisitsEveryEntityWhoseBoxOverlapsOnceAndNoOther) {
  entity_grid grid;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> place(-500, 500), size(0.1f, 20), large(100, 600);
  const std::vector<entity_base*> ents = fake_entities(400);
  std::vector<box> boxes(ents.size());
  for (size_t i = 0; i < ents.size(); ++i) {
    const float s = i % 25 == 0 ? large(rng) : size(rng);  // some large entries
    const vector3d c(place(rng), place(rng) * 0.1f, place(rng));
    boxes[i] = {vector3d(c.x - s, c.y - s, c.z - s), vector3d(c.x + s, c.y + s, c.z + s)};
    grid.place(ents[i], boxes[i].max, boxes[i].min);  // corners in either order
  }
  EXPECT_EQ(grid.count(), ents.size());
  // Small queries (cells), wide ones (every entry scanned), degenerate ones
  // (a vertical segment), ones of up to 16 x 16 cells (whose cells share
  // buckets, so an entry turns up in cells that are not its own), and one on
  // a cell face.
  std::uniform_real_distribution<float> many_cells(50, 230);
  std::vector<box> queries;
  for (int q = 0; q < 300; ++q) {
    const float s = q % 4 == 0 ? 0.0f : (q % 4 == 1 ? size(rng) : (q % 4 == 2 ? large(rng) : many_cells(rng)));
    const vector3d c(place(rng), 0, place(rng));
    queries.push_back({vector3d(c.x - s, -100, c.z - s), vector3d(c.x + s, 100, c.z + s)});
  }
  queries.push_back({boxes[3].max, vector3d(boxes[3].max.x + 5, boxes[3].max.y + 5, boxes[3].max.z + 5)});
  for (const box& q : queries) {
    collector c;
    grid.visit_box(q.max, q.min, c);
    const std::set<entity_base*> seen(c.seen.begin(), c.seen.end());
    ASSERT_EQ(seen.size(), c.seen.size()) << "an entity visited twice";
    for (size_t i = 0; i < ents.size(); ++i)
      ASSERT_EQ(seen.count(ents[i]) != 0, overlaps(boxes[i], q)) << i;
  }
}

TEST(EntityGrid, ASmallWalkInACrowdKeepsTheOrderOfTheWideCells) {
  // A crowd over a few wide cells, boxes small and some wider than the fine
  // grid files, moved about (within their wide cells, keeping their places,
  // and across them), some taken out and filed again. A small walk finds
  // them through the fine grid; a walk over the whole of the same wide cells
  // goes through those, and the entities of the small box come in the same
  // order in both.
  entity_grid grid;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> place(-40, 40), size(0.2f, 3), nudge(-2, 2), query(0.3f, 6);
  const std::vector<entity_base*> ents = fake_entities(300);
  std::vector<box> boxes(ents.size());
  auto file = [&](size_t i, const vector3d& c) {
    const float s = i % 20 == 0 ? 9.0f : size(rng);
    boxes[i] = {vector3d(c.x - s, c.y - s, c.z - s), vector3d(c.x + s, c.y + s, c.z + s)};
    grid.place(ents[i], boxes[i].min, boxes[i].max);
  };
  for (size_t i = 0; i < ents.size(); ++i) file(i, vector3d(place(rng), 0, place(rng)));
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < ents.size(); ++i) {
      const vector3d c((boxes[i].min.x + boxes[i].max.x) * 0.5f, 0, (boxes[i].min.z + boxes[i].max.z) * 0.5f);
      if ((i + round) % 17 == 0) {
        grid.remove(ents[i]);
        file(i, vector3d(place(rng), 0, place(rng)));
      } else {
        file(i, vector3d(c.x + nudge(rng), 0, c.z + nudge(rng)));
      }
    }
  const float wide = entity_grid::cell_size;
  int crowded = 0;
  for (int q = 0; q < 400; ++q) {
    const float s = query(rng);
    const vector3d c(place(rng), 0, place(rng));
    const box small{vector3d(c.x - s, -1, c.z - s), vector3d(c.x + s, 1, c.z + s)};
    const box whole{vector3d(std::floor(small.min.x / wide) * wide, -1, std::floor(small.min.z / wide) * wide),
                    vector3d((std::floor(small.max.x / wide) + 1) * wide - 0.01f, 1,
                             (std::floor(small.max.z / wide) + 1) * wide - 0.01f)};
    std::vector<entity_base*> fine, through_wide;
    grid.each_in_box(small.min, small.max, [&fine](entity_base* e) { fine.push_back(e); });
    grid.each_in_box(whole.min, whole.max, [&](entity_base* e) {
      const size_t i = static_cast<size_t>(std::find(ents.begin(), ents.end(), e) - ents.begin());
      if (overlaps(boxes[i], small)) through_wide.push_back(e);
    });
    ASSERT_EQ(fine, through_wide) << "query " << q;
    crowded += fine.size() > 2;
  }
  EXPECT_GT(crowded, 100) << "most walks meet several entities";
}

TEST(EntityGrid, PlacingAgainMovesAnEntryAndRemovalTakesItOut) {
  entity_grid grid;
  entity_base* e = fake_entities(1)[0];
  grid.place(e, vector3d(0, 0, 0), vector3d(1, 1, 1));
  grid.place(e, vector3d(300, 0, 300), vector3d(301, 1, 301));  // another cell
  EXPECT_EQ(grid.count(), 1u);
  collector old_place, new_place;
  grid.visit_box(vector3d(-1, -1, -1), vector3d(2, 2, 2), old_place);
  grid.visit_box(vector3d(299, -1, 299), vector3d(302, 2, 302), new_place);
  EXPECT_TRUE(old_place.seen.empty());
  EXPECT_EQ(new_place.seen, std::vector<entity_base*>{e});
  vector3d lo, hi;
  ASSERT_TRUE(grid.box_of(e, lo, hi));
  EXPECT_EQ(lo.x, 300);
  // From a small box to a large one and back.
  grid.place(e, vector3d(-1000, 0, -1000), vector3d(1000, 1, 1000));
  collector large;
  grid.visit_box(vector3d(5, 0, 5), vector3d(5, 0, 5), large);
  EXPECT_EQ(large.seen, std::vector<entity_base*>{e});
  grid.place(e, vector3d(0, 0, 0), vector3d(1, 1, 1));
  collector small;
  grid.visit_box(vector3d(5, 0, 5), vector3d(5, 0, 5), small);
  EXPECT_TRUE(small.seen.empty());
  grid.remove(e);
  grid.remove(e);  // not filed: nothing
  EXPECT_FALSE(grid.contains(e));
  collector none;
  grid.visit_box(vector3d(-1e6f, -1e6f, -1e6f), vector3d(1e6f, 1e6f, 1e6f), none);
  EXPECT_TRUE(none.seen.empty());
  // A NaN corner overlaps nothing.
  grid.place(e, vector3d(0, 0, 0), vector3d(1, 1, 1));
  collector nan_walk;
  grid.visit_box(vector3d(NAN, 0, 0), vector3d(1, 1, 1), nan_walk);
  EXPECT_TRUE(nan_walk.seen.empty());
}

TEST(EntityGrid, TheBoxVisitorsSpanTheSegmentAndTheSphere) {
  entity_grid grid;
  const std::vector<entity_base*> e = fake_entities(2);
  grid.place(e[0], vector3d(10, 0, 10), vector3d(11, 1, 11));
  grid.place(e[1], vector3d(50, 0, 50), vector3d(51, 1, 51));
  collector seg, sphere, touch;
  subdivision_visit_segment_box(grid, vector3d(12, 0.5f, 12), vector3d(5, 0.5f, 5), seg);
  EXPECT_EQ(seg.seen, std::vector<entity_base*>{e[0]});
  subdivision_visit_sphere_box(grid, vector3d(55, 0.5f, 55), 4.5f, sphere, 0);
  EXPECT_EQ(sphere.seen, std::vector<entity_base*>{e[1]});
  subdivision_visit_sphere_box(grid, vector3d(55, 0.5f, 55), 3.9f, touch, 0);  // the box ends at 51.1
  EXPECT_TRUE(touch.seen.empty());
  EXPECT_EQ(grid.lock.readers(), 0u);
}

TEST(EntityGrid, WalksOnSeveralThreadsWhileEntitiesMove) {
  entity_grid grid;
  const std::vector<entity_base*> ents = fake_entities(64);
  const std::set<entity_base*> known(ents.begin(), ents.end());
  for (size_t i = 0; i < ents.size(); ++i)
    grid.place(ents[i], vector3d(i * 10.0f, 0, 0), vector3d(i * 10.0f + 1, 1, 1));
  std::atomic<bool> stop{false};
  std::atomic<int> strangers{0};
  std::vector<std::thread> walkers;
  for (int t = 0; t < 4; ++t)
    walkers.emplace_back([&, t] {
      while (!stop.load()) {
        collector c;
        subdivision_visit_sphere_box(grid, vector3d(t * 100.0f, 0, 0), 300, c, 0);
        for (entity_base* e : c.seen)
          if (known.count(e) == 0) strangers.fetch_add(1);
      }
    });
  std::mt19937 rng(3);
  for (int k = 0; k < 3000; ++k) {
    entity_base* e = ents[rng() % ents.size()];
    const float x = static_cast<float>(rng() % 1000);
    if (k % 7 == 0)
      grid.remove(e);
    else
      grid.place(e, vector3d(x, 0, 0), vector3d(x + (k % 5 == 0 ? 400 : 1), 1, 1));
  }
  stop.store(true);
  for (std::thread& w : walkers) w.join();
  EXPECT_EQ(strangers.load(), 0);
  EXPECT_EQ(grid.lock.readers(), 0u);
}

// ---- filing entities of the world ----

// An entity with a geometry of its own (the grid files it by its sphere).
class solid_entity : public entity {
 public:
  solid_entity() : entity(string_hash("solid"), 0) {}
  collision_geometry* get_colgeom() const override { return geometry; }
  collision_geometry* geometry = nullptr;
};

class EntityGridFiling : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    entity_world_services s = entity_world();
    s.dynamic_collision_insert = entity_grid_file_hook;  // as the game installs them
    s.dynamic_collision_remove = entity_grid_unfile_hook;
    entity_world.install(s);
    the_entity_grid().clear();
    const float shape[7] = {0, 0, 0, 0, 2, 0, 0.5f};
    capsule.set_shape(shape);
  }
  void TearDown() override {
    the_entity_grid().clear();
    world_fixture::TearDown();
  }
  collision_capsule capsule{nullptr};
};

TEST_F(EntityGridFiling, MovedEntitiesAreFiledByTheirGeometryAndLeaveWithTheirLastRegion) {
  test_district r1, r2;
  solid_entity e;
  e.geometry = &capsule;
  e.flags |= entity_base::flag_collisions;
  matrix4x4 po;
  po.set_identity();
  po.m[3][0] = 40;
  *e.world_po = po;
  entity_regions().region_add_entity(&r1, &e);
  entity_regions().region_add_entity(&r2, &e);
  e.file_in_dynamic_collision(e.regions[0]);  // what the frame does for a moved entity
  vector3d lo, hi;
  ASSERT_TRUE(the_entity_grid().box_of(&e, lo, hi));
  EXPECT_NEAR(lo.x, 40 - 1.5f, 1e-5f);  // the capsule's sphere: half its length plus its radius
  EXPECT_NEAR(hi.y, 1 + 1.5f, 1e-5f);

  entity_regions().region_remove_entity(&r1, &e);
  EXPECT_TRUE(the_entity_grid().contains(&e));  // still in the world
  entity_regions().region_remove_entity(&r2, &e);
  EXPECT_FALSE(the_entity_grid().contains(&e));
  EXPECT_EQ(e.flags & entity_base::flag_in_dynamic_collision, 0u);

  // Collisions off: the next update takes it out.
  entity_regions().region_add_entity(&r1, &e);
  e.file_in_dynamic_collision(&r1);
  ASSERT_TRUE(the_entity_grid().contains(&e));
  e.flags &= ~entity_base::flag_collisions;
  e.update_dynamic_collision();
  EXPECT_FALSE(the_entity_grid().contains(&e));
}

TEST_F(EntityGridFiling, ADestroyedEntityLeavesTheGridWithOrWithoutAWorld) {
  for (bool world : {true, false}) {
    test_district r;
    auto* e = new solid_entity;
    e->geometry = &capsule;
    e->flags |= entity_base::flag_collisions;
    entity_regions().region_add_entity(&r, e);
    e->file_in_dynamic_collision(&r);
    ASSERT_TRUE(the_entity_grid().contains(e));
    entity_test::g_world = world;
    const entity_base* gone = e;
    delete e;
    entity_test::g_world = true;
    EXPECT_FALSE(the_entity_grid().contains(gone)) << world;
  }
}

}  // namespace
