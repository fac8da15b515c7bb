/*
 * Drives the hero's swing anchors through a hero kept in a small made-up world: a flat ground, a
 * list of anchor nodes, walls, a camera matrix and a stick. A test writes its inputs straight into
 * the hero's fields, the swing parameter block and the physical interface, calls one operation,
 * and reads the outcome from the hand records, the parameter block, the web target or the web
 * line. Most expected values are worked out by hand from the default tunables, so a changed
 * default shows up here as a failure. The checks run from the sweet spot, which the anchor search
 * starts from, through the choice and its web length to the special anchors, the reel and the
 * small queries. Services and the gravity value are shared beyond one test, so the fixture
 * installs them first and puts them back in reverse.
 */
#include "hero/interface/anchors/hero_swing_anchor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/anchor_block.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/traversal/anchor_test_support.h"
#include "interfaces/physical/physical_interface.h"

namespace {

// Tables give angles in degrees where that reads better; multiply by this before handing one to
// sin or cos.
constexpr float deg = 3.14159265f / 180.0f;

// What the installed camera service answers with. The service hands out a pointer to m, so a
// change to the matrix counts from the next query on, without a new install.
struct camera_state {
  bool has = true;
  matrix4x4 m;
};
// The service below is a lambda without captures and so can't hold the fixture; it reaches the
// camera through this pointer. It points into the running fixture and is valid only from SetUp
// until TearDown clears it.
camera_state* g_camera = nullptr;

// Base of the tests here. It leaves a standing hero of mass 1 at a height of 50 in a region,
// facing +z with an idle stick and no anchor nodes. At 50 the default swing clears the ground with
// room to spare: 50 + 40.01 x sin 30.01 degrees - 40.01 is about 30, against a clearance of 4.01.
class HeroSwingAnchor : public hero_test::records_fixture<> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    // The call returns a reference to a shared value, so the old one is kept for TearDown. With
    // 3.25 a tenth of a second's gravity comes to 3.185, and the velocities in the sweet spot rows
    // are chosen for exactly that: -36.815 becomes -40.
    saved_gravity = ragdoll_gravity_floor();
    ragdoll_gravity_floor() = 3.25f;
    camera.m.set_identity();
    g_camera = &camera;
    // Starts from the services in place and replaces just the camera, so the others go on
    // answering as the base fixture set them up.
    hero_world_services f = hero_world();
    f.camera_transform = []() -> const matrix4x4* { return g_camera->has ? &g_camera->m : nullptr; };
    frame_on = std::make_unique<scoped_install<hero_world_services>>(hero_world, f);
    world = std::make_unique<anchor_test::world>();
    made = std::make_unique<anchor_test::entities>();
    // Tests set velocities through this pointer, hence the fatal check before its first use.
    physical = create_physical_interface_on_demand(owner);
    ASSERT_NE(physical, nullptr);
    physical->mass = 1.0f;
    // Without a region the choice refuses the hero outright, so he has to be in one before a test
    // asks for an anchor.
    entity_test::add_entity(&place, owner);
    // The hero keeps a bare pointer to a member of the fixture; TearDown has to clear it before
    // the fixture goes.
    q().axis_controls[0] = &stick;
    q().state_id = hero_state_standing;
    q().current_anchor_index = 0;
    owner->place(vector3d(0, 50, 0));
  }
  // Undoes SetUp from the last step back: the hero lets go of the stick and the region while both
  // still exist, the camera service is taken out before its pointer is cleared, and the base
  // fixture, which has the hero, comes last.
  void TearDown() override {
    q().axis_controls[0] = nullptr;
    entity_test::remove_entity(&place, owner);
    made.reset();
    world.reset();
    frame_on.reset();
    g_camera = nullptr;
    ragdoll_gravity_floor() = saved_gravity;
    records_fixture::TearDown();
  }

  // A reference into the hero's own parameter block, so a tunable written here is what his next
  // call reads.
  swing_param_block& sp() { return *q().swing_params; }
  // Hand 0 is the one choose_swing_anchor fills under this setup; the web shot test turns to hand
  // 1 through swing_hand.
  hero_hand_record& record(int hand = 0) { return hand_records[hand]; }
  // Writes just the third row, the camera's z axis, and leaves the other two as they are. The
  // direction stays until the next call, so a table has to set it for each row.
  void look_along(const vector3d& z) {
    camera.m.m[2][0] = z.x, camera.m.m[2][1] = z.y, camera.m.m[2][2] = z.z;
  }
  void move(const vector3d& v) { physical->set_velocity(v); }
  // Where the finder puts the sweet point for the angle and length, the
  // hero facing +z.
  vector3d sweet_point(float angle, float length, const vector3d& along = vector3d(0, 0, 1)) const {
    // A point on a circle around the hero, standing in the plane of along. With him at (0, 50, 0),
    // 0.5237733 radians and 40.01 give about (0, 70.01, 34.65). along has to be a flat unit
    // vector, or the distance no longer equals the length.
    vector3d at;
    owner->get_abs_position(at);
    return vector3d(at.x + along.x * length * std::cos(angle), at.y + length * std::sin(angle),
                    at.z + along.z * length * std::cos(angle));
  }
  // Makes a marker and also lists it as a node, which is how the search comes to see it. A marker
  // from made->marker_at alone stays out of the search; overrides and followed targets are made
  // that way.
  anchor_marker* marker(const vector3d& at) {
    anchor_marker* m = made->marker_at(at);
    world->nodes.push_back({m});
    return m;
  }
  struct spot {
    float angle, length, ground;
    vector3d reference, unit;
  };
  // Runs the computation on the hero's present state. The ground starts at -99, so a call that
  // never wrote it would be noticed.
  spot sweet() {
    spot s{0, 0, -99, {}, {}};
    q().compute_sweet_spot(s.angle, s.length, s.ground, s.reference, s.unit);
    return s;
  }

  float saved_gravity = 0.0f;
  camera_state camera;
  // Held by pointers so that TearDown can end the install and drop the world and its entities at a
  // chosen moment, not in the order of the members.
  std::unique_ptr<scoped_install<hero_world_services>> frame_on;
  std::unique_ptr<anchor_test::world> world;
  std::unique_ptr<anchor_test::entities> made;
  physical_interface* physical = nullptr;
  test_district place;
  player_axis_control stick;
};

