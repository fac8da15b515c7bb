/*
 * Drives the rocket guidance and the target-point lookup through real actors, physical interfaces,
 * the damage search and the entity grid, then checks the state left behind. Expected values come
 * from seeded replays of the random draws or from geometry worked out by hand, so a changed draw
 * order or formula shows up as a wrong number. The fixtures build up in cost: bare handle and
 * event tables for launch and construction, a world with damage services for flight and searching,
 * and a collision scene for lines of sight. The table-driven flight tests make a fresh rocket per
 * case over one shared projectile, which is why they put back the velocity or position a step
 * changes. Guidance objects hold raw pointers to interfaces, so the teardowns drop the rocket
 * before the actor it flies.
 */
#include "interfaces/base/interfaces_world.h"
#include "world/interfaces_world_link.h"
#include "world/weapons/grenades/guidance_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "crt/crt.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "interfaces/damage/damage_interface.h"
#include "entity/frame/moved_entity_list.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

// The least an entity needs here: a handle table, so entities get handles that resolve, and the
// event registry. Tests on this fixture keep their entities as locals, so these are destroyed
// before TearDown runs.
class Guidance : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    platform::call_log_clear();
  }
  void TearDown() override {
    // Processed while the handle table and the registry still stand; the two are then taken down
    // in the reverse of their setup order.
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }
};

// The tolerance is absolute and applies to each component, so callers with a speed of 10 scale it
// to a unit heading first.
void expect_vector(const vector3d& v, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-5f) << what;
  EXPECT_NEAR(v.y, y, 1e-5f) << what;
  EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

TEST_F(Guidance, RocketStartsWithItsDefaults) {
  // Declared before the rocket so that it outlives it: the rocket keeps the bare address and here
  // does not belong to the interface.
  physical_interface pi;
  rocket_guidance_sys rocket(&pi);
  EXPECT_EQ(rocket.physical, &pi);
  EXPECT_TRUE(rocket.is_guidance());
  EXPECT_EQ(rocket.flags, 0u);
  EXPECT_EQ(rocket.word_1, 1u);
  EXPECT_EQ(rocket.turn_mode, 1.0f);
  EXPECT_EQ(rocket.turn_rate, 0.35f);
  EXPECT_EQ(rocket.tumble_time, 2.0f);
  EXPECT_EQ(rocket.drive_time, -1.0f);
  EXPECT_EQ(rocket.wobble_amplitude, 0.3f);
  EXPECT_EQ(rocket.wobble_period, 1.0f);
  for (float f : {rocket.launch_speed, rocket.speed, rocket.tumble_timer, rocket.steer_delay, rocket.accel_delay,
                  rocket.acceleration, rocket.steer_delay_base, rocket.accel_delay_base, rocket.tumble_time_range,
                  rocket.steer_delay_range, rocket.accel_delay_range, rocket.wobble_distance, rocket.wobble_spin})
    EXPECT_EQ(f, 0.0f);
  for (const vector3d& v : {rocket.launch_direction, rocket.aim_point, rocket.wobble_axis, rocket.angular_velocity})
    expect_vector(v, 0, 0, 0, "zero");
  EXPECT_EQ(rocket.target, 0u);
  EXPECT_EQ(rocket.owner, 0u);
}

