// The towed orientation hangs the actor behind its tow point; the unsynched
// grapple keeps the actor's physics and standing off while it is current.
#include "anim/mocomp/orientation/towed_orientation.h"

#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"

namespace mocomp_test {
namespace {

// Fixture with a second actor, the tower, at (0, 0, 5) facing +z, whose attach point tows the
// rig's owner through the fake interfaces.
class towed_test : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    tower = new actor(string_hash("tower"), 0);
    put(tower, vector3d(0.0f, 0.0f, 5.0f), vector3d(0.0f, 0.0f, 1.0f));
    use_class(als::towed_orientation::mash_class_hash);
  }
  void TearDown() override {
    // The mocomp goes first, while the owner, the tower and the fake interfaces still exist for
    // its deactivation.
    destroy();
    delete tower;
    rig::TearDown();
  }
  static void put(actor* a, const vector3d& position, const vector3d& facing) {
    matrix4x4 m;
    m.set_from_facing_up(facing, vector3d(0.0f, 1.0f, 0.0f), position);
    a->set_rel_po(m);
  }
  // Returns zero when there is no active motion record, so a missing report fails the comparison
  // instead of dereferencing null.
  vector3d reported() const {
    const motion_record* r = owner->get_motion_record();
    return r && r->active ? po_position(r->delta) : vector3d(0.0f, 0.0f, 0.0f);
  }

  fake_interfaces interfaces;
  actor* tower = nullptr;
};

// The direction is (-3, 0, 4) with length 5, so the forward is (-0.6, 0, 0.8) and the resting
// place is (0, 0, 5) minus that, (0.6, 0, 4.2). From there the direction is unchanged, so a second
// frame gives the same place.
TEST_F(towed_test, AnOffsetOfOneSettlesOneUnitBehindTheTowPointFacingIt) {
  place(vector3d(3.0f, 0.0f, 1.0f), vector3d(1.0f, 0.0f, 0.0f));
  interfaces.tow(owner, tower->handle, vector3d(0.0f, 0.0f, 1.0f));
  interfaces.attach_at(tower, vector3d(0.0f, 0.0f, 0.0f));
  ASSERT_NE(make(), nullptr);
  step(0.0f, 0.0f, 0.5f);  // root motion plays no part
  frame(0.1f);
  // On the line from (3, 0, 1) to (0, 0, 5), one unit short of the point.
  const vector3d p = position();
  expect_near(p, vector3d(0.6f, 0.0f, 4.2f));
  expect_near(forward(), vector3d(-0.6f, 0.0f, 0.8f));
  expect_near(up(), vector3d(0.0f, 1.0f, 0.0f));
  expect_near(reported(), vector3d(0.6f - 3.0f, 0.0f, 4.2f - 1.0f));
  frame(0.1f);
  expect_near(position(), p);  // settled
}

TEST_F(towed_test, TheAttachPointIsInTheTowingEntitysFrameAndAZeroOffsetSitsOnIt) {
  put(tower, vector3d(10.0f, 0.0f, 0.0f), vector3d(-1.0f, 0.0f, 0.0f));
  interfaces.tow(owner, tower->handle, vector3d(0.0f, 0.0f, 0.0f));
  interfaces.attach_at(tower, vector3d(0.0f, 1.0f, 2.0f));  // 2 ahead of the tower, 1 up: (8, 1, 0)
  ASSERT_NE(make(), nullptr);
  frame(0.1f);
  expect_near(position(), vector3d(8.0f, 1.0f, 0.0f));
  // The actor faces the point in three dimensions, pitch included: seen from the origin, (8, 1, 0)
  // gives a forward x of about 0.992.
  EXPECT_GT(forward().x, 0.99f);
}

