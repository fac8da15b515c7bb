/*
 * Checks the arc formulas against worked numbers and their edge cases, then flies one computed
 * launch through the basic driver to see that it meets its target. The sphere tests run in the
 * generated city of the query fixture and use the roof of one building as a surface of known
 * height. Expected values hold for 9.8 units per second squared at a multiplier of 1.
 */
#include "interfaces/physical/launch_arcs.h"

#include <gtest/gtest.h>

#include <memory>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_driver.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

TEST(LaunchArcs, TheLaunchVectorOfTheWorkedExample) {
  vector3d v;
  calc_launch_vector(v, vector3d(0, 0, 0), vector3d(10, 0, 0), 5.0f, 1.0f);
  EXPECT_NEAR(v.y, 9.899f, 1e-3f);
  EXPECT_NEAR(10.0f / v.x, 2.020f, 1e-3f) << "the flight time";
  EXPECT_NEAR(v.x, 4.950f, 1e-3f);
  EXPECT_EQ(v.z, 0.0f);
}

TEST(LaunchArcs, LaunchVectorEdges) {
  const struct {
    const char* name;
    vector3d start, target;
    float apex, m;
    vector3d expect;
  } cases[] = {
      // The apex is raised to the higher end (4): a rise of 4 at G = 9.8.
      {"apex below the target", vector3d(0, 0, 0), vector3d(0, 4, 0), 1.0f, 1.0f, vector3d(0, 8.854377f, 0)},
      {"no gravity", vector3d(0, 0, 0), vector3d(10, 0, 0), 5.0f, 0.0f, vector3d(0, 0, 0)},
      {"negative gravity", vector3d(0, 0, 0), vector3d(10, 0, 0), 5.0f, -1.0f, vector3d(0, 0, 0)},
  };
  for (const auto& c : cases) {
    // Filled with 9 so that a call that left its output alone would fail the zero cases.
    vector3d v(9, 9, 9);
    calc_launch_vector(v, c.start, c.target, c.apex, c.m);
    EXPECT_NEAR(v.x, c.expect.x, 1e-4f) << c.name;
    EXPECT_NEAR(v.y, c.expect.y, 1e-4f) << c.name;
    EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y)) << c.name;
  }
}

TEST(LaunchArcs, VelocityForTimeRiseAndRange) {
  vector3d v(9, 9, 9);
  // The time is exactly the limit, which still counts as too short.
  calc_velocity_for_time(v, vector3d(0, 0, 0), vector3d(1, 1, 1), 0.0001f, 1.0f);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  // Over 2 s the way across gives 2 / 2 and 4 / 2, and staying level needs 0.5 * 9.8 * 2 = 9.8
  // upwards.
  calc_velocity_for_time(v, vector3d(0, 0, 0), vector3d(2, 0, 4), 2.0f, 1.0f);
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.z, 2.0f);
  EXPECT_FLOAT_EQ(v.y, 9.8f);

  // Both arcs take 1 s to the top: a rise of 9.8 - 4.9, and a range of 5 (the length of 3, 4)
  // times 2 s.
  EXPECT_NEAR(calc_arc_rise(vector3d(0, 9.8f, 0), 1.0f), 4.9f, 1e-5f);
  EXPECT_NEAR(calc_arc_range(vector3d(3, 9.8f, 4), 1.0f), 10.0f, 1e-5f);
  for (const vector3d& down : {vector3d(1, 0, 0), vector3d(1, -1, 0)}) {
    EXPECT_EQ(calc_arc_rise(down, 1.0f), 0.0f);
    EXPECT_EQ(calc_arc_range(down, 1.0f), 0.0f);
  }
  EXPECT_EQ(calc_arc_rise(vector3d(0, 1, 0), 0.0f), 0.0f) << "no gravity: no arc";
}

