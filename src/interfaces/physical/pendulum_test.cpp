/*
 * Checks pendulums and the physical_interface that holds them, from one pendulum's anchor, limb
 * and constraint up to bodies swinging in the world's frame update. Simple pendulums go into
 * numbered slots through set_pendulum, dynamic ones get an index from add_dynamic_pendulum, and
 * the interface deletes what is left in either table when it is released. So a test hands over a
 * heap pendulum and forgets it, or takes a stack pendulum out again, or marks it as embedded. The
 * later tests check the order of the physics and pendulum locks and compare a swing with the ideal
 * period.
 */
#include "interfaces/physical/pendulum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_driver.h"
#include "interfaces/physical/physical_interface_frame.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "physics/game/ragdoll/ragdoll.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_lock.h"

namespace {

class Pendulum : public entity_test::world_fixture {};

TEST_F(Pendulum, AnchorsAtAnEntitysPositionAndKeepsItWhenTheEntityIsGone) {
  pendulum p;
  // The object is filled with 0x5A first, so the zeros expected below must have been written by
  // set_anchor_entity(nullptr); a field it left alone would still hold a non-zero pattern.
  std::memset(static_cast<void*>(&p), 0x5A, sizeof(p));
  p.set_anchor_entity(nullptr);
  EXPECT_EQ(p.anchor_handle, 0u);
  EXPECT_EQ(p.anchor_offset.x, 0.0f);
  EXPECT_EQ(p.anchor_position.z, 0.0f);

  auto e = std::make_unique<entity>();
  e->set_rel_position(vector3d(1, 2, 3));
  p.set_anchor_entity(e.get());
  EXPECT_EQ(p.anchor_handle, e->handle);
  EXPECT_FLOAT_EQ(p.anchor_position.y, 2.0f);
  // The entity moves after the pendulum was tied to it, so the 4 below has to come from asking the
  // entity again and not from the position stored at 1.
  e->set_rel_position(vector3d(4, 5, 6));
  EXPECT_FLOAT_EQ(p.get_anchor_position().x, 4.0f) << "follows the entity";
  // Once the entity is gone its handle finds nothing, and the answer comes from the position kept
  // in the pendulum: the last one, 4, and not the 1 it was first tied at.
  e.reset();
  EXPECT_FLOAT_EQ(p.get_anchor_position().x, 4.0f) << "a destroyed anchor keeps its last position";
  EXPECT_FALSE(p.anchor_is_moving_entity());
}

TEST_F(Pendulum, TheSimpleConstraintPullsByItsStiffness) {
  // The points lie straight below the anchor with a length of 2. At stiffness 1 a point at
  // distance 3 is brought back to 2, at 0 it stays at 3. Half stiffness gives 2.4 and not the
  // midpoint 2.5: 1/2.4 lies halfway between 1/2 and 1/3. The last row is closer than the length
  // and is not pushed out, so the constraint acts as a rope and not as a rod.
  const struct {
    vector3d point;
    float stiffness;
    float expect_y;
  } cases[] = {
      {vector3d(0, -3, 0), 1.0f, -2.0f},
      {vector3d(0, -3, 0), 0.5f, -2.4f},
      {vector3d(0, -3, 0), 0.0f, -3.0f},
      {vector3d(0, -2.00005f, 0), 1.0f, -2.00005f},  // within the length plus 0.0001
      {vector3d(0, -1, 0), 1.0f, -1.0f},
  };
  for (const auto& c : cases) {
    pendulum p;
    p.length = 2.0f;
    p.stiffness = c.stiffness;
    p.active = 1;
    EXPECT_FLOAT_EQ(p.constrain_position(c.point).y, c.expect_y) << c.stiffness << " " << c.point.y;
    // An inactive pendulum hands the point back untouched, hence the exact comparison here instead
    // of the float tolerance used above.
    p.active = 0;
    EXPECT_EQ(p.constrain_position(c.point).y, c.point.y) << "inactive";
  }
}

TEST_F(Pendulum, AttachLimbsAreZeroToNine) {
  pendulum p;
  // Cleared by hand, so that a 1 further down shows that set_attach_limb asked for the rebuild. A
  // refused limb and an unchanged limb must both leave it at 0, as a rebuild would be wasted on
  // them.
  p.rebuild = 0;
  p.set_attach_limb(10);
  EXPECT_EQ(p.wanted_limb, 0u);
  EXPECT_EQ(p.rebuild, 0);
  p.set_attach_limb(0);
  EXPECT_EQ(p.rebuild, 0) << "the same limb";
  p.set_attach_limb(9);
  EXPECT_EQ(p.wanted_limb, 9u);
  EXPECT_EQ(p.rebuild, 1);
  EXPECT_STREQ(pendulum_limb_bone_name(9), "BIP01 R CALF");
  EXPECT_EQ(pendulum_limb_bone_name(10), nullptr);
}

TEST_F(Pendulum, DynamicIndicesAreReusedAndRemovalLeavesTheObject) {
  physical_interface pi;
  pendulum a, b, c, d;
  EXPECT_EQ(pi.add_dynamic_pendulum(nullptr), -1);
  EXPECT_EQ(pi.add_dynamic_pendulum(&a), 0);
  EXPECT_EQ(pi.add_dynamic_pendulum(&b), 1);
  EXPECT_EQ(pi.add_dynamic_pendulum(&c), 2);
  // Taking b out frees index 1 without moving its neighbours: d then gets 1 instead of 3, and
  // index 2 still leads to c. Removal hands the object back to the caller and does not delete it.
  EXPECT_EQ(pi.remove_dynamic_pendulum(1), &b);
  EXPECT_EQ(pi.add_dynamic_pendulum(&d), 1);
  EXPECT_EQ(pi.remove_dynamic_pendulum(-1), nullptr);
  EXPECT_EQ(pi.remove_dynamic_pendulum(3), nullptr);
  EXPECT_EQ(pi.get_dynamic_pendulum(2), &c);
  // The table holds stack objects here: take them out before the tear-down deletes.
  for (int i = 0; i < 3; ++i) pi.remove_dynamic_pendulum(i);
}

TEST_F(Pendulum, SimpleSlotsGrowUpTo64AndNullLeavesTheObject) {
  physical_interface pi;
  pendulum p;
  p.active = 1;
  EXPECT_FALSE(pi.set_pendulum(65, &p)) << "past 64";
  EXPECT_FALSE(pi.set_pendulum(-1, &p));
  EXPECT_EQ(pi.pendulums, nullptr);
  // Writing slot 3 first grows the list to 3 + 1 = 4 entries. Slots 0 to 2 exist from then on but
  // read as null, the same answer that a slot past the end gives.
  EXPECT_TRUE(pi.set_pendulum(3, &p));
  EXPECT_EQ(pi.pendulums->simple_list().size(), 4u);
  EXPECT_EQ(pi.get_pendulum(3), &p);
  EXPECT_EQ(pi.get_pendulum(0), nullptr);
  EXPECT_EQ(pi.get_pendulum(64), nullptr);
  EXPECT_EQ(pi.get_num_active_pendulums(), 1u);
  // Clearing the slot also keeps the stack object out of the interface's tear-down, which would
  // otherwise delete it.
  EXPECT_TRUE(pi.set_pendulum(3, nullptr));
  EXPECT_EQ(pi.get_pendulum(3), nullptr);
  EXPECT_EQ(p.active, 1) << "the pendulum itself is the caller's";
  EXPECT_EQ(pi.get_num_active_pendulums(), 0u);
}

// A pendulum that lives inside another object (a web line's) is lent to the
// table: the tear-down lets it go, deleting only the table's own. Deleting the
// lent one would free memory the heap never gave out.
TEST_F(Pendulum, TheTearDownLetsALentPendulumGoAndDeletesItsOwn) {
  // The two marker words sit on either side of the lent pendulum, so a tear-down that wrote past
  // its bounds would show up in them.
  struct holder {
    uint32_t before = 0xC0FFEEu;
    pendulum lent;
    uint32_t after = 0xC0FFEEu;
  } h;
  pendulum_mark_embedded(&h.lent, true);
  h.lent.active = 1;
  h.lent.length = 7.0f;
  {
    physical_interface pi;
    ASSERT_TRUE(pi.set_pendulum(2, &h.lent));
    ASSERT_TRUE(pi.set_pendulum(0, new pendulum()));  // the table's own, deleted with it
    // The explicit release is followed by a second one from the destructor at the end of this
    // scope. The second finds pendulums null and has nothing left to delete.
    pi.release();
    EXPECT_EQ(pi.pendulums, nullptr);
  }
  EXPECT_EQ(h.lent.length, 7.0f) << "left as it was";
  EXPECT_EQ(h.before, 0xC0FFEEu);
  EXPECT_EQ(h.after, 0xC0FFEEu);
  EXPECT_TRUE(pendulum_is_embedded(&h.lent));
  pendulum_mark_embedded(&h.lent, false);
  EXPECT_FALSE(pendulum_is_embedded(&h.lent));
  // Null can be passed to both calls; marking it has no effect on the later question.
  pendulum_mark_embedded(nullptr, true);
  EXPECT_FALSE(pendulum_is_embedded(nullptr));
}

TEST_F(Pendulum, TheBasicStepIsHeldOnTheSphere) {
  actor owner(string_hash("swinger"), 0);
  owner.flags |= 0x40;
  test_district place;
  entity_test::add_entity(&place, &owner);
  auto* pi = create_physical_interface_on_demand(&owner);
  pi->set_gravity_enabled(true);
  auto* p = new pendulum();
  p->length = 2.0f;
  p->active = 1;
  p->anchor_position = vector3d(0, 0, 0);
  pi->set_pendulum(0, p);  // deleted with the interface
  matrix4x4 m;
  m.set_identity();
  // The body starts straight below the anchor at exactly the length. A free step of 0.1 at speed 1
  // would carry it about 0.1 sideways, and gravity further down, so it would end outside the
  // sphere of radius 2 if nothing held it. As x starts at 0, the speed along x that matches the
  // held position is out.x / 0.1.
  po_set_position(m, vector3d(0, -2, 0));
  matrix4x4 out;
  vector3d v;
  pi->driver->integrate(pi, 0.1f, m, vector3d(1, 0, 0), out, v);
  EXPECT_NEAR(po_position(out).length(), 2.0f, 1e-5f);
  EXPECT_GT(po_position(out).x, 0.0f);
  // The velocity is the one the pendulum left: along the arc.
  EXPECT_NEAR(v.x, po_position(out).x / 0.1f, 1e-3f);
  entity_test::remove_entity(&place, &owner);
}

TEST_F(Pendulum, ARagdollIsAnchoredByAPendulumTiedToAnEntityAndResolvedWhileTheEntityIsThere) {
  const phys_interface_services answers = physical_interface_physics_services();
  actor owner(string_hash("hanging"), 0);
  test_district place;
  entity_test::add_entity(&place, &owner);
  auto* pi = create_physical_interface_on_demand(&owner);
  EXPECT_EQ(answers.set_up_pendulums(pi, 70.0f), 0u) << "no pendulums";
  auto* free_swing = new pendulum();
  free_swing->anchor_position = vector3d(0, 5, 0);
  // This pendulum hangs from a point in space, so it sets neither result bit. The anchored bit
  // takes a pendulum tied to an entity.
  pi->set_pendulum(0, free_swing);
  EXPECT_EQ(answers.set_up_pendulums(pi, 70.0f), 0u) << "a pendulum on a fixed point leaves it free";
  auto anchor = std::make_unique<entity>();
  auto* tied = new pendulum();
  tied->set_anchor_entity(anchor.get());
  ASSERT_GE(pi->add_dynamic_pendulum(tied), 0);
  EXPECT_EQ(answers.set_up_pendulums(pi, 70.0f), ragdoll_pendulum_anchored | ragdoll_pendulum_resolved);
  // With the entity destroyed, the tied pendulum still counts as anchored, but its handle no
  // longer resolves and the second bit drops out. Callers can tell the two situations apart by
  // that bit.
  anchor.reset();
  EXPECT_EQ(answers.set_up_pendulums(pi, 70.0f), ragdoll_pendulum_anchored) << "its entity gone";
  entity_test::remove_entity(&place, &owner);
}

TEST_F(Pendulum, DynamicConstraintsFollowTheLengthAndBodyPhysics) {
  physical_interface pi;
  phys_entity_record fake{};  // any record: only its presence is read here
  pendulum* p = new pendulum();
  p->active = 1;
  p->length = 1.0f;
  pi.add_dynamic_pendulum(p);
  // Active and with a length, but prop_record is still null at this point, so the update must not
  // build a constraint.
  pi.update_dynamic_pendulum();
  EXPECT_FALSE(p->has_constraints()) << "no body physics, no constraints";

  pi.prop_record = &fake;
  pi.update_dynamic_pendulum();
  ASSERT_NE(p->distance_constraint, nullptr);
  EXPECT_EQ(p->point_constraint, nullptr);
  EXPECT_EQ(p->distance_constraint->length, 1.0f);
  EXPECT_EQ(p->rebuild, 0);

  // Going from 1 to 0 crosses the limit of 0.05, so the next update has to drop the distance
  // constraint and build a point constraint in its place, although the test does not set rebuild
  // itself.
  p->length = 0.0f;
  pi.update_dynamic_pendulum();
  EXPECT_EQ(p->distance_constraint, nullptr);
  ASSERT_NE(p->point_constraint, nullptr) << "at length 0.05 or less a point constraint";
  EXPECT_EQ(p->orientation_constraint[0], nullptr);
  // The orientation constraints come as a pair and depend on this switch; the length alone did not
  // create them in the update before.
  p->maintain_absolute_orientation = 1;
  pi.update_dynamic_pendulum();
  EXPECT_NE(p->orientation_constraint[0], nullptr);
  EXPECT_NE(p->orientation_constraint[1], nullptr);

  // Clearing the pointer plays the end of body physics. It also has to happen before pi is
  // destroyed, since release() would otherwise try to stop a record that lives on this stack.
  pi.prop_record = nullptr;
  pi.update_dynamic_pendulum();
  EXPECT_FALSE(p->has_constraints()) << "released when body physics ends";
}

// The hero's dynamic pendulums take the distance to their anchors; any
// other body, or one with no pendulum, is left alone without the
// process-wide lock, which another thread holds here throughout.
TEST_F(Pendulum, ResettingTheLengthsTouchesOnlyTheHerosPendulums) {
  auto anchor = std::make_unique<entity>();
  anchor->set_rel_position(vector3d(0, 10, 0));
  struct row {
    bool hero;
    bool with_pendulum;
    bool lock_held_elsewhere;
    float length_after;
  };
  // The anchor is at y 10 and the body at y 2, so the hero's pendulum goes from 1 to 8. The body
  // that is not the hero keeps its 1. The last row has no pendulum, so its 0 is not compared with
  // anything.
  const row rows[] = {
      {true, true, false, 8.0f},
      {false, true, true, 1.0f},
      {true, false, true, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "hero " << r.hero << " pendulum " << r.with_pendulum);
    auto body = std::make_unique<actor>(string_hash("body"), 0);
    body->set_rel_position(vector3d(0, 2, 0));
    if (r.hero) body->flags2 |= entity_base::flags2_hero;
    physical_interface* pi = create_physical_interface_on_demand(body.get());
    pendulum* p = nullptr;
    if (r.with_pendulum) {
      p = new pendulum();
      p->active = 1;
      p->length = 1.0f;
      p->set_anchor_entity(anchor.get());
      pi->add_dynamic_pendulum(p);
    }
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    // A plain bool written by the holder thread. It may be read without a lock because the join
    // below comes first and orders the two threads.
    bool waited_out = false;
    std::thread holder;
    if (r.lock_held_elsewhere) {
      holder = std::thread([&] {
        recursive_lock_guard guard(&pendulum_lock());
        held = true;
        // The holder keeps the lock until done is set, or for 5000 sleeps of at least a
        // millisecond. If the call under test waited for the lock, the holder would give up after
        // some seconds, the call would return and waited_out would fail the test instead of
        // hanging it.
        for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waited_out = !done;
      });
      while (!held) std::this_thread::yield();
    }
    pi->reset_pendulum_lengths();
    done = true;
    if (holder.joinable()) holder.join();
    EXPECT_FALSE(waited_out) << "waited for the pendulum lock";
    if (p != nullptr) {
      EXPECT_FLOAT_EQ(p->length, r.length_after);
    }
  }
}

// Two threads that took the physics and pendulum locks in opposite orders could each hold one and
// wait for the other. The rule is therefore physics first, and the query answers for the calling
// thread.
TEST_F(Pendulum, ThePhysicsLockComesBeforeThePendulumLock) {
  EXPECT_TRUE(pendulum_lock_order_allows_physics_lock());
  {
    pendulum_lock_scope pendulums;
    EXPECT_FALSE(pendulum_lock_order_allows_physics_lock());
  }
  {
    physics_lock_scope physics;
    pendulum_lock_scope pendulums;
    EXPECT_TRUE(pendulum_lock_order_allows_physics_lock()) << "already held further out";
  }
  // Removing a pendulum takes them in that order.
  physical_interface pi;
  pendulum p;
  pi.set_pendulum(0, &p);
  // This also takes the stack pendulum out before pi's destructor would delete it.
  pi.set_pendulum(0, nullptr);
  EXPECT_TRUE(pendulum_lock_order_allows_physics_lock());
}

#ifndef NDEBUG
// The debug build stops a thread that reaches for the physics lock while it
// holds only the pendulum lock.
TEST(PendulumLockRank, ThePhysicsLockUnderThePendulumLockStopsADebugBuild) {
  // In this style the death test runs the program again in a fresh process instead of carrying on
  // in a forked copy, which matters once other tests have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        pendulum_lock_scope pendulums;
        pendulum_physics_lock_scope physics;
      },
      "physics lock taken under the pendulum lock");
}
#endif

