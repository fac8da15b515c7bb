#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/locomotion/crawl/crawl_corner_test_support.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/locomotion/crawl/crawl_layer_test_support.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/crowd_kit/loco_rooms.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using crawl_corner_test::crawler_actor;
using crawl_test::layer;

const vector3d world_up(0, 1, 0);
const vector3d wall_up(0, 0, -1);  // on a wall facing -z
const vector3d ceiling_up(0, -1, 0);

class CrawlLayer : public entity_test::world_fixture {};

// Destination surfaces of each kind, set by hand on the layer.
void destination_on(crawl_layer_inode& l, const vector3d& normal) {
  l.destination_line.set_hit(vector3d(0, 0, 5), normal, 0);
}

// While actor and goal are on the same kind of surface the layer's own
// radius ("default_goto_radius", 1.5 without it, or a radius set, never
// below 0.25); across kinds 0.25.
TEST_F(CrawlLayer, TheGotoRadiusIsCloseWhileActorAndGoalAreOnDifferentKindsOfSurface) {
  struct row {
    const char* what;
    vector3d actor_up, goal_normal;
    float default_radius;  // < 0: not set
    float explicit_radius;  // < 0: not set
    float expected;
  } rows[] = {
      {"floor to floor", world_up, world_up, -1, -1, 1.5f},
      {"floor to floor, the layer's default", world_up, world_up, 2.5f, -1, 2.5f},
      {"floor to floor, a default below 0.25", world_up, world_up, 0.1f, -1, 0.25f},
      {"floor to floor, set explicitly", world_up, world_up, 2.5f, 4.0f, 4.0f},
      {"wall to floor", wall_up, world_up, 2.5f, 4.0f, 0.25f},
      {"floor to wall", world_up, vector3d(1, 0, 0), -1, -1, 0.25f},
      {"wall to another wall", wall_up, vector3d(1, 0, 0), -1, -1, 1.5f},
      {"ceiling to ceiling", ceiling_up, ceiling_up, -1, -1, 1.5f},
      {"ceiling to floor", ceiling_up, world_up, -1, -1, 0.25f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    crawler_actor crawler;
    crawler.place(vector3d(0, 0.1f, 0), r.actor_up, std::fabs(r.actor_up.y) > 0.5f ? vector3d(0, 0, 1) : world_up);
    crawl_layer_inode& l = *crawler.layer;
    if (r.default_radius >= 0) l.params().set_float(mash_name_hash("default_goto_radius"), r.default_radius);
    if (r.explicit_radius >= 0) l.set_goto_radius(r.explicit_radius);
    destination_on(l, r.goal_normal);
    EXPECT_FLOAT_EQ(l.get_goto_radius(), r.expected);
  }
}

// Heights and distances along and across the actor's own up.
TEST_F(CrawlLayer, MeasuresHeightsAlongTheActorsUp) {
  crawler_actor crawler;
  crawler.place(vector3d(0, 2, 0), wall_up, world_up);
  const crawl_layer_inode& l = *crawler.layer;
  const vector3d v(3, 4, -2);
  EXPECT_FLOAT_EQ(l.get_vertical_component(v), 2.0f);
  EXPECT_FLOAT_EQ(l.get_horizontal_length(v), 5.0f);
  crawler.place(vector3d(0, 2, 0), world_up, vector3d(0, 0, 1));
  EXPECT_FLOAT_EQ(l.get_vertical_component(v), 4.0f);
  EXPECT_NEAR(l.get_horizontal_length(v), std::sqrt(13.0f), 1e-5f);
}

// After loading: both lines and every flag cleared, the layer type 2, the
// "crawl_layer" machine.
TEST_F(CrawlLayer, LoadingClearsTheLinesAndFlagsAndNamesTheLayerType) {
  crawl_layer_inode l;
  l.transition_line.set_hit(vector3d(1, 2, 3), world_up, 0);
  l.destination_line.set_hit(vector3d(1, 2, 3), world_up, 0);
  l.in_transition = l.transition_outer_edge = l.transition_second_surface = l.transition_started = 1;
  l.upright_landing = l.goto_reset_pending = 1;
  l.post_unmash();
  EXPECT_EQ(l.transition_line.collided, 0);
  EXPECT_EQ(l.destination_line.collided, 0);
  EXPECT_EQ(l.destination_line.hit_normal.z, 1.0f);
  EXPECT_EQ(l.in_transition + l.transition_outer_edge + l.transition_second_surface + l.transition_started, 0);
  EXPECT_EQ(l.upright_landing + l.goto_reset_pending, 0);
  EXPECT_EQ(l.get_type(), 2);
  EXPECT_EQ(l.get_machine_id().name, mash_name_hash("crawl_layer"));
  EXPECT_TRUE(l.is_surface_based());
  EXPECT_FALSE(l.keeps_to_ground());
}

// The gravity decision after each frame: upright actors fall, actors on
// walls and ceilings (the standing interface marked on a wall) do not, nor
// does anyone while a transition runs or while a scene animation or a sync
// link holds the actor (then nothing is touched).
TEST_F(CrawlLayer, GravityIsOnOnlyForUprightActorsOutsideATransition) {
  struct row {
    const char* what;
    vector3d up;
    bool standing, in_transition;
    uint32_t held;
    bool gravity, on_wall;
  } rows[] = {
      {"upright", world_up, true, false, 0, true, false},
      {"on a wall", wall_up, true, false, 0, false, true},
      {"on a ceiling", ceiling_up, true, false, 0, false, true},
      {"upright in a transition", world_up, true, true, 0, false, false},
      {"upright, no standing", world_up, false, false, 0, true, false},
      {"on a wall, no standing", wall_up, false, false, 0, false, false},
      {"upright in a transition, no standing", world_up, false, true, 0, false, false},
      {"on a wall, held by a scene animation", wall_up, true, false, 0x40000, true, false},
      {"on a wall, sync linked", wall_up, true, false, 0x20000, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    crawler_actor crawler;
    crawler.place(vector3d(0, 2, 0), r.up, std::fabs(r.up.y) > 0.5f ? vector3d(0, 0, 1) : world_up);
    physical_interface* physical = create_physical_interface_on_demand(&crawler);
    ASSERT_NE(physical, nullptr);
    physical->set_gravity_enabled(true);
    standing_interface* standing = r.standing ? create_standing_interface_on_demand(&crawler) : nullptr;
    crawler.flags2 |= r.held;
    crawler.layer->set_in_transition(r.in_transition);
    crawler.layer->frame_advance(1.0f / 30.0f);
    EXPECT_EQ((physical->flags & physical_interface::flag_gravity) != 0, r.gravity);
    if (standing != nullptr) {
      EXPECT_EQ((standing->flags & standing_interface::flag_adv_standing) != 0, r.on_wall);
    }
  }
}

// Becoming the active layer: the goto reset, arrival judged with heights,
// the walking animation state, standing managed and marked on a wall by the
// actor's uprightness, gravity by the same (a transition is not asked).
TEST_F(CrawlLayer, ActivationTakesTheSurfaceSetUpByUprightness) {
  for (const vector3d& up : {world_up, wall_up}) {
    const bool upright = up.y > 0.5f;
    SCOPED_TRACE(upright);
    crawler_actor crawler;
    crawler.place(vector3d(0, 2, 0), up, upright ? vector3d(0, 0, 1) : world_up);
    physical_interface* physical = create_physical_interface_on_demand(&crawler);
    physical->set_gravity_enabled(!upright);
    standing_interface* standing = create_standing_interface_on_demand(&crawler);
    standing->flags = upright ? standing_interface::flag_adv_standing : 0;
    crawl_layer_inode& l = *crawler.layer;
    l.flatten_arrival = 1;
    l.failure_count = 3;
    l.set_in_transition(true);
    l.make_active();
    EXPECT_EQ(l.flatten_arrival, 0);
    EXPECT_EQ(l.failure_count, 0);
    EXPECT_EQ(l.get_locomotion_state_name().value, string_hash("Idle_Walk_Run").value);
    EXPECT_NE(standing->flags & standing_interface::flag_allow_manage, 0u);
    EXPECT_EQ((standing->flags & standing_interface::flag_adv_standing) != 0, !upright);
    EXPECT_EQ((physical->flags & physical_interface::flag_gravity) != 0, upright);
  }
}

// The destination is snapped onto the surface near the goal and kept 0.25
// off it, in a room of real collision: the floor (top y = 0) and a wall
// whose face is z = 5.
class CrawlDestination : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    room = std::make_unique<loco_room>(std::vector<static_box_leaf_desc>{
        loco_room::box(vector3d(-5, 0, 5), vector3d(5, 6, 6))});
    ASSERT_TRUE(room->ok());
    crawler = std::make_unique<crawler_actor>();
    crawler->place(vector3d(0, 0.1f, 0), world_up, vector3d(0, 0, 1));
  }
  void TearDown() override {
    crawler.reset();
    room.reset();
    entity_test::world_fixture::TearDown();
  }
  crawl_layer_inode& layer() { return *crawler->layer; }
  void goto_running(bool on) { crawler->core->locomotion_result = on ? ai_no_exit_code : 1; }
  vector3d destination() { return layer().get_final_destination(); }

  std::unique_ptr<loco_room> room;
  std::unique_ptr<crawler_actor> crawler;
};

