#include "hero/interface/moves/hero_wall_sprint_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/framework/actor_core/ai_core.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

namespace l = hero_arena_layout;

constexpr float floor_offset = 0.5f;

vector3d row_of(const matrix4x4* m, int r) { return vector3d(m->m[r][0], m->m[r][1], m->m[r][2]); }

void expect_near(const vector3d& a, const vector3d& b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A line whose probe found `at` with normal `n`, started from `from`.
line_info found(const vector3d& from, const vector3d& at, const vector3d& n) {
  line_info line(from, at);
  line.hit_position = at;
  line.hit_normal = n;
  line.collided = 1;
  return line;
}

// The kit hero in the kit arena with a wall-sprint module, a floor offset
// of 0.5.
class HeroWallSprintSetup : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    hero_arena_options o;
    o.enemy = o.prop = o.vehicle = false;
    arena = make_hero_arena(o);
    ASSERT_TRUE(arena->ok());
    test_hero_options h;
    h.inode_kinds = {10, 19, 22, 0, 15, 1, 30};
    hero = make_test_hero(h);
    ASSERT_NE(hero->player, nullptr);
    ASSERT_NE(hero->standing, nullptr);
    hero->standing->set_floor_offset_override(floor_offset);
    module = new wall_sprint_inode();
    ASSERT_NE(hero->ai->add_inode(module), nullptr);
  }
  void TearDown() override {
    hero.reset();
    arena.reset();
    world_fixture::TearDown();
  }
  quellan_dvx_player_interface& pi() { return *hero->player; }
  void place(const vector3d& at, const vector3d& forward, const vector3d& up) {
    matrix4x4 m;
    m.set_from_facing_up(forward, up, at);
    hero->entity->set_abs_po(m);
  }
  const matrix4x4& transform() const { return *hero->entity->world_po; }
  line_info& record() { return *pi().get_wall_sprint_record(); }

  std::unique_ptr<hero_arena> arena;
  std::unique_ptr<test_hero> hero;
  wall_sprint_inode* module = nullptr;
};

TEST_F(HeroWallSprintSetup, WithoutTheModuleNothingIsSetUp) {
  test_hero_options h;
  h.inode_kinds = {10, 19, 22, 0, 15, 1, 30};
  h.id = 0x4E51;
  std::unique_ptr<test_hero> bare = make_test_hero(h);
  ASSERT_NE(bare->player, nullptr);
  ASSERT_EQ(find_wall_sprint_inode(bare->entity), nullptr);
  quellan_dvx_player_interface& q = *bare->player;
  const line_info line = found(vector3d(0, 1, -1), vector3d(0, 1, 5), vector3d(0, 0, -1));
  const line_info before = *q.get_wall_sprint_record();
  EXPECT_FALSE(prepare_corner_wall_sprint(q, line));
  EXPECT_FALSE(prepare_wall_sprint(q, line));
  EXPECT_FALSE(prepare_wall_sprint_over_top(q, line));
  prepare_ledge_transition(q, line, *bare->entity->world_po);
  EXPECT_EQ(q.get_wall_sprint_record()->hit_position.z, before.hit_position.z) << "the record untouched";
  EXPECT_EQ(q.crawl_transition_flags[0], 0);
}

// ---- the ledge ----

// The hero up the block's south face (facing up it, his up out of it), a
// top found on the roof at (25, 30, 18).
class HeroLedgeSetup : public HeroWallSprintSetup {
 protected:
  const vector3d top_at{25.0f, 30.0f, 18.0f};
  const vector3d top_normal{0.0f, 1.0f, 0.0f};
  const vector3d wall_up{0.0f, 0.0f, -1.0f};
  const vector3d climbing{0.0f, 1.0f, 0.0f};

  void climb(float height, float speed) {
    place(vector3d(25.0f, height, l::block_min.z - 0.4f), climbing, wall_up);
    *pi().get_average_velocity() = vector3d(0.0f, speed, 0.0f);
  }
  // The top seen from above it: the probe on past the end point meets the
  // roof. From far back and low the probe passes over the edge.
  line_info top_from_above() const { return found(vector3d(25.0f, 33.0f, 18.0f), top_at, top_normal); }
  line_info top_from_far_back() const { return found(vector3d(25.0f, 31.0f, 40.0f), top_at, top_normal); }
};

