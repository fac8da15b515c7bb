// The velocity orientations face the direction the physics velocity gives:
// every frame, or sampled once at entry (and again at every entry).
#include "anim/mocomp/orientation/velocity_orientations.h"

#include <cmath>

#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"

namespace mocomp_test {
namespace {

// Fixture that can ask an orientation for its target directly, apart from the gradual turn that
// frame() performs, with the owner's velocity supplied by the fake interfaces.
class velocity_test : public rig {
 protected:
  vector3d desired_forward(als::simple_orientation* m) {
    vector3d f, u;
    m->get_desired_orientation(&system, &base, f, u);
    return f;
  }
  vector3d desired_up(als::simple_orientation* m) {
    vector3d f, u;
    m->get_desired_orientation(&system, &base, f, u);
    return u;
  }
  // Wipes the variable blocks whole, values and held marks alike, so each table row starts with
  // nothing held. The cast to void pointer tells the compiler that overwriting the class objects
  // as raw bytes is intended.
  void clear_variables() { std::memset(static_cast<void*>(base.blocks), 0, sizeof base.blocks); }

  fake_interfaces interfaces;
};

// The square root of one half, the size of each component of a unit vector at 45 degrees.
constexpr float r2 = 0.70710678f;

// Checks which source wins for the target facing: velocity, held forward or current facing. The
// falling row has a held forward too, yet expects the facing, because a velocity that is present
// but slow does not fall back to the variable.
TEST_F(velocity_test, TheVelocityOrientationsDesiredFacing) {
  struct case_row {
    const char* name;
    bool physical;
    vector3d velocity;
    int disable;  // DISABLE_MOCOMP_FACING: < 0 not held
    bool forward_held;  // DESIRED_FORWARD_VECTOR (0, 0, -4)
    vector3d expected;  // the owner faces +x
  };
  const case_row rows[] = {
      {"fast: the horizontal velocity", true, {0.0f, 5.0f, 2.0f}, -1, true, {0, 0, 1}},
      {"0.5 a second keeps the facing", true, {0.5f, 0.0f, 0.0f}, -1, false, {1, 0, 0}},
      {"falling: no horizontal speed", true, {0.3f, -9.0f, 0.0f}, -1, true, {1, 0, 0}},
      {"held 0 still follows the velocity", true, {-2.0f, 0.0f, 2.0f}, 0, true, {-r2, 0, r2}},
      {"held 1 follows the desired forward", true, {-2.0f, 0.0f, 2.0f}, 1, true, {0, 0, -1}},
      {"held 1, no forward: the facing", true, {-2.0f, 0.0f, 2.0f}, 1, false, {1, 0, 0}},
      {"no physical interface: the desired forward", false, {0, 0, 0}, -1, true, {0, 0, -1}},
      {"no physical interface nor a forward", false, {0, 0, 0}, -1, false, {1, 0, 0}},
  };
  use_class(als::velocity_orientation::mash_class_hash);
  // One instance serves every row, since this orientation keeps no sample and reads its inputs at
  // each call.
  auto* m = make<als::simple_orientation>();
  ASSERT_NE(m, nullptr);
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    clear_variables();
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f));
    interfaces.of(owner).physical = row.physical;
    interfaces.of(owner).velocity = row.velocity;
    if (row.disable >= 0) set_number(als_var::DISABLE_MOCOMP_FACING, static_cast<float>(row.disable));
    if (row.forward_held) set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(0.0f, 0.0f, -4.0f));
    expect_near(desired_forward(m), row.expected);
    expect_near(desired_up(m), vector3d(0.0f, 1.0f, 0.0f));
  }
}

// Runs whole frames instead of asking for the target, to show that the actor really ends up along
// the velocity.
TEST_F(velocity_test, TheVelocityOrientationTurnsTowardTheVelocity) {
  interfaces.give_physical(owner, vector3d(-3.0f, 0.0f, 0.0f));
  use_class(als::velocity_orientation::mash_class_hash);
  ASSERT_NE(make(), nullptr);
  no_root_motion();
  for (int k = 0; k < 20; ++k) frame(0.1f);
  expect_near(forward(), vector3d(-1.0f, 0.0f, 0.0f));
  // The squared speed is 0.81, under the limit of 1, so the target becomes the facing already
  // reached and no turn is left to make.
  interfaces.of(owner).velocity = vector3d(0.0f, 0.0f, 0.9f);  // too slow: stays
  for (int k = 0; k < 5; ++k) frame(0.1f);
  expect_near(forward(), vector3d(-1.0f, 0.0f, 0.0f));
}

