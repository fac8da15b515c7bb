/*
 * Fires probes into a small scene of static boxes and mesh entities and checks the returned point,
 * the rewritten direction, the hit outputs and the blocked flag. The fixture builds the scene anew
 * for each test, so a test may change entity flags or parents freely. Output variables are often
 * preset to a value the probe should overwrite, or should leave alone, so that both cases show.
 */
#include "physics/collision/queries/ground_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

using query_test::drop_in_place;
using query_test::make_in_place;
using query_test::translation;
using static_world_test::box_leaf;

// Differs from a plain actor only in answering yes to is_vehicle. It gets the same flags as the
// other solids, so the vehicle rule alone decides its outcome.
class car : public actor {
 public:
  explicit car(mash_in_place_t t) : actor(t) {}
  bool is_vehicle() const override { return true; }
};

using triangle = std::array<vector3d, 3>;

// Two triangles over [-5, 5] in x and z with height y = slope * x, turned
// to face up.
std::vector<triangle> ramp(float slope) {
  auto at = [&](float x, float z) { return vector3d(x, slope * x, z); };
  std::vector<triangle> out = {{at(-5, -5), at(5, -5), at(5, 5)}, {at(-5, -5), at(5, 5), at(-5, 5)}};
  for (triangle& t : out) {
    const vector3d u(t[2].x - t[0].x, t[2].y - t[0].y, t[2].z - t[0].z);
    const vector3d v(t[1].x - t[0].x, t[1].y - t[0].y, t[1].z - t[0].z);
    // The expression is the y component of u x v. For the first triangle u is (10, 10) and v is
    // (10, 0) in x and z, giving 10 * 10 - 10 * 0 = 100, so its order stays; a negative value
    // would mean facing down and swaps B with C.
    if (u.z * v.x - u.x * v.z < 0) std::swap(t[1], t[2]);  // front faces along (C - A) x (B - A)
  }
  return out;
}

mesh_block_desc ramp_desc(float slope) {
  mesh_block_desc d;
  d.triangles = ramp(slope);
  return d;
}

// A floor (top at y = 0) over [-400, 400], a raised slab marked against
// walking at x in [100, 120] (top at y = 5), and solid entities standing on
// the floor: a flat mesh, a ramp whose normal has y = 0.6, and a flat car.
class GroundProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    the_entity_grid().clear();
    world = std::make_unique<static_world_test::loaded_world>(std::vector<static_box_leaf_desc>{
        box_leaf(vector3d(-400, -1, -400), vector3d(400, 0, 400)),
        box_leaf(vector3d(100, 0, -10), vector3d(120, 5, 10), 0x10)});
    // A failure here skips the test body but not TearDown, which then finds no owned entities.
    ASSERT_TRUE(world->ok());
    flat = solid_at(vector3d(-50, 10, 0), &flat_mesh.mesh);
    slope = solid_at(vector3d(-50, 10, 50), &ramp_mesh.mesh);
    vehicle = solid_at(vector3d(-50, 10, -50), &car_mesh.mesh, make_in_place<car>());
  }
  void TearDown() override {
    // All entities leave the grid before the first one is destroyed, so the grid never refers to a
    // dead one. The loop also covers entities a test added to owned without placing them in the
    // grid.
    for (entity_base* e : owned) entity_grid_remove(e);
    for (entity_base* e : owned) drop_in_place(e);
    world.reset();
    the_entity_grid().clear();
    moved_entity_list_discard();
    entity_handle_table_free();
  }

  // Stands an actor at p with the given mesh, making a plain actor when none is passed. The actor
  // goes into owned, which hands its destruction to TearDown.
  actor* solid_at(const vector3d& p, collision_geometry* g, actor* a = nullptr) {
    if (a == nullptr) a = make_in_place<actor>();
    owned.push_back(a);
    poses.push_back(std::make_unique<matrix4x4>(translation(p)));
    // With no parent, the local and world poses are the same matrix. It is held through a
    // unique_ptr so that its address survives growth of the vector.
    a->world_po = a->local_po = poses.back().get();
    a->colgeom = g;
    g->owner = a;
    g->geometry_flags |= 0x2;  // dynamic collision
    // The mesh collider bit is what lets a ground probe accept the entity as floor; the blocking
    // test clears it again.
    a->flags |= entity_base::flag_collisions | entity_base::flag_mesh_collider;
    // Comes last, once the pose, geometry and flags are in place.
    entity_grid_update(a);
    return a;
  }

  scoped_install<actor_physics_services> physics{actor_physics, query_test::sphere_actor_physics()};
  std::unique_ptr<static_world_test::loaded_world> world;
  // The meshes and poses are members, so they outlive TearDown, where the entities pointing at
  // them are destroyed.
  test_mesh flat_mesh{ramp_desc(0.0f)};
  // A height of -4/3 x has the upward normal (4/3, 1, 0) of length 5/3, which scales to the values
  // given.
  test_mesh ramp_mesh{ramp_desc(-4.0f / 3.0f)};  // normal (0.8, 0.6, 0)
  test_mesh car_mesh{ramp_desc(0.0f)};
  std::vector<std::unique_ptr<matrix4x4>> poses;
  std::vector<entity_base*> owned;
  actor* flat = nullptr;
  actor* slope = nullptr;
  actor* vehicle = nullptr;
};

