/*
 * Checks which body a push lands on, how strong it is and whether it wakes the ragdoll. The
 * fixture hooks a hand-built ragdoll to an actor's physical interface; the tests push through
 * either entry point and read the bodies' force accumulators directly. Forces add up and the
 * settled mark stays cleared after a push, so tests that make several checks reset both with
 * clear_forces first. Seeding rand() makes the random cases repeatable.
 */
#include "ai/combat/hits/ragdoll_impulse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/engine/phys_world.h"
#include "physics/game/ragdoll/ragdoll.h"

namespace {

// Ten is the smallest count that holds body 9, the highest one a draw can pick, and it makes index
// 10 the first one out of range.
constexpr int32_t body_count = 10;

// An actor whose ragdoll runs: ten bodies, body i weighing 2 + i.
class RagdollImpulse : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    victim = std::make_unique<ai_test::ai_actor>("victim");
    physical = create_physical_interface_on_demand(victim.get());
    standing = create_standing_interface_on_demand(victim.get());
    record = std::make_unique<ragdoll>();
    ragdoll_physics_init(record->physics);
    ragdoll_reserve_slots(record->physics, body_count);
    bodies.reset(new rigid_body[body_count]());
    for (int32_t i = 0; i < body_count; ++i) {
      // Every body gets a different mass, so scaling by the wrong body's mass would show: body 7
      // weighs 9 and body 9 weighs 11.
      bodies[i].inv_mass = 1.0f / static_cast<float>(2 + i);
      // The ragdoll keeps plain pointers into the array, which the fixture owns, so the array has
      // to stay in place while the ragdoll is in use.
      record->physics.bodies[i] = &bodies[i];
    }
    // The interface is lent the record. Both the pointer and the running flag are set so that the
    // wounded push finds a ragdoll.
    physical->ragdoll_ = record.get();
    physical->flags |= physical_interface::flag_biped_running;
  }
  void TearDown() override {
    // The flag and pointer are taken back before the actor is destroyed, since the record belongs
    // to the fixture and not to the actor's interface.
    physical->flags &= ~physical_interface::flag_biped_running;
    physical->ragdoll_ = nullptr;
    victim.reset();
    world_fixture::TearDown();
  }

  // The bodies that were pushed.
  int pushed_count() const {
    // Comparing with exact zero is enough because clear_forces writes exact zeros and any push
    // used here changes at least one axis.
    int n = 0;
    for (int32_t i = 0; i < body_count; ++i)
      if (bodies[i].force.x != 0.0f || bodies[i].force.y != 0.0f || bodies[i].force.z != 0.0f) ++n;
    return n;
  }
  void clear_forces() {
    for (int32_t i = 0; i < body_count; ++i) bodies[i].force = vector4(0.0f, 0.0f, 0.0f, 0.0f);
    // Marking the ragdoll settled lets a test tell a push that woke it (0) from one that was
    // refused (still 1).
    record->physics.settled = 1;
  }

  std::unique_ptr<ai_test::ai_actor> victim;
  physical_interface* physical = nullptr;
  standing_interface* standing = nullptr;
  std::unique_ptr<ragdoll> record;
  std::unique_ptr<rigid_body[]> bodies;
};