TEST_F(HeroLedgeSetup, TheKindAndTheEndPointGoBySpeedAndDistance) {
  struct row {
    const char* what;
    float height;  // of the hero on the face
    float speed;
    int32_t kind;
    float lift;  // of the end point along the hero's up; -1: the ledge point itself
  };
  const row rows[] = {
      {"slow, far", 15.0f, 15.0f, 8, -1.0f},
      {"fast, within 11", 25.0f, 30.0f, 8, -1.0f},
      {"speed 30, far: k 0.5", 15.0f, 30.0f, 9, 4.75f},
      // The lift carries the end past the roof's edge: nothing beyond it.
      {"speed 50, far: k 1", 15.0f, 50.0f, 10, 7.5f},
      {"speed 60, far: k 0", 15.0f, 60.0f, 9, 2.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    climb(r.height, r.speed);
    const vector3d hero_at = row_of(&transform(), 3);
    prepare_ledge_transition(pi(), top_from_above(), transform());
    EXPECT_EQ(module->get_transition_type(), r.kind);
    const matrix4x4* start = module->get_start_frame();
    expect_near(row_of(start, 2), climbing, 1e-5f, "start forward");
    expect_near(row_of(start, 1), wall_up, 1e-5f, "start up");
    expect_near(row_of(start, 3), hero_at, 1e-5f, "start point");
    const matrix4x4* end = module->get_end_frame();
    expect_near(row_of(end, 2), wall_up, 1e-5f, "end forward: the hero's up");
    expect_near(row_of(end, 1), top_normal, 1e-5f, "end up: the top's normal");
    const vector3d on_ledge = vector3d_add_scaled(top_at, top_normal, floor_offset);
    const vector3d expected = r.lift < 0.0f ? on_ledge : vector3d_add_scaled(on_ledge, wall_up, r.lift);
    expect_near(row_of(end, 3), expected, 1e-4f, "end point");
  }
}

TEST_F(HeroLedgeSetup, ANearLedgeWritesOnlyTheKindAndTheFrames) {
  climb(25.0f, 30.0f);
  module->middle_point = vector3d(1, 2, 3);
  module->web_anchor_points[0] = vector3d(4, 5, 6);
  module->web_hand_selector = 1;
  prepare_ledge_transition(pi(), top_from_above(), transform());
  ASSERT_EQ(module->get_transition_type(), 8);
  expect_near(module->middle_point, vector3d(1, 2, 3), 0.0f, "middle point kept");
  expect_near(module->web_anchor_points[0], vector3d(4, 5, 6), 0.0f, "web point kept");
  EXPECT_EQ(module->web_hand_selector, 1);
}

// A running ledge whose probe past the end meets nothing is a fall onto
// the top: kind 10, with all that kind 9 would have written.
TEST_F(HeroLedgeSetup, NothingPastTheEndMakesItAFallWithTheSameFrames) {
  climb(15.0f, 30.0f);
  prepare_ledge_transition(pi(), top_from_above(), transform());
  ASSERT_EQ(module->get_transition_type(), 9);
  const matrix4x4 start = *module->get_start_frame(), end = *module->get_end_frame();
  const vector3d webs[2] = {module->web_anchor_points[0], module->web_anchor_points[1]};
  module->web_anchor_points[0] = module->web_anchor_points[1] = vector3d(0, 0, 0);

  prepare_ledge_transition(pi(), top_from_far_back(), transform());
  EXPECT_EQ(module->get_transition_type(), 10);
  for (int r = 0; r < 4; ++r) {
    expect_near(row_of(module->get_start_frame(), r), row_of(&start, r), 0.0f, "start frame");
    expect_near(row_of(module->get_end_frame(), r), row_of(&end, r), 0.0f, "end frame");
  }
  expect_near(module->web_anchor_points[0], webs[0], 0.0f, "first web point");
  expect_near(module->web_anchor_points[1], webs[1], 0.0f, "second web point");
  EXPECT_EQ(module->web_hand_selector, 2);
}

// The web points of a running ledge: half a unit below the hero's feet,
// one either side of him, a third of the way to the end.
TEST_F(HeroLedgeSetup, TheWebPointsSitBelowTheFeetEitherSide) {
  climb(15.0f, 30.0f);
  prepare_ledge_transition(pi(), top_from_above(), transform());
  const vector3d feet = row_of(&transform(), 3), right = row_of(&transform(), 0);
  const vector3d a = module->web_anchor_points[0], b = module->web_anchor_points[1];
  EXPECT_NEAR(vector3d_dot(vector3d_sub(a, feet), wall_up), -0.5f, 1e-4f);
  EXPECT_NEAR(vector3d_dot(vector3d_sub(b, feet), wall_up), -0.5f, 1e-4f);
  EXPECT_NEAR(vector3d_dot(vector3d_sub(a, b), right), 1.0f, 1e-4f);
  const vector3d end = row_of(module->get_end_frame(), 3);
  const float along = vector3d_dot(vector3d_sub(vector3d_scale(vector3d_add(a, b), 0.5f), feet), climbing);
  EXPECT_NEAR(along, 0.333f * vector3d_dot(vector3d_sub(end, feet), climbing), 1e-3f);
}

// ---- the corner over an edge ----

TEST_F(HeroWallSprintSetup, OverTheBlocksEdgeTheEndLiesDownTheFaceFacingDown) {
  // On the roof by the south edge, running off it; the crawl layer's line
  // found the south face below the edge.
  const vector3d at(25.0f, 30.5f, 11.0f), facing(0.0f, 0.0f, -1.0f), up(0.0f, 1.0f, 0.0f);
  place(at, facing, up);
  const vector3d face(0.0f, 0.0f, -1.0f);
  const line_info line = found(vector3d(25.0f, 29.0f, 9.0f), vector3d(25.0f, 29.0f, l::block_min.z), face);
  ASSERT_TRUE(prepare_corner_wall_sprint(pi(), line));
  EXPECT_EQ(pi().crawl_transition_flags[0], 1);
  EXPECT_EQ(module->get_transition_type(), 11);
  expect_near(row_of(module->get_start_frame(), 2), facing, 1e-5f, "start forward");
  expect_near(row_of(module->get_start_frame(), 3), at, 1e-5f, "start point");
  // The edge point level with the roof, 3.5 out of the corner.
  const vector3d edge(25.0f, 30.0f, 10.0f);
  const vector3d out = vector3d_unit(vector3d(0.0f, 1.0f, -1.0f));
  expect_near(module->middle_point, vector3d_add_scaled(edge, out, 3.5f), 1e-4f, "middle point");
  // 7.5 down the face, settled on it.
  const matrix4x4* end = module->get_end_frame();
  expect_near(row_of(end, 3), vector3d(25.0f, 22.5f, l::block_min.z), 1e-3f, "end point");
  expect_near(row_of(end, 1), face, 1e-5f, "end up");
  expect_near(row_of(end, 2), vector3d(0.0f, -1.0f, 0.0f), 1e-5f, "end forward: down, away from the edge");
  expect_near(record().end, row_of(end, 3), 1e-5f, "record end");
  expect_near(record().hit_position, row_of(end, 3), 1e-5f, "record hit");
  expect_near(record().hit_normal, face, 1e-5f, "record normal");
  expect_near(record().start, line.start, 0.0f, "record start: the line's");
  expect_near(module->web_anchor_points[0], vector3d_add_scaled(edge, out, -0.25f), 1e-4f, "web point");
  EXPECT_EQ(module->web_hand_selector, 0);
}

// A reach probe that hits nearer than 3.0 (here the floor round a drop the
// line says is there) counts for nothing: the default end stays, and with
// nothing under it for the settling probe it moves 2 along -up.
TEST_F(HeroWallSprintSetup, ANearReachHitKeepsTheDefaultEnd) {
  place(vector3d(-50.0f, 0.5f, 49.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f));
  const vector3d face(0.0f, 0.0f, -1.0f);
  ASSERT_TRUE(prepare_corner_wall_sprint(pi(), found(vector3d(-50.0f, -1.0f, 49.0f), vector3d(-50.0f, -1.0f, 51.0f), face)));
  const matrix4x4* end = module->get_end_frame();
  expect_near(row_of(end, 3), vector3d(-50.0f, -7.5f, 53.0f), 1e-3f, "default end, moved 2 along -up");
  expect_near(row_of(end, 1), face, 1e-5f, "end up N");
  expect_near(row_of(end, 2), vector3d(0.0f, -1.0f, 0.0f), 1e-5f, "end forward -D");
}

TEST_F(HeroWallSprintSetup, TheCornerNeedsAFloorAndTwoSurfacesThatMeet) {
  const vector3d face(0.0f, 0.0f, -1.0f);
  const line_info line = found(vector3d(25.0f, 29.0f, 9.0f), vector3d(25.0f, 29.0f, l::block_min.z), face);
  module->set_transition_type(77);
  // In the air: no floor within 2.
  place(vector3d(25.0f, 35.0f, 11.0f), face, vector3d(0.0f, 1.0f, 0.0f));
  EXPECT_FALSE(prepare_corner_wall_sprint(pi(), line));
  EXPECT_EQ(pi().crawl_transition_flags[0], 1) << "the flag is raised first";
  expect_near(record().hit_position, line.hit_position, 0.0f, "the line copied first");
  EXPECT_EQ(module->get_transition_type(), 77);
  // A new surface parallel to the floor: set up, nothing more written.
  pi().crawl_transition_flags[0] = 0;
  place(vector3d(25.0f, 30.5f, 11.0f), face, vector3d(0.0f, 1.0f, 0.0f));
  const line_info level = found(vector3d(25.0f, 31.0f, 5.0f), vector3d(25.0f, 30.0f, 5.0f), vector3d(0.0f, 1.0f, 0.0f));
  EXPECT_TRUE(prepare_corner_wall_sprint(pi(), level));
  EXPECT_EQ(pi().crawl_transition_flags[0], 1);
  expect_near(record().hit_position, level.hit_position, 0.0f, "the line copied");
  EXPECT_EQ(module->get_transition_type(), 77);
}

// ---- the wall ahead ----

TEST_F(HeroWallSprintSetup, TheWallAheadIsFoundUpItsFace) {
  // Feet a little over the floor, so that no probe from them starts in it.
  const vector3d at(25.0f, 0.1f, 7.0f);
  place(at, vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f));
  const vector3d face(0.0f, 0.0f, -1.0f);
  // The start check's height probe met the face 2.5 up.
  const line_info height = found(vector3d(25.0f, 2.5f, 9.8f), vector3d(25.0f, 2.5f, l::block_min.z), face);
  ASSERT_TRUE(prepare_wall_sprint(pi(), height));
  EXPECT_EQ(module->get_transition_type(), 12);
  // The probe from the feet to 2 in and 5 up meets the face at 7.5 x 3/5.
  const vector3d hit(25.0f, at.y + (7.5f - at.y) * 3.0f / 5.0f, l::block_min.z);
  const matrix4x4* end = module->get_end_frame();
  expect_near(row_of(end, 3), hit, 1e-3f, "end point");
  expect_near(row_of(end, 1), face, 1e-5f, "end up");
  expect_near(row_of(end, 2), vector3d(0.0f, 1.0f, 0.0f), 1e-5f, "end forward: up the wall");
  expect_near(row_of(module->get_start_frame(), 2), vector3d(0.0f, 0.0f, 1.0f), 1e-5f, "start: the heading");
  expect_near(record().hit_position, hit, 1e-3f, "the probe's record");
  expect_near(record().start, at, 1e-5f, "the probe's record");
  expect_near(module->web_anchor_points[0], hit, 1e-3f, "web point");
  EXPECT_EQ(module->web_hand_selector, 1);
}