// Compares exactly, because the probe returns the constant itself and no computed value.
void expect_no_hit(const vector3d& p, const char* what) {
  EXPECT_EQ(p.x, ground_probe_no_hit) << what;
  EXPECT_EQ(p.y, ground_probe_no_hit) << what;
  EXPECT_EQ(p.z, ground_probe_no_hit) << what;
}

TEST_F(GroundProbe, AVerticalProbeKeepsItsLengthUpToTenTimesTheSlantedLimit) {
  // With the cap at 949.9, a start at 940 ends 9.9 below the floor, and one at 960 stops 10.1
  // above it.
  struct row {
    const char* what;
    float height;    // of the start above the floor at (0, 0)
    float distance;
    bool hits;
  };
  const row rows[] = {
      {"500 down keeps its 500", 300, 500, true},
      {"short of the floor", 300, 290, false},
      {"capped at 949.9 but within it", 940, 5000, true},
      {"capped at 949.9 and beyond it", 960, 5000, false},
  };
  for (const row& r : rows) {
    // The length of 2 matters to the 290 row: used unnormalised it would reach 580 down and hit
    // the floor.
    vector3d up(0, 2, 0);  // normalised in place
    // Preset to an entity the probe does not meet, to show that a static hit or a miss leaves this
    // output untouched.
    entity_base* hit_entity = flat;
    void* surface = nullptr;
    const vector3d p = ground_probe(vector3d(0, r.height, 0), up, nullptr, r.distance, &hit_entity, &surface);
    if (r.hits) {
      EXPECT_FLOAT_EQ(p.y, 0.0f) << r.what;
      EXPECT_EQ(surface, world->leaf(0, 0)) << r.what;
      EXPECT_FLOAT_EQ(up.y, 1.0f) << r.what << ": the direction becomes the floor's normal";
    } else {
      expect_no_hit(p, r.what);
      EXPECT_EQ(surface, nullptr) << r.what;
      EXPECT_FLOAT_EQ(up.y, 1.0f) << r.what << ": the unit direction is kept";
    }
    EXPECT_EQ(hit_entity, flat) << r.what << ": no entity was hit";
  }
}

