/*
 * Checks wheel set-up, input rules, steering geometry, poses and contacts on a four-wheel car,
 * then drives one through the solver. Most tests build a fresh car, whose constructor adds the
 * wheels to a world of its own, and compare the wheel records after a call or two. Tests of the
 * steering geometry set steering_angle directly and the steering rate to 0, which holds the angle
 * during update_steering. The last test runs whole frames in the order steering, inputs, contacts,
 * step, and compares two final chassis poses for exact equality.
 */
#include "physics/engine/constraints/phys_vehicle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/phys_test_world.h"

namespace {

using phys_test::make_body;
using phys_test::scoped_world;

// In the record's order: radius, longitudinal and lateral friction, stiffness, damping, travel,
// force point lift. The set-up test expects the 0.35, 0.25 and 0.1 from here.
const rbc_wheel_settings settings{0.35f, 1.2f, 1.0f, 40000.0f, 3000.0f, 0.25f, 0.1f};
const vector4 down{0, -1, 0, 0};
const vector4 axle{1, 0, 0, 0};

// A car: front wheels steerable, rear driven and on the handbrake, all on
// the foot brake; z forward, the front axle's centre the reference point.
struct car {
  // Members are initialised in the order they are declared, so the world must stay above the
  // chassis that make_body puts into it.
  scoped_world world;
  rigid_body* chassis = make_body(0, 1, 0);
  // The braces zero the slots and wheel_count, which init leaves alone; the constructor therefore
  // needs no clear_wheels before its first add.
  phys_vehicle v{};