TEST_F(HeroWallSprintSetup, WithNothingUpTheWallTheGivenLineServes) {
  // Out in the open, a wall only the line knows of.
  place(vector3d(-50.0f, 0.0f, 50.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f));
  const line_info line = found(vector3d(-50.0f, 2.5f, 52.0f), vector3d(-50.0f, 2.5f, 53.0f), vector3d(0, 0, -1));
  ASSERT_TRUE(prepare_wall_sprint(pi(), line));
  expect_near(row_of(module->get_end_frame(), 3), line.hit_position, 0.0f, "end point: the line's");
  expect_near(record().start, line.start, 0.0f, "the record: the line");
}

// ---- over the top ----

TEST_F(HeroWallSprintSetup, OverTheTopFindsTheFaceFromAbove) {
  // Standing close to the south face; the line's normal out of it.
  const vector3d at(25.0f, 0.1f, 9.0f), face(0.0f, 0.0f, -1.0f);
  place(at, vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f));
  const line_info line = found(vector3d(25.0f, 1.0f, 9.0f), vector3d(25.0f, 1.0f, l::block_min.z), face);
  ASSERT_TRUE(prepare_wall_sprint_over_top(pi(), line));
  EXPECT_EQ(module->get_transition_type(), 11);
  const vector3d above(25.0f, 3.6f, 6.5f);
  expect_near(module->middle_point, above, 1e-4f, "middle point: up and out");
  // From there 2.5 up and 4 back in meets the face at z = 10.
  const matrix4x4* end = module->get_end_frame();
  expect_near(row_of(end, 3), vector3d(25.0f, 3.6f + 2.5f * 3.5f / 4.0f, l::block_min.z), 1e-3f, "end point");
  expect_near(row_of(end, 1), face, 1e-5f, "end up");
  expect_near(record().hit_normal, face, 0.0f, "record normal: the line's");
  expect_near(module->web_anchor_points[0], vector3d(25.0f, 3.6f, l::block_min.z), 1e-3f, "web point on the face");
  EXPECT_EQ(module->web_hand_selector, 0);

  // No room: the way up and out is blocked.
  module->set_transition_type(77);
  const line_info inward = found(line.start, line.hit_position, vector3d(0.0f, 0.0f, 1.0f));
  EXPECT_FALSE(prepare_wall_sprint_over_top(pi(), inward));
  EXPECT_EQ(module->get_transition_type(), 77);
}

}  // namespace
