#include "ai/locomotion/swift/swift_surface_layer_inode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/crawl/crawl_corner_test_support.h"
#include "ai/pathfinding/ai_path.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_math.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }
constexpr uint32_t snap_interval = 0x3CB8AB9A;
constexpr float pi = 3.14159265f;

const vector3d world_up(0, 1, 0);

// A swift actor: an AI core with the swift layer and an ALS inode on a
// scripted base machine; line probes meet a crawl room laid out as collision.
struct SwiftLayer : ::testing::Test {
  als_stand_in::scripted_system anim;  // outlives the actor's modules
  crawl_corner_test::solid_world world;
  ai_test::ai_actor a{"swift"};
  swift_surface_layer_inode* layer = new swift_surface_layer_inode();
  als_inode* als = new als_inode();

  void SetUp() override {
    a.core->owner = &a;
    a.core->add_inode(layer);
    a.core->add_inode(als);
    als->system = &anim.system;
    a.core->locomotion_layer = layer;
    layer->set_owner(a.core);
    place(vector3d(0, 0, 0), world_up, vector3d(0, 0, 1));
  }
  void TearDown() override {
    a.core->locomotion_layer = nullptr;
    als->system = nullptr;
  }

  void place(const vector3d& at, const vector3d& up, const vector3d& facing) {
    matrix4x4 m;
    m.set_from_facing_up(facing, up, at);
    a.set_abs_po(m);
  }
  vector3d position() const { return po_axis(*a.world_po, 3); }
  // The last value written to the base machine's numbered variable, or NaN.
  float written(uint32_t index) const {
    float v = std::nanf("");
    for (const auto& w : anim.base.float_writes)
      if (w.first == index) v = w.second;
    return v;
  }
  float param(const char* name) const { return layer->params().get_float(h(name), -12345.0f, nullptr); }
  void falling() { anim.base.current = string_hash("Falling").value; }
};

TEST(SwiftLayerClass, NamesItsAncestorsAndMachine) {
  swift_surface_layer_inode l;
  EXPECT_EQ(l.get_class_hash(), string_hash("swift_surface_layer_inode").value);
  EXPECT_TRUE(l.derives_from(crawl_layer_inode::mash_class_hash));
  EXPECT_TRUE(l.derives_from(loco_inode::mash_class_hash));
  EXPECT_TRUE(l.derives_from(string_hash("info_node").value));
  EXPECT_FALSE(l.derives_from(swift_surface_layer_inode::mash_class_hash));
  EXPECT_EQ(l.get_machine_id().name, h("swift_surface_layer"));
  EXPECT_EQ(l.get_machine_id().type, loco_graph_resource_type);
  EXPECT_TRUE(l.allows_fall());
}

// Loading leaves the layer type 5 (not the crawl layer's 2), the surface
// normal up and the permissions read; the run-time reset reads them again.
TEST(SwiftLayerClass, LoadingResetsTheRuntimeState) {
  swift_surface_layer_inode l;
  l.surface_normal = vector3d(1, 0, 0);
  l.in_transition = 1;
  l.post_unmash();
  EXPECT_EQ(l.params().get_int(h("loco_inode_type"), 0, nullptr), 5);
  EXPECT_EQ(l.surface_normal.y, 1.0f);
  EXPECT_EQ(l.in_transition, 0);
  EXPECT_EQ(l.get_flags(), swift_flags::permissions_read);
  l.params().set_int(h("locomotion_allow_leap"), 1);
  l.surface_normal = vector3d(1, 0, 0);
  l.reset_runtime();
  EXPECT_EQ(l.surface_normal.y, 1.0f);
  EXPECT_EQ(l.get_flags(), swift_flags::permissions_read | swift_flags::leap_allowed);
  l.release_members();
}

TEST_F(SwiftLayer, PermissionsFollowTheParametersAndOwnerAssignmentClearsTheWord) {
  struct row {
    int crawl, flight, leap;
    uint32_t bits;
  } rows[] = {
      {0, 0, 0, 0x1}, {1, 0, 0, 0x3}, {0, 7, 0, 0x5}, {0, 0, -1, 0x9}, {1, 1, 1, 0xF},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.bits);
    layer->params().set_int(h("locomotion_allow_crawl"), r.crawl);
    layer->params().set_int(h("locomotion_allow_flight"), r.flight);
    layer->params().set_int(h("locomotion_allow_leap"), r.leap);
    layer->flags = 0xF | swift_flags::surface_search;
    layer->refresh_permissions();
    EXPECT_EQ(layer->get_flags(), r.bits | swift_flags::surface_search) << "other bits kept";
    layer->set_owner(a.core);
    EXPECT_EQ(layer->get_flags(), r.bits) << "the word cleared first";
  }
}