void expect_near(const vector3d& a, const vector3d& b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(CrawlDestination, AGoalWithNoGotoRunningIsSnappedToTheSurfaceAndAsksForANewPlan) {
  goto_running(false);
  layer().set_destination(vector3d(1, 0.6f, 2));
  EXPECT_EQ(layer().goto_reset_pending, 1);
  expect_near(layer().destination_line.hit_position, vector3d(1, 0, 2));
  expect_near(layer().destination_line.hit_normal, world_up);
  expect_near(destination(), vector3d(1, 0.25f, 2));
  EXPECT_EQ(layer().destination_line.queued, 0);
}

// While a goto runs, with the goto radius 1.5 (threshold 0.75): a move of
// 0.4 along the floor changes nothing, one of 1.0 moves the goal without a
// new plan, and one onto the wall always moves it and asks for a new plan.
TEST_F(CrawlDestination, WhileAGotoRunsSmallMovesAlongTheSameSurfaceAreIgnored) {
  goto_running(false);
  layer().set_destination(vector3d(0, 0.5f, 2));
  goto_running(true);
  layer().set_destination(vector3d(0.4f, 0.5f, 2));
  EXPECT_EQ(layer().goto_reset_pending, 0);
  expect_near(destination(), vector3d(0, 0.25f, 2));
  layer().set_destination(vector3d(1.0f, 0.5f, 2));
  EXPECT_EQ(layer().goto_reset_pending, 0);
  expect_near(destination(), vector3d(1.0f, 0.25f, 2));
  layer().set_destination(vector3d(1.0f, 3.0f, 4.8f));
  EXPECT_EQ(layer().goto_reset_pending, 1);
  expect_near(layer().destination_line.hit_normal, vector3d(0, 0, -1));
  expect_near(destination(), vector3d(1.0f, 3.0f, 4.75f));
  EXPECT_FLOAT_EQ(layer().get_goto_radius(), 0.25f) << "the goal is on a wall, the actor on the floor";
}

// A goal with no surface within reach (beyond the floor's edge, nothing
// below) lies on a flat floor at the point itself.
TEST_F(CrawlDestination, AGoalInOpenAirLiesOnAFlatFloorAtThePoint) {
  goto_running(false);
  layer().set_destination(vector3d(300, 40, 300));
  expect_near(layer().destination_line.hit_position, vector3d(300, 40, 300));
  expect_near(layer().destination_line.hit_normal, world_up);
  EXPECT_EQ(layer().destination_line.hit_entity, 0u);
  expect_near(destination(), vector3d(300, 40.25f, 300));
}

TEST(CrawlLayerParameters, TheLookAheadOfEachCodeLessTheReachedDistance) {
  layer l;
  struct row {
    uint32_t code;
    float expected;
  };
  // Defaults: 5.0 for code 1, 2.0 for 2-7, 11 and 12, 1.0 for 8, 9, 13 and
  // 14, less the reached distance 0.5; codes without a look-ahead give 0.5.
  const row defaults[] = {{1, 4.5f},  {2, 1.5f},  {5, 1.5f},  {6, 1.5f},  {7, 1.5f},  {8, 0.5f}, {9, 0.5f},
                          {11, 1.5f}, {12, 1.5f}, {13, 0.5f}, {14, 0.5f}, {0, 0.5f},  {10, 0.5f}, {15, 0.5f}};
  for (const row& r : defaults) {
    SCOPED_TRACE(r.code);
    EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&l, r.code, false), r.expected);
    EXPECT_FLOAT_EQ(crawl_layer_transition_distance(nullptr, r.code, false), r.expected);
  }
  l.set("loco_lookahead_wall_to_roof", 0.2f);  // shorter than the reached distance
  EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&l, 3, false), 0.5f);
  l.set("loco_lookahead_wall_to_roof", -4.0f);  // negative: the reached distance
  l.set("loco_reached_waypoint_distance", 0.25f);
  EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&l, 3, false), 0.25f);
  l.set("loco_reached_waypoint_distance", -3.0f);  // never below 0
  EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&l, 1, false), 5.0f);
}

