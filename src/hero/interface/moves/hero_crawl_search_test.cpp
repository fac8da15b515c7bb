#include "hero/interface/moves/hero_crawl_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

namespace l = hero_arena_layout;

struct attach_record {
  vector3d hit;
  vector3d normal;
  bool from_transition;
};

// Records each attach the checks begin, then begins it; the surface zip
// probe can be scripted.
class attach_hero : public quellan_dvx_player_interface {
 public:
  void begin_surface_attach(const line_info& line, bool from_transition) override {
    attaches.push_back({line.hit_position, line.hit_normal, from_transition});
    quellan_dvx_player_interface::begin_surface_attach(line, from_transition);
  }
  bool probe_surface_zip(line_info& out, const vector3d& up, const vector3d& direction, float length,
                         vector3d origin, bool return_hit_ok) override {
    if (scripted_zip.empty())
      return quellan_dvx_player_interface::probe_surface_zip(out, up, direction, length, origin, return_hit_ok);
    zip_lengths.push_back(length);
    const vector3d hit = scripted_zip.front();
    scripted_zip.erase(scripted_zip.begin());
    out.start = origin;
    out.end = hit;
    out.hit_position = hit;
    return true;
  }
  std::vector<attach_record> attaches;
  std::vector<vector3d> scripted_zip;
  std::vector<float> zip_lengths;
};

constexpr int32_t crawl_attach = 5;
constexpr int32_t wall_sprint_attach = 9;

class HeroCrawlSearch : public hero_test::records_fixture<attach_hero> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    hero_kit_bind_classes();
    hero_arena_options o;
    o.enemy = o.prop = o.vehicle = false;
    arena = make_hero_arena(o);
    ASSERT_TRUE(arena->ok());
    q().axis_controls[0] = &stick;
    q().state_id = hero_state_standing;
  }
  void TearDown() override {
    q().axis_controls[0] = nullptr;
    arena.reset();
    records_fixture::TearDown();
  }
  // The hero at a place, upright, facing +z.
  void place(const vector3d& at) { owner->place(at); }
  void push_stick(float magnitude, const vector3d& direction) {
    stick.magnitude = magnitude;
    stick.ground_direction = direction;
  }
  line_info& surface() { return *q().get_line_record(); }

  std::unique_ptr<hero_arena> arena;
  player_axis_control stick;
};

TEST_F(HeroCrawlSearch, OnFlatGroundTheSearchFindsNoFloor) {
  place({0.0f, 0.5f, 0.0f});
  line_info out(vector3d{1, 2, 3}, vector3d{4, 5, 6});
  out.collided = 1;
  EXPECT_FALSE(q().find_crawl_surface(&out, 4.0f));
  EXPECT_EQ(out.collided, 0) << "left cleared";
  // Leaning so far that the down probe runs, the floor it meets is refused.
  owner->set_axis(1, vector3d{0.8f, 0.6f, 0.0f});
  owner->set_axis(0, vector3d{0.6f, -0.8f, 0.0f});
  EXPECT_FALSE(q().find_crawl_surface(nullptr, 4.0f));
}

TEST_F(HeroCrawlSearch, TheNearerSurfaceWinsAndLaterProbesReachOnlyAsFarAsTheBest) {
  // The block's west face 9.85 along +x, the pole's north face 1.0 along -z.
  const float x = 0.0f, z = l::pole_base.z + l::pole_half_width + 1.0f;
  place({x, 1.0f, z});
  line_info out;
  ASSERT_TRUE(q().find_crawl_surface(&out, 12.0f));
  EXPECT_NEAR(out.hit_position.z, l::pole_base.z + l::pole_half_width, 1e-3f);
  EXPECT_NEAR(out.hit_normal.z, 1.0f, 1e-3f);
  // The -z probe was the sixth: as long as the +x distance found before it.
  const float reach = std::sqrt((out.end.x - out.start.x) * (out.end.x - out.start.x) +
                                (out.end.z - out.start.z) * (out.end.z - out.start.z));
  EXPECT_NEAR(reach, l::block_min.x - x, 1e-3f);
  // With a range short of the block the pole is found all the same.
  ASSERT_TRUE(q().find_crawl_surface(&out, 4.0f));
  EXPECT_NEAR(out.hit_position.z, l::pole_base.z + l::pole_half_width, 1e-3f);
}