// Flat ground up to a dot product of 0.7 with world up: a 40-degree slope is
// flat and gets no crawl blend, a 50-degree one is off-flat and does.
TEST_F(SwiftLayer, SlopesAreOffFlatBelowADotOfPointSeven) {
  layer->params().set_int(h("use_actor_surface_normal"), 1);
  struct row {
    float degrees;
    bool off_flat;
  } rows[] = {{0, false}, {40, false}, {50, true}, {90, true}, {180, true}};
  bool previous = false;
  for (const row& r : rows) {
    SCOPED_TRACE(r.degrees);
    const float t = r.degrees * pi / 180.0f;
    place(vector3d(0, 0, 0), vector3d(std::sin(t), std::cos(t), 0), vector3d(0, 0, 1));
    anim.base.float_writes.clear();
    layer->update_surface_state(0.1f);
    layer->update_crawl_blend();
    EXPECT_EQ((layer->get_flags() & swift_flags::off_flat) != 0, r.off_flat);
    EXPECT_EQ((layer->get_flags() & swift_flags::was_off_flat) != 0, previous) << "last frame's class";
    EXPECT_EQ(std::isnan(written(als_var::TO_WALL_ANGLE)), !r.off_flat) << "blend only off flat";
    previous = r.off_flat;
  }
}

