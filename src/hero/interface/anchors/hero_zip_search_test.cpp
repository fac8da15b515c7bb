#include "hero/interface/anchors/hero_zip_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "fixtures/physics_data/hull_fixture.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/traversal/anchor_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/actor_collision_services.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

// The world's walls as the zip probes meet them: plain walls are static
// boxes; a wall that takes no web is a body marked against webs, its face
// tilted to the given normal when it is.
struct wall_info {
  bool no_web = false;
  bool tilted = false;
  vector3d normal{0, 0, 0};
};
uint32_t g_misses = 0;

void count_miss(event*, uint32_t, uint32_t) { ++g_misses; }

// The mark on an entity that no web holds on.
constexpr uint32_t marked_against_webs = 0x100;

class HeroZipSearch : public hero_test::records_fixture<> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    world = std::make_unique<anchor_test::world>();
    made = std::make_unique<anchor_test::entities>();
    physical = create_physical_interface_on_demand(owner);
    ASSERT_NE(physical, nullptr);
    entity_test::add_entity(&place, owner);
    q().axis_controls[0] = &stick;
    q().state_id = hero_state_standing;
    q().previous_state_id = hero_state_standing;
    owner->place(vector3d(0, 50, 0));
    g_misses = 0;
    owner->add_callback(compute_string_hash("TD_ZIP_MISS"), count_miss, 0, false);
  }
  void TearDown() override {
    q().axis_controls[0] = nullptr;
    entity_test::remove_entity(&place, owner);
    drop_bodies();
    solid.reset();
    made.reset();
    world.reset();
    records_fixture::TearDown();
  }
  // The collision world the zip probes meet, made again from the stand-in
  // world's ground and walls and the plates: the walls and plates as static
  // boxes, a wall that takes no web as a marked body filed in the entity
  // grid, and a floor whose top is the ground once a test raises it (at 0
  // it lies beyond every zip probe from the hero 50 up; the wall surface
  // search, which probes down from his frame's origin, finds none).
  void build_collision() {
    drop_bodies();
    std::vector<static_box_leaf_desc> leaves;
    if (world->ground != 0.0f)
      leaves.push_back(
          static_world_test::box_leaf(vector3d(-500, world->ground - 1, -500), vector3d(500, world->ground, 500)));
    for (size_t i = 0; i < walls.size(); ++i) {
      const anchor_test::wall& w = world->walls[i];
      if (walls[i].no_web)
        add_body(w, walls[i]);
      else
        leaves.push_back(static_world_test::box_leaf(w.min, w.max));
    }
    for (const anchor_test::wall& p : plates) leaves.push_back(static_world_test::box_leaf(p.min, p.max));
    solid.reset();
    solid = std::make_unique<static_world_test::loaded_world>(leaves);
    ASSERT_TRUE(solid->ok());
  }
  // The wall as a body: the box itself, or for a tilted wall a slab 2 thick
  // whose face of that normal passes through the middle of the box's -z
  // face.
  void add_body(const anchor_test::wall& w, const wall_info& info) {
    const vector3d c = vector3d_scale(vector3d_add(w.min, w.max), 0.5f);
    vector3d half = vector3d_scale(vector3d_sub(w.max, w.min), 0.5f);
    auto pose = std::make_unique<matrix4x4>();
    if (info.tilted) {
      const vector3d n = vector3d_unit(info.normal);
      half = vector3d(half.x, 30.0f, 1.0f);
      const vector3d face(c.x, c.y, w.min.z);
      pose->set_from_facing_up(vector3d_scale(n, -1.0f), vector3d(0.0f, -n.z, n.y), vector3d_add_scaled(face, n, -1.0f));
    } else {
      pose->set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), c);
    }
    hulls.push_back(std::make_unique<test_hull>(test_hull::box(vector3d(0, 0, 0), half)));
    actor* a = query_test::make_in_place<actor>();
    a->world_po = a->local_po = pose.get();
    a->colgeom = &hulls.back()->geometry;
    a->colgeom->owner = a;
    a->flags |= entity_base::flag_collisions;
    a->flags2 |= marked_against_webs;
    entity_grid_update(a);
    poses.push_back(std::move(pose));
    bodies_made.push_back(a);
  }
  void drop_bodies() {
    for (actor* a : bodies_made) entity_grid_remove(a);
    for (actor* a : bodies_made) query_test::drop_in_place(a);
    bodies_made.clear();
    hulls.clear();
    poses.clear();
  }
  // The searches, on the collision world as the test has laid it out.
  bool find_zip_target(bool force_up) {
    build_collision();
    return q().find_zip_target(force_up);
  }
  bool can_yoyo() {
    build_collision();
    return q().can_yoyo();
  }
  void add_wall(const vector3d& min, const vector3d& max, wall_info info = {}) {
    world->walls.push_back({min, max});
    walls.push_back(info);
  }
  anchor_marker* marker(const vector3d& at) {
    anchor_marker* m = made->marker_at(at);
    world->nodes.push_back({m});
    return m;
  }
  void push_stick(const vector3d& d, float magnitude) {
    stick.ground_direction = d;
    stick.magnitude = magnitude;
  }
  line_info& zip() { return *q().get_jump_line_block(); }

  std::unique_ptr<anchor_test::world> world;
  std::unique_ptr<anchor_test::entities> made;
  std::vector<wall_info> walls;
  std::vector<anchor_test::wall> plates;
  std::unique_ptr<static_world_test::loaded_world> solid;
  scoped_install<actor_physics_services> body_queries{actor_physics, actor_body_query_services()};
  std::vector<std::unique_ptr<test_hull>> hulls;
  std::vector<std::unique_ptr<matrix4x4>> poses;
  std::vector<actor*> bodies_made;
  physical_interface* physical = nullptr;
  test_district place;
  player_axis_control stick;
};