// A static surface marked not crawlable (leaf flag 0x40) is passed over:
// with the pole marked, the search beside it finds the block's west face.
TEST_F(HeroCrawlSearch, ASurfaceMarkedNotCrawlableIsPassedOver) {
  arena.reset();
  hero_arena_options o;
  o.enemy = o.prop = o.vehicle = false;
  o.piece_flags = {{"pole", 0x40}};
  arena = make_hero_arena(o);
  ASSERT_TRUE(arena->ok());
  place({0.0f, 1.0f, l::pole_base.z + l::pole_half_width + 1.0f});
  line_info out;
  ASSERT_TRUE(q().find_crawl_surface(&out, 12.0f));
  EXPECT_NEAR(out.hit_position.x, l::block_min.x, 1e-3f);
  EXPECT_NEAR(out.hit_normal.x, -1.0f, 1e-3f);
  // Short of the block, nothing crawlable is in reach.
  EXPECT_FALSE(q().find_crawl_surface(&out, 4.0f));
}

TEST_F(HeroCrawlSearch, TheContactSphereRunsOnlyWhileTheBestIsAQuarterOrMore) {
  // Just over the steep ramp's surface, 0.03 short of its top edge: the
  // surface is 0.08 away along its normal, and every axis probe passes over
  // the edge or runs parallel to the surface, so only the sphere's contact
  // finds it. Nothing else is within reach, so the best stays the range.
  const float ny = l::ramp_steep_normal_y, s = std::sqrt(1.0f - ny * ny);
  const vector3d normal{0.0f, ny, -s}, along{0.0f, s, ny};
  const vector3d foot{l::ramp_steep_x, l::ramp_step_height, l::ramp_step_face_z};
  const vector3d point = vector3d_add(foot, vector3d_scale(along, 6.0f - 0.03f));
  const struct {
    float range;
    bool found;
  } rows[] = {{0.2499f, false}, {0.25f, true}, {1.0f, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.range);
    arena.reset();
    hero_arena_options o;
    o.enemy = o.prop = o.vehicle = false;
    o.ramps = true;
    arena = make_hero_arena(o);
    ASSERT_TRUE(arena->ok());
    place(vector3d_add(point, vector3d_scale(normal, 0.08f)));
    line_info out;
    EXPECT_EQ(q().find_crawl_surface(&out, r.range), r.found);
    if (!r.found) continue;
    EXPECT_NEAR(out.hit_position.y, point.y, 1e-3f);
    EXPECT_NEAR(out.hit_position.z, point.z, 1e-3f);
    EXPECT_NEAR(out.hit_normal.y, ny, 1e-3f);
    EXPECT_NEAR(out.hit_normal.z, -s, 1e-3f);
  }
}

