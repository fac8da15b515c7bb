#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/locomotion/crawl/crawl_corner_test_support.h"
#include "ai/locomotion/crawl/crawl_hit_tests.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "anim/als/als_variable_names.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/crowd_kit/loco_rooms.h"
#include "physics/collision/entities/entity_grid.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "physics/collision_geometry.h"

namespace {

using namespace crawl_corner_test;

// Entities with handles (the hit entities, the crawler) need the world.
class crawl_inner_corner : public entity_test::world_fixture {};
class crawl_outer_corner : public entity_test::world_fixture {};
class crawl_corner_tests : public entity_test::world_fixture {};
class line_hit_is_not_crawlable_test : public entity_test::world_fixture {};

const vector3d up(0, 1, 0), ahead(0, 0, 1), toward_actor(0, 0, -1);
// Stands on a floor whose top is y = 0, a little above it.
const vector3d on_floor(0, 0.1f, 0);

void expect_near(const vector3d& a, const vector3d& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

float deg(float d) { return d * 3.14159265f / 180.0f; }

// A crawler moving from the start of a room.
struct room_rig {
  solid_world world;
  crawler_actor crawler;
  explicit room_rig(const crawl_room& room) : world(room) { crawler.start_in(room); }
  float als_float(uint32_t index) const {
    auto it = crawler.record.floats.find(index);
    return it != crawler.record.floats.end() ? it->second : NAN;
  }
  vector3d als_vector(uint32_t index) const {
    auto it = crawler.record.vectors.find(index);
    return it != crawler.record.vectors.end() ? it->second : vector3d(NAN, NAN, NAN);
  }
};

// An upright crawler on a plain floor (top y = 0) facing +z.
crawl_room plain_floor() {
  crawl_room r;
  r.box({-20, -1, -20}, {20, 0, 20});
  r.at = on_floor;
  return r;
}
struct floor_rig : room_rig {
  floor_rig() : room_rig(plain_floor()) {}
};

// A wall across the crawler's way: its near face at z = distance.
void wall(solid_world& w, float distance, float height, uint32_t entity = 0) {
  w.box({-5, -1, distance}, {5, height, distance + 1}, entity);
}

// The continuation probe finds the wall going on 1.7 up it; a wall only 1.5
// high is found only by the tight retry (1.25 up, 0.95 far), so only when it
// stands within that reach; the room probes find nothing either way.
TEST_F(crawl_inner_corner, climbs_a_wall_ahead_when_it_goes_on_far_enough) {
  struct row {
    const char* what;
    float distance, height;
    bool turns;
    float crawl_type, desired_distance;
  } rows[] = {
      {"tall wall 1.5 ahead", 1.5f, 10.0f, true, 0.0f, 2.0f},
      {"1.5 high wall 0.9 ahead: tight", 0.9f, 1.5f, true, 1.0f, 0.95f},
      {"1.5 high wall 1.5 ahead: out of tight reach", 1.5f, 1.5f, false, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    room_rig rig(crawl_room_wall_ahead(r.distance, r.height));
    crawl_layer_inode& layer = *rig.crawler.layer;
    ASSERT_EQ(layer.try_internal_corner(false, false, false), r.turns);
    EXPECT_EQ(layer.transition_started, r.turns ? 1 : 0);
    EXPECT_EQ(layer.transition_outer_edge, 0);
    EXPECT_EQ(layer.transition_second_surface, 0);
    EXPECT_EQ(layer.upright_landing, 0);
    if (!r.turns) {
      EXPECT_EQ(layer.transition_line.collided, 0) << "a refusal leaves the corner probe cleared";
      EXPECT_TRUE(rig.crawler.record.floats.empty());
      continue;
    }
    const vector3d attach(0, 0.1f, r.distance);
    expect_near(layer.transition_line.hit_position, attach);
    expect_near(layer.transition_line.hit_normal, toward_actor);
    EXPECT_FLOAT_EQ(rig.als_float(als_var::CRAWL_TRANSITION_TYPE), 0.0f);
    EXPECT_FLOAT_EQ(rig.als_float(als_var::CRAWL_CORNER_ANGLE), 90.0f);
    EXPECT_FLOAT_EQ(rig.als_float(als_var::CRAWL_APPROACH_ANGLE), 0.0f);
    EXPECT_FLOAT_EQ(rig.als_float(als_var::CRAWL_TYPE), r.crawl_type);
    EXPECT_FLOAT_EQ(rig.als_float(als_var::DESIRED_DISTANCE), r.desired_distance);
    expect_near(rig.als_vector(als_var::ATTACH_NORMAL), toward_actor);
    expect_near(rig.als_vector(als_var::ATTACH_POINT), attach);
  }
}

// On the locomotion kit's rooms (the crowd kit's static floor with the
// room's boxes as extra leaves) the same wall is climbed the same way.
TEST_F(crawl_inner_corner, the_engines_line_checks_answer_the_probes) {
  const crawl_room room = crawl_room_wall_ahead(1.5f, 10.0f);
  loco_room collision(room.leaves());
  ASSERT_TRUE(collision.ok());
  crawler_actor crawler;
  crawler.start_in(room);
  crawl_layer_inode& layer = *crawler.layer;
  ASSERT_TRUE(layer.try_internal_corner(false, false, false));
  expect_near(layer.transition_line.hit_position, {0, 0.1f, 1.5f}, 1e-3f);
  expect_near(layer.transition_line.hit_normal, toward_actor);
  EXPECT_FLOAT_EQ(crawler.record.floats[als_var::CRAWL_TRANSITION_TYPE], 0.0f);
  EXPECT_FALSE(layer.try_external_corner(false, false, false)) << "the wall stands at body level";
}

// A failed continuation pushes the actor back out of the wall along its
// normal when clip is asked, except for the hero (player crawl flag).
TEST_F(crawl_inner_corner, a_refused_wall_clips_the_pending_step_unless_the_hero_crawls) {
  struct row {
    const char* what;
    bool clip, player;
    float z_after;
  } rows[] = {
      {"no clip", false, false, 0.0f},
      {"clip", true, false, -0.1f},
      {"clip, hero crawling", true, true, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    floor_rig rig;
    wall(rig.world, 1.5f, 1.5f);
    rig.crawler.player_crawl(r.player);
    EXPECT_FALSE(rig.crawler.layer->try_internal_corner(r.clip, false, false));
    EXPECT_NEAR(rig.crawler.position().z, r.z_after, 1e-5f);
  }
}

// A crawler climbing a wall (face z = 0, the actor's up -z) meets a slope
// ahead of it, tilted toward it by 35 degrees from its up: a 135-degree
// corner. Tilted 25 degrees it is refused by the 30-degree gate and 8
// degrees by the 10-degree test, both quietly (no clip); the hero takes
// only square corners.
TEST_F(crawl_inner_corner, a_slope_ahead_is_a_135_degree_corner_only_when_steep_enough) {
  struct row {
    const char* what;
    float degrees;
    bool player;
    bool turns;
  } rows[] = {
      {"35 degrees", 35.0f, false, true},
      {"25 degrees", 25.0f, false, false},
      {"8 degrees", 8.0f, false, false},
      {"35 degrees, hero crawling", 35.0f, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const float a = deg(r.degrees);
    const vector3d slope(0, -std::sin(a), -std::cos(a));
    const crawl_room room = crawl_room_slope_ahead(r.degrees);
    solid_world world(room);
    crawler_actor crawler;
    crawler.start_in(room);
    crawler.player_crawl(r.player);
    ASSERT_EQ(crawler.layer->try_internal_corner(true, false, false), r.turns);
    EXPECT_NEAR(crawler.position().y, 0.0f, 1e-6f) << "never clipped";
    if (r.turns) {
      EXPECT_FLOAT_EQ(crawler.record.floats[als_var::CRAWL_CORNER_ANGLE], 135.0f);
      expect_near(crawler.record.vectors[als_var::ATTACH_NORMAL], slope);
    }
  }
}

// Meeting a wall at 45 degrees: the approach angle is written only with
// clip, its sign by the side the wall lies on.
TEST_F(crawl_inner_corner, an_oblique_wall_gets_an_approach_angle_only_with_clip) {
  struct row {
    float yaw;
    bool clip;
    float approach;
  } rows[] = {{45, false, 0}, {45, true, -45}, {-45, true, 45}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.yaw + (r.clip ? 1000 : 0));
    floor_rig rig;
    wall(rig.world, 1.2f, 10.0f);
    rig.crawler.place(on_floor, up, {std::sin(deg(r.yaw)), 0, std::cos(deg(r.yaw))});
    rig.crawler.moving();
    ASSERT_TRUE(rig.crawler.layer->try_internal_corner(r.clip, false, false));
    EXPECT_FLOAT_EQ(rig.als_float(als_var::CRAWL_APPROACH_ANGLE), r.approach);
    EXPECT_FLOAT_EQ(rig.als_float(als_var::CRAWL_CORNER_ANGLE), 90.0f);
  }
}

// Head first down a wall onto the ground: the actor is turned to face
// straight down, and lands upright on the floor.
TEST_F(crawl_inner_corner, crawling_down_a_wall_onto_the_ground_lands_upright) {
  const crawl_room room = crawl_room_wall_foot();  // the wall's face at z = 1
  solid_world world(room);
  crawler_actor crawler;
  crawler.start_in(room);
  crawl_layer_inode& layer = *crawler.layer;
  ASSERT_TRUE(layer.try_internal_corner(true, false, false));
  EXPECT_EQ(layer.upright_landing, 1);
  EXPECT_EQ(layer.transition_outer_edge, 0);
  EXPECT_EQ(layer.transition_started, 1);
  expect_near(po_axis(*crawler.world_po, 2), {0, -1, 0});
  expect_near(po_axis(*crawler.world_po, 1), toward_actor);
  expect_near(crawler.record.vectors[als_var::ATTACH_NORMAL], up);
  expect_near(crawler.record.vectors[als_var::ATTACH_POINT], {0.3f, 0, 0.9f});
  EXPECT_FLOAT_EQ(crawler.record.floats[als_var::CRAWL_CORNER_ANGLE], 90.0f);

  // Low on the wall, under an overhang 0.7 above the ground: less than 0.8
  // of room to stand up in.
  world.box({-5, 0.7f, 0}, {5, 0.8f, 1});
  crawler.place({0.3f, 0.5f, 0.9f}, toward_actor, {0.2f, -1, 0});
  crawler.moving();
  EXPECT_FALSE(layer.try_internal_corner(false, false, false));
  EXPECT_EQ(layer.upright_landing, 1) << "a refusal leaves the flags of the last transition";
}

// What stops both tests before any probe: no crawling allowed, a scene
// animation holding the actor; and the inner test (unless forced) an actor
// that does not move.
TEST_F(crawl_corner_tests, are_refused_before_probing_when_the_actor_may_not_turn) {
  struct row {
    const char* what;
    bool allow, held, moving, forced;
    bool turns;
  } rows[] = {
      {"allowed and moving", true, false, true, false, true},
      {"allow_crawling 0", false, false, true, false, false},
      {"held by a scene animation", true, true, true, false, false},
      {"still", true, false, false, false, false},
      {"still, forced", true, false, false, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    floor_rig rig;
    wall(rig.world, 1.5f, 10.0f);
    if (!r.allow) rig.crawler.layer->params().set_int(compute_string_hash("allow_crawling"), 0);
    if (r.held) rig.crawler.flags2 |= 0x40000;
    if (!r.moving) rig.crawler.reset_motion();
    rig.world.clear_line_checks();
    EXPECT_EQ(rig.crawler.layer->try_internal_corner(false, false, r.forced), r.turns);
    if (!r.turns) {
      EXPECT_EQ(rig.world.line_checks(), 0u);
    }
    EXPECT_FALSE(rig.crawler.layer->try_external_corner(false, false, false));
    if (!r.turns) {
      EXPECT_EQ(rig.world.line_checks(), 0u);
    }
  }
}

// A character (a capsule) standing in front of the actor is not even met by
// the probes; a wall on an entity marked not crawlable or on a pick-up prop
// (a manipulable object) is met but never crawled onto; nothing is clipped
// either way. The same wall on a plain entity is climbed.
TEST_F(crawl_inner_corner, never_climbs_an_uncrawlable_entity) {
  enum carrier { plain, character, marked, prop };
  struct row {
    const char* what;
    carrier which;
    bool turns;
  } rows[] = {
      {"plain entity", plain, true},
      {"character", character, false},
      {"not crawlable", marked, false},
      {"pick-up prop", prop, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    actor blocker(string_hash("blocker"), 0);  // outlives the room it carries a wall of
    // The actor does not own its collision geometry.
    std::unique_ptr<collision_capsule> capsule;
    floor_rig rig;
    if (r.which == character) {
      // Upright across the crawler's way 1.5 ahead, as wide as the wall.
      capsule = std::make_unique<collision_capsule>(&blocker);
      const float shape[7] = {0, 0, 2.0f, 0, 10, 2.0f, 0.5f};
      capsule->set_shape(shape);
      capsule->geometry_flags |= 0x2;
      blocker.set_colgeom(capsule.get());
      blocker.flags |= entity_base::flag_collisions;
      entity_grid_update(&blocker);
    } else {
      if (r.which == marked) blocker.flags2 |= 0x8000;
      if (r.which == prop) {
        blocker.interfaces = new entity_interface_table();
        auto* manip = new manip_obj_interface();
        manip->owner = &blocker;
        interface_table_insert(blocker.interfaces, manip);
      }
      wall(rig.world, 1.5f, 10.0f, blocker.handle);
    }
    EXPECT_EQ(rig.crawler.layer->try_internal_corner(true, false, false), r.turns);
    if (r.turns) {
      EXPECT_EQ(rig.crawler.layer->transition_line.hit_entity, blocker.handle);
    } else {
      EXPECT_NEAR(rig.crawler.position().z, 0.0f, 1e-6f);
    }
    if (r.which == character) entity_grid_remove(&blocker);
    blocker.set_colgeom(nullptr);
  }
}

// Crawling forward on a ledge (top y = 0) toward its edge at z = 0.5, the
// actor's origin a little above it, the lower floor far below.
struct roof_rig : room_rig {
  explicit roof_rig(bool floor_goes_on = false) : room_rig(crawl_room_ledge(floor_goes_on)) {}
  explicit roof_rig(const crawl_room& room) : room_rig(room) {}
};

// Over the roof's edge onto the face below it, head first: an outer
// transition of type 1 attached to the face just under the edge.
TEST_F(crawl_outer_corner, goes_over_a_roof_edge_onto_the_face_below) {
  roof_rig rig;
  crawl_layer_inode& layer = *rig.crawler.layer;
  ASSERT_TRUE(layer.try_external_corner(false, false, false));
  EXPECT_EQ(layer.transition_outer_edge, 1);
  EXPECT_EQ(layer.transition_second_surface, 0);
  EXPECT_EQ(layer.transition_started, 1);
  EXPECT_EQ(layer.upright_landing, 0);
  expect_near(layer.transition_line.hit_position, {0, -0.05f, 0.5f});
  expect_near(layer.transition_line.hit_normal, ahead);
  als_record& als = rig.crawler.record;
  EXPECT_FLOAT_EQ(als.floats[als_var::CRAWL_TRANSITION_TYPE], 1.0f);
  EXPECT_FLOAT_EQ(als.floats[als_var::CRAWL_CORNER_ANGLE], 90.0f);
  EXPECT_FLOAT_EQ(als.floats[als_var::CRAWL_TYPE], 0.0f);
  EXPECT_FLOAT_EQ(als.floats[als_var::DESIRED_DISTANCE], 0.93f);
  expect_near(als.vectors[als_var::ATTACH_NORMAL], ahead);
  expect_near(als.vectors[als_var::ATTACH_POINT], {0, -0.05f, 0.5f});
}

// No edge: the roof goes on past a crack (the probe under the far point
// meets it), a wall stands ahead at body level, or the roof simply goes on.
TEST_F(crawl_outer_corner, finds_no_edge_where_the_surface_goes_on_or_a_wall_stands) {
  struct row {
    const char* what;
    bool crack, wall, plain;
  } rows[] = {{"a crack", true, false, false}, {"a wall ahead", false, true, false}, {"no edge", false, false, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    roof_rig rig(r.crack);
    if (r.plain) rig.world.box({-20, -10, 0.5f}, {20, 0, 20});
    if (r.wall) wall(rig.world, 2.0f, 5.0f);
    EXPECT_FALSE(rig.crawler.layer->try_external_corner(true, false, false));
    EXPECT_EQ(rig.crawler.layer->transition_started, 0);
    EXPECT_NEAR(rig.crawler.position().z, 0.0f, 1e-6f) << "refused before any surface was met";
  }
}

// Over the edge the roof falls away as a 30-degree slope, a floor-like
// face: with an overhang 0.5 above it there is no headroom to step down,
// and the refusal comes with the fourth probe, the one up from the slope,
// which pushes a clipping actor back. Raised 0.5 higher the overhang leaves
// room, and the test goes on past that probe.
TEST_F(crawl_outer_corner, a_step_down_under_a_low_overhang_has_no_headroom) {
  struct row {
    const char* what;
    float raise;
    bool clip;
  } rows[] = {{"low overhang", 0.0f, false}, {"low overhang, clip", 0.0f, true}, {"raised overhang", 0.5f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    crawl_room room = crawl_room_overhang_drop();
    const crawl_room_solid overhang = room.solids.back();
    room.solids.pop_back();
    room.box(vector3d_add(overhang.lo, {0, r.raise, 0}), vector3d_add(overhang.hi, {0, r.raise, 0}));
    roof_rig rig(room);
    const bool turns = rig.crawler.layer->try_external_corner(r.clip, false, false);
    if (r.raise == 0.0f) {
      EXPECT_FALSE(turns);
      EXPECT_EQ(rig.world.line_checks(), 4u);
      EXPECT_EQ(rig.crawler.position().z != 0.0f, r.clip) << "pushed back only with clip";
    } else {
      EXPECT_GT(rig.world.line_checks(), 4u);
    }
  }
}

// A crawler climbing a wall (face z = 1, top y = 10) toward its top edge:
// over it onto the top, turned first to face straight up and landing
// upright. A top wide enough to crawl on is an edge (type 1); one 0.4 wide
// is hopped across (type 2, the hop look-ahead).
TEST_F(crawl_outer_corner, a_wall_crawler_climbs_over_the_top_edge_onto_the_top) {
  struct row {
    const char* what;
    float thickness;
    float transition_type, desired_distance;
  } rows[] = {{"wide top", 4.0f, 1.0f, 0.93f}, {"thin top: hop", 0.4f, 2.0f, 1.25f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const crawl_room room = crawl_room_wall_top(r.thickness);
    solid_world world(room);
    crawler_actor crawler;
    crawler.start_in(room);
    crawl_layer_inode& layer = *crawler.layer;
    ASSERT_TRUE(layer.try_external_corner(true, false, false));
    EXPECT_EQ(layer.transition_outer_edge, 1);
    EXPECT_EQ(layer.transition_started, 1);
    EXPECT_EQ(layer.upright_landing, 1);
    expect_near(po_axis(*crawler.world_po, 2), up);
    expect_near(po_axis(*crawler.world_po, 1), toward_actor);
    EXPECT_NEAR(layer.transition_line.hit_position.y, 10.0f, 1e-4f);
    EXPECT_NEAR(layer.transition_line.hit_position.z, 1.05f, 1e-4f);
    EXPECT_FLOAT_EQ(crawler.record.floats[als_var::CRAWL_TRANSITION_TYPE], r.transition_type);
    EXPECT_FLOAT_EQ(crawler.record.floats[als_var::DESIRED_DISTANCE], r.desired_distance);
    expect_near(crawler.record.vectors[als_var::ATTACH_NORMAL], up);
  }
}

// A crawler climbing the near face of a fence 0.45 thick and 0.7 high
// (floor beyond it): the top is too narrow to crawl along and the floor
// beyond lies lower, so it goes over the thin top onto the fence's far face
// (type 3); the transition line then holds the far face and the second
// surface flag is set.
TEST_F(crawl_outer_corner, goes_over_a_thin_top_onto_its_far_face) {
  const crawl_room room = crawl_room_fence();
  solid_world world(room);
  crawler_actor crawler;
  crawler.start_in(room);
  crawl_layer_inode& layer = *crawler.layer;
  ASSERT_TRUE(layer.try_external_corner(true, false, false));
  EXPECT_EQ(layer.transition_outer_edge, 1);
  EXPECT_EQ(layer.transition_second_surface, 1);
  EXPECT_EQ(layer.upright_landing, 0);
  EXPECT_NEAR(layer.transition_line.hit_position.z, 1.45f, 1e-4f);
  expect_near(layer.transition_line.hit_normal, ahead);
  EXPECT_FLOAT_EQ(crawler.record.floats[als_var::CRAWL_TRANSITION_TYPE], 3.0f);
  EXPECT_FLOAT_EQ(crawler.record.floats[als_var::CRAWL_CORNER_ANGLE], 90.0f);
  expect_near(crawler.record.vectors[als_var::ATTACH_NORMAL], up);
  expect_near(crawler.record.vectors[als_var::ATTACH_POINT], {0.4f, 0.7f, 1.05f});
}

// Over the roof edge, a shelf juts out 0.3 from the face below: where the
// face is found 1.7 down there is no room off it, so the tight variant
// tries 1.25 down, which is clear unless the shelf reaches up there too.
TEST_F(crawl_outer_corner, a_shelf_below_the_edge_leaves_only_the_tight_variant) {
  struct row {
    const char* what;
    float shelf_top;
    bool turns;
  } rows[] = {{"shelf from 1.6 down", -1.6f, true}, {"shelf from 1.2 down", -1.2f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    roof_rig rig;
    rig.world.box({-5, -1.9f, 0.8f}, {5, r.shelf_top, 1.1f});
    ASSERT_EQ(rig.crawler.layer->try_external_corner(false, false, false), r.turns);
    if (!r.turns) continue;
    EXPECT_FLOAT_EQ(rig.crawler.record.floats[als_var::CRAWL_TYPE], 1.0f);
    EXPECT_FLOAT_EQ(rig.crawler.record.floats[als_var::DESIRED_DISTANCE], 0.84f);
    EXPECT_FLOAT_EQ(rig.crawler.record.floats[als_var::CRAWL_TRANSITION_TYPE], 1.0f);
  }
}

// The marks that keep a crawler (and a web) off an entity.
TEST_F(line_hit_is_not_crawlable_test, follows_the_entity_marks_its_geometry_and_its_absence) {
  struct row {
    const char* what;
    uint32_t flags2;
    bool capsule;
    bool refused;
  } rows[] = {
      {"plain", 0, false, false},
      {"taking part in physics", actor::flags2_physics, false, true},
      {"auto prop physics", 0x800, false, true}, {"not crawlable", 0x8000, false, true},
      {"tight mark only", 0x80000, false, false}, {"capsule", 0, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    actor e(string_hash("hit"), 0);
    e.flags2 |= r.flags2;
    std::unique_ptr<collision_capsule> capsule;
    if (r.capsule) {
      capsule = std::make_unique<collision_capsule>(&e);
      e.set_colgeom(capsule.get());
    }
    line_info line;
    line.set_hit({0, 0, 1}, {0, 0, -1}, e.handle);
    EXPECT_EQ(is_uncrawlable_hit(line), r.refused);
    EXPECT_EQ(line_hit_is_not_crawlable(line), r.refused);
    EXPECT_EQ(line.hit_is_unattachable(), r.refused);
    e.set_colgeom(nullptr);
  }
  line_info world_hit;
  world_hit.set_hit({0, 0, 1}, {0, 0, -1}, 0);
  EXPECT_FALSE(line_hit_is_not_crawlable(world_hit));
}

}  // namespace