// ---- the sweet spot ----

TEST_F(HeroSwingAnchor, TheSweetSpotFollowsSpeedCameraMissesFallAndGround) {
  // The default tunables, written out; the two angles are 30.01 and 50.01 degrees. The lengths are
  // for the flat end, the steep end, full speed and a stretch without anchors.
  const float min_len = 30.01f, max_len = 40.01f, high_len = 60.01f, no_anchor_len = 70.0f;
  const float min_ang = 0.5237733f, max_ang = 0.8728392f;
  // The camera blends both values by one weight: at 45 degrees the angle is 0.75 x 0.8728 + 0.25 x
  // 0.5238 = 0.7856 and the length 0.75 x 30.01 + 0.25 x 40.01 = 32.51. A rise is added after that
  // blend and may leave its range: 30.01 + 30 degrees is past the steepest 50.01, and 40.01 - 15
  // is under the shortest 30.01. Close to the ground the steepest angle does hold: from 2 up the
  // sine needed is 32.02 / 30.01, more than 1, so no angle clears.
  const struct {
    const char* name;
    float speed;        // horizontal_speed
    vector3d camera;    // the camera's z axis
    float miss;         // anchor_miss_time
    float vy;           // the hero's vertical velocity (before the tenth of a second's gravity)
    float vx;
    float height;       // the hero's height over the ground at 0
    float angle, length;
  } rows[] = {
      {"still, the camera along the stick: long and flat", 0, {0, 0, 1}, 0, 0, 0, 50, min_ang, max_len},
      {"the camera against it weighs the same", 0, {0, 0, -1}, 0, 0, 0, 50, min_ang, max_len},
      {"the camera across: short and steep", 0, {1, 0, 0}, 0, 0, 0, 50, max_ang, min_len},
      {"the camera at 45 degrees: weight 3/4", 0, {0.70710678f, 0, 0.70710678f}, 0, 0, 0, 50,
       0.75f * max_ang + 0.25f * min_ang, 0.75f * min_len + 0.25f * max_len},
      {"half the overdrive speed", 10, {0, 0, 1}, 0, 0, 0, 50, min_ang, (max_len + high_len) / 2},
      {"past the overdrive speed", 30, {0, 0, 1}, 0, 0, 0, 50, min_ang, high_len},
      {"half the blend time without anchors drops the camera", 0, {1, 0, 0}, 0.05f, 0, 0, 50, min_ang,
       (max_len + no_anchor_len) / 2},
      {"a second without anchors", 0, {0, 0, 1}, 1.0f, 0, 0, 50, min_ang, no_anchor_len},
      // p.y = -40: fully pulled to the shortest; the cap cos(asin(-0.8)) = 0.6 is read as radians.
      {"falling at 40 pulls the length in fully", 0, {0, 0, 1}, 0, -36.815f, 30, 50, min_ang, min_len},
      {"the fall caps the angle at the cosine as radians", 0, {1, 0, 0}, 0, -36.815f, 30, 50, 0.6f, min_len},
      {"falling at 25 pulls it in halfway", 0, {0, 0, 1}, 0, -21.815f, 0, 50, 0.0f, (min_len + max_len) / 2},
      {"not while anchors are missing", 0, {0, 0, 1}, 1.0f, -21.815f, 0, 80, 0.0f, no_anchor_len},
      {"rising at 30: 30 degrees up, 15 shorter", 0, {0, 0, 1}, 0, 33.185f, 0, 50, min_ang + 30 * deg,
       max_len - 15},
      {"rising at 15.5: half of both", 0, {0, 0, 1}, 0, 18.685f, 0, 50, min_ang + 15.5f * deg, max_len - 7.5f},
      // Low over the ground: the length goes to its minimum, then the angle
      // is raised until the low point clears.
      {"18 up: shortest web, then a steeper angle", 0, {0, 0, 1}, 0, 0, 0, 18,
       std::asin((4.01f + min_len - 18.0f) / min_len), min_len},
      {"2 up: the steepest angle is the limit", 0, {0, 0, 1}, 0, 0, 0, 2, max_ang, min_len},
  };
  // Each row writes every input again, so nothing carries over from the row before and the rows
  // can be reordered.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    look_along(r.camera);
    // The speed that lengthens the web comes from this field, not from the physical velocity. That
    // is why the rows falling with 30 sideways still start from the standing length.
    q().swing_state_value = r.speed;
    q().web_value_c = r.miss;
    // The fall's angle comes from the whole velocity: with 30 sideways and -40 down after gravity
    // the speed is 50, the sine -0.8 and the cosine 0.6. The flat 0.5238 lies under that cap and
    // stays, the steep 0.8728 is cut to 0.6.
    move(vector3d(r.vx, r.vy, 0));
    owner->place(vector3d(0, r.height, 0));
    const spot s = sweet();
    EXPECT_NEAR(s.length, r.length, 1e-3f);
    // (A straight fall caps the angle at cos(asin(-1)) = 0.)
    EXPECT_NEAR(s.angle, r.angle, 1e-4f);
    EXPECT_FLOAT_EQ(s.reference.z, 1.0f) << "an idle stick looks along the hero's facing";
  }
}