TEST_F(HeroCrawlSearch, TheHeldSurfaceAttachesAtOnceInTheWallStatesAfterTheGate) {
  surface() = line_info(vector3d{9, 1, 20}, vector3d{11, 1, 20});
  surface().hit_position = vector3d{10, 1, 20};
  surface().hit_normal = vector3d{-1, 0, 0};
  place({0.0f, 1.0f, 0.0f});  // nowhere near it: no probe could find it
  for (int32_t state : {hero_state_wall_grind, hero_state_wall_plant, hero_state_running_grind}) {
    q().attaches.clear();
    q().state_id = state;
    set_command(crawl_attach, false, false, false);
    EXPECT_FALSE(q().try_attach_crawl(0, nullptr, false, false, false)) << state << ": the gate is shut";
    EXPECT_TRUE(q().attaches.empty());
    set_command(crawl_attach, true, true, false);
    ASSERT_TRUE(q().try_attach_crawl(0, nullptr, false, false, false)) << state;
    ASSERT_EQ(q().attaches.size(), 1u);
    EXPECT_FLOAT_EQ(q().attaches[0].hit.x, 10.0f);
    EXPECT_FALSE(q().attaches[0].from_transition);
    // The wall sprint command held as well shuts the gate.
    set_command(wall_sprint_attach, true, true, false);
    EXPECT_FALSE(q().try_attach_crawl(0, nullptr, false, false, false)) << state;
    set_command(wall_sprint_attach, false, false, false);
  }
}

TEST_F(HeroCrawlSearch, TheTimedEnableNeedsNoPressAndTheDirectLineAttachesAsNoTransition) {
  place({9.0f, 1.0f, 20.0f});
  push_stick(0.0f, vector3d{1, 0, 0});  // at rest, the last direction toward the block
  EXPECT_FALSE(q().try_attach_crawl(0, nullptr, false, false, false)) << "no press, no enable";
  q().timed_flags.flag_a = 1;
  q().timed_flags.timer_a = 0.0f;
  ASSERT_TRUE(q().try_attach_crawl(0, nullptr, false, false, false));
  ASSERT_EQ(q().attaches.size(), 1u);
  EXPECT_NEAR(q().attaches[0].hit.x, l::block_min.x, 1e-3f);
  EXPECT_FALSE(q().attaches[0].from_transition);
  EXPECT_NEAR(surface().hit_position.x, l::block_min.x, 1e-3f);
}

TEST_F(HeroCrawlSearch, StandingWithoutInputAttachesOnlyWhenForced) {
  place({9.0f, 1.0f, 20.0f});
  push_stick(0.05f, vector3d{1, 0, 0});
  set_command(crawl_attach, true, true, false);
  EXPECT_FALSE(q().try_attach_crawl(0, nullptr, false, false, false));
  EXPECT_TRUE(q().try_attach_crawl(0, nullptr, true, false, false));
}

TEST_F(HeroCrawlSearch, TheSphereSearchAttachesAsATransitionAndAFloorNever) {
  // Facing away from the block, 1.0 from it and 1.5 above the floor.
  place({9.0f, 1.5f, 20.0f});
  push_stick(0.5f, vector3d{-1, 0, 0});
  set_command(crawl_attach, true, true, false);
  EXPECT_FALSE(q().try_attach_crawl(0, nullptr, false, false, false)) << "the sphere is not asked for";
  ASSERT_TRUE(q().try_attach_crawl(0, nullptr, false, true, false));
  ASSERT_EQ(q().attaches.size(), 1u);
  EXPECT_TRUE(q().attaches[0].from_transition);
  EXPECT_NEAR(q().attaches[0].normal.x, -1.0f, 1e-3f);

  // In the open the nearest contact is the floor: refused.
  q().attaches.clear();
  place({0.0f, 0.5f, 0.0f});
  EXPECT_FALSE(q().try_attach_crawl(0, nullptr, false, true, false));
  EXPECT_TRUE(q().attaches.empty());
}

TEST_F(HeroCrawlSearch, AGivenProbeLineIsUsedAndItsMissFallsThroughToTheSphere) {
  place({9.0f, 1.5f, 20.0f});
  push_stick(0.5f, vector3d{-1, 0, 0});
  set_command(crawl_attach, true, true, false);
  line_info probe(vector3d{9.0f, 1.5f, 20.0f}, vector3d{11.0f, 1.5f, 20.0f});
  ASSERT_TRUE(q().try_attach_crawl(0, &probe, false, false, false));
  EXPECT_FALSE(q().attaches.back().from_transition);
  line_info away(vector3d{9.0f, 1.5f, 20.0f}, vector3d{7.0f, 1.5f, 20.0f});
  ASSERT_TRUE(q().try_attach_crawl(0, &away, false, true, false));
  EXPECT_TRUE(q().attaches.back().from_transition);
}