// The heading blend: world up as seen in the actor's own x-z plane, in
// degrees for TO_WALL_ANGLE and as a fraction of a turn for the blend.
TEST_F(SwiftLayer, CrawlBlendGivesTheDirectionOfWorldUpOnTheWall) {
  const vector3d wall(0, 0, -1);  // the wall's normal: the actor's up
  struct row {
    const char* what;
    vector3d facing;
    float angle;  // for the sideways rows: toward whichever side the x axis lies
  } rows[] = {
      {"straight up the wall", vector3d(0, 1, 0), 0.0f},
      {"straight down", vector3d(0, -1, 0), 180.0f},
      {"sideways one way", vector3d(-1, 0, 0), 90.0f},
      {"sideways the other way", vector3d(1, 0, 0), 90.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    place(vector3d(0, 0, 0), wall, r.facing);
    float angle = r.angle;
    if (angle == 90.0f && vector3d_dot(world_up, po_axis(*a.world_po, 0)) < 0.0f) angle = -90.0f;
    layer->flags |= swift_flags::off_flat;
    layer->update_crawl_blend();
    const float fraction = (angle < 0.0f ? angle + 360.0f : angle) / 360.0f;
    if (angle == 180.0f)
      EXPECT_NEAR(std::fabs(written(als_var::TO_WALL_ANGLE)), 180.0f, 0.05f);
    else
      EXPECT_NEAR(written(als_var::TO_WALL_ANGLE), angle, 0.05f);
    EXPECT_NEAR(written(als_var::META_LINEAR_BLEND_AMOUNT_2), fraction, 1e-3f);
    EXPECT_NEAR(param("last_crawl_blend_value"), fraction, 1e-3f);
  }
}

// The surface 0.8 below the actor with a floor offset of 1 is close enough
// (0.8 <= 1.3); at 2 the actor is put 1 above the hit, facing kept.
TEST_F(SwiftLayer, SnapMovesAFloatingActorOntoTheSurface) {
  world.box(vector3d(-10, -10, -10), vector3d(10, 0, 10));
  anim.base.floats[snap_interval] = 0.25f;
  struct row {
    float height, expected;
  } rows[] = {{0.8f, 0.8f}, {2.0f, 1.0f}, {4.9f, 1.0f}, {6.0f, 6.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.height);
    place(vector3d(1, r.height, 2), world_up, vector3d(1, 0, 0));
    EXPECT_TRUE(layer->snap_to_surface(0.25f, false)) << "it ran, whether or not it hit";
    EXPECT_NEAR(position().y, r.expected, 1e-5f);
    EXPECT_NEAR(position().x, 1.0f, 1e-6f);
    EXPECT_NEAR(po_axis(*a.world_po, 2).x, 1.0f, 1e-6f) << "facing kept";
  }
}

TEST_F(SwiftLayer, SnapRunsOnlyWhenTheStatesIntervalHasRunOut) {
  world.box(vector3d(-10, -10, -10), vector3d(10, 0, 10));
  struct row {
    const char* what;
    bool state_has_interval;
    float interval, timer;
    bool ran;
  } rows[] = {
      {"a state without the interval", false, 0, 100, false},
      {"timer short of the interval", true, 1.0f, 0.9f, false},
      {"timer at the interval", true, 1.0f, 1.0f, true},
      {"negative interval: the layer's 0.5, short", true, -1.0f, 0.4f, false},
      {"negative interval: the layer's 0.5", true, -1.0f, 0.5f, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    anim.base.floats.clear();
    if (r.state_has_interval) anim.base.floats[snap_interval] = r.interval;
    place(vector3d(0, 3, 0), world_up, vector3d(0, 0, 1));
    world.clear_line_checks();
    EXPECT_EQ(layer->snap_to_surface(r.timer, false), r.ran);
    EXPECT_EQ(world.line_checks(), r.ran ? 1u : 0u);
    EXPECT_NEAR(position().y, r.ran ? 1.0f : 3.0f, 1e-5f);
  }
}

// The surface search: snaps every 0.2 s while a swift state runs; a snap
// that moves the actor marks it, the next one that finds it in place ends
// the search, and reaching flat ground ends it at once.
TEST_F(SwiftLayer, SurfaceSearchSnapsUntilTheActorIsPlaced) {
  world.box(vector3d(-10, -10, 0), vector3d(10, 10, 10));  // a wall at z = 0 facing -z
  anim.base.floats[snap_interval] = -1.0f;                   // searching ignores the interval
  layer->params().set_int(h("use_actor_surface_normal"), 1);
  place(vector3d(0, 0, -3), vector3d(0, 0, -1), vector3d(0, 1, 0));
  layer->flags |= swift_flags::surface_search | swift_flags::swift_state_running;

  layer->update_surface_state(0.05f);
  EXPECT_NEAR(position().z, -1.0f, 1e-5f) << "snapped onto the wall";
  EXPECT_NE(layer->get_flags() & swift_flags::search_moved, 0u);
  EXPECT_FLOAT_EQ(param("search_for_surface_timer"), 0.2f);

  layer->update_surface_state(0.05f);
  EXPECT_FLOAT_EQ(param("search_for_surface_timer"), 0.15f) << "counting down";
  layer->params().set_float(h("search_for_surface_timer"), 0.0f);
  layer->update_surface_state(0.05f);
  EXPECT_EQ(layer->get_flags() & (swift_flags::surface_search | swift_flags::search_moved), 0u) << "over";

  layer->flags |= swift_flags::surface_search;
  place(vector3d(0, 0, -3), world_up, vector3d(0, 0, 1));
  world.clear_line_checks();
  layer->update_surface_state(0.05f);
  EXPECT_EQ(layer->get_flags() & swift_flags::surface_search, 0u) << "flat ground ends it";
  EXPECT_EQ(world.line_checks(), 0u);
}

// A fall whose height changes by exactly 0.4 * dt still counts as not moving;
// a hair more restarts the timer.
TEST_F(SwiftLayer, AFallMovingAtMostPointFourPerSecondIsStill) {
  falling();
  layer->params().set_float(h("falling_without_moving_duration"), 100.0f);
  const float dt = 1.25f;  // 0.4 * dt is exactly 0.5
  place(vector3d(0, 10, 0), world_up, vector3d(0, 0, 1));
  layer->recover_stalled_fall(dt);
  EXPECT_FLOAT_EQ(param("falling_without_moving_timer"), 0.0f) << "the first frame has no height";
  place(vector3d(0, 9.5f, 0), world_up, vector3d(0, 0, 1));
  layer->recover_stalled_fall(dt);
  EXPECT_FLOAT_EQ(param("falling_without_moving_timer"), dt);
  place(vector3d(0, std::nextafter(9.0f, 0.0f), 0), world_up, vector3d(0, 0, 1));
  layer->recover_stalled_fall(dt);
  EXPECT_FLOAT_EQ(param("falling_without_moving_timer"), 0.0f);
}

// Standing still in "Falling": the recovery fires in the frame in which the
// timer, before dt is added, has reached 0.5; the actor is turned to a
// horizontal facing, the animation told it is on non-walkable terrain and
// a repath asked for.
TEST_F(SwiftLayer, AStillFallRecoversOnceTheTimerHasReachedTheDuration) {
  std::srand(7);
  falling();
  place(vector3d(0, 10, 0), vector3d(0.6f, 0.8f, 0), vector3d(0, 0, 1));
  const float dt = 0.125f;
  int fired_in = -1;
  for (int frame = 0; frame < 8 && fired_in < 0; ++frame) {
    const float before = param("falling_without_moving_timer");
    layer->recover_stalled_fall(dt);
    if (written(als_var::ON_NON_WALKABLE_TERRAIN) == 1.0f) {
      fired_in = frame;
      EXPECT_GE(before, 0.5f);
    } else {
      EXPECT_EQ(written(als_var::ON_NON_WALKABLE_TERRAIN), 0.0f);
      EXPECT_LT(before, 0.5f);
    }
  }
  EXPECT_EQ(fired_in, 5) << "heights from frame 1 on; the timer reads 0.5 before frame 5";
  EXPECT_NEAR(po_axis(*a.world_po, 1).y, 1.0f, 1e-5f) << "stood up";
  EXPECT_NEAR(po_axis(*a.world_po, 2).y, 0.0f, 1e-5f) << "facing horizontal";
  EXPECT_NEAR(position().y, 10.0f, 1e-6f);
  EXPECT_EQ(layer->repath_requested, 1);
  // The recovery leaves the timer running: only a fall that moves again
  // ends it.
  place(vector3d(0, 9, 0), world_up, vector3d(0, 0, 1));
  layer->recover_stalled_fall(dt);
  EXPECT_EQ(written(als_var::ON_NON_WALKABLE_TERRAIN), 0.0f) << "moving again";
  EXPECT_FLOAT_EQ(param("falling_without_moving_timer"), 0.0f);

  anim.base.current = string_hash("Idle").value;
  layer->recover_stalled_fall(dt);
  EXPECT_FLOAT_EQ(param("falling_without_moving_timer"), 0.0f);
  EXPECT_FLOAT_EQ(param("falling_without_moving_last_height"), -1000.0f);
}

// Ground under the still fall: counted on the core's "falling_near_ground"
// and recovery once it has been found for more than 0.3 s; a state that
// recovers by itself neither counts nor probes.
TEST_F(SwiftLayer, GroundUnderAStillFallRecoversAfterPointThreeSeconds) {
  std::srand(3);
  falling();
  world.box(vector3d(-10, -10, -10), vector3d(10, 9, 10));
  layer->params().set_float(h("falling_without_moving_duration"), 100.0f);
  place(vector3d(0, 10, 0), world_up, vector3d(0, 0, 1));
  const float dt = 0.125f;
  const float near_before_recovery[] = {0.125f, 0.25f, 0.375f};
  for (float near : near_before_recovery) {
    layer->recover_stalled_fall(dt);
    EXPECT_FLOAT_EQ(a.core->params.get_float(h("falling_near_ground"), -1, nullptr), near);
    EXPECT_EQ(written(als_var::ON_NON_WALKABLE_TERRAIN), 0.0f);
  }
  layer->recover_stalled_fall(dt);
  EXPECT_EQ(written(als_var::ON_NON_WALKABLE_TERRAIN), 1.0f);
  EXPECT_FLOAT_EQ(a.core->params.get_float(h("falling_near_ground"), -1, nullptr), 0.0f);

  anim.base.ints[h("active_non_walkable_recover")] = 1;
  world.clear_line_checks();
  layer->recover_stalled_fall(dt);
  EXPECT_EQ(world.line_checks(), 0u);
  EXPECT_FLOAT_EQ(a.core->params.get_float(h("falling_near_ground"), -1, nullptr), 0.0f);
}

// Draws that give no horizontal direction keep the actor's forward.
TEST(SwiftStalledFall, AZeroDrawKeepsTheCurrentForward) {
  const vector3d forward(0, 0, -1);
  const vector3d kept = stalled_fall_facing(0.0f, 0.0f, forward);
  EXPECT_EQ(kept.z, -1.0f);
  const vector3d drawn = stalled_fall_facing(3.0f, -4.0f, forward);
  EXPECT_FLOAT_EQ(drawn.x, 0.6f);
  EXPECT_FLOAT_EQ(drawn.z, -0.8f);
  EXPECT_EQ(drawn.y, 0.0f);
}

TEST_F(SwiftLayer, TransitionDistancesByType) {
  struct row {
    const char* what;
    uint32_t type;
    float reached;  // < 0: "loco_reached_waypoint_distance" not set
    float lookahead, finish;
  } rows[] = {
      {"ground to wall, defaults", 1, -1, 4.5f, 6.0f},
      {"ceiling to wall, defaults", 8, -1, 0.5f, 1.0f},
      {"a leap has no distances", 10, -1, 0.5f, 0.0f},
      {"a type outside the table", 15, 2.0f, 2.0f, 0.0f},
      {"reached beyond the lookahead", 2, 3.0f, 0.5f, 2.0f},
      {"a negative reached distance counts as 0", 3, -0.0001f, 2.0f, 2.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.reached != -1) layer->params().set_float(h("loco_reached_waypoint_distance"), r.reached);
    EXPECT_FLOAT_EQ(layer->get_transition_lookahead(r.type, false), r.lookahead);
    EXPECT_FLOAT_EQ(layer->get_transition_finish_distance(r.type), r.finish);
  }
}

// Every destination replaces the route, however close to the old one.
TEST_F(SwiftLayer, SetDestinationAlwaysStartsTheRouteAgain) {
  layer->goal_points.push_back(vector3d(5, 0, 5));
  layer->path_points.push_back(vector3d(1, 0, 1));
  layer->flags |= swift_flags::repath_wait_expired;
  layer->set_destination(vector3d(5, 0, 5.01f));
  ASSERT_EQ(layer->goal_points.size(), 1u);
  EXPECT_FLOAT_EQ(layer->goal_points.begin()->z, 5.01f);
  EXPECT_TRUE(layer->path_points.empty());
  EXPECT_EQ(layer->get_flags() & swift_flags::repath_wait_expired, 0u);
}

// Heights are unsigned along the actor's up; the horizontal length is the
// length less that, not the Pythagorean remainder.
TEST_F(SwiftLayer, MeasuresAlongAndAcrossTheActorsUp) {
  const vector3d v(3, -4, 0);
  EXPECT_FLOAT_EQ(layer->get_vertical_component(v), 4.0f);
  EXPECT_FLOAT_EQ(layer->get_horizontal_length(v), 1.0f);
}

// The frame's bookkeeping after the crawl layer's step: permissions read
// again, the transition clock up, the avoid timer down past zero.
TEST_F(SwiftLayer, TheFrameKeepsTheLayersClocks) {
  layer->params().set_int(h("locomotion_allow_crawl"), 1);
  layer->frame_advance(0.25f);
  layer->frame_advance(0.25f);
  EXPECT_NE(layer->get_flags() & swift_flags::crawl_allowed, 0u);
  EXPECT_FLOAT_EQ(param("time_since_last_transition"), 100.5f);
  EXPECT_FLOAT_EQ(param("last_obstacle_avoid_timer"), -0.5f);
  layer->set_jump_start_pos(1, 2, 3);
  vector3d start;
  const vector3d none(0, 0, 0);
  layer->params().get_vector3d(&start, h("jump_start_pos"), &none, nullptr);
  EXPECT_EQ(start.y, 2.0f);
}

// The path walks a surface change by the normal of the point last reached,
// and hands the layer the point where the change ends.
TEST_F(SwiftLayer, ThePathSeesThePointsSurfaceAndSetsTheAttachPoint) {
  layer->point_surface_normal = vector3d(1, 0, 0);
  EXPECT_EQ(crawl_layer_surface_up(layer).x, 1.0f);
  crawl_layer_set_target_surface_point(layer, vector3d(4, 5, 6));
  EXPECT_EQ(layer->transition_attach_point.y, 5.0f);
  crawl_layer_inode crawler;
  EXPECT_EQ(crawl_layer_surface_up(&crawler).y, 1.0f);
}

// The layer's surface normal goes to its actor's path with the flag that
// has the path follow it on walls.
TEST_F(SwiftLayer, TheSurfaceNormalIsHandedToThePathWithItsWallFlag) {
  ai_path path;
  a.core->path = &path;
  layer->set_surface_normal(vector3d(-1, 0, 0), true);
  EXPECT_EQ(layer->surface_normal.x, -1.0f);
  EXPECT_EQ(a.core->path->surface_up.x, -1.0f);
  EXPECT_EQ(a.core->path->surface_up_on_walls, 1);
  layer->set_surface_normal(vector3d(0, 1, 0), false);
  EXPECT_EQ(a.core->path->surface_up.y, 1.0f);
  EXPECT_EQ(a.core->path->surface_up_on_walls, 0);
  a.core->path = nullptr;
}

}  // namespace
