/*
 * Checks what a rocket's launch computes, what it does to the projectile that owns it, and which
 * point guidance_target_point picks. Launches with a null owner exercise the arithmetic alone;
 * those with an entity or actor also cover its position, gravity and velocity. Expected values are
 * worked out by hand or by replaying the random sequence, and the call log shows that the base
 * launch ran. The first fixture sets up handles and events only, while the conglomerate case needs
 * the world fixture because its body is created from an image.
 */
#include "world/weapons/guidance_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "crt/crt.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/images/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "interfaces/damage/damage_interface.h"
#include "entity/frame/moved_entity_list.h"
#include "interfaces/physical/physical_interface.h"

namespace {

class Guidance : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    // Cleared last, so calls logged during set-up cannot upset a test that counts engine calls.
    platform::call_log_clear();
  }
  void TearDown() override {
    // The list of moved entities is worked off first, while the event registry and the handle
    // table still exist; those two then go in the reverse order of SetUp.
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }
};

// Compares within 1e-5 per component, since normalising and projecting leave rounding errors;
// `what` names the failing case.
void expect_vector(const vector3d& v, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-5f) << what;
  EXPECT_NEAR(v.y, y, 1e-5f) << what;
  EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

// Formats each logged call of the engine channel as call(args), in log order. Other channels are
// dropped, so a test can count engine calls exactly.
std::vector<std::string> engine_calls() {
  std::vector<std::string> out;
  for (const auto& r : platform::call_log_snapshot())
    if (r.channel == "engine") out.push_back(r.call + "(" + r.args + ")");
  return out;
}

TEST_F(Guidance, RocketStartsWithItsDefaults) {
  rocket_guidance_sys rocket(nullptr);
  EXPECT_EQ(rocket.flags, 0u);
  EXPECT_EQ(rocket.word_1, 1u);
  EXPECT_EQ(rocket.wobble_amount, 0.35f);
  EXPECT_EQ(rocket.base_wobble_time, 2.0f);
  EXPECT_EQ(rocket.factor_2, -1.0f);
  EXPECT_EQ(rocket.factor_3, 0.3f);
  EXPECT_EQ(rocket.factor_4, 1.0f);
}

TEST_F(Guidance, LaunchMakesUpPerpendicularToTheDirection) {
  // A zero up, or one parallel to the direction, has no part across the direction, so an axis is
  // expected in its place. Otherwise the part along the direction is removed and the rest
  // normalised: (0, 1, 1) with direction (0, 0, 1) loses its z and gives (0, 1, 0), and (0, 2, 0)
  // only shrinks to unit length.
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
    rocket_guidance_sys rocket(nullptr);
    rocket.up = c.up;
    rocket.launch(c.direction, 20.0f);
    expect_vector(rocket.up, c.expected.x, c.expected.y, c.expected.z, c.what);
  }
}

TEST_F(Guidance, LaunchDrawsTheWobbleAndResetsItsState) {
  // The first seeding records the two numbers the launch will draw; seeding again with 7 rewinds
  // the sequence. This holds only while launch draws wobble[0] first, then wobble[1], with no
  // other rand call before them.
  srand(7);
  const int r0 = rand();
  const int r1 = rand();
  const float unit = 3.0518509447574615e-5f;
  srand(7);
  rocket_guidance_sys rocket(nullptr);
  rocket.wobble_base[0] = 0.5f;
  rocket.wobble_base[1] = -1.0f;
  rocket.wobble_range[0] = 2.0f;
  rocket.wobble_range[1] = 0.25f;
  // Non-zero leftovers, so the zeros expected after the launch prove a reset and not just the
  // defaults.
  rocket.elapsed = 3.0f;
  rocket.wobble_time = 4.0f;
  rocket.wobble_rotation = vector3d(1, 2, 3);
  rocket.launch(vector3d(0, 0, 1), 35.0f);
  // The scaled draw is stretched to run from -1, multiplied by the range and added to the base.
  // For base 0.5 and range 2, a scaled draw of 0 gives -1.5, one of 0.5 gives 0.5 and one of 1
  // gives 2.5.
  EXPECT_EQ(rocket.wobble[0], (static_cast<float>(r0) * unit * 2.0f - 1.0f) * 2.0f + 0.5f);
  EXPECT_EQ(rocket.wobble[1], (static_cast<float>(r1) * unit * 2.0f - 1.0f) * 0.25f - 1.0f);
  EXPECT_EQ(rocket.speed, 35.0f);
  EXPECT_EQ(rocket.elapsed, 0.0f);
  EXPECT_EQ(rocket.wobble_time, 0.0f);
  expect_vector(rocket.wobble_rotation, 0, 0, 0, "rotation");
  // The base launch runs last.
  EXPECT_EQ(rocket.launch_speed, 35.0f);
  expect_vector(rocket.launch_direction, 0, 0, 1, "direction");
  const auto calls = engine_calls();
  ASSERT_EQ(calls.size(), 1u);
  // A search backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the logged arguments open.
  EXPECT_EQ(calls[0].rfind("guidance_system::launch(", 0), 0u);

  // With no range the wobble is its base exactly.
  rocket_guidance_sys steady(nullptr);
  steady.wobble_base[0] = 0.125f;
  steady.wobble_base[1] = -3.0f;
  steady.launch(vector3d(0, 0, 1), 1.0f);
  EXPECT_EQ(steady.wobble[0], 0.125f);
  EXPECT_EQ(steady.wobble[1], -3.0f);
}

