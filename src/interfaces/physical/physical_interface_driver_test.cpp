/*
 * Checks a physical interface's motion through its drivers, one step at a time with numbers worked
 * out by hand. Most tests call the driver's integrate, which computes a new position and velocity,
 * and some pass the result to commit, which stores both in the interface and its owner. Others
 * call drag, bounce and stick directly, switch drivers, or raise bounces from worker threads. One
 * fixture puts a lone actor in a test district; the other sweeps an actor against the test city's
 * buildings and entities.
 */
#include "interfaces/physical/physical_interface_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/engine/phys_world.h"
#include "physics/game/ragdoll/ragdoll.h"

namespace {

// The owner's flag bit that lets its physics run. The basic driver leaves an owner without it
// where it is, and a push sets it again.
constexpr uint32_t physics_active = 0x40;

// An entity whose life a test ends by hand.
struct mortal : entity {
  mortal() : entity(string_hash("wall"), 0) {}
  // Read by the stuck object's collide_step, so flipping the field below stands in for the death
  // of whatever the object hangs on.
  bool is_alive() const override { return alive; }
  bool alive = true;
};

// An actor with its physical interface, gravity switched on and mass left at 0. Tests that push it
// must set a mass first, because a velocity change on mass 0 is dropped.
class PhysicalMotion : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    owner = std::make_unique<actor>(string_hash("ball"), 0);
    owner->flags |= physics_active;
    entity_test::add_entity(&place, owner.get());  // gravity needs a region
    // The fixture keeps only a plain pointer and never frees the interface, so pi must not be used
    // once the owner is reset.
    pi = create_physical_interface_on_demand(owner.get());
    pi->set_gravity_enabled(true);
  }
  void TearDown() override {
    // Taken out of the district while the actor still exists, since the district was given a raw
    // pointer to it.
    entity_test::remove_entity(&place, owner.get());
    owner.reset();
    entity_test::world_fixture::TearDown();
  }
  test_district place;
  // A placement at p with identity rotation, so the owner's axes match the world's and expected
  // values can be read off directly.
  matrix4x4 at(const vector3d& p) {
    matrix4x4 m;
    m.set_identity();
    po_set_position(m, p);
    return m;
  }
  std::unique_ptr<actor> owner;
  physical_interface* pi = nullptr;
};

TEST_F(PhysicalMotion, ABodyFallingFromRestForATenthOfASecond) {
  matrix4x4 out;
  vector3d v;
  ASSERT_TRUE(pi->driver->integrate(pi, 0.1f, at(vector3d(0, 10, 0)), vector3d(0, 0, 0), out, v));
  // The fall is half of g t squared: 0.5 x 9.8 x 0.1 x 0.1 = 0.049. Moving by the end velocity for
  // the whole step would give 0.098 and fail here.
  EXPECT_NEAR(po_position(out).y, 10.0f - 0.049f, 1e-5f);
  EXPECT_NEAR(v.y, -0.98f, 1e-5f);
  EXPECT_EQ(v.x, 0.0f);

  // Each reason for no gravity.
  const struct {
    // Each row gives a label for the failure message and a captureless function that applies one
    // condition to the interface or its owner.
    const char* name;
    void (*set)(physical_interface*, actor*);
  } off[] = {
      {"switched off", [](physical_interface* p, actor*) { p->set_gravity_enabled(false); }},
      {"suppressed", [](physical_interface* p, actor*) { p->flags |= physical_interface::flag_gravity_suppressed; }},
      {"delayed", [](physical_interface* p, actor*) { p->gravity_delay = 0.01f; }},
      {"owner animation-driven", [](physical_interface*, actor* a) { a->flags2 |= entity_base::flags2_animation_driven; }},
      {"owner bit 18", [](physical_interface*, actor* a) { a->flags2 |= 0x40000u; }},
  };
  // The rows must be independent. The flags, delay and owner flags are saved before a row and put
  // back after it; otherwise the first row would keep gravity off and the later ones would pass
  // without testing anything.
  for (const auto& c : off) {
    const uint32_t saved_flags = pi->flags;
    const float saved_delay = pi->gravity_delay;
    const uint32_t owner_flags2 = owner->flags2;
    c.set(pi, owner.get());
    vector3d a;
    pi->get_gravity_acceleration(a);
    EXPECT_EQ(a.y, 0.0f) << c.name;
    pi->flags = saved_flags;
    pi->gravity_delay = saved_delay;
    owner->flags2 = owner_flags2;
    pi->set_gravity_enabled(true);
  }
  // Outside every region there is no gravity (without an AI that has one).
  entity_test::remove_entity(&place, owner.get());
  vector3d none;
  pi->get_gravity_acceleration(none);
  EXPECT_EQ(none.y, 0.0f) << "no region";
  entity_test::add_entity(&place, owner.get());
  // Bit 11 lets gravity act on an animation-driven owner.
  owner->flags2 |= entity_base::flags2_animation_driven;
  // Both bits stay set here: the owner is still animation-driven, which gave zero in the table
  // above, and the interface's own bit overrides that.
  pi->flags |= physical_interface::flag_run_when_animation_driven;
  vector3d a;
  pi->get_gravity_acceleration(a);
  EXPECT_FLOAT_EQ(a.y, -9.8f);
}