TEST_F(GroundProbe, ASlantedProbeIsCutTo94Point9) {
  // Up tilted by (0.6, 0.8): the floor lies `along` units down the line.
  const float reach_floor = 50.0f / 0.8f;  // from 50 above it: 62.5
  // A start at height h meets the floor h / 0.8 down the line: 62.5 for 50, within the limit, and
  // 100 for 80, beyond it. The last row asks for 61.5, which ends 0.8 above the floor.
  struct row {
    const char* what;
    float height;
    float distance;
    bool hits;
  };
  const row rows[] = {
      {"within 94.9", 50, 500, true},
      {"the floor 100 down the line is cut off", 80, 500, false},
      {"the asked distance still holds below 94.9", 50, reach_floor - 1, false},
  };
  for (const row& r : rows) {
    vector3d up(0.6f, 0.8f, 0);
    const vector3d p = ground_probe(vector3d(300, r.height, 0), up, nullptr, r.distance);
    if (r.hits) {
      EXPECT_NEAR(p.y, 0.0f, 1e-3f) << r.what;
      // The line leans back in x as it descends, so the hit lies at 300 - 0.6 * 62.5 = 262.5,
      // clear of the slab and the entities.
      EXPECT_NEAR(p.x, 300 - 0.6f * reach_floor, 1e-3f) << r.what;
    } else {
      expect_no_hit(p, r.what);
    }
  }
}

TEST_F(GroundProbe, SurfacesThatMayNotBeStoodOnBlockTheProbe) {
  bool blocked = false;
  vector3d up(0, 1, 0);
  void* surface = nullptr;
  // The segment runs from y = 20 to -30, through the slab's top at 5 and on past the floor. The
  // answer must be no floor, not the one behind the slab. A blocked probe leaves up as it was, so
  // the next calls can reuse it.
  expect_no_hit(ground_probe(vector3d(110, 20, 0), up, nullptr, 50, nullptr, &surface, &blocked), "marked slab");
  EXPECT_TRUE(blocked);
  EXPECT_EQ(surface, nullptr);

  // An entity without the walkable collider bit.
  flat->flags &= ~entity_base::flag_mesh_collider;
  entity_base* hit = nullptr;
  expect_no_hit(ground_probe(vector3d(-50, 20, 0), up, nullptr, 50, &hit, nullptr, &blocked), "not walkable");
  EXPECT_TRUE(blocked);
  EXPECT_EQ(hit, nullptr);
  flat->flags |= entity_base::flag_mesh_collider;

  // A walkable surface clears the flag again.
  const vector3d p = ground_probe(vector3d(-50, 20, 0), up, nullptr, 50, &hit, nullptr, &blocked);
  // The flag was still true from the probe before, so false here proves that it is cleared on
  // entry.
  EXPECT_FALSE(blocked);
  EXPECT_FLOAT_EQ(p.y, 10.0f);
  EXPECT_EQ(hit, flat);
}

TEST_F(GroundProbe, AVehicleCarriesOnlyTheHeroOrAnUnnamedProber) {
  actor* hero = make_in_place<actor>();
  actor* walker = make_in_place<actor>();
  // Handed to owned for destruction only; neither of the two is placed in the grid, so they can't
  // be hit.
  owned.push_back(hero);
  owned.push_back(walker);
  hero->flags2 |= entity_base::flags2_hero;
  const vector3d over_car(-50, 20, -50);
  struct row {
    const char* what;
    entity_base* prober;
    bool blocked;
  };
  const row rows[] = {{"no prober", nullptr, false}, {"the hero", hero, false}, {"anyone else", walker, true}};
  for (const row& r : rows) {
    vector3d up(0, 1, 0);
    // Starts as the opposite of the expected answer, so a flag that is never written fails the
    // row.
    bool blocked = !r.blocked;
    entity_base* hit = nullptr;
    const vector3d p = ground_probe(over_car, up, r.prober, 50, &hit, nullptr, &blocked);
    EXPECT_EQ(blocked, r.blocked) << r.what;
    if (r.blocked) {
      expect_no_hit(p, r.what);
    } else {
      EXPECT_FLOAT_EQ(p.y, 10.0f) << r.what;
      EXPECT_EQ(hit, vehicle) << r.what;
    }
  }
}