  explicit car(float rear_radius = 0.35f) {
    // Handbrake 6000, foot brake 8000, drive speed 200 at strength 4, coast brake 500, then
    // steering limit 0.7 and rate 4.5. The wheelbase of 2.6 matches the hubs at z = 1.3 and -1.3,
    // which puts the turning centre on the rear axle's line.
    v.init(6000, 8000, 200, 4, 500, settings.radius, 0.7f, 4.5f, vector4(0, -0.4f, 1.3f, 0), 2.6f);
    rbc_wheel_settings rear = settings;
    rear.radius = rear_radius;
    // The order matters to the tests: wheels 0 and 1 are the front pair, even indices sit at x =
    // -0.8, and index + 2 is the rear wheel on the same side.
    add({-0.8f, -0.4f, 1.3f, 0}, settings, rbc_wheel_steerable | rbc_wheel_foot_brake);
    add({0.8f, -0.4f, 1.3f, 0}, settings, rbc_wheel_steerable | rbc_wheel_foot_brake);
    add({-0.8f, -0.4f, -1.3f, 0}, rear, rbc_wheel_driven | rbc_wheel_handbrake | rbc_wheel_foot_brake);
    add({0.8f, -0.4f, -1.3f, 0}, rear, rbc_wheel_driven | rbc_wheel_handbrake | rbc_wheel_foot_brake);
  }
  rbc_wheel* add(const vector4& hub, const rbc_wheel_settings& s, uint32_t bits) {
    return v.add_wheel(chassis, hub, down, axle, s, bits, 0.0f, false);
  }
  rbc_wheel* wheel(int i) const { return v.slots[i]; }
};

TEST(PhysVehicle, SetUpStoresTheWheelAndItsBitsAndTheRefusalsMakeNothing) {
  car c;
  ASSERT_EQ(c.v.wheel_count, 4);
  EXPECT_EQ(c.v.wheels, c.v.slots);
  rbc_wheel* w = c.wheel(2);
  EXPECT_EQ(w->a, c.chassis);
  EXPECT_EQ(w->b, nullptr);
  EXPECT_EQ(w->radius, 0.35f);
  EXPECT_EQ(w->suspension_travel, 0.25f);
  EXPECT_EQ(w->force_point_lift, 0.1f);
  EXPECT_EQ(w->drive_speed_scale, 1.0f);
  EXPECT_EQ(w->drive_strength_scale, 1.0f);
  EXPECT_EQ(w->mode, rbc_wheel_mode_brake);
  EXPECT_EQ(w->flags, rbc_wheel_driven | rbc_wheel_handbrake | rbc_wheel_foot_brake);
  // Neither add_wheel nor rbc_wheel_setup writes the pulses, so this value has to come from the
  // allocation.
  EXPECT_EQ(w->pulse[1].stamp, phys_pulse_sum_none);
  EXPECT_EQ(c.world.world->wheels.count, 4);

  // A fifth wheel and wheels of no radius are refused before any record is
  // taken from the pool.
  EXPECT_EQ(c.add({0, 0, 0, 0}, settings, 0), nullptr);
  EXPECT_EQ(c.world.world->wheels.count, 4);
  // With the count at 4 the full-vehicle check would refuse first and hide the radius check. Slot
  // 3 still holds its wheel, and a refusal returns before the slot is written, so restoring the
  // count below is enough.
  c.v.wheel_count = 3;  // room for one more
  rbc_wheel_settings flat = settings;
  for (float r : {0.0f, -0.35f, NAN}) {
    flat.radius = r;
    EXPECT_EQ(c.add({0, 0, 0, 0}, flat, 0), nullptr) << r;
    EXPECT_EQ(c.world.world->wheels.count, 4) << r;
    // The axle is passed as the hub on purpose: had the refused call written anything, hub.x would
    // read 1 and not -0.8.
    EXPECT_FALSE(rbc_wheel_setup(c.wheel(0), axle, down, axle, flat)) << r;
    EXPECT_EQ(c.wheel(0)->radius, 0.35f) << r << ": a refused set-up leaves the wheel";
    EXPECT_EQ(c.wheel(0)->hub.x, -0.8f) << r;
  }
  c.v.wheel_count = 4;

  // An empty pool gives no wheel; the vehicle keeps the ones it has.
  phys_mem_info info = phys_test::small_info();
  // Room for two wheels: the third and fourth add_wheel calls below return null and must not
  // advance wheel_count.
  info.m_num_rbc_wheel = 2;
  scoped_world small(info);
  phys_vehicle v{};
  v.init(0, 0, 200, 1, 0, 0.35f, 0.7f, 4.5f, vector4(0, 0, 0, 0), 2.6f);
  rigid_body* body = make_body();
  for (int i = 0; i < 4; ++i) v.add_wheel(body, vector4(0, 0, 0, 0), down, axle, settings, 0, 0.0f, true);
  EXPECT_EQ(v.wheel_count, 2);
  EXPECT_EQ(phys_test::reports().size(), 0u) << "may fail: no line";
}

// The car's wheels carry different bits, so one input can give two results. With handbrake and
// foot brake both held, the rear wheels match the handbrake rule first and get 6000, while the
// front ones, without that bit, fall through to the foot brake's 8000.
TEST(PhysVehicle, InputsPickTheFirstRuleThatMatchesPerWheel) {
  struct {
    const char* name;
    uint32_t inputs;
    uint32_t front_mode, rear_mode;
    float front_value, rear_value;  // brake strength, or drive angular speed
  } cases[] = {
      {"no input rolls freely", 0, rbc_wheel_mode_brake, rbc_wheel_mode_brake, 0, 0},
      {"coast brake", phys_vehicle_input_coast_brake, rbc_wheel_mode_brake, rbc_wheel_mode_brake, 500, 500},
      {"forward", phys_vehicle_input_forward, rbc_wheel_mode_brake, rbc_wheel_mode_drive, 0, 200},
      {"reverse", phys_vehicle_input_reverse, rbc_wheel_mode_brake, rbc_wheel_mode_drive, 0, -200},
      {"handbrake and forward", phys_vehicle_input_handbrake | phys_vehicle_input_forward, rbc_wheel_mode_brake,
       rbc_wheel_mode_brake, 0, 6000},
      {"foot brake and forward", phys_vehicle_input_foot_brake | phys_vehicle_input_forward, rbc_wheel_mode_brake,
       rbc_wheel_mode_brake, 8000, 8000},
      {"handbrake and foot brake", phys_vehicle_input_handbrake | phys_vehicle_input_foot_brake,
       rbc_wheel_mode_brake, rbc_wheel_mode_brake, 8000, 6000},
      {"forward before reverse", phys_vehicle_input_forward | phys_vehicle_input_reverse, rbc_wheel_mode_brake,
       rbc_wheel_mode_drive, 0, 200},
  };
  // A new car per case, since mode and strengths would otherwise carry over from the case before.
  for (const auto& k : cases) {
    car c;
    c.v.inputs = k.inputs;
    c.v.apply_inputs();
    for (int i = 0; i < 4; ++i) {
      const rbc_wheel* w = c.wheel(i);
      const bool front = i < 2;
      EXPECT_EQ(w->mode, front ? k.front_mode : k.rear_mode) << k.name << " wheel " << i;
      const float value = front ? k.front_value : k.rear_value;
      // The mode decides which field the expected value is compared with; a driven wheel may still
      // hold an older brake strength.
      if (w->mode == rbc_wheel_mode_drive) {
        EXPECT_EQ(w->drive_angular_speed, value) << k.name << " wheel " << i;
        EXPECT_EQ(w->drive_strength, 4.0f) << k.name << " wheel " << i;
      } else {
        EXPECT_EQ(w->brake_strength, value) << k.name << " wheel " << i;
      }
    }
  }
}

TEST(PhysVehicle, TheSteeringAngleFollowsTheInputsAtTheSteeringRate) {
  car c;
  c.v.steering_input[0] = 0.6f;
  c.v.steering_input[1] = 0.9f;  // summed and clamped to 1
  // One step is 4.5 * 0.05 = 0.225 towards 0.7 * 1. After 0.675 only 0.025 remains, so the fourth
  // step stops at 0.7 and the fifth does not move.
  const float expected[] = {0.225f, 0.45f, 0.675f, 0.7f, 0.7f};
  for (float e : expected) {
    c.v.update_steering(0.05f);
    EXPECT_NEAR(c.v.steering_angle, e, 1e-6f);
  }
  c.v.steering_input[0] = c.v.steering_input[1] = 0.0f;
  // Released inputs make the target 0, approached at the same rate: 0.7 - 0.225 = 0.475.
  c.v.update_steering(0.05f);
  EXPECT_NEAR(c.v.steering_angle, 0.475f, 1e-6f);
  c.v.steering_input[0] = -0.5f;  // towards -0.35
  // A step of 4.5 exceeds the remaining 0.825, so the angle lands on its target without
  // overshooting.
  c.v.update_steering(1.0f);
  EXPECT_NEAR(c.v.steering_angle, -0.35f, 1e-6f);
}

// The angle of -0.005 sits exactly on the limit and still counts as straight, as the code asks for
// more than the limit. The cases with an angle of 0.5 would steer hard but for their wheelbase.
TEST(PhysVehicle, StraightAheadResetsEveryAxleAndScalesByTheRadius) {
  struct {
    const char* name;
    float angle;
    float wheelbase;
  } cases[] = {{"angle 0.004", 0.004f, 2.6f}, {"angle -0.005", -0.005f, 2.6f}, {"no wheelbase", 0.5f, 0.0f},
               {"negative wheelbase", 0.5f, -1.0f}};
  for (const auto& k : cases) {
    car c(0.5f);  // larger rear wheels
    // A turned unit axle on all four wheels, so the checks also show that the unsteered rear ones
    // are reset.
    for (int i = 0; i < 4; ++i) c.wheel(i)->axle = vector4(0.6f, 0, 0.8f, 0);
    c.v.wheelbase = k.wheelbase;
    c.v.steering_angle = k.angle;
    // Makes the permitted step 0, so the full steering input set next cannot move the angle away
    // from the case's value.
    c.v.steering_rate = 0.0f;  // the angle stays
    c.v.steering_input[0] = 1.0f;
    c.v.update_steering(0.05f);
    for (int i = 0; i < 4; ++i) {
      const rbc_wheel* w = c.wheel(i);
      EXPECT_EQ(w->axle.x, 1.0f) << k.name << " wheel " << i;
      EXPECT_EQ(w->axle.z, 0.0f) << k.name << " wheel " << i;
      // Front wheels have the reference radius, giving 1; the rear ones get 0.35 / 0.5 = 0.7.
      // Going straight, speed and strength use the same scale, without the division by the mean
      // that turning applies.
      const float scale = i < 2 ? 1.0f : 0.35f / 0.5f;
      EXPECT_FLOAT_EQ(w->drive_speed_scale, scale) << k.name << " wheel " << i;
      EXPECT_FLOAT_EQ(w->drive_strength_scale, scale) << k.name << " wheel " << i;
    }
  }
}

TEST(PhysVehicle, AckermannPointsTheSteerableAxlesAtTheTurningCentre) {
  for (float angle : {0.3f, -0.3f}) {
    car c;
    c.v.steering_angle = angle;
    // The inputs are zero, so with any positive rate the angle would be pulled back towards 0
    // before the geometry is worked out.
    c.v.steering_rate = 0.0f;
    c.v.update_steering(0.05f);
    // The turning centre lies on the rear axle's line, R to the side.
    const float R = 2.6f / std::tan(angle);
    // The reference point has x = 0, so the centre's x is R itself: about 8.41 for 0.3 and -8.41
    // for -0.3.
    const float cx = R, cz = 1.3f - 2.6f;
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
      const rbc_wheel* w = c.wheel(i);
      const float ex = cx - w->hub.x, ez = cz - w->hub.z;
      const float d = std::sqrt(ex * ex + ez * ez);
      if (i < 2) {
        // Unit length, along the line to the centre, pointing to +x side.
        EXPECT_NEAR(w->axle.x * w->axle.x + w->axle.z * w->axle.z, 1.0f, 1e-5f) << angle << " wheel " << i;
        // The cross product of axle and line to the centre, zero when they are parallel. It cannot
        // tell the two directions apart, so the next check settles the sign.
        EXPECT_NEAR(w->axle.x * ez - w->axle.z * ex, 0.0f, 1e-4f) << angle << " wheel " << i;
        EXPECT_GT(w->axle.x, 0.0f) << angle << " wheel " << i;
      } else {
        EXPECT_EQ(w->axle.x, 1.0f) << angle << ": rear axles are not steered";
      }
      // The wheels here share the reference radius, so it cancels and the plain ratio of distances
      // is left.
      EXPECT_NEAR(w->drive_speed_scale, d / std::sqrt(R * R + 2.6f * 2.6f), 1e-5f) << angle << " wheel " << i;
      sum += w->drive_strength_scale;
    }
    // The strength scales are divided by their mean, so they must average 1 whatever the angle.
    EXPECT_NEAR(sum / 4.0f, 1.0f, 1e-5f) << angle;
    // The wheels away from the centre run the longer path.
    const int outer_front = angle > 0 ? 0 : 1, inner_front = 1 - outer_front;
    // For 0.3 the centre is at +x, so wheel 0 at x = -0.8 is the outer one: about 1.09 against
    // 0.91 for wheel 1.
    EXPECT_GT(c.wheel(outer_front)->drive_speed_scale, c.wheel(inner_front)->drive_speed_scale) << angle;
    EXPECT_GT(c.wheel(outer_front + 2)->drive_speed_scale, c.wheel(inner_front + 2)->drive_speed_scale) << angle;
    // The outer front wheel is the farthest from the centre, so its share lies above the average
    // of 1.
    EXPECT_GT(c.wheel(outer_front)->drive_strength_scale, 1.0f) << angle;
  }
}