TEST_F(PhysicalMotion, DragNeverReversesAndStopsBelowItsThresholds) {
  const struct {
    const char* name;
    // The up and down scales act on the vertical part of the drag only. The nearly level row shows
    // it: with an up scale of 0 its x still drops from 10 to 9.
    float coefficient, min_speed, up, down;
    vector3d v;
    vector3d expect;
  } cases[] = {
      // The change is e^2 x coefficient x dt against the motion: 10^2 x 0.01 = 1 below.
      {"overshoot stops", 100.0f, 0.0f, 1, 1, vector3d(10, 0, 0), vector3d(0, 0, 0)},
      {"a small step slows", 0.01f, 0.0f, 1, 1, vector3d(10, 0, 0), vector3d(9, 0, 0)},
      {"below the minimum speed", 1.0f, 20.0f, 1, 1, vector3d(10, 0, 0), vector3d(10, 0, 0)},
      {"no speed at all, a negative minimum", 1.0f, -5.0f, 1, 1, vector3d(0, 0, 0), vector3d(0, 0, 0)},
      {"falling uses the down scale", 0.01f, 0.0f, 0.0f, 1.0f, vector3d(0, -10, 0), vector3d(0, -9, 0)},
      {"rising uses the up scale", 0.01f, 0.0f, 0.0f, 1.0f, vector3d(0, 10, 0), vector3d(0, 10, 0)},
      // A vertical excess below 0.0001 counts as level: the up scale.
      {"nearly level uses the up scale", 0.01f, 0.0f, 0.0f, 1.0f, vector3d(10, -0.00005f, 0),
       vector3d(9, -0.00005f, 0)},
  };
  for (const auto& c : cases) {
    pi->drag_coefficient = c.coefficient;
    pi->drag_min_speed = c.min_speed;
    pi->drag_up_scale = c.up;
    pi->drag_down_scale = c.down;
    vector3d v = c.v;
    // With a step of 1 the change is simply speed squared times the coefficient. The overshoot row
    // gives 100 x 100 = 10000 against a speed of 10, which must end at 0 and not turn the motion
    // round.
    pi->apply_drag(1.0f, v);
    EXPECT_NEAR(v.x, c.expect.x, 1e-4f) << c.name;
    // The tight tolerance tells the two scales apart in the nearly level row. The down scale would
    // take a tenth off y, from -0.00005 to -0.000045, an error of 0.000005 that 1e-4 would let
    // through.
    EXPECT_NEAR(v.y, c.expect.y, 1e-6f) << c.name;
    // Guards the row at rest. Zero speed lies above a minimum of -5, so the minimum alone does not
    // end the calculation, and a vector of no length has no direction to drag against.
    EXPECT_FALSE(std::isnan(v.x)) << c.name;
  }
}