TEST_F(GroundProbe, TheProberAndWhatHangsBelowItAreNotFloor) {
  // The flat mesh is the prober: the probe passes through it to the floor.
  vector3d up(0, 1, 0);
  // The flat mesh lies at y = 10, so an answer of 0 means the probe went through it.
  EXPECT_FLOAT_EQ(ground_probe(vector3d(-50, 20, 0), up, flat, 50).y, 0.0f);
  // An entity linked below the prober is passed over too.
  actor* rider = make_in_place<actor>();
  owned.push_back(rider);
  // The link makes the flat mesh a child of the rider, which is the prober in the next call.
  flat->parent = rider;
  EXPECT_FLOAT_EQ(ground_probe(vector3d(-50, 20, 0), up, rider, 50).y, 0.0f);
  flat->parent = nullptr;
  // The same probe without the link stops at 10, which shows that the parent link alone made the
  // difference.
  EXPECT_FLOAT_EQ(ground_probe(vector3d(-50, 20, 0), up, rider, 50).y, 10.0f);
}

TEST_F(GroundProbe, FloorHeightRefusesSurfacesTooSteepToStandOn) {
  vector3d normal;
  entity_base* hit = nullptr;
  // The ramp's normal has y = 0.6: the probe itself takes it...
  vector3d up(0, 1, 0);
  const vector3d p = ground_probe(vector3d(-50, 20, 50), up, nullptr, 50, &hit);
  // The probe goes down at the ramp's own x, where its height offset is 0, so the hit is at the
  // entity's y of 10.
  EXPECT_NEAR(p.y, 10.0f, 1e-4f);
  EXPECT_NEAR(up.y, 0.6f, 1e-4f);
  EXPECT_EQ(hit, slope);
  // ...but it is no floor.
  EXPECT_EQ(ground_probe_floor_height(vector3d(-50, 20, 50), nullptr, 50, &normal), ground_probe_no_hit);
  // The normal is reported although the height was refused, so a caller can tell a steep surface
  // from a miss.
  EXPECT_NEAR(normal.y, 0.6f, 1e-4f);
  EXPECT_FLOAT_EQ(ground_probe_floor_height(vector3d(-50, 20, 0), nullptr, 50, &normal, &hit), 10.0f);
  EXPECT_EQ(hit, flat);
  // Starting at 500 with a reach of 50, the probe stops at 450, far above the floor.
  EXPECT_EQ(ground_probe_floor_height(vector3d(0, 500, 0), nullptr, 50), ground_probe_no_hit) << "nothing below";
  bool blocked = false;
  EXPECT_EQ(ground_probe_floor_height(vector3d(110, 20, 0), nullptr, 50, nullptr, nullptr, nullptr, &blocked),
            ground_probe_no_hit);
  EXPECT_TRUE(blocked);
}

TEST_F(GroundProbe, BadInputIsRefusedWithAReport) {
  const float inf = std::numeric_limits<float>::infinity();
  struct row {
    const char* what;
    vector3d point, direction;
    float distance;
  };
  const row rows[] = {
      {"zero direction", {0, 10, 0}, {0, 0, 0}, 50},
      {"non-finite direction", {0, 10, 0}, {0, std::nanf(""), 0}, 50},
      {"non-finite point", {inf, 10, 0}, {0, 1, 0}, 50},
      {"non-finite distance", {0, 10, 0}, {0, 1, 0}, std::nanf("")},
      {"negative distance", {0, 10, 0}, {0, 1, 0}, -5},
  };
  for (const row& r : rows) {
    // A fresh capture for each row, so that the report of an earlier row can't satisfy this one's
    // check.
    debug_capture capture;
    // The probe takes its direction by reference and may rewrite it, so the constant row is copied
    // first.
    vector3d d = r.direction;
    // Preset to true: a refusal must still clear the flag, since bad input is not a blocked floor.
    bool blocked = true;
    expect_no_hit(ground_probe(r.point, d, nullptr, r.distance, nullptr, nullptr, &blocked), r.what);
    EXPECT_FALSE(blocked) << r.what;
    EXPECT_TRUE(capture.contains("ground_probe")) << r.what;
  }
}

}  // namespace