// The input record's rise counts three tenths towards the speed and lifts
// both the reference height and the swing's low point; a sinking record
// counts nothing.
TEST_F(HeroSwingAnchor, ARisingInputRecordCountsTowardsSpeedAndClearance) {
  // The height of 20 is chosen so that both lifts of 3 are needed. With them the low point is
  // about 4.5 and the length stays; with only one it would be about 1.5, under the clearance of
  // 4.01, and the web would be shortened.
  const struct {
    const char* name;
    float rise;
    float height;
    float length;
  } rows[] = {
      // x = 3 / 20: 0.85 x 40.01 + 0.15 x 60.01; the low point 20 + 3 + 21.5 - 43.01 + 3 clears 4.01.
      {"rising at 10, 20 up", 10, 20, 43.01f},
      {"sinking counts nothing", -10, 50, 40.01f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The record's velocity alone is set; the hero's physical velocity stays at rest, so the
    // result can't come from a real rise.
    q().average_velocity = vector3d(0, r.rise, 0);
    owner->place(vector3d(0, r.height, 0));
    const spot s = sweet();
    EXPECT_NEAR(s.length, r.length, 1e-3f);
    EXPECT_NEAR(s.angle, 0.5237733f, 1e-5f);
  }
}

TEST_F(HeroSwingAnchor, TheStickOrTheHerosAxesGiveTheReferenceDirection) {
  // The reference keeps the stick's magnitude, and on a wall its vertical part too, so it needn't
  // be a unit vector. A wall here means a crawling or sprinting state together with an up axis
  // that isn't upright; crawling on the floor falls back to the facing.
  const struct {
    const char* name;
    int32_t state;
    float magnitude;
    vector3d stick;
    vector3d up_axis;  // the hero's y axis (his z axis stays +z... unless turned)
    vector3d expected;
  } rows[] = {
      {"the stick scaled by its magnitude", hero_state_standing, 0.5f, {1, 0, 0}, {0, 1, 0}, {0.5f, 0, 0}},
      {"an idle stick: the facing", hero_state_standing, 0.0f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"on a wall, the stick along it", hero_state_crawl, 1.0f, {0.6f, 0.5f, 0}, {1, 0, 0}, {0.6f, 0.5f, 0}},
      {"on a wall, the stick straight up: the hero's up axis", hero_state_wall_sprint, 1.0f, {0, 1, 0}, {1, 0, 0},
       {1, 0, 0}},
      {"on the floor crawling, an upright up axis: the facing", hero_state_crawl, 0.0f, {0, 0, 0}, {0, 1, 0},
       {0, 0, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    q().state_id = r.state;
    stick.magnitude = r.magnitude;
    stick.ground_direction = r.stick;
    // Set for each row, since a wall row would otherwise leave its sideways up axis to the next
    // one. Only this axis changes; the facing stays +z.
    owner->set_axis(1, r.up_axis);
    const spot s = sweet();
    EXPECT_NEAR(s.reference.x, r.expected.x, 1e-6f);
    EXPECT_NEAR(s.reference.y, r.expected.y, 1e-6f);
    EXPECT_NEAR(s.reference.z, r.expected.z, 1e-6f);
    // The second vector is normalized even where the reference is shorter: 0.5 long for the half
    // stick, about 0.78 for the one along the wall.
    EXPECT_NEAR(s.unit.length(), 1.0f, 1e-5f);
  }
}

// Tunables that would divide by zero take the quotient's limit: a zero
// overdrive speed is full speed, a zero blend time full blend, a web of no
// length climbs steepest, and straight up keeps the length.
TEST_F(HeroSwingAnchor, ZeroDivisorsTakeTheirLimitingValues) {
  sp().sweet_spot_overdrive_velocity = 0.0f;
  spot s = sweet();
  EXPECT_FLOAT_EQ(s.length, sp().max_high_speed_sweet_length);

  // Back to the default speed, so that only the blend time is zero in the next call.
  sp().sweet_spot_overdrive_velocity = 20.0f;
  sp().no_anchor_blend_time = 0.0f;
  // The miss time must be above zero here: the case is a small time over a zero blend time, which
  // has to count as fully blended.
  q().web_value_c = 0.01f;
  s = sweet();
  EXPECT_FLOAT_EQ(s.length, sp().max_no_anchor_sweet_length);
  // Cleared again, or the length without anchors would hide the two cases that follow.
  q().web_value_c = 0.0f;

  // Straight up, on the ground: no length lowers the low point.
  sp().min_dynamic_sweet_angle = sp().max_dynamic_sweet_angle = 1.5707964f;
  // With a sine of 1 the low point is 2 + length - length = 2 whatever the length, always under
  // the clearance. Solving for a length would divide by 1 - sine, which is zero.
  owner->place(vector3d(0, 2, 0));
  s = sweet();
  EXPECT_TRUE(std::isfinite(s.length));
  EXPECT_FLOAT_EQ(s.length, sp().max_dynamic_sweet_length);
  EXPECT_FLOAT_EQ(s.angle, 1.5707964f);

  // Webs of no length at all.
  sp().min_dynamic_sweet_angle = 0.5f;
  // The two angles differ so that the result shows which one was taken.
  sp().max_dynamic_sweet_angle = 0.8f;
  // All three lengths go to zero, so neither the camera nor the speed can blend a length back in.
  sp().min_dynamic_sweet_length = sp().max_dynamic_sweet_length = sp().max_high_speed_sweet_length = 0.0f;
  s = sweet();
  EXPECT_EQ(s.length, 0.0f);
  EXPECT_FLOAT_EQ(s.angle, 0.8f) << "the steepest way, held at the maximum";
  // The ground at height 0 was really written, over the starting -99.
  EXPECT_EQ(s.ground, 0.0f);
}

// ---- the choice ----

TEST_F(HeroSwingAnchor, AHeroWithoutARegionNeverSwings) {
  const hero_hand_record before = record();
  // An override is set so that there is something to swing from; the refusal can then come only
  // from the missing region.
  q().swing_override_anchor = made->marker_at(vector3d(0, 60, 0))->handle;
  entity_test::remove_entity(&place, owner);
  EXPECT_FALSE(q().choose_swing_anchor());
  EXPECT_EQ(std::memcmp(&before, &record(), sizeof(before)), 0);
  // Put back because TearDown removes the hero from the region again.
  entity_test::add_entity(&place, owner);
}

TEST_F(HeroSwingAnchor, NoAnchorAroundAnswersFalseAndWritesNothing) {
  // Two recognizable values, different from each other, so that a write to either place by a
  // failed choice is seen.
  record().web_length = 7.0f;
  sp().current_web_length = 3.0f;
  EXPECT_FALSE(q().choose_swing_anchor());
  EXPECT_EQ(record().web_length, 7.0f);
  EXPECT_EQ(sp().current_web_length, 3.0f);
}

TEST_F(HeroSwingAnchor, AnExistingOverrideAnchorWinsOverTheSearch) {
  const vector3d sweet = sweet_point(0.5237733f, 40.01f);
  // One unit from the sweet point, so the search would take it; that makes the override's win mean
  // something and gives the second half its answer.
  anchor_marker* near_sweet = marker(vector3d(sweet.x, sweet.y, sweet.z + 1));
  anchor_marker* over = made->marker_at(vector3d(-20, 70, 0));
  q().swing_override_anchor = over->handle;
  ASSERT_TRUE(q().choose_swing_anchor());
  EXPECT_EQ(record().entity, over->handle);
  EXPECT_FLOAT_EQ(record().anchor_point.x, -20.0f);
  EXPECT_FLOAT_EQ(record().hook_point.y, 70.0f);
  EXPECT_NEAR(record().web_length, std::sqrt(400.0f + 400.0f), 1e-4f);
  // Equal because 28.28 lies under the longest dynamic length of 40.01; a longer web is capped in
  // the block but not in the record.
  EXPECT_FLOAT_EQ(sp().current_web_length, record().web_length);

  // Gone, it no longer counts: the search finds the marker by the sweet point.
  q().swing_override_anchor = 0x12345;
  ASSERT_TRUE(q().choose_swing_anchor());
  EXPECT_EQ(record().entity, near_sweet->handle);
}

// The late frame's web shot asks the choice: an anchor by the sweet point
// starts the shot from the swing hand and fills that hand's record; with
// nothing around the line stays at rest.
TEST_F(HeroSwingAnchor, TheWebShotTakesTheChosenAnchor) {
  // The swing hand differs from the anchor index 0 set by the fixture, so filling the record by
  // the wrong one of the two would show.
  q().swing_hand = 1;
  q().shoot_web();
  EXPECT_NE(q().webs[1]->state, web_line::primed) << "nothing to swing from";
  // The fixture starts this at 0, so the shot resets it even when it finds nothing.
  EXPECT_EQ(q().current_anchor_index, -1);

  const vector3d p = sweet_point(0.5237733f, 40.01f);
  anchor_marker* m = marker(vector3d(p.x, p.y, p.z + 2));
  q().shoot_web();
  EXPECT_EQ(q().webs[1]->state, web_line::primed);
  EXPECT_EQ(record(1).entity, m->handle);
  EXPECT_EQ(record(0).entity, 0u) << "the other hand's record is left alone";
  EXPECT_EQ(q().current_anchor_index, -1);
}

TEST_F(HeroSwingAnchor, AFarAnchorIsPulledInTowardsTheSweetPointByTheMissTime) {
  // The longest web is raised so that the far markers stay within reach: after a second of misses
  // the sweet point is 70 out and the marker up to 40 farther.
  sp().set_max_web_length(150.0f);
  const vector3d away = vector3d_unit(vector3d(24, 20, 24));
  // The distance kept is at most 10 + 15 x the miss time: 10 + 15 x 0.5 = 17.5. A marker nearer
  // than that is used where it stands.
  const struct {
    const char* name;
    float distance;  // of the marker from the sweet point
    float miss;
    float kept;      // the anchor's distance from the sweet point
  } rows[] = {
      {"5 away: the marker itself", 5, 0, 5},
      {"40 away: pulled in to 10", 40, 0, 10},
      {"40 away after a second of misses: 25", 40, 1.0f, 25},
      {"40 away after half a second: 17.5", 40, 0.5f, 17.5f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The old markers go with their owner, and the node list still points at them, so it has to be
    // emptied before the next search.
    made = std::make_unique<anchor_test::entities>();
    world->nodes.clear();
    q().web_value_c = r.miss;
    // The miss time moves the sweet spot as well as widening the limit, so the point is computed
    // anew for each row and not taken from the defaults.
    const spot s = sweet();
    const vector3d p = sweet_point(s.angle, s.length);
    anchor_marker* m = marker(vector3d_add_scaled(p, away, r.distance));
    ASSERT_TRUE(q().choose_swing_anchor());
    EXPECT_EQ(record().entity, m->handle) << "the record still names the anchor found";
    EXPECT_NEAR(vector3d_distance(record().anchor_point, p), r.kept, 1e-3f);
    const vector3d dir = vector3d_unit(vector3d_sub(record().anchor_point, p));
    EXPECT_NEAR(vector3d_dot(dir, away), 1.0f, 1e-5f) << "on the line towards the found point";
    // For a point anchor the hook follows the pulled-in anchor exactly, byte for byte. On a line
    // anchor the two may differ.
    EXPECT_EQ(std::memcmp(&record().anchor_point, &record().hook_point, sizeof(vector3d)), 0);
  }
}

TEST_F(HeroSwingAnchor, TheWebKeepsItsClearanceFromTheGroundBelowTheAnchor) {
  anchor_test::world& w = *world;
  // The length is the smaller of the way to the anchor and the anchor's height over the ground
  // less 4.01. In the low row the way is about 26.9, but 20 - 4.01 = 15.99 wins. Where the ground
  // is found above the anchor that height is no use, and the way alone counts: the root of 20 x 20
  // + 10 x 10, about 22.36.
  const struct {
    const char* name;
    vector3d hero, anchor;
    bool overhang;  // a slab over the anchor, between it and the hero
    float length;
    float current;  // the swing block's, capped at the longest dynamic sweet length
  } rows[] = {
      {"high above the ground: the way there", {0, 50, 0}, {0, 70, 20}, false, 28.284271f, 28.284271f},
      {"low: the anchor's height less the clearance", {0, 2, 0}, {0, 20, 20}, false, 20 - 4.01f, 20 - 4.01f},
      {"a long way: the block's length is capped", {0, 50, 0}, {0, 100, 60}, false, 78.102497f, 40.01f},
      {"ground above the anchor: at most the way there", {0, 50, 0}, {0, 30, 10}, true, 22.36068f, 22.36068f},
      {"the anchor at the hero: the shortest web", {0, 50, 0}, {0, 50, 0}, false, 0.0001f, 0.0001f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Only one row has the slab, and the walls outlive a row.
    w.walls.clear();
    if (r.overhang) w.walls.push_back({vector3d(-5, 30.2f, 5), vector3d(5, 30.5f, 15)});
    owner->place(r.hero);
    // The record is passed in directly, without a choice before it; the anchor point is the one
    // field the row fills in, and the length is written back into the same record.
    hero_hand_record& rec = record(1);
    rec.anchor_point = r.anchor;
    q().set_anchor_web_length(rec);
    EXPECT_TRUE(std::isfinite(rec.web_length));
    EXPECT_NEAR(rec.web_length, r.length, 1e-4f);
    EXPECT_NEAR(sp().current_web_length, r.current, 1e-4f);
  }
}

TEST_F(HeroSwingAnchor, ALineAnchorHooksWhereTheLineCrossesTheHerosPlane) {
  // The angle that the plane for steep lines is tilted by; the flat wires don't depend on it.
  q().hook_angle.set(45 * deg);
  // For the flat wires only the hero's x matters: at x = 4 the wire along x at (5, 20) is hooked
  // at (4, 5, 20). Both poles give their upper end at a height of 30, which is above a hero at 10
  // and below one at 40. The refused row still writes that point, so a caller has to go by the
  // answer and not by whether the point changed.
  const struct {
    const char* name;
    vector3d hero, a, b;
    bool hooks;
    vector3d hook;
  } rows[] = {
      {"a flat wire below the hero is hooked at his forward-up plane", {0, 10, 0}, {-10, 5, 20}, {10, 5, 20}, true,
       {0, 5, 20}},
      {"off centre along the wire", {4, 10, 0}, {-10, 5, 20}, {10, 5, 20}, true, {4, 5, 20}},
      {"a steep pole above the hero", {0, 10, 0}, {0, 0, 20}, {0, 30, 25}, true, {0, 30, 25}},
      {"a steep pole whose hook would lie below him", {0, 40, 0}, {0, 0, 20}, {0, 30, 25}, false, {0, 30, 25}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    owner->place(r.hero);
    line_anchor* line = made->line_at(r.a, r.b);
    // A value no row expects, so a point left unwritten fails the comparison.
    vector3d out(-1, -1, -1);
    EXPECT_EQ(line_anchor_attach_point(q(), line, out), r.hooks);
    EXPECT_NEAR(out.x, r.hook.x, 1e-4f);
    EXPECT_NEAR(out.y, r.hook.y, 1e-4f);
    EXPECT_NEAR(out.z, r.hook.z, 1e-4f);
  }
  // A wire along the hero's side axis never crosses his plane.
  line_anchor* parallel = made->line_at(vector3d(3, 5, 0), vector3d(3, 5, 20));
  vector3d kept(7, 7, 7);
  EXPECT_FALSE(line_anchor_attach_point(q(), parallel, kept));
  EXPECT_FLOAT_EQ(kept.x, 7.0f) << "refused, the point is left alone";
  EXPECT_FALSE(line_anchor_attach_point(q(), nullptr, kept));
  EXPECT_FLOAT_EQ(kept.x, 0.0f);
}

TEST_F(HeroSwingAnchor, AChosenLineAnchorHooksOnTheLineNotAtItsNearestPoint) {
  const vector3d p = sweet_point(0.5237733f, 40.01f);
  // A flat wire running diagonally through the sweet point.
  line_anchor* wire = made->line_at(vector3d(-10, p.y, p.z - 10), vector3d(10, p.y, p.z + 10));
  world->nodes.push_back({wire});
  // Moves the hero 2 sideways after p was taken, and the sweet point moves with him. The wire runs
  // at 45 degrees, so its nearest point lies half of that along, at x = 1 and z = p.z + 1, while
  // his plane at x = 2 meets it at z = p.z + 2. Without the move both points would coincide.
  owner->place(vector3d(2, 50, 0));
  ASSERT_TRUE(q().choose_swing_anchor());
  EXPECT_EQ(record().entity, wire->handle);
  EXPECT_NEAR(record().anchor_point.x, 1.0f, 1e-3f) << "the anchor is the wire's point nearest the sweet point";
  EXPECT_NEAR(record().hook_point.x, 2.0f, 1e-3f) << "the hand hooks where the wire crosses the hero's plane";
  EXPECT_NEAR(record().hook_point.z, p.z + 2.0f, 1e-3f);
}

// Over the generated city block from seeded poses: every anchor chosen lies
// within the pull-in distance of the sweet point, its web is no longer than
// the way there and never below the floor, and a miss writes nothing.
TEST_F(HeroSwingAnchor, OverAGeneratedBlockEveryChoiceStaysNearTheSweetPoint) {
  // Fixed seeds give the same block and the same poses on each run, so the pose number in a
  // failure message can be found again.
  anchor_block block(7);
  block.install();
  // The block's anchors sit on roof edges, off the narrow default cone.
  sp().sweet_cone_cos = 0.3f;
  sp().set_min_web_length(5.0f);
  sp().set_max_web_length(80.0f);
  uint32_t chosen = 0, total = 0;
  for (const float miss : {0.0f, 1.0f})
    for (const anchor_block_pose& pose : block.poses(150, 5)) {
      ++total;
      q().web_value_c = miss;
      owner->place(pose.position);
      move(pose.velocity);
      // The sweet spot reads its speed from this field, so it is filled to match the flat part of
      // the velocity just set.
      q().swing_state_value = vector3d_flat(pose.velocity).length();
      // The stick down the street the hero runs along.
      const vector3d along = pose.position.x == std::floor(pose.position.x / 40) * 40 ? vector3d(0, 0, 1)
                                                                                       : vector3d(1, 0, 0);
      // Full magnitude keeps the reference equal to along, as sweet_point assumes. along is +z
      // where x is exactly a multiple of 40 and +x otherwise.
      stick.magnitude = 1.0f;
      stick.ground_direction = along;
      const spot s = sweet();
      const vector3d p = sweet_point(s.angle, s.length, along);
      // Cleared for each pose, then marked with a length no choice can write, so that a miss
      // proves it left the record alone.
      record() = hero_hand_record{};
      record().web_length = -5.0f;
      if (!q().choose_swing_anchor()) {
        EXPECT_EQ(record().web_length, -5.0f) << "pose " << total;
        continue;
      }
      ++chosen;
      EXPECT_LE(vector3d_distance(record().anchor_point, p), 10.0f + 15.0f * miss + 1e-3f) << "pose " << total;
      const float way = vector3d_distance(record().anchor_point, pose.position);
      EXPECT_GE(record().web_length, 0.0001f) << "pose " << total;
      EXPECT_LE(record().web_length, way + 1e-3f) << "pose " << total;
      EXPECT_LE(sp().current_web_length, sp().max_dynamic_sweet_length) << "pose " << total;
    }
  // The hero's sweet spot sits high over the street, where few roofs reach;
  // the poses that find one are the ones checked above.
  EXPECT_GT(chosen, 0u);
  EXPECT_LT(chosen, total);
}

// ---- the special anchors ----

TEST_F(HeroSwingAnchor, AnArcCarriesTheHeroDownOntoTheWebTarget) {
  // The web hangs straight above the target and the hero starts on the same circle, so its length
  // is distance / (2 x sin(below)): 30 degrees gives 40 for a distance of 40. At a distance of 10
  // it is 10, under the shortest arc of 12; 60 at 10 degrees gives about 173, too long. A bad
  // direction keeps the target for a later try, a bad length drops it.
  const struct {
    const char* name;
    float below;     // degrees below the horizontal
    float distance;
    uint32_t mode;
    vector3d velocity;
    bool attaches;
    bool target_kept;
    float web;
  } rows[] = {
      {"30 below at 40: a web of 40", 30, 40, 0, {0, 0, 0}, true, true, 40},
      {"30 below at 50: 50, not capped", 30, 50, 0, {0, 0, 0}, true, true, 50},
      {"level ahead: refused, kept", 0, 40, 0, {0, 0, 0}, false, true, 0},
      {"50 below: refused, kept", 50, 40, 0, {0, 0, 0}, false, true, 0},
      {"a fall much steeper than the way: refused, kept", 11.5f, 40, 0, {0, -20, 0}, false, true, 0},
      {"too short an arc drops the target", 30, 10, 0, {0, 0, 0}, false, false, 0},
      {"too long an arc drops the target", 10, 60, 0, {0, 0, 0}, false, false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    owner->place(vector3d(0, 50, 0));
    move(r.velocity);
    const vector3d t(0, 50 - r.distance * std::sin(r.below * deg), r.distance * std::cos(r.below * deg));
    // Set again for each row, because the rows with a bad length drop the target.
    q().set_target_slot_3_point(&t, r.mode);
    record() = hero_hand_record{};
    EXPECT_EQ(q().attach_web_target_anchor(), r.attaches);
    EXPECT_EQ(q().has_target_slot_3(), r.target_kept);
    if (!r.attaches) continue;
    EXPECT_NEAR(record().web_length, r.web, 1e-3f);
    EXPECT_NEAR(sp().current_web_length, r.web, 1e-3f);
    EXPECT_NEAR(record().anchor_point.x, t.x, 1e-3f);
    EXPECT_NEAR(record().anchor_point.z, t.z, 1e-3f) << "straight above the target";
    EXPECT_NEAR(record().anchor_point.y, t.y + r.web, 1e-3f);
    // The anchor is a bare point in the air, so the record names no entity.
    EXPECT_EQ(record().entity, 0u);
  }
}

TEST_F(HeroSwingAnchor, TheWebTargetsHeightModeMovesThePoint) {
  const struct {
    uint32_t mode;
    float shift;
  } rows[] = {{1, -1.0f}, {2, 0.25f}, {3, 3.0f}, {7, 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    const vector3d t(0, 30, 34.641016f);
    q().set_target_slot_3_point(&t, r.mode);
    ASSERT_TRUE(q().attach_web_target_anchor());
    // The web hangs straight down onto the target, so anchor height less web length is the
    // target's height in use. The web itself varies with the mode, which is why it isn't compared:
    // raised by 3, it grows from 40 to about 43.8.
    EXPECT_NEAR(record().anchor_point.y - record().web_length, 30 + r.shift, 1e-3f);
  }
}

TEST_F(HeroSwingAnchor, TheWebTargetIsTriedBeforeTheSearch) {
  const vector3d p = sweet_point(0.5237733f, 40.01f);
  // Right on the sweet point, where a search would surely favour it; the empty entity below shows
  // that the web target came first.
  marker(p);
  const vector3d t(0, 30, 34.641016f);
  q().set_target_slot_3_point(&t, 0);
  ASSERT_TRUE(q().choose_swing_anchor());
  EXPECT_EQ(record().entity, 0u);
  EXPECT_NEAR(record().web_length, 40.0f, 1e-3f);
}

TEST_F(HeroSwingAnchor, AVirtualAnchorHangsInTheAirBySpeedHeightAndFall) {
  // The floor is a distance below the hero at 10, so 60 puts the ground at -50. The velocity
  // counts as it stands, without the tenth of a second's gravity the sweet spot adds: -40 here
  // against -36.815 there for the same sine of -0.8.
  const struct {
    const char* name;
    vector3d velocity;
    float floor;
    vector3d facing;  // the hero's z axis (the stick idle: the frame looks along it... unless given)
    float magnitude;
    vector3d stick;
    float length, angle;  // degrees
  } rows[] = {
      {"still near the ground", {0, 0, 0}, 2, {0, 0, 1}, 0, {0, 0, 0}, 30, 35},
      {"no floor found", {0, 0, 0}, -1, {0, 0, 1}, 0, {0, 0, 0}, 30, 35},
      {"fast and high", {0, 0, 60}, 60, {0, 0, 1}, 0, {0, 0, 0}, 50, 45},
      // m = 1/2; the descent weight 0.8 blends towards the fall's angle,
      // 57.29578 cos(asin(-0.8)) + 5 read as degrees.
      {"falling at 40", {30, -40, 0}, 2, {0, 0, 1}, 0, {0, 0, 0}, 26, 0.2f * 40 + 0.8f * (57.29578f * 0.6f + 5)},
      {"the stick across the facing", {0, 0, 0}, 2, {0, 0, 1}, 1, {1, 0, 0}, 25, 40},
      {"the stick behind", {0, 0, 0}, 2, {0, 0, 1}, 1, {0, 0, -1}, 30, 40},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    move(r.velocity);
    // The floor that far below him (none within the probe's 1000 for -1).
    world->ground = r.floor >= 0.0f ? 10.0f - r.floor : -2000.0f;
    stick.magnitude = r.magnitude;
    stick.ground_direction = r.stick;
    owner->place(vector3d(0, 10, 0));
    // One call fills both hands with the same point, and the loop below checks each of them.
    EXPECT_EQ(q().attach_virtual_anchor(), 2);
    const vector3d forward = r.magnitude > 0 ? r.stick : r.facing;
    // Still near the ground, 30 at 35 degrees gives about (0, 27.21, 24.57) from a hero at 10.
    const vector3d expected = vector3d(forward.x * r.length * std::cos(r.angle * deg),
                                       10 + r.length * std::sin(r.angle * deg),
                                       forward.z * r.length * std::cos(r.angle * deg));
    for (int hand = 0; hand < 2; ++hand) {
      EXPECT_NEAR(record(hand).web_length, r.length, 1e-3f);
      EXPECT_NEAR(record(hand).anchor_point.x, expected.x, 1e-3f);
      EXPECT_NEAR(record(hand).anchor_point.y, expected.y, 1e-3f);
      EXPECT_NEAR(record(hand).anchor_point.z, expected.z, 1e-3f);
      EXPECT_EQ(record(hand).entity, 0u);
    }
    EXPECT_NEAR(sp().current_web_length, r.length, 1e-3f);
  }
}

// ---- the reel ----

class HeroWebReel : public HeroSwingAnchor {
 protected:
  // Adds a taut web to the scene: fixed at a height of 30, 20 long, with the hero at its lower end
  // at 10. Without an anchor handle the position alone says where it hangs. The length and its
  // limit start equal.
  void SetUp() override {
    HeroSwingAnchor::SetUp();
    line = q().webs[0];
    line->anchor.anchor_handle = 0;
    line->anchor.anchor_position = vector3d(0, 30, 0);
    line->anchor.length = 20.0f;
    line->length_limit = 20.0f;
    owner->place(vector3d(0, 10, 0));
  }
  // Points at the hero's own first web; the fixture doesn't own it.
  web_line* line = nullptr;
};

TEST_F(HeroWebReel, HoldingTheReelClimbsTwelvePerSecondNeverBelowTwelve) {
  // The tally is shared across the run, so earlier reeling has to be cleared before the sums are
  // compared.
  web_reel_tally_reset();
  set_command(80, true, false, false);
  // The velocity runs across the web, so the slowdown shows in z. Taking in 6 of 20 leaves a
  // factor of 0.65 x 14 / 20 + 0.35 = 0.805, a change of about -1.95.
  move(vector3d(0, 0, 10));
  q().reel_web(0.5f, line);
  EXPECT_FLOAT_EQ(line->anchor.length, 14.0f);
  EXPECT_FLOAT_EQ(line->length_limit, 14.0f);
  vector3d at;
  owner->get_abs_position(at);
  EXPECT_FLOAT_EQ(at.y, 16.0f) << "the hero moves with the web's end";
  // The velocity change waits for the physics step.
  EXPECT_NEAR(physical->pending_velocity_change.z, 10 * (0.65f * 14 / 20 + 0.35f - 1), 1e-4f);

  // A full second would take in 12 and leave 2; the shortest length stops it at 12. Only 2 are
  // taken in, so the hero rises 2 and the tally comes to 6 + 2 = 8.
  q().reel_web(1.0f, line);
  EXPECT_FLOAT_EQ(line->anchor.length, 12.0f);
  owner->get_abs_position(at);
  EXPECT_FLOAT_EQ(at.y, 18.0f);
  // The run's reel figures hold what the two steps took in.
  EXPECT_EQ(web_reel_tally_get().steps, 2u);
  EXPECT_FLOAT_EQ(web_reel_tally_get().taken_in, 8.0f);
  EXPECT_FLOAT_EQ(web_reel_tally_get().let_out, 0.0f);
}

TEST_F(HeroWebReel, AFollowedTargetWithinHalfAUnitLeavesTheWebAlone) {
  q().set_airborne_hint(true);
  anchor_marker* target = made->marker_at(vector3d(0, 30, 0));
  q().current_target = target->handle;
  // The step is the frame's time, 0.5 here, and not the reel's 12 per second. It is the same
  // however large the gap: 3 short and 0.7 short both end at 19.5.
  const struct {
    const char* name;
    float distance;  // of the target from the web's anchor
    float length;
  } rows[] = {
      {"inside the band", 20.4f, 20.0f},
      {"just inside below", 19.6f, 20.0f},
      {"shorter: down by dt", 17.0f, 19.5f},
      {"longer: up by dt", 23.0f, 20.5f},
      {"0.7 short: still by dt", 19.3f, 19.5f},
      {"0.3 short: inside the band", 19.7f, 20.0f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The row before may have changed the length and carried the hero along, so both start over.
    line->anchor.length = 20.0f;
    owner->place(vector3d(0, 10, 0));
    // The web hangs from a height of 30, so this puts the target exactly the row's distance
    // beneath it. The matrix is written directly, which keeps the target's handle.
    target->world_po->m[3][1] = 30 - r.distance;
    q().reel_web(0.5f, line);
    EXPECT_NEAR(line->anchor.length, r.length, 1e-4f);
  }
}

TEST_F(HeroWebReel, NothingHappensInAJumpOrWithoutALength) {
  web_reel_tally_reset();
  set_command(80, true, false, false);
  q().state_id = hero_state_jump;
  q().reel_web(0.5f, line);
  EXPECT_FLOAT_EQ(line->anchor.length, 20.0f);
  // Out of the jump before the length goes to zero, so that the missing length alone has to stop
  // the reel.
  q().state_id = hero_state_swing;
  line->anchor.length = 0.0f;
  q().reel_web(0.5f, line);
  EXPECT_EQ(line->anchor.length, 0.0f);
  EXPECT_EQ(web_reel_tally_get().steps, 0u) << "no step changed a web";
}

// ---- the small queries ----

TEST_F(HeroSwingAnchor, TargetsAreInReachByKindRangeAndCone) {
  anchor_marker* t = made->marker_at(vector3d(0, 50, 0));
  // The lock-on target has the longer range, between 19 and 21, and no cone. Others must be nearer
  // and ahead. A held swing trades range for width: (6, -4) is about 7.2 away and 124 degrees off
  // the facing, inside 135, while 8 straight ahead is refused.
  const struct {
    const char* name;
    bool current, hold;
    vector3d at, velocity;
    bool reach;
  } rows[] = {
      {"the lock-on target behind, at 19", true, false, {0, 50, -19}, {0, 0, 0}, true},
      {"the lock-on target at 21", true, false, {0, 50, -21}, {0, 0, 0}, false},
      {"another target ahead at 9", false, false, {0, 50, 9}, {0, 0, 0}, true},
      {"another target at 11", false, false, {0, 50, 11}, {0, 0, 0}, false},
      {"another target at 9 behind", false, false, {0, 50, -9}, {0, 0, 0}, false},
      {"moving away, a target ahead is out of the cone", false, false, {0, 50, 9}, {0, 0, -5}, false},
      {"moving ahead, a target behind still counts ahead", false, false, {0, 50, -9}, {0, 0, 5}, true},
      {"a held swing: 7.5 within 135 degrees", false, true, {6, 50, -4}, {0, 0, 0}, true},
      {"a held swing: 8 is too far", false, true, {0, 50, 8}, {0, 0, 0}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    t->world_po->m[3][0] = r.at.x, t->world_po->m[3][1] = r.at.y, t->world_po->m[3][2] = r.at.z;
    q().current_target = r.current ? t->handle : 0;
    // swing_hold() gives access to the field itself, and the row has to clear it as well as set
    // it.
    q().swing_hold() = r.hold ? 1 : 0;
    move(r.velocity);
    EXPECT_EQ(q().is_target_in_reach(t->handle, nullptr), r.reach);
  }
  EXPECT_FALSE(q().is_target_in_reach(0x777, nullptr));
}

TEST_F(HeroSwingAnchor, WallModeAndTheScoreFactor) {
  // The casts give the list one element type, which the loop needs; the states by name are not
  // plain integers.
  for (int32_t s : {int32_t{hero_state_crawl}, int32_t{hero_state_wall_sprint}, int32_t{17}}) {
    q().state_id = s;
    EXPECT_TRUE(q().is_in_wall_mode()) << s;
  }
  // Fighting counts as wall mode only with the flag set and its timer run out, so the flag stays
  // on and the timer alone changes between the two checks.
  q().state_id = hero_state_combat;
  q().timed_flags.flag_a = 1;
  q().timed_flags.timer_a = 0.0f;
  EXPECT_TRUE(q().is_in_wall_mode()) << "fighting while timed enable a holds";
  q().timed_flags.timer_a = 0.5f;
  EXPECT_FALSE(q().is_in_wall_mode()) << "its timer still running";
  q().state_id = hero_state_swing;
  EXPECT_FALSE(q().is_in_wall_mode());
  // A factor of 1 leaves an anchor's score as it is.
  EXPECT_EQ(q().get_anchor_score_factor(vector3d(1, 2, 3), 0, 0.3f), 1.0f);
}

}  // namespace