#define EXPECT_VEC_NEAR(v, x_, y_, z_)       \
  do {                                       \
    EXPECT_NEAR((v).x, (x_), 1e-3f) << #v;   \
    EXPECT_NEAR((v).y, (y_), 1e-3f) << #v;   \
    EXPECT_NEAR((v).z, (z_), 1e-3f) << #v;   \
  } while (0)

// ---- the special targets ----

TEST_F(HeroZipSearch, ALiveOverrideWinsOverTheFocusTargetAndTheSearch) {
  add_wall(vector3d(-10, 0, 5), vector3d(10, 100, 6));  // right in front
  anchor_marker* over = marker(vector3d(30, 50, 0));
  anchor_marker* focus = marker(vector3d(0, 50, -20));
  const struct {
    const char* name;
    uint32_t override_anchor, focus_target;
    uint32_t entity;
    vector3d at;
  } rows[] = {
      {"the override", over->handle, focus->handle, over->handle, {30, 50, 0}},
      {"a dead override gives way to the focus target", 0x12345, focus->handle, focus->handle, {0, 50, -20}},
      {"neither: the wall ahead", 0, 0, 0, {0, 50, 5}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    q().zip_override_anchor = r.override_anchor;
    q().focus_target = r.focus_target;
    ASSERT_TRUE(find_zip_target(false));
    EXPECT_EQ(zip().hit_entity, r.entity);
    EXPECT_VEC_NEAR(zip().hit_position, r.at.x, r.at.y, r.at.z);
    if (r.entity != 0) {
      // The normal points back to the hero.
      const vector3d back = vector3d_unit(vector3d_sub(vector3d(0, 50, 0), r.at));
      EXPECT_VEC_NEAR(zip().hit_normal, back.x, back.y, back.z);
      EXPECT_VEC_NEAR(zip().end, r.at.x, r.at.y, r.at.z);
    } else {
      EXPECT_VEC_NEAR(zip().hit_normal, 0, 0, -1);
    }
  }
  EXPECT_EQ(g_misses, 0u);
}

// ---- the sweet point ----

// With nothing around the probe ends at the sweet point and the search
// misses: the record's end shows where the search aimed.
TEST_F(HeroZipSearch, TheSweetPointFollowsForceUpGroundSpeedAndStick) {
  const float c20 = std::cos(0.3490659f), s20 = std::sin(0.3490659f);
  const float r = 0.70710678f;
  const struct {
    const char* name;
    bool force_up;
    float ground;
    vector3d velocity;
    vector3d stick;
    float magnitude;
    int32_t state, kind;
    vector3d surface_normal;
    vector3d end;
  } rows[] = {
      {"still, no ground near: level along the facing", false, 0, {0, 0, 0}, {0, 0, 0}, 0, hero_state_standing, 0,
       {0, 1, 0}, {0, 50, 25}},
      {"ground 3 below: 20 degrees up", false, 47, {0, 0, 0}, {0, 0, 0}, 0, hero_state_standing, 0, {0, 1, 0},
       {0, 50 + 25 * s20, 25 * c20}},
      {"force up looks straight up", true, 47, {0, 0, 0}, {0, 0, 0}, 0, hero_state_standing, 0, {0, 1, 0},
       {0, 75, 0}},
      {"running at 10 along x: 30 ahead of a point 5 along", false, 0, {10, 0, 0}, {1, 0, 0}, 1,
       hero_state_standing, 0, {0, 1, 0}, {35, 50, 0}},
      {"the stick steers, not the motion", false, 0, {10, 0, 0}, {0, 0, -1}, 1, hero_state_standing, 0, {0, 1, 0},
       {5, 50, -30}},
      {"off a wall the push into it is dropped", false, 0, {0, 0, 0}, {r, 0, r}, 1, hero_state_jump,
       jump_kind_wall, {-1, 0, 0}, {0, 50, 25}},
      {"off a wall to a swing as well", false, 0, {0, 0, 0}, {r, 0, r}, 1, hero_state_jump,
       jump_kind_wall_to_swing, {-1, 0, 0}, {0, 50, 25}},
      {"away from the wall the stick is kept", false, 0, {0, 0, 0}, {-r, 0, r}, 1, hero_state_jump,
       jump_kind_wall, {-1, 0, 0}, {-25 * r, 50, 25 * r}},
      {"another jump keeps the push", false, 0, {0, 0, 0}, {r, 0, r}, 1, hero_state_jump, 0, {-1, 0, 0},
       {25 * r, 50, 25 * r}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    world->ground = row.ground;
    physical->set_velocity(row.velocity);
    push_stick(row.stick, row.magnitude);
    q().state_id = row.state;
    q().jump_kind = row.kind;
    q().get_line_record()->hit_normal = row.surface_normal;
    g_misses = 0;
    EXPECT_FALSE(find_zip_target(row.force_up));
    EXPECT_VEC_NEAR(zip().start, 0, 50, 0);
    EXPECT_VEC_NEAR(zip().end, row.end.x, row.end.y, row.end.z);
    EXPECT_EQ(g_misses, 1u);
  }
}

// ---- walls on the way ----

TEST_F(HeroZipSearch, AWallOnTheWayIsZippedToUnlessItTakesNoWeb) {
  const struct {
    const char* name;
    wall_info info;
    bool found;
  } rows[] = {
      {"a wall takes the zip", {}, true},
      {"a wall that takes no web is passed over", {true, false, {}}, false},
      {"unless its face is floor-like", {true, true, {0, 0.8f, -0.6f}}, true},
      {"a steep face that takes no web is passed over", {true, true, {0, 0.6f, -0.8f}}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    world->walls.clear();
    walls.clear();
    add_wall(vector3d(-10, 0, 10), vector3d(10, 100, 12), r.info);
    g_misses = 0;
    EXPECT_EQ(find_zip_target(false), r.found);
    EXPECT_EQ(g_misses, r.found ? 0u : 1u);
    if (r.found) {
      EXPECT_VEC_NEAR(zip().hit_position, 0, 50, 10);
      // A plain wall is the static world's; one that takes no web a body's.
      EXPECT_EQ(zip().static_hit != nullptr, !r.info.no_web);
      EXPECT_EQ(zip().hit_entity != 0, r.info.no_web);
    }
  }
}

// ---- anchors in the cone ----

TEST_F(HeroZipSearch, AnAnchorInTheConeIsTheTarget) {
  const float c = 0.70710678f;
  const struct {
    const char* name;
    bool force_up;
    vector3d anchor;
    bool found;
  } rows[] = {
      {"ahead, off the sweet line", false, {3, 52, 20}, true},
      {"ahead but 45 degrees aside: outside 30", false, {20, 50, 20}, false},
      {"up: 45 degrees from up is inside 60", true, {0, 50 + 20 * c, 20 * c}, true},
      {"up: 70 degrees from up is outside", true, {0, 50 + 20 * std::cos(1.2217f), 20 * std::sin(1.2217f)}, false},
      {"beyond twice the reach", false, {0, 51, 51}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    world->nodes.clear();
    marker(r.anchor);
    EXPECT_EQ(find_zip_target(r.force_up), r.found);
    if (r.found) {
      EXPECT_EQ(zip().hit_entity, 0u);
      EXPECT_VEC_NEAR(zip().hit_position, r.anchor.x, r.anchor.y, r.anchor.z);
    }
  }
}

// The way to the anchor is probed up to a unit short of it: a surface on
// that way gives the record its hit, one within the last unit (the anchor's
// own surface) does not (a plate the finder's own line of sight does not
// see).
TEST_F(HeroZipSearch, TheWayToTheAnchorIsProbedAUnitShort) {
  marker(vector3d(3, 52, 20));
  const vector3d way = vector3d_unit(vector3d(3, 2, 20));  // 20.32 long
  const struct {
    const char* name;
    float plate;  // along the way
    bool plate_hit;
  } rows[] = {
      {"a plate on the way", 18.8f, true},
      {"a plate in the last unit", 19.8f, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const vector3d p = vector3d_add_scaled(vector3d(0, 50, 0), way, r.plate);
    plates.assign(1, {vector3d(p.x - 0.5f, p.y - 0.5f, p.z), vector3d(p.x + 0.5f, p.y + 0.5f, p.z + 0.05f)});
    ASSERT_TRUE(find_zip_target(false));
    EXPECT_VEC_NEAR(zip().start, 0, 50, 0);
    if (r.plate_hit) {
      EXPECT_NEAR(zip().hit_position.z, p.z, 1e-3f);
      EXPECT_VEC_NEAR(zip().hit_normal, 0, 0, -1);
    } else {
      EXPECT_VEC_NEAR(zip().hit_position, 3, 52, 20);
      EXPECT_EQ(zip().hit_entity, 0u);
    }
  }
}
}  // namespace

namespace {

// ---- which search, and the lockout ----

// A live override takes every anchor search; the surface search (on or just
// off a wall) never looks at it and here finds nothing.
TEST_F(HeroZipSearch, OnOrJustOffAWallTheSurfaceSearchIsUsed) {
  anchor_marker* over = marker(vector3d(30, 50, 0));
  q().zip_override_anchor = over->handle;
  const struct {
    const char* name;
    int32_t state, previous;
    float wall_zip_window;
    bool anchor_search;
  } rows[] = {
      {"standing", hero_state_standing, hero_state_standing, 0, true},
      {"the wall-zip window open", hero_state_standing, hero_state_standing, 0.1f, false},
      {"crawling", hero_state_crawl, hero_state_standing, 0, false},
      {"wall sprinting", hero_state_wall_sprint, hero_state_standing, 0, false},
      {"wall grinding", hero_state_wall_grind, hero_state_standing, 0, false},
      {"a jump off a crawl", hero_state_jump, hero_state_crawl, 0, false},
      {"a swing off a wall sprint", hero_state_swing, hero_state_wall_sprint, 0, false},
      {"a jump off the ground", hero_state_jump, hero_state_standing, 0, true},
      {"falling off a crawl", hero_state_falling, hero_state_crawl, 0, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    q().state_id = r.state;
    q().previous_state_id = r.previous;
    q().cooldowns.cooldown_1 = r.wall_zip_window;
    g_misses = 0;
    EXPECT_EQ(find_zip_target(false), r.anchor_search);
    EXPECT_EQ(g_misses, r.anchor_search ? 0u : 1u);
  }
}

TEST_F(HeroZipSearch, TheLockoutAnswersNoWithoutAMiss) {
  q().zip_override_anchor = marker(vector3d(30, 50, 0))->handle;
  q().cooldowns.cooldown_2 = 0.2f;
  EXPECT_FALSE(find_zip_target(false));
  q().zip_override_anchor = 0;
  EXPECT_FALSE(find_zip_target(true));
  EXPECT_EQ(g_misses, 0u);
}

// ---- the yoyo ----

TEST_F(HeroZipSearch, TheYoyoHangsFromACeilingInReach) {
  const struct {
    const char* name;
    int32_t state;
    float up_y;
    float ceiling;  // its underside above the hero
    bool no_web;
    bool yoyo;
    float reach;
  } rows[] = {
      {"standing, a ceiling 80 up", hero_state_standing, 1, 80, false, true, 85},
      {"standing, a ceiling 90 up", hero_state_standing, 1, 90, false, false, 85},
      {"standing, a ceiling that takes no web", hero_state_standing, 1, 10, true, false, 85},
      {"crawling on a floor: never", hero_state_crawl, 1, 3, false, false, 0},
      {"crawling on a wall: never", hero_state_crawl, 0, 3, false, false, 0},
      {"hanging from a ceiling, 3 up", hero_state_crawl, -1, 3, false, true, 5},
      {"hanging, but the ceiling is 10 up", hero_state_crawl, -1, 10, false, false, 5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    world->walls.clear();
    walls.clear();
    wall_info info;
    info.no_web = r.no_web;
    add_wall(vector3d(-20, 50 + r.ceiling, -20), vector3d(20, 50 + r.ceiling + 2, 20), info);
    q().state_id = r.state;
    owner->world_po->m[1][1] = r.up_y;
    zip().end = vector3d(0, 0, 0);
    EXPECT_EQ(can_yoyo(), r.yoyo);
    if (r.reach > 0) {
      EXPECT_VEC_NEAR(zip().end, 0, 50 + r.reach, 0);
    } else {
      EXPECT_VEC_NEAR(zip().end, 0, 0, 0);  // no probe at all
    }
    if (r.yoyo) {
      EXPECT_NEAR(zip().hit_position.y, 50 + r.ceiling, 1e-3f);
    }
  }
}

}  // namespace

namespace {

// The real line checks in the kit arena: its ceiling's underside is at
// height 6 over (-30, -30).
class HeroZipSearchArena : public hero_test::records_fixture<> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    hero_kit_bind_classes();
    load_arena({});
    q().axis_controls[0] = &stick;
    q().state_id = hero_state_standing;
  }
  // The arena (again), the pieces named marked with leaf flags.
  void load_arena(std::vector<std::pair<const char*, uint16_t>> piece_flags) {
    arena.reset();
    hero_arena_options o;
    o.enemy = o.prop = o.vehicle = false;
    o.piece_flags = std::move(piece_flags);
    arena = make_hero_arena(o);
    ASSERT_TRUE(arena->ok());
  }
  void TearDown() override {
    q().axis_controls[0] = nullptr;
    arena.reset();
    records_fixture::TearDown();
  }
  line_info& zip() { return *q().get_jump_line_block(); }

  std::unique_ptr<hero_arena> arena;
  player_axis_control stick;
};

TEST_F(HeroZipSearchArena, TheCeilingTakesTheYoyoAndTheZipUp) {
  const struct {
    const char* name;
    bool crawling;
    float height;
    bool yoyo;
  } rows[] = {
      {"standing under it", false, 1, true},
      {"hanging 4 below it", true, 2, true},
      {"hanging 5.5 below it", true, 0.5f, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    owner->place(vector3d(-30, r.height, -30));
    q().state_id = r.crawling ? hero_state_crawl : hero_state_standing;
    if (r.crawling) {
      owner->set_axis(1, vector3d(0, -1, 0));
      owner->set_axis(0, vector3d(-1, 0, 0));
    }
    EXPECT_EQ(q().can_yoyo(), r.yoyo);
    if (r.yoyo) {
      EXPECT_NEAR(zip().hit_position.y, 6.0f, 1e-3f);
      EXPECT_NEAR(zip().hit_normal.y, -1.0f, 1e-3f);
    }
  }
  owner->place(vector3d(-30, 1, -30));
  owner->set_axis(1, vector3d(0, 1, 0));
  owner->set_axis(0, vector3d(1, 0, 0));
  q().state_id = hero_state_standing;
  ASSERT_TRUE(q().find_zip_target(true));
  EXPECT_NEAR(zip().hit_position.y, 6.0f, 1e-3f);
  EXPECT_NEAR(zip().hit_position.x, -30.0f, 1e-3f);
}

// The yoyo's web needs a ceiling that takes one: a ceiling whose static
// surface is marked not crawlable (leaf flag 0x40) is met and refused.
TEST_F(HeroZipSearchArena, ACeilingMarkedNotCrawlableTakesNoYoyo) {
  owner->place(vector3d(-30, 1, -30));
  ASSERT_TRUE(q().can_yoyo());
  load_arena({{"ceiling", 0x40}});
  EXPECT_FALSE(q().can_yoyo());
  EXPECT_EQ(zip().collided, 1) << "the ceiling is met all the same";
  EXPECT_NEAR(zip().hit_position.y, 6.0f, 1e-3f);
  // The ceiling's other marks leave its web alone.
  load_arena({{"ceiling", 0x10 | 0x20 | 0x80}});
  EXPECT_TRUE(q().can_yoyo());
}

}  // namespace