// Each row must leave the owner's place, facing and motion record as they were, even with root
// motion waiting to be applied.
TEST_F(towed_test, NoTowPointNoMove) {
  struct case_row {
    const char* name;
    bool link;        // the owner's towing interface
    bool tower_has;   // the tower's towing interface
    bool tower_gone;  // the tower deleted
    vector3d attach;
  };
  // The row that deletes the tower has to stay last, because linked rows read the tower's handle.
  // The nearly vertical row puts the point at (0, 3, 0.005), whose squared horizontal distance of
  // 0.000025 is under the 0.0001 limit.
  const case_row rows[] = {
      {"no towing interface", false, true, false, {0, 0, 0}},
      {"the towing entity has none", true, false, false, {0, 0, 0}},
      {"straight above", true, true, false, {0.0f, 3.0f, -5.0f}},
      {"nearly straight above", true, true, false, {0.0f, 3.0f, -4.995f}},
      {"the towing entity is gone", true, true, true, {0, 0, 0}},
  };
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    owner->reset_motion();
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f));
    if (row.link) interfaces.tow(owner, tower->handle, vector3d(0.0f, 0.0f, 1.0f));
    if (row.tower_has) interfaces.attach_at(tower, row.attach);
    if (row.tower_gone) {
      delete tower;
      // Nulled so that TearDown's delete does nothing instead of freeing the tower twice.
      tower = nullptr;
    }
    ASSERT_NE(make(), nullptr);
    step(0.0f, 0.0f, 0.5f);
    frame(0.1f);
    expect_near(position(), vector3d(0.0f, 0.0f, 0.0f));
    expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(owner->get_motion_record() && owner->get_motion_record()->active) << "nothing reported";
    // The fakes outlive the row, so both links are undone to keep them out of the next one.
    interfaces.of(owner).towing = false;
    if (tower) interfaces.of(tower).towing = false;
  }
}

class grapple_test : public rig {
 protected:
  fake_interfaces interfaces;
};

// The second pass starts with physics and management already off and still expects both on
// afterwards, which pins down that no earlier state is restored.
TEST_F(grapple_test, PhysicsAndStandingAreOffWhileCurrentAndOnAfterEvenIfOffBefore) {
  for (bool physics_before : {true, false}) {
    SCOPED_TRACE(physics_before);
    interfaces.give_physical(owner, vector3d(0.0f, 0.0f, 0.0f));
    interfaces.of(owner).physics_enabled = physics_before;
    // The flags start with or without the lowest bit. The 0x4000 bit is there to show that
    // switching management off and on leaves other bits as they were.
    interfaces.give_standing(owner, physics_before ? 0x4001u : 0x4000u);
    use_class(als::momentum_grapple_unsynched::mash_class_hash);
    ASSERT_NE(make(), nullptr);
    EXPECT_FALSE(interfaces.of(owner).physics_enabled);
    EXPECT_EQ(interfaces.of(owner).standing_flags, 0x4000u) << "only the management bit";
    mocomp->activate();  // the same class staying current changes nothing
    step(0.0f, 0.0f, 0.1f);
    frame(0.1f);
    EXPECT_FALSE(interfaces.of(owner).physics_enabled);
    destroy();  // replaced by another mocomp
    EXPECT_TRUE(interfaces.of(owner).physics_enabled);
    EXPECT_EQ(interfaces.of(owner).standing_flags, 0x4001u);
  }
}

// Switching off and on must neither fail on an owner that has no physical or standing interface
// nor bring one into being.
TEST_F(grapple_test, AnOwnerWithoutTheInterfacesIsLeftAlone) {
  use_class(als::momentum_grapple_unsynched::mash_class_hash);
  ASSERT_NE(make(), nullptr);
  destroy();
  EXPECT_FALSE(interfaces.of(owner).physical);
  EXPECT_FALSE(interfaces.of(owner).standing);
}

// Covers the hand-over between states: a kept compensator is not deactivated, so physics stays
// off, while replacing it with another class deactivates it and physics returns.
TEST_F(grapple_test, ThroughTheLogicSystemTheNextStatesMocompTurnsPhysicsBackOn) {
  interfaces.give_physical(owner, vector3d(0.0f, 0.0f, 0.0f));
  use_class(als::momentum_grapple_unsynched::mash_class_hash);
  ASSERT_EQ(system.keep_or_replace_motion_compensator(&state, 0), als::mocomp_choice::created);
  EXPECT_FALSE(interfaces.of(owner).physics_enabled);
  EXPECT_EQ(system.keep_or_replace_motion_compensator(&state, 0), als::mocomp_choice::kept);
  EXPECT_FALSE(interfaces.of(owner).physics_enabled) << "kept: still off";
  use_class(als::use_anim_only::mash_class_hash);
  ASSERT_EQ(system.keep_or_replace_motion_compensator(&state, 0), als::mocomp_choice::created);
  EXPECT_TRUE(interfaces.of(owner).physics_enabled);
  // This compensator was created through the system and not by make, so the test destroys it
  // itself while the fake interfaces are alive.
  system.destroy_motion_compensator();
}

}  // namespace
}  // namespace mocomp_test