TEST_F(PhysicalMotion, VelocityChangesNeedMassAndAreConsumedByTheCommit) {
  pi->driver->add_velocity_change(pi, vector3d(1, 0, 0));
  EXPECT_EQ(pi->pending_velocity_change.x, 0.0f) << "mass 0 ignores it";
  pi->mass = 1.0f;
  // Cleared so that the check below can only pass if the push itself sets the bit again.
  owner->flags &= ~physics_active;
  pi->driver->add_velocity_change(pi, vector3d(1, 0, 0));
  EXPECT_EQ(pi->pending_velocity_change.x, 1.0f);
  EXPECT_NE(owner->flags & physics_active, 0u) << "a push wakes the owner's physics";

  matrix4x4 out;
  vector3d v;
  // The pending change counts in full from the start of the step: 1 x 0.5 = 0.5 along x. Gravity
  // acts as well, but only on y, which is not checked.
  pi->driver->integrate(pi, 0.5f, at(vector3d(0, 0, 0)), vector3d(0, 0, 0), out, v);
  EXPECT_NEAR(po_position(out).x, 0.5f, 1e-6f);
  pi->driver->commit(pi, 0.5f, out, v);
  // If the commit left the change pending, the next step would add the same push a second time.
  EXPECT_EQ(pi->pending_velocity_change.x, 0.0f);
  EXPECT_NEAR(pi->velocity.x, 1.0f, 1e-5f);
  EXPECT_NEAR(po_position(*owner->world_po).x, 0.5f, 1e-6f);
}

// A hit's push replaces what was pending, wakes a sleeping owner and moves
// it with the next step; a forced stop takes it off again.
TEST_F(PhysicalMotion, AStoredPushReplacesThePendingChangeAndMovesTheOwner) {
  pi->mass = 1.0f;
  // A leftover on a different axis from the push shows replacing apart from adding: a sum would
  // keep the 5 on x.
  pi->pending_velocity_change = vector3d(5, 0, 0);
  owner->flags &= ~physics_active;
  pi->set_push_velocity(vector3d(0, 0, 2));
  EXPECT_EQ(pi->pending_velocity_change.x, 0.0f);
  EXPECT_EQ(pi->pending_velocity_change.z, 2.0f);
  EXPECT_NE(owner->flags & physics_active, 0u);
  matrix4x4 out;
  vector3d v;
  ASSERT_TRUE(pi->driver->integrate(pi, 0.5f, at(vector3d(0, 0, 0)), vector3d(0, 0, 0), out, v));
  // The stored push moves the owner by 2 x 0.5 = 1 in the very next step.
  EXPECT_NEAR(po_position(out).z, 1.0f, 1e-6f);

  // Set afresh so that the cancel has a known push to remove, whatever the step above did with the
  // first one.
  pi->set_push_velocity(vector3d(0, 0, 2));
  pi->cancel_velocity(vector3d(0, 0, 0), true);
  EXPECT_EQ(pi->pending_velocity_change.z, 0.0f);
}

TEST_F(PhysicalMotion, AnInactiveOwnerStaysAndHasItsMotionZeroed) {
  owner->set_rel_position(vector3d(1, 2, 3));
  owner->flags &= ~physics_active;
  pi->velocity = vector3d(5, 5, 5);
  pi->angular_velocity = vector3d(1, 0, 0);
  matrix4x4 out;
  vector3d v;
  // Returns false and hands the velocity through unchanged; zeroing it is left to the commit.
  EXPECT_FALSE(pi->driver->integrate(pi, 0.1f, *owner->world_po, pi->velocity, out, v));
  EXPECT_EQ(v.x, 5.0f);
  // The frame's motion step calls commit without looking at integrate's result, so commit has to
  // check the owner's flag itself. The far position (9, 9, 9) would show up if it did not.
  pi->driver->commit(pi, 0.1f, at(vector3d(9, 9, 9)), v);
  EXPECT_EQ(po_position(*owner->world_po).x, 1.0f);
  EXPECT_EQ(pi->velocity.x, 0.0f);
  EXPECT_EQ(pi->angular_velocity.x, 0.0f);
}