TEST(PhysVehicle, TheProbeSegmentAndTheDisplayPoseFollowTheWheel) {
  car c;
  rbc_wheel* w = c.wheel(1);
  // The chassis turned a quarter about y (its x axis along world -z) at (10, 2, 0).
  matrix4x4 pose;
  // Rows 0 to 2 of a pose are the body's axes in world space and row 3 is its position, so the
  // entries set below turn x to -z and z to +x.
  pose.set_identity();
  pose.m[0][0] = 0;
  pose.m[0][2] = -1;
  pose.m[2][0] = 1;
  pose.m[2][2] = 0;
  pose.m[3][0] = 10;
  pose.m[3][1] = 2;
  vector4 start, end;
  rbc_wheel_probe_segment(w, pose, start, end);
  // Hub (0.8, -0.4, 1.3) in world: x -> -z, z -> +x.
  EXPECT_NEAR(start.x, 11.3f, 1e-5f);
  // The segment runs one radius either way from the hub's world height of 1.6: from 1.95 down to
  // 1.25.
  EXPECT_NEAR(start.y, 2.0f - 0.4f + 0.35f, 1e-5f);
  EXPECT_NEAR(start.z, -0.8f, 1e-5f);
  EXPECT_NEAR(end.y, 2.0f - 0.4f - 0.35f, 1e-5f);
  EXPECT_NEAR(end.x, start.x, 1e-6f);

  // The display pose: rolled a quarter about the axle, raised by the shown
  // compression.
  w->roll_angle = float(M_PI / 2);
  w->shown_compression = 0.1f;
  matrix4x4 m;
  c.v.get_wheel_pose(1, m);
  // A quarter roll takes the wheel's y axis to z and its z axis to -y, while the axle stays. The
  // hub's y of -0.4 rises by the compression of 0.1 to -0.3.
  const float expect[4][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0.8f, -0.3f, 1.3f}};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.m[r][k], expect[r][k], 1e-5f) << r << "," << k;
  // m still holds wheel 1's pose, so the identity read back shows that an index outside the wheels
  // overwrites the output.
  c.v.get_wheel_pose(7, m);
  EXPECT_EQ(m.m[3][0], 0.0f);
  EXPECT_EQ(m.m[0][0], 1.0f);
}