TEST(CrawlLayerParameters, TheExternalWallTurnsPickTheirDistanceByTheSimpleTurn) {
  struct row {
    int32_t simple;
    uint32_t code;
    bool with_simple;
    float expected;
  };
  // ext = 4.0, ext_simple = 7.0, reached 0.
  const row rows[] = {{0, 6, false, 4.0f}, {0, 6, true, 4.0f},  {1, 6, false, 4.0f}, {1, 6, true, 7.0f},
                      {0, 11, false, 4.0f}, {0, 11, true, 4.0f}, {1, 11, false, 7.0f}, {1, 11, true, 7.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.simple << " " << r.code << " " << r.with_simple);
    layer l;
    l.set("loco_reached_waypoint_distance", 0.0f)
        .set("loco_lookahead_wall_to_wall_ext", 4.0f)
        .set("loco_lookahead_wall_to_wall_ext_simple", 7.0f)
        .set_int("has_simple_wall_external_trans", r.simple);
    EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&l, r.code, r.with_simple), r.expected);
  }
  layer shorter;
  shorter.set("loco_reached_waypoint_distance", 0.0f)
      .set("loco_lookahead_wall_to_wall_ext", 9.0f)
      .set("loco_lookahead_wall_to_wall_ext_simple", 3.0f)
      .set_int("has_simple_wall_external_trans", 1);
  EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&shorter, 11, false), 3.0f);
  EXPECT_FLOAT_EQ(crawl_layer_transition_distance(&shorter, 11, true), 9.0f);
}