TEST_F(PhysicalMotion, TheCommitTurnsByTheAngularVelocity) {
  // One radian a second about y for half a second is a turn of 0.5 radians, hence the sine and
  // cosine of 0.5 below.
  pi->angular_velocity = vector3d(0, 1, 0);
  pi->driver->commit(pi, 0.5f, at(vector3d(0, 0, 0)), vector3d(0, 0, 0));
  const vector3d x = po_axis(*owner->world_po, 0);
  // The turn is rotation_from_vector's, the same sense as the simple
  // rotators: about +y the x axis swings toward +z.
  EXPECT_NEAR(x.z, std::sin(0.5f), 1e-5f);
  EXPECT_NEAR(x.x, std::cos(0.5f), 1e-5f);
}

TEST_F(PhysicalMotion, ABouncyBallReflectsWithItsFactorsAndRaisesBounced) {
  // Static because the callback is a captureless lambda and can reach only static storage. The
  // reset on the next line matters when the test runs more than once in one process.
  static int bounced = 0;
  bounced = 0;
  add_event_callback(compute_string_hash("BOUNCED"), owner->handle,
                     [](event*, uint32_t, uint32_t) { ++bounced; }, 0, false);
  pi->set_bouncy(true);
  matrix4x4 out = at(vector3d(0, 1, 0));
  vector3d v;
  // The same matrix is passed as the placement before the step and as the result, so the function
  // has to cope with the two being one object.
  pi->bounce_or_stick(vector3d(0, 0, 0), vector3d(0, 1, 0), nullptr, out, vector3d(0, -10, 0), out, v);
  // Straight down at 10 reflects to 10 up, and the bounce factor of 0.5 leaves 5.
  EXPECT_NEAR(v.y, 5.0f, 1e-5f);
  EXPECT_NEAR(v.x, 0.0f, 1e-6f);
  EXPECT_NE(pi->flags & physical_interface::flag_has_bounced, 0u);
  // Raised at once, because no batch scope is open on this thread; inside one it would wait for
  // the flush.
  EXPECT_EQ(bounced, 1);

  // A slanted hit: the slide factor on x and z, the bounce factor on y.
  pi->bounce_or_stick(vector3d(0, 0, 0), vector3d(0, 1, 0), nullptr, out, vector3d(4, -4, 0), out, v);
  // (4, -4, 0) reflects to (4, 4, 0). The slide factor 0.65 then gives x = 2.6 and the bounce
  // factor 0.5 gives y = 2.
  EXPECT_NEAR(v.x, 0.65f * 4.0f, 1e-5f);
  EXPECT_NEAR(v.y, 0.5f * 4.0f, 1e-5f);

  // A normal of no length is no hit: the step's position and velocity come
  // through, nothing is recorded and no BOUNCED is raised; not even a sticky
  // object sticks to it.
  for (const bool sticky : {false, true}) {
    pi->set_sticky(sticky);
    pi->flags &= ~physical_interface::flag_has_bounced;
    const int raised = bounced;
    const vector3d recorded = pi->bounce_position;
    // Position and velocity are filled with the step's own values, so any write by the rejected
    // hit would show.
    matrix4x4 step = at(vector3d(3, 2, 1));
    vector3d step_v(1, -10, 0);
    EXPECT_FALSE(pi->bounce_or_stick(vector3d(0, 0, 0), vector3d(0, 1e-5f, 0), nullptr, out, vector3d(0, -10, 0),
                                     step, step_v))
        << "sticky " << sticky;
    EXPECT_EQ(step_v.x, 1.0f);
    EXPECT_EQ(step_v.y, -10.0f);
    EXPECT_EQ(po_position(step).x, 3.0f);
    EXPECT_EQ(pi->flags & (physical_interface::flag_has_bounced | physical_interface::flag_is_stuck), 0u);
    EXPECT_EQ(bounced, raised);
    EXPECT_EQ(pi->bounce_position.x, recorded.x);
  }
  pi->set_sticky(false);
}