TEST_F(Pendulum, AnOwnerHangsFromItsPendulums) {
  actor owner(string_hash("hanger"), 0);
  owner.set_rel_position(vector3d(0, -2, 0));
  auto* pi = create_physical_interface_on_demand(&owner);
  auto* p = new pendulum();
  p->active = 1;
  // From the owner at (0, -2, 0) to this anchor is (2, 2, 0), which normalises to 0.7071 on x and
  // y. That is the up axis expected below; the owner turns but must not move.
  p->anchor_position = vector3d(2, 0, 0);
  pi->add_dynamic_pendulum(p);
  pi->orient_to_pendulums();
  const vector3d up = po_axis(*owner.world_po, 1);
  EXPECT_NEAR(up.x, 0.70710677f, 1e-5f);
  EXPECT_NEAR(up.y, 0.70710677f, 1e-5f);
  EXPECT_NEAR(po_position(*owner.world_po).y, -2.0f, 1e-6f);
}

// A body let go at a small angle on a simple pendulum, moved by the world's
// physical frame, swings with the period of the ideal pendulum, 2π√(L/g)
// with g the interface's gravity, at the game's frame rates and at the
// hero's gravity. The step's own error grows with the arc a frame covers
// (about 0.1% at the widest rows here); 1% leaves room for that and none
// for a wrong length, gravity or step.
TEST_F(Pendulum, ASmallSwingKeepsThePeriodOfTheIdealPendulum) {
  const struct {
    float length;
    float gravity_multiplier;
    float dt;
  } rows[] = {
      {15.0f, 1.0f, 1.0f / 60.0f},
      {30.0f, 1.0f, 1.0f / 30.0f},
      {15.0f, 3.75f, 1.0f / 30.0f},
      {4.0f, 3.75f, 1.0f / 60.0f},
  };
  // Five degrees, in radians. A real pendulum's period grows with the angle by about angle² / 16,
  // here 0.0873² / 16 or 0.05%, so the ideal formula holds well within the 1% allowed.
  const float start_angle = 5.0f * 3.14159265f / 180.0f;
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "length " << r.length << " gravity x" << r.gravity_multiplier << " dt "
                                    << r.dt);
    actor owner(string_hash("swinger"), 0);
    owner.flags |= 0x40;
    test_district place;
    entity_test::add_entity(&place, &owner);
    physical_interface* pi = create_physical_interface_on_demand(&owner);
    pi->set_physics_enabled(true);
    pi->set_gravity_enabled(true);
    pi->gravity_multiplier = r.gravity_multiplier;
    const vector3d anchor(2.0f, 40.0f, -3.0f);
    auto* p = new pendulum();  // deleted with the interface
    p->length = r.length;
    p->active = 1;
    p->anchor_position = anchor;
    pi->set_pendulum(0, p);
    // The start lies exactly on the sphere, moved towards +x, and the body is at rest, so the
    // first motion is the swing itself and not a correction of the length.
    owner.set_rel_position(vector3d(anchor.x + r.length * std::sin(start_angle),
                                    anchor.y - r.length * std::cos(start_angle), anchor.z));
    pi->set_velocity(vector3d(0, 0, 0));

    const float g = physical_interface::gravity_constant * r.gravity_multiplier;
    const float ideal = 2.0f * 3.14159265f * std::sqrt(r.length / g);
    // Upward crossings of the vertical below the anchor, each placed between
    // its two frames; four whole periods between the first and the last.
    std::vector<double> crossings;
    float before = r.length * std::sin(start_angle);
    double t = 0.0;
    // Released at rest on the +x side, the body passes the vertical upwards in x after 3/4 of a
    // period, then once per period. The fifth crossing comes at 4 3/4 periods, so five periods of
    // frames are enough, with two frames to spare.
    const int frames = static_cast<int>(5.0f * ideal / r.dt) + 2;
    float most_off_sphere = 0.0f;
    for (int i = 0; i < frames && crossings.size() < 5; ++i) {
      physical_interface_frame_update(r.dt);
      const vector3d at = po_position(*owner.world_po);
      const float x = at.x - anchor.x;
      most_off_sphere = std::max(most_off_sphere, std::fabs(v3_sub(at, anchor).length() - r.length));
      // t is still the time of the frame before, as it advances at the end of the loop. With
      // before = -0.1 and x = 0.3 the crossing lies 0.1 / 0.4, a quarter of a frame, after t. The
      // condition makes x - before positive, so the division is sound.
      if (before < 0.0f && x >= 0.0f) crossings.push_back(t + r.dt * (-before / (x - before)));
      before = x;
      t += r.dt;
    }
    ASSERT_EQ(crossings.size(), 5u) << "the body swings";
    // Five crossings enclose four periods; averaging over them shrinks the error of placing a
    // crossing between two frames.
    const double period = (crossings.back() - crossings.front()) / 4.0;
    EXPECT_NEAR(period / ideal, 1.0, 0.01) << "period " << period << " ideal " << ideal;
    EXPECT_LT(most_off_sphere, 0.001f * r.length) << "held on the sphere throughout";
    entity_test::remove_entity(&place, &owner);
  }
}

}  // namespace