TEST_F(HeroCrawlSearch, TheSurfaceZipRefusesAHitAt12AndProbesAgainAt90) {
  matrix4x4 d;
  d.set_identity();
  d.m[3][0] = 0.0f;
  d.m[3][1] = 1.0f;
  d.m[3][2] = 0.0f;
  q().set_aux_matrix(d);
  q().scripted_zip = {vector3d{1.2f, 1.0f, 0.0f}, vector3d{0.0f, 1.0f, 30.0f}};
  ASSERT_TRUE(q().find_surface_zip_point());
  ASSERT_EQ(q().zip_lengths.size(), 2u);
  EXPECT_FLOAT_EQ(q().zip_lengths[0], 45.0f);
  EXPECT_FLOAT_EQ(q().zip_lengths[1], 90.0f);
  EXPECT_FLOAT_EQ(q().get_jump_line_block()->end.z, 30.0f) << "the zip record ends at the point";
  // Two near hits: nothing.
  q().zip_lengths.clear();
  q().scripted_zip = {vector3d{1.2f, 1.0f, 0.0f}, vector3d{0.0f, 1.0f, 1.3f}};
  EXPECT_FALSE(q().find_surface_zip_point());
  EXPECT_EQ(q().zip_lengths.size(), 2u);
}

TEST_F(HeroCrawlSearch, TheSurfaceZipProbeFindsALedgeBelowItsFarEndOrAWallOnTheWayBack) {
  line_info out;
  // Straight ahead into the block.
  ASSERT_TRUE(q().probe_surface_zip(out, vector3d{0, 1, 0}, vector3d{1, 0, 0}, 45.0f, vector3d{0, 1, 20}, false));
  EXPECT_NEAR(out.hit_position.x, l::block_min.x, 1e-3f);
  // Over the open floor: the line down from the far end meets it.
  ASSERT_TRUE(q().probe_surface_zip(out, vector3d{0, 1, 0}, vector3d{0, 0, -1}, 45.0f, vector3d{0, 1, 0}, false));
  EXPECT_NEAR(out.hit_position.y, l::floor_top, 1e-3f);
  EXPECT_NEAR(out.hit_position.z, -45.0f, 1e-3f);
  // Up the block's face, the ledge on top is met on the way back.
  ASSERT_TRUE(q().probe_surface_zip(out, vector3d{-1, 0, 0}, vector3d{0, 1, 0}, 45.0f, vector3d{9.5f, 5, 20}, true));
  EXPECT_NEAR(out.hit_position.y, l::block_max.y, 1e-3f);
  ASSERT_TRUE(q().probe_surface_zip(out, vector3d{-1, 0, 0}, vector3d{0, 1, 0}, 45.0f, vector3d{9.5f, 5, 20}, false));
  EXPECT_NEAR(out.end.x, out.hit_position.x, 1e-6f);
  EXPECT_NEAR(out.start.x, 9.5f, 1e-6f);
}

TEST_F(HeroCrawlSearch, TheCrawlTransitionTestsNeedTheSurfaceTransition) {
  q().set_crawl_transition_outer_edge(true);
  q().set_crawl_transition_started(true);
  q().state_id = hero_state_crawl;
  EXPECT_FALSE(q().is_crawl_transition_1());
  q().set_mode_flags(true, false);
  EXPECT_TRUE(q().is_crawl_transition_1());
  EXPECT_FALSE(q().is_crawl_transition_2());
  EXPECT_TRUE(q().is_crawl_transition_3());
  q().state_id = hero_state_standing;
  EXPECT_FALSE(q().is_crawl_transition_1());
  EXPECT_TRUE(q().is_crawl_transition_3());
}

}  // namespace