TEST(PhysVehicle, ContactsAreSetAndClearedInTheGroundsAxes) {
  car c;
  rbc_wheel* w = c.wheel(0);
  rigid_body* ground = phys_world_body();
  rbc_wheel_set_contact(w, ground, vector4(1, 0, 2, 1), vector4(0, 1, 0, 0));
  EXPECT_EQ(w->b, ground);
  EXPECT_NE(w->flags & rbc_wheel_in_contact, 0u);
  EXPECT_EQ(w->contact_point.z, 2.0f);
  EXPECT_NE(w->flags & rbc_wheel_steerable, 0u) << "set-up bits stay";
  rbc_wheel_clear_contact(w);
  EXPECT_EQ(w->b, nullptr);
  EXPECT_EQ(w->flags & rbc_wheel_in_contact, 0u);
  EXPECT_NE(w->flags & rbc_wheel_steerable, 0u);
}

// A car driving on the ground for a second, its wheels in the pool in the
// order they were made or shuffled (another body's wheel made first and
// freed, so the pool moves the car's last wheel into its place): the car
// ends in the same pose to the bit, as the wheels solve in their hubs'
// order, not the pool's.
matrix4x4 drive_a_second(bool shuffled) {
  // The world lives only as long as this call, so each run starts from an empty pool.
  scoped_world world;
  rigid_body* other = shuffled ? make_body(10, 1, 0) : nullptr;
  if (other != nullptr) {
    phys_vehicle spare{};
    spare.init(1, 1, 1, 1, 0, settings.radius, 0.7f, 4.5f, vector4(0, 0, 0, 0), 1.0f);
    // The spare vehicle merely makes the wheel. Its record belongs to the pool and remains there,
    // attached to the other body, after spare goes out of scope.
    spare.clear_wheels();
    spare.add_wheel(other, vector4(0, -0.4f, 0, 0), down, axle, settings, 0, 0.0f, false);
  }
  rigid_body* chassis = make_body(0, 0.7f, 0);
  chassis->init(1000.0f, vector4(1875, 2021, 521, 0), phys_test::pose_at(0, 0.7f, 0), vector4(0, 0, 0, 0),
                vector4(0, 0, 0, 0), 0.0f, 1);
  phys_vehicle v{};
  v.init(6000, 8000, 200, 400, 500, settings.radius, 0.7f, 4.5f, vector4(0, -0.4f, 1.3f, 0), 2.6f);
  v.clear_wheels();
  const float hubs[4][2] = {{-0.8f, 1.3f}, {0.8f, 1.3f}, {-0.8f, -1.3f}, {0.8f, -1.3f}};
  for (int i = 0; i < 4; ++i)
    v.add_wheel(chassis, vector4(hubs[i][0], -0.4f, hubs[i][1], 0), down, axle, settings,
                i < 2 ? rbc_wheel_steerable : rbc_wheel_driven, 0.0f, false);
  // Has to come after the four adds. The pool then holds the spare wheel followed by 0, 1, 2, 3,
  // and freeing the first moves the last into its place: 3, 0, 1, 2.
  if (other != nullptr) phys_free_rigid_body(other);
  v.inputs = phys_vehicle_input_forward;
  // The target is 0.7 * 0.4 = 0.28. At 4.5 / 60 = 0.075 a frame it is reached in the fourth frame,
  // so nearly the whole run is a steady turn.
  v.steering_input[0] = 0.4f;
  for (int frame = 0; frame < 60; ++frame) {
    v.update_steering(1.0f / 60.0f);
    v.apply_inputs();
    // The contacts are set anew before each step because the chassis has moved. No ray is cast:
    // the ground is the plane y = 0, and the segment's lower end supplies x and z.
    for (int i = 0; i < 4; ++i) {
      vector4 a, b;
      rbc_wheel_probe_segment(v.slots[i], chassis->pose, a, b);
      rbc_wheel_set_contact(v.slots[i], phys_world_body(), vector4(b.x, 0.0f, b.z, 1.0f), vector4(0, 1, 0, 0));
    }
    phys_world_step(1.0f / 60.0f);
  }
  return chassis->pose;
}

TEST(PhysVehicle, TheWheelsSolveAlikeWhereverThePoolKeepsThem) {
  const matrix4x4 in_order = drive_a_second(false);
  const matrix4x4 shuffled = drive_a_second(true);
  // The car starts at z = 0. Without this check, two cars that never moved would match and the
  // comparison below would prove nothing.
  EXPECT_GT(std::fabs(in_order.m[3][2]), 0.1f) << "the car drove";
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(in_order.m[r][c], shuffled.m[r][c]) << r << c;
}

}  // namespace