TEST(LaunchArcs, JumpArcRules) {
  const vector3d down(0, -1, 0), ahead(0, 0, 1);
  vector3d flat, v;
  calc_jump_arc(flat, ahead, 1.0f, 4.0f, 1.0f, down, 0.0f, 0.0f);
  // vup = sqrt(2 G H), flight 2 vup / G, speed distance / flight.
  const float up = std::sqrt(2.0f * 9.8f);
  EXPECT_NEAR(flat.y, up, 1e-4f);
  EXPECT_NEAR(flat.z, 4.0f / (2.0f * up / 9.8f), 1e-4f);
  EXPECT_NEAR(flat.x, 0.0f, 1e-6f);

  calc_jump_arc(v, ahead, 1.0f, 4.0f, 1.0f, down, 2.0f, 0.0f);
  EXPECT_NEAR(v.y, 2.0f * flat.y, 1e-4f) << "drag 2 doubles the velocity";
  EXPECT_NEAR(v.z, 2.0f * flat.z, 1e-4f);

  // The longer flight covers the same distance of 4, so the speed across falls from about 4.43 to
  // 2.95.
  calc_jump_arc(v, ahead, 1.0f, 4.0f, 1.0f, down, 0.0f, -3.0f);
  EXPECT_NEAR(v.y, flat.y, 1e-4f) << "a drop changes only the flight time";
  EXPECT_LT(v.z, flat.z);

  calc_jump_arc(v, ahead, 0.0f, 4.0f, 1.0f, down, 0.0f, 0.0f);
  EXPECT_NEAR(v.y, std::sqrt(2.0f * 9.8f * 0.0001f), 1e-6f) << "height 0 is 0.0001";

  // Without gravity the flight time stays 0, and the speed across is set to 0 rather than divided
  // by it.
  calc_jump_arc(v, ahead, 1.0f, 4.0f, 0.0f, down, 0.0f, 0.0f);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);

  // Any gravity direction: along x the "up" is +x.
  calc_jump_arc(v, vector3d(0, 1, 1), 1.0f, 4.0f, 1.0f, vector3d(-2, 0, 0), 0.0f, 0.0f);
  // The gravity vector has length 2 here: only its direction counts, as the strength comes from
  // the multiplier.
  EXPECT_NEAR(v.x, up, 1e-4f);
}

class LaunchArcFlight : public entity_test::world_fixture {};

// Steps the driver at 120 frames per second. The arc climbs 6 and falls 4, about 2.0 s or 241
// frames at a multiplier of 1, so 400 frames leave room for the landing.
TEST_F(LaunchArcFlight, AnArcFlownByTheBasicDriverLandsOnItsTarget) {
  actor body(string_hash("thrown"), 0);
  body.flags |= 0x40;
  test_district place;
  entity_test::add_entity(&place, &body);
  auto* pi = create_physical_interface_on_demand(&body);
  pi->set_gravity_enabled(true);
  const vector3d start(0, 0, 0), target(10, 2, -4);
  vector3d v;
  calc_launch_vector(v, start, target, 6.0f, pi->get_gravity());
  matrix4x4 po;
  po.set_identity();
  po_set_position(po, start);
  bool rising = true;
  // Stays huge unless the body starts to fall, so a body that only climbs fails the check below.
  float best = 1e9f;
  for (int frame = 0; frame < 400; ++frame) {
    matrix4x4 out;
    vector3d v_out;
    pi->driver->integrate(pi, 1.0f / 120.0f, po, v, out, v_out);
    po = out;
    v = v_out;
    if (v.y < 0.0f) rising = false;
    // The distance counts on the way down only, and the closest frame is kept because a step
    // rarely ends exactly on the target.
    if (!rising) best = std::min(best, v3_sub(po_position(po), target).length());
    if (!rising && po_position(po).y < target.y) break;
  }
  EXPECT_LT(best, 0.1f);
  entity_test::remove_entity(&place, &body);
}

class KeepSphere : public query_test::query_fixture {};

TEST_F(KeepSphere, FreeSpaceZeroIterationsAndAPushOffARoof) {
  vector3d out;
  const vector3d sky(0, 500, 0);
  EXPECT_TRUE(keep_sphere_in_world(sky, 1.0f, out));
  EXPECT_EQ(out.y, 500.0f);

  const city_building& b = city->building(city->centre_region(), 0);
  // The top face of the building, from which the depth of the overlap is known.
  const float roof = b.centre[1] + b.half_extents[1];
  const vector3d sunk(b.centre[0], roof + 0.5f, b.centre[2]);
  EXPECT_TRUE(keep_sphere_in_world(sunk, 1.0f, out, 0)) << "no iterations, no test";
  EXPECT_EQ(out.y, sunk.y);

  // The centre lies 0.5 above the roof with radius 1, so the push is 1 - 0.5 + 0.01 = 0.51 and
  // ends 1.01 above it.
  ASSERT_TRUE(keep_sphere_in_world(sunk, 1.0f, out, 10));
  EXPECT_NEAR(out.y, roof + 1.01f, 1e-3f) << "pushed out by the overlap plus 0.01";

  // Deep inside the building one push is not enough.
  const vector3d deep(b.centre[0], b.centre[1], b.centre[2]);
  // The single push is never tested again, so the call fails and puts the centre back.
  EXPECT_FALSE(keep_sphere_in_world(deep, 1.0f, out, 1));
  EXPECT_EQ(out.y, deep.y) << "back at the centre";

  // Three times 20 is 60 and meets the cap, while three times 2 stays below it.
  EXPECT_FLOAT_EQ(keep_sphere_gather_radius(20.0f), 28.867514f);
  EXPECT_FLOAT_EQ(keep_sphere_gather_radius(2.0f), 6.0f);
}

}  // namespace