// Changing the velocity after entry must not move the stored facing, while building the
// orientation again must pick up the new one. Both initial forms share this behaviour, so the loop
// runs the same checks on each.
TEST_F(velocity_test, TheInitialFormsSampleAtEntryOnlyAndAgainAtTheNextEntry) {
  for (uint32_t cls : {als::initial_velocity_orientation::mash_class_hash,
                       als::initial3D_velocity_orientation::mash_class_hash}) {
    SCOPED_TRACE(cls);
    interfaces.give_physical(owner, vector3d(4.0f, 0.0f, 0.0f));
    use_class(cls);
    auto* m = make<als::simple_orientation>();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->needs_fresh_instance());
    expect_near(desired_forward(m), vector3d(1.0f, 0.0f, 0.0f));
    interfaces.of(owner).velocity = vector3d(0.0f, 0.0f, -4.0f);
    SCOPED_TRACE("held from the entry");
    expect_near(desired_forward(m), vector3d(1.0f, 0.0f, 0.0f));
    m = make<als::simple_orientation>();  // the state entered again
    expect_near(desired_forward(m), vector3d(0.0f, 0.0f, -1.0f));
  }
}

// Walks through the fallbacks for the sampled facing and then the two parameters that alter it. In
// the first row (0, 3, 2) loses its climb and becomes +z; in the third neither the velocity nor
// the downward facing has a usable horizontal part, which leaves the fixed +z.
TEST_F(velocity_test, TheInitialFacing) {
  struct case_row {
    const char* name;
    bool physical;
    vector3d velocity;
    bool forward_held;  // DESIRED_FORWARD_VECTOR (-3, 1, 0)
    vector3d facing, up;  // of the owner
    int inverse, use_x;
    vector3d expected;
  };
  const vector3d y(0.0f, 1.0f, 0.0f);
  const case_row rows[] = {
      {"horizontal velocity", true, {0, 3, 2}, true, {1, 0, 0}, y, 0, 0, {0, 0, 1}},
      {"falling straight down: the facing", true, {0, -9, 0}, true, {1, 0, 0}, y, 0, 0, {1, 0, 0}},
      {"falling, facing down: +z", true, {0, -9, 0}, false, {0, -1, 0}, {1, 0, 0}, 0, 0, {0, 0, 1}},
      {"no physical interface: the desired forward", false, {0, 0, 0}, true, {1, 0, 0}, y, 0, 0, {-1, 0, 0}},
      {"no physical interface nor forward", false, {0, 0, 0}, false, {0, 0, -1}, y, 0, 0, {0, 0, -1}},
      {"inverse_velocity", true, {0, 0, 5}, false, {1, 0, 0}, y, 1, 0, {0, 0, -1}},
      // x of (facing +z, up +y) is +x; the initial forms take -x
      {"use_x_facing", true, {0, 0, 5}, false, {1, 0, 0}, y, 0, 1, {-1, 0, 0}},
      {"both: inverted first", true, {0, 0, 5}, false, {1, 0, 0}, y, 1, 1, {1, 0, 0}},
  };
  use_class(als::initial_velocity_orientation::mash_class_hash);
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    clear_variables();
    // The up comes from the row because a facing of straight down can't be paired with world up.
    place(vector3d(0.0f, 0.0f, 0.0f), row.facing, row.up);
    interfaces.of(owner).physical = row.physical;
    interfaces.of(owner).velocity = row.velocity;
    if (row.forward_held) set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(-3.0f, 1.0f, 0.0f));
    // Both parameters are written on every row, zeros included, so that no row inherits them from
    // the one before.
    params().set_int(h("inverse_velocity"), row.inverse);
    params().set_int(h("use_x_facing"), row.use_x);
    // Built inside the loop and after all the inputs are set, because the facing is sampled while
    // the orientation is being initialized.
    auto* m = make<als::simple_orientation>();
    ASSERT_NE(m, nullptr);
    expect_near(desired_forward(m), row.expected);
    expect_near(desired_up(m), y);
  }
}