TEST_F(Guidance, LaunchMakesUpPerpendicularToTheDirection) {
  // An axis shorter than 0.1 becomes x; one whose dot with the direction exceeds 0.99 is then
  // swapped for y, and after that for z. With direction x, the zero axis becomes x, has dot 1 and
  // ends as y. The tilted row is not of unit length: (0,1,1) dot (0,0,1) is 1, so it too is
  // swapped for y, which is also its part across the direction. The last row shows that the result
  // is brought to unit length.
  const struct {
    const char* what;
    vector3d up, direction, expected;
  } cases[] = {
      {"no up: the x axis", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
      {"parallel along x: the y axis", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"parallel along y: the z axis", {0, 1, 0}, {0, 1, 0}, {0, 0, 1}},
      {"tilted: its part across the direction", {0, 1, 1}, {0, 0, 1}, {0, 1, 0}},
      {"already across", {0, 2, 0}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    // Without a physical interface there is no projectile either: launch skips gravity, limbo and
    // the push but still works out its own state.
    rocket_guidance_sys rocket(nullptr);
    rocket.wobble_axis = c.up;
    rocket.launch(c.direction, 20.0f);
    expect_vector(rocket.wobble_axis, c.expected.x, c.expected.y, c.expected.z, c.what);
  }
}

TEST_F(Guidance, LaunchDrawsTheDelaysAndResetsItsState) {
  // Seeding twice with the same value replays the sequence: the first pass reads the draws launch
  // is about to make, the second lets launch make them.
  srand(7);
  const int r0 = rand();
  const int r1 = rand();
  const float unit = 3.0518509447574615e-5f;
  srand(7);
  rocket_guidance_sys rocket(nullptr);
  rocket.steer_delay_base = 0.5f;
  rocket.accel_delay_base = -1.0f;
  rocket.steer_delay_range = 2.0f;
  rocket.accel_delay_range = 0.25f;
  // These three start dirty so that the zeros checked below prove a reset rather than a default.
  rocket.tumble_timer = 3.0f;
  rocket.wobble_distance = 4.0f;
  rocket.angular_velocity = vector3d(1, 2, 3);
  rocket.launch(vector3d(0, 0, 1), 35.0f);
  // Exact equality holds because the expression repeats launch's own float operations in the same
  // order. The first draw goes to the steering delay and the second to the acceleration delay;
  // swapping them in launch fails here.
  EXPECT_EQ(rocket.steer_delay, (static_cast<float>(r0) * unit * 2.0f - 1.0f) * 2.0f + 0.5f);
  EXPECT_EQ(rocket.accel_delay, (static_cast<float>(r1) * unit * 2.0f - 1.0f) * 0.25f - 1.0f);
  EXPECT_EQ(rocket.speed, 35.0f);
  EXPECT_EQ(rocket.tumble_timer, 0.0f);
  EXPECT_EQ(rocket.wobble_distance, 0.0f);
  expect_vector(rocket.angular_velocity, 0, 0, 0, "rotation");
  // The base launch runs last.
  EXPECT_EQ(rocket.launch_speed, 35.0f);
  expect_vector(rocket.launch_direction, 0, 0, 1, "direction");

  // With no range the delays are their bases exactly.
  rocket_guidance_sys steady(nullptr);
  // A zero range multiplies the draw away, leaving the base. A negative base passes through
  // unclamped, and update's countdown brings it to zero on its first step.
  steady.steer_delay_base = 0.125f;
  steady.accel_delay_base = -3.0f;
  steady.launch(vector3d(0, 0, 1), 1.0f);
  EXPECT_EQ(steady.steer_delay, 0.125f);
  EXPECT_EQ(steady.accel_delay, -3.0f);
}

TEST_F(Guidance, ARocketLaunchTurnsGravityOffAndStartsFromRest) {
  actor projectile(string_hash("rocket"), 0);
  auto* pi = create_physical_interface_on_demand(&projectile);
  pi->set_gravity_enabled(true);
  pi->mass = 1.0f;
  // Current and last velocity start nonzero so that clearing them is visible. Launch clears motion
  // before it applies the push; the other way round the push itself would be wiped.
  pi->set_velocity(vector3d(5, 5, 5));
  pi->last_velocity = vector3d(1, 1, 1);
  projectile.flags |= entity_base::flag_in_limbo;
  rocket_guidance_sys rocket(pi);
  rocket.launch(vector3d(0, 0, 1), 20.0f);
  EXPECT_EQ(projectile.flags & entity_base::flag_in_limbo, 0u) << "back from limbo";
  expect_vector(pi->last_velocity, 0, 0, 0, "last velocity");
  EXPECT_EQ(pi->flags & physical_interface::flag_gravity, 0u);
  // The velocity is still zero right after launch: the 20 along z waits in
  // pending_velocity_change.
  expect_vector(pi->velocity, 0, 0, 0, "velocity");
  expect_vector(pi->pending_velocity_change, 0, 0, 20, "the launch's push");
}

TEST_F(Guidance, TheInterfaceMakesAndDeletesItsController) {
  scoped_install<interfaces_world_services> keep(interfaces_world, interfaces_world());
  interfaces_world_install();
  auto* pi = new physical_interface();
  // An argument of 0 only looks up and gives null while no controller exists; 1 makes one, and
  // later lookups return that same object.
  EXPECT_EQ(pi->get_guidance(0), nullptr);
  guidance_system* g = pi->get_guidance(1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(pi->get_guidance(0), g);
  EXPECT_EQ(g->physical, pi);
  // The interface's controller frame steps the rocket.
  auto* rocket = static_cast<rocket_guidance_sys*>(g);
  rocket->steer_delay = 1.0f;
  // With no owner, projectile() is null and update returns before any countdown, so the delay
  // stays at 1. Once an owner is set, the same step takes it to 1 - 0.25 = 0.75.
  interfaces_world().guidance_step(g, 0.25f);
  EXPECT_EQ(rocket->steer_delay, 1.0f) << "a rocket without a projectile does nothing";
  entity projectile(string_hash("rocket"), 0);
  pi->set_owner(&projectile);
  interfaces_world().guidance_step(g, 0.25f);
  EXPECT_EQ(rocket->steer_delay, 0.75f);
  pi->set_owner(nullptr);
  // g and rocket dangle from here on, as the controller goes with its interface.
  delete pi;  // deletes the controller too (a leak run would see it)
}

TEST_F(Guidance, LaunchPositionFromTheOwnerOnlyWhenAsked) {
  actor projectile(string_hash("rocket"), 0);
  projectile.set_abs_position(vector3d(4, 5, 6));
  rocket_guidance_sys rocket(create_physical_interface_on_demand(&projectile));
  rocket.launch(vector3d(0, 0, 1), 1.0f);
  expect_vector(rocket.aim_point, 0, 0, 0, "not asked");
  // This flag is what asks: launch then copies the projectile's position into aim_point as the
  // start of the wobble path. Without it aim_point is left alone, since it may already hold a
  // point to steer to.
  rocket.flags = rocket_guidance_sys::flag_wobble_path;
  rocket.launch(vector3d(0, 0, 1), 1.0f);
  expect_vector(rocket.aim_point, 4, 5, 6, "asked");
}

TEST_F(Guidance, TargetPointOfAnEntityAndOfADeadHandle) {
  guidance_aim aim{0, vector3d(-1, -1, -1)};
  // Kept outside the block so that it survives the entity, whose destruction at the closing brace
  // turns it into a dead handle.
  uint32_t handle = 0;
  {
    entity target(string_hash("target"), 0);
    target.set_abs_position(vector3d(7, 8, 9));
    handle = target.handle;
    ASSERT_NE(handle, 0u);
    // Not a conglomerate: its position, and the answer of the conglomerate test.
    EXPECT_FALSE(guidance_target_point(aim, handle));
    EXPECT_EQ(aim.target_handle, handle);
    expect_vector(aim.target_position, 7, 8, 9, "entity");
  }
  // A fresh value, distinct from the entity's position, so that a point left untouched can be told
  // from one written again.
  aim.target_position = vector3d(1, 2, 3);
  // False here means the handle did not resolve, while the false above meant an entity that is no
  // conglomerate: a caller cannot tell the two apart by the answer. The handle is stored in both
  // cases.
  EXPECT_FALSE(guidance_target_point(aim, handle));
  EXPECT_EQ(aim.target_handle, handle);
  expect_vector(aim.target_position, 1, 2, 3, "dead handle leaves it");
  EXPECT_FALSE(guidance_target_point(aim, 0));
}

// A conglomerate is aimed at the member its damage interface names, and as
// a whole when the name is empty or names no member.
class GuidanceBody : public entity_test::world_fixture {
 protected:
  // Runs even when an ASSERT has ended the test early, so the body may still be null. The members
  // are released while the world they belong to is still up.
  void TearDown() override {
    if (body_ != nullptr) body_->release_members();
    world_fixture::TearDown();
  }
  // Held by the fixture rather than the test so that the bytes the body was created from last
  // until after TearDown.
  std::unique_ptr<fixture_buffer> image_;
  conglomerate* body_ = nullptr;
};

TEST_F(GuidanceBody, AConglomerateIsAimedAtTheMemberItsDamageInterfaceNames) {
  conglomerate_image_contents c;
  c.base.id = string_hash("aim_body").value;
  c.base.position[0] = 10;
  conglomerate_image_add_flat_members(c, {{string_hash("BIP01 HEAD").value, 0.5f}});
  image_ = std::make_unique<fixture_buffer>(conglomerate_image_write(c));
  body_ = as_conglomerate(
      create_entity_from_image(0, &(*image_)[0], static_cast<uint32_t>(image_->size()), nullptr, nullptr, 0));
  ASSERT_NE(body_, nullptr);
  const int16_t head = body_->find_member_index(string_hash("BIP01 HEAD").value);
  ASSERT_GE(head, 0);
  // Moves the head away from the body's own position; if the two coincided, the rows below could
  // not show which one was chosen.
  body_->set_member_abs_position(head, vector3d(10, 1.75f, 0));
  damage_interface* d = create_damage_interface_on_demand(body_);
  ASSERT_NE(d, nullptr);
  vector3d whole;
  body_->get_abs_position(whole);

  struct row {
    uint32_t name;
    vector3d at;
  };
  // The head's name gives the head's position, while 0 and a name the body lacks both fall back to
  // the whole. The answer is true for all three rows: it tells that the target is a conglomerate,
  // not that the member was found.
  for (const row& r : {row{string_hash("BIP01 HEAD").value, vector3d(10, 1.75f, 0)}, row{0, whole},
                       row{string_hash("BIP01 TAIL").value, whole}}) {
    SCOPED_TRACE(r.name);
    d->name = r.name;
    guidance_aim aim{0, vector3d(-1, -1, -1)};
    EXPECT_TRUE(guidance_target_point(aim, body_->handle));
    expect_vector(aim.target_position, r.at.x, r.at.y, r.at.z, "aimed");
  }
}


// A shown, living actor with a damage interface at the point, filed in the
// entity grid for the target search to find.
actor* add_candidate(std::vector<std::unique_ptr<actor>>& owned, const vector3d& at) {
  // Each actor has its own allocation, so the pointer returned stays good when the vector grows;
  // it dies when the vector is cleared.
  owned.push_back(std::make_unique<actor>(string_hash("candidate"), 0));
  actor* a = owned.back().get();
  a->set_abs_position(at);
  // The search asks for shown and living victims, so both this flag and the hit points below are
  // needed for the actor to be found.
  a->flags |= entity_base::flag_visible;
  damage_interface* d = create_damage_interface_on_demand(a);
  d->set_owner(a);
  d->hit_points.reset(100, 0, 1000);
  // The grid is given a box of side 1 centred on the point. Scoring uses the actor's position, not
  // the box.
  the_entity_grid().place(a, vector3d(at.x - 0.5f, at.y - 0.5f, at.z - 0.5f),
                          vector3d(at.x + 0.5f, at.y + 0.5f, at.z + 0.5f));
  return a;
}

// A rocket at the origin flying along +z at 10, and damageable actors
// filed in the entity grid for its target search.
class RocketFlight : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    damage_interface_services_install();
    projectile_ = std::make_unique<actor>(string_hash("rocket"), 0);
    projectile_->set_abs_position(vector3d(0, 0, 0));
    pi_ = create_physical_interface_on_demand(projectile_.get());
    pi_->set_velocity(vector3d(0, 0, 10));
    rocket_ = std::make_unique<rocket_guidance_sys>(pi_);
  }
  // The rocket goes first because it points at the projectile's interface, and the grid is emptied
  // before the actors filed in it are deleted. The base fixture comes last, since the actors live
  // in its world.
  void TearDown() override {
    rocket_.reset();
    damage_interface_services_remove();
    the_entity_grid().clear();
    actors_.clear();
    projectile_.reset();
    damage_victim_list_free();
    world_fixture::TearDown();
  }
  actor* add(const vector3d& at) { return add_candidate(actors_, at); }
  vector3d velocity() const {
    vector3d v;
    pi_->get_velocity(v);
    return v;
  }
  // Row 2 of the matrix, the same row the guidance reads its facing from. The projectile must
  // already have a world matrix, as it is dereferenced unchecked.
  vector3d facing() const {
    const matrix4x4& po = *projectile_->world_po;
    return vector3d(po.m[2][0], po.m[2][1], po.m[2][2]);
  }
  vector3d position() const {
    vector3d p;
    projectile_->get_abs_position(p);
    return p;
  }

  std::unique_ptr<actor> projectile_;
  // Obtained from the projectile and not deleted here; it is valid only while projectile_ lives.
  physical_interface* pi_ = nullptr;
  std::unique_ptr<rocket_guidance_sys> rocket_;
  std::vector<std::unique_ptr<actor>> actors_;
};

// One frame of 0.1 s steering to a point; the turn limit there is
// 0.35 pi x 0.1 = 0.10996 rad.
TEST_F(RocketFlight, TurnModesSteerTowardThePoint) {
  const float limit = 0.35f * 3.1415927f * 0.1f;
  const float near = 0.08f;  // past acos(0.999), within the limit
  // About 0.0316 rad, less than the 0.0447 of acos(0.999). The dot product is therefore above
  // 0.999 and mode 1 leaves the heading alone, although the angle is well within the turn limit.
  const float beyond = std::acos(0.9995f);
  // For the aim along x in mode 1, the angle is pi / 2, cut to 0.10996, so the heading becomes
  // (sin, 0, cos) of that and no spin is kept. At 0.999 the dot product 0 lies outside the cone:
  // the same turn comes from a spin of 0.35 pi, which stays set. Aim (1,0,10) has dot 0.995, above
  // 0.5, and steers nothing. Straight away, the cross product is zero and the spin of 1 set
  // beforehand is cleared.
  const struct {
    const char* what;
    float turn_mode;
    vector3d aim;
    vector3d heading;  // after the frame
    float spin;        // |angular velocity| after the frame
    vector3d spin_before{0, 0, 0};
  } cases[] = {
      {"mode 1 turns at the rate", 1.0f, {10, 0, 0}, {std::sin(limit), 0, std::cos(limit)}, 0},
      {"mode 3 turns at the rate too", 3.0f, {0, -10, 0}, {0, -std::sin(limit), std::cos(limit)}, 0},
      {"mode 1 reaches a near aim", 1.0f, {10 * std::sin(near), 0, 10 * std::cos(near)},
       {std::sin(near), 0, std::cos(near)}, 0},
      {"mode 1 does not turn at c beyond 0.999", 1.0f, {10 * std::sin(beyond), 0, 10 * std::cos(beyond)}, {0, 0, 1}, 0},
      {"mode 1 flying straight away does not turn", 1.0f, {0, 0, -10}, {0, 0, 1}, 0},
      {"negative turns at once", -1.0f, {10, 0, 0}, {1, 0, 0}, 0},
      {"just below 1 is the cone: it spins toward the point", 0.999f, {10, 0, 0},
       {std::sin(limit), 0, std::cos(limit)}, 0.35f * 3.1415927f},
      {"inside the cone it flies on", 0.5f, {1, 0, 10}, {0, 0, 1}, 0},
      {"the cone at c = -1 steers nothing that frame", 0.5f, {0, 0, -10}, {0, 0, 1}, 0, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // update wrote the last case's heading into the velocity, so it is put back. The position
    // needs no reset: steering turns the rocket without moving it, so it stays at the origin and
    // the aim point doubles as the direction to it.
    pi_->set_velocity(vector3d(0, 0, 10));
    rocket_ = std::make_unique<rocket_guidance_sys>(pi_);
    rocket_->flags = rocket_guidance_sys::flag_steer_to_point;
    rocket_->turn_mode = c.turn_mode;
    rocket_->aim_point = c.aim;
    rocket_->tumble_timer = 5.0f;  // no tumble inside the cone
    rocket_->angular_velocity = c.spin_before;
    rocket_->update(0.1f);
    const vector3d v = velocity();
    // With no acceleration, steering may change the direction of flight but not the speed.
    EXPECT_NEAR(v.length(), 10.0f, 1e-4f);
    expect_vector(vector3d_scale(v, 0.1f), c.heading.x, c.heading.y, c.heading.z, "heading");
    expect_vector(facing(), c.heading.x, c.heading.y, c.heading.z, "the rocket faces its heading");
    EXPECT_NEAR(rocket_->angular_velocity.length(), c.spin, 1e-5f);
  }
}

TEST_F(RocketFlight, AccelerationWaitsForItsDelayAndDriveTimeEndsTheDrive) {
  // Each driven frame adds 10 x 0.1 = 1. The timers count down before they are tested: a drive
  // time of 0.25 goes to 0.15, 0.05 and 0, so two frames accelerate and the speed ends at 12. A
  // delay of 0.25 runs the same way and frees the third, fourth and fifth frames, giving 13.
  const struct {
    const char* what;
    float drive_time, accel_delay;
    float speed;  // after five frames of 0.1 s at +10 per second
    float drive_time_after;
  } cases[] = {
      {"driven for ever", -1.0f, 0.0f, 15.0f, -1.0f},
      {"driven until the drive time runs out", 0.25f, 0.0f, 12.0f, 0.0f},
      {"the acceleration waits for its delay", -1.0f, 0.25f, 13.0f, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pi_->set_velocity(vector3d(0, 0, 10));
    rocket_ = std::make_unique<rocket_guidance_sys>(pi_);
    rocket_->acceleration = 10.0f;
    rocket_->drive_time = c.drive_time;
    rocket_->accel_delay = c.accel_delay;
    for (int i = 0; i < 5; ++i) rocket_->update(0.1f);
    EXPECT_NEAR(velocity().z, c.speed, 1e-4f);
    // Exact, because the countdown clamps at zero; a negative drive time is never counted and
    // stays at -1.
    EXPECT_EQ(rocket_->drive_time, c.drive_time_after);
    EXPECT_EQ(rocket_->accel_delay, 0.0f);
  }
}

// The draw order: the axis is (third, second, first) draw, then the
// sign by the low bit, then the time.
TEST_F(RocketFlight, ARandomTumbleSpinsAtTheTurnRate) {
  srand(11);
  const float unit = 3.0518509447574615e-5f;
  float d[3];
  // A tumble takes five draws: three for the axis, one whose low bit alone is used, and one for
  // the time. Reading them in another order here would predict another spin.
  for (float& x : d) x = static_cast<float>(rand()) * unit * 2.0f - 1.0f;
  const float sign = (rand() & 1) != 0 ? 1.0f : -1.0f;
  const float t = static_cast<float>(rand()) * unit * 2.0f - 1.0f;
  srand(11);
  rocket_->turn_rate = 0.5f;
  rocket_->tumble_time = 1.5f;
  rocket_->tumble_time_range = 0.25f;
  rocket_->random_tumble();
  const vector3d axis = vector3d_unit(vector3d(d[2], d[1], d[0]));
  const float spin = 0.5f * 3.1415927f * sign;
  expect_vector(rocket_->angular_velocity, axis.x * spin, axis.y * spin, axis.z * spin, "spin");
  EXPECT_FLOAT_EQ(rocket_->tumble_timer, t * 0.25f + 1.5f);
}

// With the default spread the time is always the base time, and the angle is
// the turn rate's share of a half turn whatever the axis; only the axis and
// the sign change from draw to draw.
TEST_F(RocketFlight, WobbleDrawsKeepTheirAngleAndTheBaseTime) {
  srand(5);
  bool both_signs[2] = {false, false};
  for (int i = 0; i < 20; ++i) {
    rocket_->randomise_wobble();
    EXPECT_EQ(rocket_->tumble_timer, 2.0f);
    EXPECT_NEAR(rocket_->angular_velocity.length(), 0.35f * 3.1415927f, 1e-5f);
    // Sorted by the sign of x alone; the fixed seed makes the twenty draws the same on each run.
    both_signs[rocket_->angular_velocity.x > 0.0f ? 1 : 0] = true;
  }
  EXPECT_TRUE(both_signs[0] && both_signs[1]);
}

// A homing rocket whose target hid keeps it (nothing better is near) and
// tumbles, one tumble after another, each lasting its tumble time.
TEST_F(RocketFlight, WithNothingToFollowItTumblesEndlessly) {
  // Near enough to be searched but not shown, so each search passes it over. The rocket then keeps
  // it as its current target with a steering delay of 0, which lets the tumble start in the same
  // frame.
  actor* hidden = add(vector3d(0, 0, 10));
  hidden->flags &= ~entity_base::flag_visible;
  rocket_->flags = rocket_guidance_sys::flag_home;
  rocket_->target = hidden->handle;
  rocket_->tumble_time = 0.5f;
  rocket_->tumble_time_range = 0.2f;
  int tumbles = 0;
  float before = rocket_->tumble_timer;
  for (int frame = 0; frame < 100; ++frame) {
    rocket_->update(0.1f);
    // The timer otherwise only falls, so a rise marks a new tumble. Its length lies in 0.5 plus or
    // minus 0.2.
    if (rocket_->tumble_timer > before) {
      ++tumbles;
      EXPECT_GE(rocket_->tumble_timer, 0.3f - 1e-6f);
      EXPECT_LE(rocket_->tumble_timer, 0.7f + 1e-6f);
      EXPECT_NEAR(rocket_->angular_velocity.length(), 0.35f * 3.1415927f, 1e-5f);
    }
    before = rocket_->tumble_timer;
  }
  // Ten seconds of tumbles of at most 0.7 s.
  EXPECT_GE(tumbles, 13);
  EXPECT_EQ(rocket_->target, hidden->handle);
  // Looser than elsewhere, since a hundred turns of the heading add up their rounding.
  EXPECT_NEAR(velocity().length(), 10.0f, 1e-3f);
}

// The target followed: shown ones and the hero even hidden; a hidden or
// untargetable one is let go for the frame (and kept: nothing better is near).
TEST_F(RocketFlight, AHomingRocketFollowsATargetItMayKeep) {
  const struct {
    const char* what;
    bool shown, hero, untargetable, followed;
  } cases[] = {
      {"shown", true, false, false, true},
      {"the hero, hidden", false, true, false, true},
      {"hidden", false, false, false, false},
      {"shown but untargetable", true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    actor* followed = add(vector3d(10, 0, 0));
    if (!c.shown) followed->flags &= ~entity_base::flag_visible;
    if (c.hero) followed->flags2 |= entity_base::flags2_hero;
    // The bit can_be_targeted refuses, written as a number because its name is local to the
    // guidance source.
    if (c.untargetable) followed->flags |= 0x20000u;
    pi_->set_velocity(vector3d(0, 0, 10));
    rocket_ = std::make_unique<rocket_guidance_sys>(pi_);
    rocket_->flags = rocket_guidance_sys::flag_home;
    // Turns the whole way in a single frame, so following shows as exactly +x and letting go as
    // exactly +z.
    rocket_->turn_mode = -1.0f;
    rocket_->target = followed->handle;
    // Keeps a rocket with nothing to follow from starting a tumble, which would turn its heading
    // away from +z.
    rocket_->tumble_timer = 5.0f;
    rocket_->update(0.1f);
    const vector3d heading = vector3d_scale(velocity(), 0.1f);
    if (c.followed)
      expect_vector(heading, 1, 0, 0, "toward the target");
    else
      expect_vector(heading, 0, 0, 1, "on as it flew");
    the_entity_grid().clear();
    actors_.clear();
  }
}

TEST_F(RocketFlight, ALostTargetIsReplacedByOneWithin35) {
  for (const float at : {20.0f, 40.0f}) {
    SCOPED_TRACE(at);
    // Made before the lost actor, so both are alive at once and cannot share a handle.
    actor* near = add(vector3d(0, 0, at));
    uint32_t lost = 0;
    {
      actor gone(string_hash("gone"), 0);
      lost = gone.handle;
    }
    rocket_ = std::make_unique<rocket_guidance_sys>(pi_);
    rocket_->flags = rocket_guidance_sys::flag_home;
    rocket_->target = lost;
    rocket_->update(0.1f);
    if (at < 35.0f) {
      EXPECT_EQ(rocket_->target, near->handle);
      EXPECT_EQ(rocket_->steer_delay, 0.0f);
    } else {
      // A failed search does not clear the dead handle; it only puts off the next search by 0.65
      // plus or minus 0.25 s.
      EXPECT_EQ(rocket_->target, lost);
      EXPECT_GE(rocket_->steer_delay, 0.4f);
      EXPECT_LE(rocket_->steer_delay, 0.9f);
    }
    the_entity_grid().clear();
    actors_.clear();
  }
}

TEST_F(RocketFlight, TheTargetSearchScoresAlignmentOverDistance) {
  struct spot {
    vector3d at;
    uint32_t change;  // 1 hidden, 2 untargetable, 4 excluded
  };
  // The score is alignment / distance ahead and alignment x distance otherwise. (0,0,10) scores 1
  // / 10 = 0.1 and (3,0,3) scores 0.707 / 4.243 = 0.167, so the nearer wins. Behind, -20 loses to
  // -5, and ahead 1 / 25 beats -2 however near the other is. (10,0,1) has alignment 0.0995, under
  // the 0.5 asked for.
  const struct {
    const char* what;
    std::vector<spot> spots;
    float min_alignment;
    int expected;  // index into spots, -1 none
  } cases[] = {
      {"ahead: the nearer off the axis beats the farther on it", {{{0, 0, 10}, 0}, {{3, 0, 3}, 0}}, 0.0f, 1},
      {"behind, alignment -1: the nearer scores higher", {{{0, 0, -20}, 0}, {{0, 0, -5}, 0}}, -1.0f, 1},
      {"behind, alignment 0: none", {{{0, 0, -20}, 0}, {{0, 0, -5}, 0}}, 0.0f, -1},
      {"ahead beats behind", {{{0, 0, -2}, 0}, {{0, 0, 25}, 0}}, -1.0f, 1},
      {"too far off the axis", {{{10, 0, 1}, 0}}, 0.5f, -1},
      {"hidden ones are passed over", {{{0, 0, 5}, 1}, {{0, 0, 20}, 0}}, 0.0f, 1},
      {"untargetable ones are passed over", {{{0, 0, 5}, 2}, {{0, 0, 20}, 0}}, 0.0f, 1},
      {"the excluded one is passed over", {{{0, 0, 5}, 4}, {{0, 0, 20}, 0}}, 0.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<actor*> made;
    actor* excluded = nullptr;
    for (const spot& s : c.spots) {
      actor* a = add(s.at);
      if (s.change == 1) a->flags &= ~entity_base::flag_visible;
      if (s.change == 2) a->flags |= 0x20000u;
      if (s.change == 4) excluded = a;
      made.push_back(a);
    }
    rocket_ = std::make_unique<rocket_guidance_sys>(pi_);
    // Neither outcome leaves 3, so the checks below prove that the search wrote the delay.
    rocket_->steer_delay = 3.0f;
    entity_base* found = rocket_->acquire_target(35.0f, c.min_alignment, 0.125f, excluded);
    if (c.expected < 0) {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(rocket_->target, 0u);
      EXPECT_GE(rocket_->steer_delay, 0.4f);
      EXPECT_LE(rocket_->steer_delay, 0.9f);
    } else {
      EXPECT_EQ(found, made[c.expected]);
      EXPECT_EQ(rocket_->target, made[c.expected]->handle);
      EXPECT_EQ(rocket_->steer_delay, 0.125f);
    }
    the_entity_grid().clear();
    actors_.clear();
  }
}

TEST_F(RocketFlight, TheCurrentTargetStaysWhenNothingIsFound) {
  actor* current = add(vector3d(0, 0, -50));  // beyond the search
  rocket_->target = current->handle;
  projectile_->flags |= entity_base::flag_collisions;
  // The search starts from the live current target, so finding nothing better still counts as
  // success: the delay passed in is used, not the random wait.
  EXPECT_EQ(rocket_->acquire_target(35.0f, 0.0f, 0.5f, nullptr), current);
  EXPECT_EQ(rocket_->steer_delay, 0.5f);
  EXPECT_NE(projectile_->flags & entity_base::flag_collisions, 0u) << "the rocket's collisions come back";
}

TEST_F(RocketFlight, TheWobblePathOffsetsFromItsLine) {
  // One frame covers 10 x 0.025 = 0.25. Over a period of 1 that is a quarter cycle, sin(pi / 2) =
  // 1, hence the full 0.3; over 2 it is an eighth, about 0.212. While the steering waits, the
  // wobble distance stays at 0 but the line still advances.
  const struct {
    const char* what;
    float period, steer_delay;
    float offset;  // along x after one frame of 0.025 s at 10
  } cases[] = {
      {"a quarter of a period", 1.0f, 0.0f, 0.3f},
      {"an eighth of a period", 2.0f, 0.0f, 0.3f * std::sin(3.1415927f / 4.0f)},
      {"no period: no offset", 0.0f, 0.0f, 0.0f},
      {"while the steering waits the wobble does too", 1.0f, 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each update places the rocket on its path, so the start is restored before launch copies it
    // into aim_point.
    projectile_->set_abs_position(vector3d(1, 2, 3));
    rocket_ = std::make_unique<rocket_guidance_sys>(pi_);
    rocket_->flags = rocket_guidance_sys::flag_wobble_path;
    rocket_->wobble_period = c.period;
    rocket_->launch(vector3d(0, 0, 1), 10.0f);
    // Set after launch, which would overwrite it with its own draw.
    rocket_->steer_delay = c.steer_delay;
    rocket_->update(0.025f);
    expect_vector(rocket_->aim_point, 1, 2, 3.25f, "the line");
    expect_vector(position(), 1 + c.offset, 2, 3.25f, "the rocket");
    expect_vector(velocity(), 0, 0, 0, "placed, not flown");
  }
}


// The search's lines in the test city: a hull that blocks beams stands
// between the rocket and the best-scoring candidate.
class RocketSight : public query_test::query_fixture {
 protected:
  void TearDown() override {
    // Takes out this fixture's own candidates instead of clearing the grid, and does so before
    // they are deleted.
    for (auto& a : candidates_) entity_grid_remove(a.get());
    candidates_.clear();
    rocket_.reset();
    body_.reset();
    damage_victim_list_free();
    query_fixture::TearDown();
  }
  actor* candidate(const vector3d& at) { return add_candidate(candidates_, at); }
  std::unique_ptr<actor> body_;
  std::unique_ptr<rocket_guidance_sys> rocket_;
  std::vector<std::unique_ptr<actor>> candidates_;
};

TEST_F(RocketSight, ACandidateBehindABlockerGivesWayToTheBestClearOne) {
  vector3d wall;
  ents->hull_actor->get_abs_position(wall);
  body_ = std::make_unique<actor>(string_hash("rocket"), 0);
  body_->set_abs_position(vector3d(wall.x, wall.y, wall.z - 10));  // facing +z, toward the hull
  rocket_ = std::make_unique<rocket_guidance_sys>(create_physical_interface_on_demand(body_.get()));
  // The two scores are close on purpose: 1 / 15 = 0.0667 against 0.707 / 11.3 = 0.0625. The one
  // behind the hull is tried first and loses only when its line is blocked.
  actor* hidden = candidate(vector3d(wall.x, wall.y, wall.z + 5));        // 1 / 15 ahead, behind the hull
  actor* clear = candidate(vector3d(wall.x + 8, wall.y, wall.z - 2));     // 0.707 / 11.3, in the open
  for (const bool blocks : {false, true}) {
    SCOPED_TRACE(blocks);
    if (blocks) ents->hull_actor->flags |= 0x80000u;  // stops shots and beams
    // Forgets the first pass's choice, which the second search would otherwise start from and
    // could return without finding anything.
    rocket_->target = 0;
    EXPECT_EQ(rocket_->acquire_target(35.0f, -1.0f, 0.0f, nullptr), blocks ? clear : hidden);
  }
}

}  // namespace