TEST_F(Guidance, ARocketLaunchTurnsGravityOffAndStartsFromRest) {
  actor projectile(string_hash("rocket"), 0);
  auto* pi = create_physical_interface_on_demand(&projectile);
  pi->set_gravity_enabled(true);
  pi->mass = 1.0f;
  // Gravity on and a velocity of (5, 5, 5) give the launch something to clear.
  pi->set_velocity(vector3d(5, 5, 5));
  rocket_guidance_sys rocket(&projectile);
  rocket.launch(vector3d(0, 0, 1), 20.0f);
  EXPECT_EQ(pi->flags & physical_interface::flag_gravity, 0u);
  expect_vector(pi->velocity, 0, 0, 0, "velocity");
  // Direction (0, 0, 1) times speed 20 waits as a pending change; the velocity itself is still
  // zero right after the launch.
  expect_vector(pi->pending_velocity_change, 0, 0, 20, "the launch's push");
}

TEST_F(Guidance, TheInterfaceMakesAndDeletesItsController) {
  scoped_install<physical_guidance_services> keep(physical_guidance, physical_guidance());
  guidance_system_install_physical_services();
  auto* pi = new physical_interface();
  // With 0 the call only looks and finds nothing; with 1 it makes the controller. The later call
  // with 0 must then return that same object.
  EXPECT_EQ(pi->get_guidance(0), nullptr);
  guidance_system* g = pi->get_guidance(1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(pi->get_guidance(0), g);
  delete pi;  // deletes the controller too (a leak run would see it)
}

TEST_F(Guidance, LaunchPositionFromTheOwnerOnlyWhenAsked) {
  entity projectile(string_hash("rocket"), 0);
  projectile.set_abs_position(vector3d(4, 5, 6));
  rocket_guidance_sys rocket(&projectile);
  rocket.launch(vector3d(0, 0, 1), 1.0f);
  // The entity stands at (4, 5, 6), but with no flag set the position keeps its default. The same
  // rocket is then launched again with the flag, so the flag is the only difference.
  expect_vector(rocket.launch_position, 0, 0, 0, "not asked");
  rocket.flags = rocket_guidance_sys::flag_launch_from_owner;
  rocket.launch(vector3d(0, 0, 1), 1.0f);
  expect_vector(rocket.launch_position, 4, 5, 6, "asked");
}

TEST_F(Guidance, TargetPointOfAnEntityAndOfADeadHandle) {
  guidance_aim aim{0, vector3d(-1, -1, -1)};
  // Declared outside the inner scope so that it outlives the entity; after the closing brace it is
  // a handle that no longer resolves.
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
  // Differs from the (7, 8, 9) stored before, so a position written again from the dead target
  // would show.
  aim.target_position = vector3d(1, 2, 3);
  EXPECT_FALSE(guidance_target_point(aim, handle));
  // The handle is stored even though it does not resolve; only the position is left alone.
  EXPECT_EQ(aim.target_handle, handle);
  expect_vector(aim.target_position, 1, 2, 3, "dead handle leaves it");
  EXPECT_FALSE(guidance_target_point(aim, 0));
}

// A conglomerate is aimed at the member its damage interface names, and as
// a whole when the name is empty or names no member.
class GuidanceBody : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    // The members are released before the world is torn down. The check covers a test that stopped
    // before the body was made.
    if (body_ != nullptr) body_->release_members();
    world_fixture::TearDown();
  }
  // Being a fixture member, the buffer the body was created from lives until after TearDown, not
  // just to the end of the test body.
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
  // Moves the head to a known point, so that aiming at the member can be told from aiming at the
  // whole.
  body_->set_member_abs_position(head, vector3d(10, 1.75f, 0));
  damage_interface* d = create_damage_interface_on_demand(body_);
  ASSERT_NE(d, nullptr);
  vector3d whole;
  body_->get_abs_position(whole);

  struct row {
    uint32_t name;
    vector3d at;
  };
  // In turn: a name the body has, an empty name, and a name no member carries. The last two must
  // both fall back to the position of the whole.
  for (const row& r : {row{string_hash("BIP01 HEAD").value, vector3d(10, 1.75f, 0)}, row{0, whole},
                       row{string_hash("BIP01 TAIL").value, whole}}) {
    SCOPED_TRACE(r.name);
    d->name = r.name;
    // A fresh aim for each row, so a point left over from the row before cannot pass. The result
    // is true in all three, as it reports a conglomerate and not whether a member was found.
    guidance_aim aim{0, vector3d(-1, -1, -1)};
    EXPECT_TRUE(guidance_target_point(aim, body_->handle));
    expect_vector(aim.target_position, r.at.x, r.at.y, r.at.z, "aimed");
  }
}

}  // namespace