// The up is checked on the stored member, before any turning. Diving along (3, -3, 0) gives a side
// of (0, 0, 1) and so an up of (0.71, 0.71, 0), leaning the way the actor travels.
TEST_F(velocity_test, TheInitialUpTiltsWithTheDirectionOfFlight) {
  struct case_row {
    const char* name;
    bool physical;
    vector3d velocity;
    bool up_held;  // DESIRED_UP_VECTOR (1, 1, 0)
    vector3d expected;
  };
  const case_row rows[] = {
      {"horizontal flight", true, {0, 0, 5}, true, {0, 1, 0}},
      {"climbing at 45 degrees tilts it back", true, {0, 3, 3}, false, {0, r2, -r2}},
      {"diving at 45 degrees tilts it forward", true, {3, -3, 0}, false, {r2, r2, 0}},
      {"straight down: world up", true, {0, -9, 0}, false, {0, 1, 0}},
      {"no physical interface: the desired up", false, {0, 0, 0}, true, {1, 1, 0}},
      {"no physical interface nor up", false, {0, 0, 0}, false, {0, 1, 0}},
  };
  use_class(als::initial3D_velocity_orientation::mash_class_hash);
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    clear_variables();
    interfaces.of(owner).physical = row.physical;
    interfaces.of(owner).velocity = row.velocity;
    if (row.up_held) set_vector(als_var::DESIRED_UP_VECTOR, vector3d(1.0f, 1.0f, 0.0f));
    auto* m = make<als::initial3D_velocity_orientation>();
    ASSERT_NE(m, nullptr);
    // The held up is expected back unnormalised, as (1, 1, 0).
    expect_near(m->initial_up, row.expected);
    // Guards the rows with no horizontal speed, straight down above all, where normalising a zero
    // vector could otherwise put a NaN in the facing.
    EXPECT_FALSE(std::isnan(m->initial_forward.x));
  }
}

// The target forward (0, 0, 1) and the tilted up are not perpendicular, and this shows which gives
// way: the up is reached as sampled and the forward is bent to fit it.
TEST_F(velocity_test, AnInitial3DOrientationTiltsTheActorIntoItsClimb) {
  interfaces.give_physical(owner, vector3d(0.0f, 3.0f, 3.0f));
  use_class(als::initial3D_velocity_orientation::mash_class_hash);
  ASSERT_NE(make(), nullptr);
  no_root_motion();
  for (int k = 0; k < 20; ++k) frame(0.1f);
  // The desired forward (0, 0, 1) projected off the tilted up. The facing
  // already lies there; the cosine clamp of the turn step leaves a first
  // step of about 0.0014 radians.
  expect_near(up(), vector3d(0.0f, r2, -r2));
  expect_near(forward(), vector3d(0.0f, r2, r2), 2e-3f);
}

// Asking twice for the same class separates the two kinds: an initial form wants a fresh instance
// and is created again, with a new sample, while the velocity orientation is kept.
TEST_F(velocity_test, ThroughTheLogicSystemEachEntrySamplesAnewTheFollowingFormIsKept) {
  interfaces.give_physical(owner, vector3d(4.0f, 0.0f, 0.0f));
  use_class(als::initial_velocity_orientation::mash_class_hash);
  ASSERT_EQ(system.keep_or_replace_motion_compensator(&state, 0), als::mocomp_choice::created);
  // The cast relies on use_class having selected this very class just before the compensator was
  // created.
  expect_near(static_cast<als::initial_velocity_orientation*>(system.get_motion_compensator())->initial_forward,
              vector3d(1.0f, 0.0f, 0.0f));
  interfaces.of(owner).velocity = vector3d(0.0f, 0.0f, -4.0f);
  ASSERT_EQ(system.keep_or_replace_motion_compensator(&state, 0), als::mocomp_choice::created);
  expect_near(static_cast<als::initial_velocity_orientation*>(system.get_motion_compensator())->initial_forward,
              vector3d(0.0f, 0.0f, -1.0f));

  use_class(als::velocity_orientation::mash_class_hash);
  // Created the first time because the class differs from the current one; only the repeat can be
  // kept.
  EXPECT_EQ(system.keep_or_replace_motion_compensator(&state, 0), als::mocomp_choice::created);
  EXPECT_EQ(system.keep_or_replace_motion_compensator(&state, 0), als::mocomp_choice::kept);
  // Destroyed here, as the system made it, before the fixture and its fake interfaces go away.
  system.destroy_motion_compensator();
}

}  // namespace
}  // namespace mocomp_test