TEST_F(PhysicalMotion, AStickyObjectStopsHangsOnTheWallAndFallsWhenItDies) {
  // The wall lives on the stack while the owner belongs to the fixture and outlives it. The owner
  // must therefore be off the wall by the end of the test, which the last collide_step sees to.
  mortal wall;
  pi->set_sticky(true);
  owner->set_rel_position(vector3d(0, 5, 0));
  const matrix4x4 before = *owner->world_po;
  // The step had carried the object to x = 1, the contact point. Sticking to an entity must undo
  // that and return x to 0.
  matrix4x4 out = at(vector3d(1, 5, 0));
  vector3d v;
  pi->bounce_or_stick(vector3d(1, 5, 0), vector3d(-1, 0, 0), &wall, before, vector3d(10, 0, 0), out, v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(pi->flags & physical_interface::flag_gravity, 0u);
  EXPECT_EQ(owner->parent, &wall);
  EXPECT_EQ(po_position(out).x, 0.0f) << "stuck to an entity it stays where it was";
  float stuck = 0;
  pi->get_num(string_hash("IS_STUCK"), stuck, 0);
  EXPECT_EQ(stuck, 1.0f);
  EXPECT_EQ(pi->get_last_bounce_entity(), &wall);

  // While the wall lives the object does nothing.
  matrix4x4 next = *owner->world_po;
  pi->collide_step(*owner->world_po, vector3d(0, 0, 0), next, v);
  EXPECT_EQ(owner->parent, &wall);
  wall.alive = false;
  // A velocity other than zero goes in, so the zero checked below has to come from the release
  // itself. The object starts its fall from rest.
  v = vector3d(3, 3, 3);
  pi->collide_step(*owner->world_po, vector3d(0, 0, 0), next, v);
  EXPECT_EQ(owner->parent, nullptr);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_NE(pi->flags & physical_interface::flag_gravity, 0u);
  EXPECT_EQ(pi->flags & physical_interface::flag_is_stuck, 0u);
}

TEST_F(PhysicalMotion, StickyWithoutAnEntityKeepsTheOffsetFromTheSurface) {
  pi->set_sticky(true);
  // Identity rotation makes the owner's z axis (0, 0, 1) and the surface normal (0, 0, -1).
  // Stepping back along the one or out along the other gives the same z, 2 - 0.025 = 1.975.
  const matrix4x4 po = at(vector3d(0, 1, 0));
  matrix4x4 out = po;
  vector3d v;
  pi->bounce_or_stick(vector3d(0, 0, 2), vector3d(0, 0, -1), nullptr, po, vector3d(0, 0, 5), out, v);
  EXPECT_NEAR(po_position(out).z, 2.0f - 0.025f, 1e-6f) << "back along the owner's z axis";
  pi->set_sticky_orient(true);
  // Clears the stuck state left by the first call, so that the second one starts as a fresh hit.
  pi->flags &= ~physical_interface::flag_is_stuck;
  pi->bounce_or_stick(vector3d(0, 0, 2), vector3d(0, 0, -1), nullptr, po, vector3d(0, 0, 5), out, v);
  EXPECT_NEAR(po_position(out).z, 2.0f - 0.025f, 1e-6f) << "out along the normal";
  EXPECT_NEAR(po_axis(out, 2).z, -1.0f, 1e-6f) << "facing along the normal";
}

// A driver that keeps its own velocity, as the ragdoll's does.
struct owning_driver : physical_interface_driver {
  bool integrate(physical_interface*, float, const matrix4x4&, const vector3d&, matrix4x4&, vector3d&) override {
    return false;
  }
  void commit(physical_interface*, float, const matrix4x4&, const vector3d&) override {}
  void add_velocity_change(physical_interface*, const vector3d&) override {}
  void get_velocity(vector3d& out, physical_interface*) override { out = own; }
  // Only counts the call and leaves its own velocity alone, so the values read back later are
  // certainly the body's and not the ones handed in.
  void set_velocity(physical_interface*, const vector3d& v) override { ++writes; }
  void attach(physical_interface*) override { ++attaches; }
  void detach(physical_interface*) override { ++detaches; }
  bool owns_velocity() const override { return true; }
  vector3d own{7, 8, 9};
  int writes = 0, attaches = 0, detaches = 0;
};

TEST_F(PhysicalMotion, SwitchingDriversHandsTheVelocityOverUnlessTheNewOneOwnsIt) {
  // A stack object, so the interface must be switched to another driver before the test returns;
  // the fixture uses the interface's owner after that.
  owning_driver body;
  pi->set_velocity(vector3d(1, 2, 3));
  pi->set_driver(&body);
  EXPECT_EQ(body.writes, 0) << "a driver owning its velocity starts from its own";
  EXPECT_EQ(body.attaches, 1);
  pi->set_driver(physical_interface_driver_basic::instance());
  EXPECT_EQ(body.detaches, 1);
  // The velocity has to be read from the old driver before its detach: the biped driver deletes
  // itself there, and a later read would touch freed memory.
  EXPECT_EQ(pi->velocity.x, 7.0f) << "the basic driver keeps the body's velocity";
  EXPECT_EQ(pi->velocity.z, 9.0f);
}

// A ragdoll of three loose bodies, for the biped driver.
struct three_bodies {
  three_bodies() {
    std::memset(static_cast<void*>(bodies), 0, sizeof(bodies));
    // The physics part is initialised before any body is pushed into its list.
    ragdoll_physics_init(doll->physics);
    // Masses of 2 and 4, and a third body with no finite mass.
    const float inverse_masses[3] = {0.5f, 0.25f, 0.0f};  // the last one force cannot move
    for (int i = 0; i < 3; ++i) {
      bodies[i].inv_mass = inverse_masses[i];
      bodies[i].velocity = vector4(1, 0, 0, 0);
      // The ragdoll stores pointers into this object's own array, so the object must stay in place
      // for as long as the ragdoll is used.
      doll->physics.bodies.push(&bodies[i]);
    }
  }
  std::unique_ptr<ragdoll> doll = std::make_unique<ragdoll>();
  rigid_body bodies[3];
};

TEST_F(PhysicalMotion, TheBipedDriverTurnsVelocitiesIntoForcesOfItsBodies) {
  three_bodies rag;
  // The ragdoll and the running flag are in place before the driver is set, because the driver
  // reaches its bodies through the interface.
  pi->ragdoll_ = rag.doll.get();
  pi->flags |= physical_interface::flag_biped_running;
  physical_interface_driver_biped* biped = physical_interface_driver_biped::create();
  EXPECT_EQ(biped->get_tuning(), 0.5f);
  // From here the interface's detach ends the driver's life, so the biped pointer is good only
  // until the next set_driver.
  pi->set_driver(biped);
  vector3d v;
  pi->get_velocity(v);
  EXPECT_EQ(v.x, 1.0f) << "body 0's velocity";

  // Each body gets the force that makes its velocity v after the step:
  // F x k + u = v.
  pi->set_velocity(vector3d(3, 0, 0));
  // Solved for the force, F = (v - u) / k, with the inverse mass as k: (3 - 1) / 0.5 = 4 here and
  // (3 - 1) / 0.25 = 8 for the next body.
  EXPECT_FLOAT_EQ(rag.bodies[0].force.x, (3.0f - 1.0f) / 0.5f);
  EXPECT_FLOAT_EQ(rag.bodies[1].force.x, (3.0f - 1.0f) / 0.25f);
  EXPECT_EQ(rag.bodies[2].force.x, 0.0f) << "force factor 0: skipped";
  // A body with k = 0 would divide by zero, giving infinity or, with no velocity difference, NaN;
  // it must be skipped.
  EXPECT_FALSE(std::isnan(rag.bodies[2].force.x));

  // First body only, once, and only on the thread that asked.
  for (auto& b : rag.bodies) b.force = vector4(0, 0, 0, 0);
  // The join makes sure the other thread has set its flag before the call below, so a flag shared
  // between threads would be caught.
  std::thread([] { physical_interface_driver_biped::set_first_body_only(); }).join();
  pi->set_velocity(vector3d(3, 0, 0));
  EXPECT_NE(rag.bodies[1].force.x, 0.0f) << "another thread's flag is not ours";
  for (auto& b : rag.bodies) b.force = vector4(0, 0, 0, 0);
  physical_interface_driver_biped::set_first_body_only();
  pi->set_velocity(vector3d(3, 0, 0));
  EXPECT_NE(rag.bodies[0].force.x, 0.0f);
  EXPECT_EQ(rag.bodies[1].force.x, 0.0f);

  // A velocity change is a force of the change times body 0's mass.
  rag.bodies[0].force = vector4(0, 0, 0, 0);
  biped->add_velocity_change(pi, vector3d(0, 1, 0));
  // Body 0's mass is 1 / 0.5 = 2, so a change of 1 becomes a force of 2.
  EXPECT_FLOAT_EQ(rag.bodies[0].force.y, 2.0f);

  // Near zero: every body stops.
  pi->set_velocity(vector3d(0, 0.00001f, 0));
  EXPECT_EQ(rag.bodies[1].velocity.x, 0.0f);
  EXPECT_EQ(rag.bodies[1].force.x, 0.0f);

  // Back to the basic driver: it keeps body 0's velocity; the biped driver is gone.
  rag.bodies[0].velocity = vector4(0, 0, 4, 0);
  pi->set_driver(physical_interface_driver_basic::instance());
  EXPECT_EQ(pi->velocity.z, 4.0f);
  // The ragdoll dies at the end of this test but the interface lives on into TearDown, so both the
  // flag and the pointer to it are cleared first.
  pi->flags &= ~physical_interface::flag_biped_running;
  pi->ragdoll_ = nullptr;
}

TEST_F(PhysicalMotion, BouncesInsideABatchAreRaisedAfterItInBatchOrder) {
  // Static for the same reason as the bounce counter: the callbacks capture nothing. It records
  // recipients in the order they are called.
  static std::vector<uint32_t> order;
  order.clear();
  auto second = std::make_unique<actor>(string_hash("second"), 0);
  auto* pi2 = create_physical_interface_on_demand(second.get());
  for (actor* a : {owner.get(), second.get()})
    add_event_callback(compute_string_hash("BOUNCED"), a->handle,
                       [](event*, uint32_t recipient, uint32_t) { order.push_back(recipient); }, 0, false);
  pi->set_bouncy(true);
  pi2->set_bouncy(true);
  auto bounce = [](physical_interface* p, uint32_t place) {
    // The scope marks bounces on this thread with a place in the batch, just as the frame's passes
    // open one for each interface index.
    physical_bounce_batch_scope scope(place);
    matrix4x4 m;
    m.set_identity();
    vector3d v;
    p->bounce_or_stick(vector3d(0, 0, 0), vector3d(0, 1, 0), nullptr, m, vector3d(0, -1, 0), m, v);
  };
  // The later entry finishes first, on another thread.
  std::thread([&] { bounce(pi2, 1); }).join();
  std::thread([&] { bounce(pi, 0); }).join();
  EXPECT_TRUE(order.empty()) << "nothing is raised on a worker";
  EXPECT_EQ(physical_bounce_pending(), 2u);
  // Runs on the test's own thread once both workers have joined, as the frame update does after
  // its batch. Place 0 comes out before place 1 although it was recorded second.
  physical_bounce_flush();
  EXPECT_EQ(order, (std::vector<uint32_t>{owner->handle, second->handle}));
  EXPECT_EQ(physical_bounce_pending(), 0u);
  second.reset();
}

// Over the test city: a ball dropped on a roof bounces off it.
class PhysicalOverTheCity : public query_test::query_fixture {
 protected:
  // The ball is not added to any district here, unlike the actor of the other fixture.
  void SetUp() override {
    query_test::query_fixture::SetUp();
    event_registry_setup();
    ball = std::make_unique<actor>(string_hash("ball"), 0);
    ball->flags |= physics_active;
    pi = create_physical_interface_on_demand(ball.get());
    pi->set_gravity_enabled(true);
  }
  void TearDown() override {
    ball.reset();
    event_registry_shutdown();
    query_test::query_fixture::TearDown();
  }
  std::unique_ptr<actor> ball;
  physical_interface* pi = nullptr;
};

TEST_F(PhysicalOverTheCity, ABallDroppedOnARoofLeavesAtHalfItsSpeed) {
  const city_building& b = city->building(city->centre_region(), 0);
  const float roof = b.centre[1] + b.half_extents[1];
  pi->set_bouncy(true);
  pi->set_gravity_enabled(false);  // a steady 10 down for the one step
  matrix4x4 po;
  po.set_identity();
  // Starts 0.5 above the roof. The step covers 10 x 0.1 = 1 downward, so it would end 0.5 below
  // the roof and has to cross it.
  po_set_position(po, vector3d(b.centre[0], roof + 0.5f, b.centre[2]));
  matrix4x4 out;
  vector3d v;
  ASSERT_TRUE(pi->driver->integrate(pi, 0.1f, po, vector3d(0, -10, 0), out, v));
  ASSERT_NE(pi->flags & physical_interface::flag_has_bounced, 0u) << "the roof is hit";
  EXPECT_NEAR(pi->bounce_position.y, roof, 1e-3f);
  EXPECT_NEAR(pi->bounce_normal.y, 1.0f, 1e-4f);
  EXPECT_NEAR(v.y, 5.0f, 1e-4f);
  EXPECT_NEAR(v.x, 0.0f, 1e-4f);
  EXPECT_GT(po_position(out).y, roof) << "placed above the roof";

  // Moving away from the roof finds no hit.
  pi->flags &= ~physical_interface::flag_has_bounced;
  // The same start and speed but upward; the flag was cleared first, so a hit left over from the
  // drop cannot be mistaken for a new one.
  pi->driver->integrate(pi, 0.1f, po, vector3d(0, 10, 0), out, v);
  EXPECT_EQ(pi->flags & physical_interface::flag_has_bounced, 0u);
}

TEST_F(PhysicalOverTheCity, AStickyDartStopsOnTheWallOfAnEntityAndHangsOnIt) {
  actor* wall = ents->hull_actor;  // a box of half size 1
  const vector3d side = po_position(*wall->world_po);
  pi->set_sticky(true);
  // The box's near face is at side.x - 1, two units from the start, and the step covers 20 x 0.1 =
  // 2, just that gap.
  ball->set_rel_position(vector3d(side.x - 3.0f, side.y, side.z));
  // A copy, because sticking changes the ball's parent and the checks below need the placement
  // from before the step.
  const matrix4x4 before = *ball->world_po;
  const uint32_t collisions = ball->flags & entity_base::flag_collisions;
  matrix4x4 out;
  vector3d v;
  ASSERT_TRUE(pi->driver->integrate(pi, 0.1f, before, vector3d(20, 0, 0), out, v));
  ASSERT_NE(pi->flags & physical_interface::flag_is_stuck, 0u) << "the wall is hit";
  EXPECT_EQ(pi->get_last_bounce_entity(), wall);
  EXPECT_EQ(ball->parent, wall);
  EXPECT_NEAR(pi->bounce_position.x, side.x - 1.0f, 1e-3f);
  EXPECT_NEAR(pi->bounce_normal.x, -1.0f, 1e-3f);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(pi->flags & physical_interface::flag_gravity, 0u);
  EXPECT_EQ(po_position(out).x, po_position(before).x) << "on an entity it stays where the step began";
  EXPECT_EQ(ball->flags & entity_base::flag_collisions, collisions) << "its collisions are as before the test";
  // Unhooks the ball from the wall before TearDown destroys the ball and then the city's entities.
  ball->set_parent(nullptr);
}

}  // namespace