TEST(CrawlLayerParameters, FinishDistances) {
  layer l;
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 1), 6.0f);
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 4), 2.0f);
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 9), 1.0f);
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 10), 0.0f);
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 0), 0.0f);
  l.set("loco_finish_wall_to_wall_ext_simple", 3.5f).set("loco_finish_wall_to_wall_ext", 8.0f);
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 11), 3.5f);  // always the simple turn's
  EXPECT_FLOAT_EQ(crawl_layer_finish_distance(&l, 6), 8.0f);
}

TEST(CrawlLayerParameters, LeapingAndTheSwitches) {
  layer l;
  EXPECT_FALSE(crawl_layer_may_leap(&l));
  l.flags = swift_layer_may_leap;
  EXPECT_TRUE(crawl_layer_may_leap(&l));
  l.flags |= swift_layer_leap_held;
  EXPECT_FALSE(crawl_layer_may_leap(&l));
  EXPECT_FALSE(crawl_layer_may_leap(nullptr));

  EXPECT_TRUE(crawl_layer_enable_check_neighbors(nullptr));
  EXPECT_TRUE(crawl_layer_enable_check_neighbors(&l));
  l.set_int("enable_check_neighbors", 0);
  EXPECT_FALSE(crawl_layer_enable_check_neighbors(&l));

  const crawl_superleap_limits d = crawl_layer_superleap_limits(nullptr);
  EXPECT_EQ(d.min_step_distance, 5.0f);
  EXPECT_EQ(d.pre_jump_distance, 2.5f);
  EXPECT_EQ(d.max_horiz_distance, 70.0f);
  EXPECT_EQ(d.min_horiz_distance, 10.0f);
  EXPECT_EQ(d.max_vert_distance, 30.0f);
  l.set("superleap_pre_jump_distance", 4.0f);
  EXPECT_EQ(crawl_layer_superleap_limits(&l).pre_jump_distance, 4.0f);

  // A module that is no locomotion layer has no state word and takes no bits.
  info_node plain;
  swift_layer_set_state_bits(&plain, swift_layer_goal_unreachable);
  EXPECT_EQ(swift_layer_state_word(&plain), 0u);
  swift_layer_set_state_bits(&l, swift_layer_goal_unreachable);
  EXPECT_NE(l.flags & swift_layer_goal_unreachable, 0u);
}

}  // namespace