// The seeds fix the draws of the run time's generator: 30091 draws 32767
// first, 20057 draws 0, 15040 draws 16384 and 25074 draws 16383 (the two
// sides of the even split).
TEST_F(RagdollImpulse, TheDrawPicksTheBodyAndTheBodysMassScalesThePush) {
  struct row {
    const char* what;
    bool standing;
    bool spread;
    unsigned seed;
    int32_t body;
    // The case's multiplier is already included: 15 doubled is 30 and 15 taken four times is 60.
    float base;  // the force along (1, 2, 0) before the mass
  } rows[] = {
      {"standing: body 0 at 20, whatever the spread", true, true, 30091, 0, 20.0f},
      {"spread, 32767: case 8, body 0 at the base", false, true, 30091, 0, 15.0f},
      {"spread, case 1: body 7 twice", false, true, 3, 7, 30.0f},
      {"spread, case 3: body 9 twice", false, true, 11, 9, 30.0f},
      {"spread, case 10: body 2 four times", false, true, 2, 2, 60.0f},
      {"spread, case 11: body 4 four times", false, true, 6, 4, 60.0f},
      {"not spread, first 32767: case 1, body 7", false, false, 30091, 7, 30.0f},
      {"not spread, first 16384: case 4, body 9", false, false, 15040, 9, 30.0f},
      {"not spread, first 16383: case 10, body 2", false, false, 25074, 2, 60.0f},
      {"not spread, first 0: case 11, body 4", false, false, 20057, 4, 60.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    clear_forces();
    standing->set_bit(standing_interface::flag_standing, r.standing);
    // Seeded right before the push so that nothing else uses up a draw; the rows depend on the
    // first one or two values after the seed.
    std::srand(r.seed);
    apply_wounded_ragdoll_impulse(victim.get(), vector3d(1.0f, 0.0f, 0.0f), r.spread, 1.0f);
    EXPECT_EQ(pushed_count(), 1);
    // Mirrors the masses given in SetUp. For body 9 with base 30 the mass is 11, so x is 30 / 11
    // and y is 60 / 11.
    const float mass = static_cast<float>(2 + r.body);
    EXPECT_FLOAT_EQ(bodies[r.body].force.x, r.base / mass);
    // The hit is level, so the whole y part comes from the lift of 2 and is twice the x part.
    EXPECT_FLOAT_EQ(bodies[r.body].force.y, 2.0f * r.base / mass);
    EXPECT_FLOAT_EQ(bodies[r.body].force.z, 0.0f);
    EXPECT_EQ(record->physics.settled, 0u) << "the push wakes the ragdoll";
    if (r.standing) {
      // The first value after the seed is noted, then the same seed is set again before another
      // push. If that push had drawn anything, the next rand() would be the second value. The
      // second push doubles the force on body 0, which is harmless because the forces were already
      // checked and the next row clears them.
      std::srand(r.seed);
      const int first = std::rand();
      std::srand(r.seed);
      apply_wounded_ragdoll_impulse(victim.get(), vector3d(1.0f, 0.0f, 0.0f), r.spread, 1.0f);
      EXPECT_EQ(std::rand(), first) << "a standing actor draws nothing";
    }
  }
}

TEST_F(RagdollImpulse, TheScaleMultipliesThePush) {
  standing->set_bit(standing_interface::flag_standing, true);
  // At half scale the standing strength is 20 x 0.5 = 10 and the raised direction is (0, 2, -1).
  // Body 0 weighs 2, so y is 20 / 2 = 10 and z is -10 / 2 = -5.
  apply_wounded_ragdoll_impulse(victim.get(), vector3d(0.0f, 0.0f, -1.0f), false, 0.5f);
  EXPECT_FLOAT_EQ(bodies[0].force.y, 2.0f * 10.0f / 2.0f);
  EXPECT_FLOAT_EQ(bodies[0].force.z, -10.0f / 2.0f);
}

// A body without a positive mass is skipped (nothing to divide by), as are
// a missing body and an index past the ragdoll; none of them wakes it.
TEST_F(RagdollImpulse, BodiesWithoutMassOrOutOfRangeTakeNothing) {
  struct row {
    const char* what;
    uint32_t body;
    float inv_mass;  // given to body 3 first
    bool slot_empty;
  } rows[] = {
      {"immovable body", 3, 0.0f, false},
      {"negative mass", 3, -1.0f, false},
      {"empty slot", 3, 0.25f, true},
      {"past the last body", 10, 0.25f, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    clear_forces();
    // Both the inverse mass and the slot are written for every row, so what one row did to body 3
    // does not leak into the next.
    bodies[3].inv_mass = r.inv_mass;
    record->physics.bodies[3] = r.slot_empty ? nullptr : &bodies[3];
    // Calls the single-body push directly, since the wounded push never picks body 3 or an index
    // past the ragdoll.
    apply_ragdoll_body_impulse(record.get(), r.body, vector3d(4.0f, 4.0f, 4.0f));
    EXPECT_EQ(pushed_count(), 0);
    EXPECT_EQ(record->physics.settled, 1u);
  }
  record->physics.bodies[3] = &bodies[3];
}

// Without running biped physics, a physical interface or an entity there is
// nothing to push.
TEST_F(RagdollImpulse, NoRunningRagdollNoPush) {
  clear_forces();
  // Only the flag is dropped and the record stays attached, so a push that ignored the flag would
  // still reach the bodies and be counted.
  physical->flags &= ~physical_interface::flag_biped_running;
  apply_wounded_ragdoll_impulse(victim.get(), vector3d(1.0f, 0.0f, 0.0f), true, 1.0f);
  apply_wounded_ragdoll_impulse(nullptr, vector3d(1.0f, 0.0f, 0.0f), true, 1.0f);
  ai_test::ai_actor bare("bare");
  apply_wounded_ragdoll_impulse(&bare, vector3d(1.0f, 0.0f, 0.0f), true, 1.0f);
  EXPECT_EQ(pushed_count(), 0);
  physical->flags |= physical_interface::flag_biped_running;
}

}  // namespace
