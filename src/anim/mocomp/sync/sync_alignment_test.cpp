/*
 * Checks the pair search, the one-call alignment, the weights and locks of a single move, and the
 * sharing between two free sides. Bipeds with chosen sync members and plain actors without any are
 * placed by position and heading, aligned, and then read back through their world transforms. Fake
 * interfaces hold the velocities and physical flags that the alignment reads and clears.
 */
#include "anim/mocomp/sync/sync_alignment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "anim/mocomp/mocomp_math.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

using mocomp_test::expect_near;

// Row 2 is the facing axis, so 0 degrees faces +z and 90 faces +x, the same convention as place().
float heading_degrees(const entity_base* e) {
  const vector3d f = po_axis(*e->world_po, 2);
  return std::atan2(f.x, f.z) * 57.29578f;
}

// Gives the names a rig must leave out: keeping SYNC1 returns SYNC2 to SYNC9. SYNC itself is not
// in the list, so it stays on the rig.
std::vector<std::string> sync_names_but(std::vector<std::string> keep) {
  std::vector<std::string> omit;
  for (const char* n : {"SYNC1", "SYNC2", "SYNC3", "SYNC4", "SYNC5", "SYNC6", "SYNC7", "SYNC8", "SYNC9"}) {
    bool kept = false;
    for (const std::string& k : keep) kept |= k == n;
    if (!kept) omit.push_back(n);
  }
  return omit;
}

class SyncAlignment : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    bipeds.clear();
    plain.clear();
    entity_test::world_fixture::TearDown();
  }
  // The rig is pushed before the count is read, so bipeds held together get different last
  // arguments, from 0xB1B02 up. The fixture owns the result; clearing the vector ends its life.
  conglomerate* biped(const biped_rig_options& o, vector3d at, float heading_deg = 0.0f) {
    bipeds.push_back(std::make_unique<biped_rig_test::biped>());
    conglomerate* g = bipeds.back()->load(o, {0, 0, 0}, 0xB1B01 + static_cast<uint32_t>(bipeds.size()));
    EXPECT_NE(g, nullptr);
    if (g) place(g, at, heading_deg);
    return g;
  }
  actor* plain_actor(vector3d at, float heading_deg = 0.0f) {
    plain.push_back(std::make_unique<actor>(string_hash("plain"), 0));
    place(plain.back().get(), at, heading_deg);
    return plain.back().get();
  }
  static void place(entity_base* e, vector3d at, float heading_deg) {
    const float a = heading_deg / 57.29578f;
    matrix4x4 m;
    m.set_from_facing_up(vector3d(std::sin(a), 0.0f, std::cos(a)), vector3d(0.0f, 1.0f, 0.0f), at);
    e->set_rel_po(m);
  }
  static vector3d member(conglomerate* g, const char* name) {
    vector3d p;
    EXPECT_TRUE(g->get_member_abs_position(g->find_member_index(h(name)), p));
    return p;
  }

  mocomp_test::fake_interfaces interfaces;
  std::vector<std::unique_ptr<biped_rig_test::biped>> bipeds;
  std::vector<std::unique_ptr<actor>> plain;
};

TEST_F(SyncAlignment, MemberPairsAreTheClosestInNameOrderUpToTheFirstMissingName) {
  // 0.62831853 radians is 36 degrees: SYNC1 sits there on a circle of radius 0.5 round the rig's
  // origin, with SYNC straight ahead at (0, 0, 0.5).
  const float s36 = 0.5f * std::sin(0.62831853f), c36 = 0.5f * std::cos(0.62831853f);
  struct row {
    const char* what;
    std::vector<std::string> a_keeps;  // sync names beside "SYNC"
    std::vector<std::pair<std::string, std::array<float, 3>>> a_place;
    bool b_is_biped;
    vector3d b_at;
    const char* a_member;  // null: the entity itself
    const char* b_member;
  };
  // B's own SYNC is also 0.5 ahead, so the first row subtracts 0.5 from z to land it exactly on
  // A's SYNC1. The fourth row does the same with SYNC2, at 72 degrees, yet SYNC must win. In the
  // last row B's origin lies on SYNC1, and SYNC still wins because B has no members.
  const row rows[] = {
      {"SYNC1 nearer", {"SYNC1"}, {}, true, {s36, 0.0f, c36 - 0.5f}, "SYNC1", "SYNC"},
      {"SYNC nearer", {"SYNC1"}, {}, true, {0.0f, 0.0f, 0.1f}, "SYNC", "SYNC"},
      {"a tie: the first", {"SYNC1"}, {{"SYNC1", {0.0f, 0.0f, 0.5f}}}, true, {0.0f, 0.0f, 1.0f}, "SYNC", "SYNC"},
      {"no SYNC1: SYNC2 is not tried", {"SYNC2"}, {}, true, {0.4755283f, 0.0f, 0.1545085f - 0.5f}, "SYNC",
       "SYNC"},
      {"B without members pairs itself with A's first", {"SYNC1"}, {}, false, {s36, 0.0f, c36}, "SYNC", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    bipeds.clear();
    plain.clear();
    biped_rig_options ao;
    ao.omit = sync_names_but(r.a_keeps);
    ao.place = r.a_place;
    conglomerate* a = biped(ao, {0.0f, 0.0f, 0.0f});
    biped_rig_options bo;
    bo.omit = sync_names_but({});
    entity_base* b = r.b_is_biped ? static_cast<entity_base*>(biped(bo, r.b_at)) : plain_actor(r.b_at);
    // Zero is a valid member index, so an expected -1 shows that the search wrote its result.
    int16_t ia = 0, ib = 0;
    als_sync_find_member_pair(a, b, &ia, &ib);
    EXPECT_EQ(ia, a->find_member_index(h(r.a_member)));
    // The cast holds because only rows with a biped as B name a member for it.
    if (r.b_member)
      EXPECT_EQ(ib, static_cast<conglomerate*>(b)->find_member_index(h(r.b_member)));
    else
      EXPECT_EQ(ib, sync_member_self);
  }
  // Neither has members: the entities themselves.
  int16_t ia = 0, ib = 0;
  als_sync_find_member_pair(plain_actor({0, 0, 0}), plain_actor({1, 0, 0}), &ia, &ib);
  EXPECT_EQ(ia, sync_member_self);
  EXPECT_EQ(ib, sync_member_self);
}

TEST_F(SyncAlignment, ADriverSnapsOntoTheCarsMemberInOneCallWithTheFrameTimeAsItsStep) {
  biped_rig_options o;
  o.omit = sync_names_but({});
  conglomerate* car = biped(o, {5.0f, 0.5f, 5.0f}, 90.0f);
  conglomerate* driver = biped(o, {0.0f, 0.0f, 0.0f}, 0.0f);
  const matrix4x4 car_before = *car->world_po;
  als_game_source_services game = als_game_source();
  game.frame_time = [] { return 0.05f; };
  scoped_install<als_game_source_services> frame_time(als_game_source, game);
  const vector3d start = po_position(*driver->world_po);
  // The locked car leaves the whole gap to the driver. Its member first shifts by (5.5, 0.5, 4.5),
  // then the 90 degree turn about that member swings the origin to (5, 0.5, 5).
  als_sync_align_to_entity(car, true, true, driver, false, false, 1.0f, 1.0f, -1.0f);
  expect_near(member(driver, "SYNC"), member(car, "SYNC"));
  EXPECT_NEAR(heading_degrees(driver), 90.0f, 0.01f);
  EXPECT_TRUE(matrix4x4_equal(*car->world_po, car_before)) << "the car is not touched";
  const motion_record* m = driver->get_motion_record();
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->duration, 0.05f);
  // The shift and the swing are reported separately, yet the record must hold their sum.
  expect_near(po_position(m->delta), v3_sub(po_position(*driver->world_po), start));
}

TEST_F(SyncAlignment, MoveToMemberWeightsLocksAndTheVelocity) {
  biped_rig_options o;
  o.omit = sync_names_but({});
  conglomerate* target = biped(o, {2.0f, 0.0f, 3.0f}, 90.0f);
  conglomerate* mover = biped(o, {0.0f, 0.0f, 0.0f}, 0.0f);
  const als::sync_member_frame t = als::sync_frame_of(target, target->find_member_index(h("SYNC")));
  // Captured anew after each turn or shift, since a move measures from the frame it is given; the
  // target stays put, so t is taken once.
  auto mover_frame = [&] { return als::sync_frame_of(mover, mover->find_member_index(h("SYNC"))); };

  // Orientation weight 0.5, position locked: half way round its own origin.
  als::sync_member_frame m = mover_frame();
  // The position weight of 1 has no effect here because the lock is tested first.
  als_sync_move_to_member(0.1f, target, t.rotation, t.position, mover, m.rotation, m.position, 1.0f, 0.5f, true,
                          false);
  EXPECT_NEAR(heading_degrees(mover), 45.0f, 0.05f);
  expect_near(po_position(*mover->world_po), vector3d(0.0f, 0.0f, 0.0f));

  // Orientation weight 1, position locked: parallel, the member point moved
  // with the turn.
  m = mover_frame();
  als_sync_move_to_member(0.1f, target, t.rotation, t.position, mover, m.rotation, m.position, 1.0f, 1.0f, true,
                          false);
  EXPECT_NEAR(heading_degrees(mover), 90.0f, 0.05f);
  expect_near(po_position(*mover->world_po), vector3d(0.0f, 0.0f, 0.0f));
  expect_near(member(mover, "SYNC"), vector3d(0.5f, 0.0f, 0.0f));

  // Position weight 1 against a locked side: exactly on it.
  m = mover_frame();
  // The headings already agree, so this is a pure shift of (2, 0, 3), from (0.5, 0, 0) to the
  // target's member at (2.5, 0, 3).
  als_sync_move_to_member(0.1f, target, t.rotation, t.position, mover, m.rotation, m.position, 1.0f, 1.0f, false,
                          false);
  expect_near(member(mover, "SYNC"), member(target, "SYNC"));

  // Velocity: zeroed unless physics runs while synchronised.
  interfaces.give_physical(mover, vector3d(1.0f, 2.0f, 3.0f));
  m = mover_frame();
  // Zero weights move nothing, which shows that the velocity stop does not depend on a move.
  als_sync_move_to_member(0.1f, target, t.rotation, t.position, mover, m.rotation, m.position, 0.0f, 0.0f, false,
                          false);
  expect_near(interfaces.of(mover).velocity, vector3d(0.0f, 0.0f, 0.0f));
  interfaces.of(mover).velocity = vector3d(1.0f, 2.0f, 3.0f);
  interfaces.of(mover).physical_flags = physical_flag_while_synchronised;
  als_sync_move_to_member(0.1f, target, t.rotation, t.position, mover, m.rotation, m.position, 0.0f, 0.0f, false,
                          false);
  expect_near(interfaces.of(mover).velocity, vector3d(1.0f, 2.0f, 3.0f));
}

TEST_F(SyncAlignment, BothFreeMeetInTheMiddleAndAllLockedMovesNobody) {
  actor* a = plain_actor({0.0f, 0.0f, 0.0f});
  actor* b = plain_actor({4.0f, 0.0f, 0.0f}, 90.0f);
  // Each side covers half of the 4 units and half of the 90 degrees. Had A aimed at B's new place,
  // it would have stopped at 1 instead of 2.
  als_sync_align_to_entity(a, false, false, b, false, false, 1.0f, 1.0f, 0.1f);
  expect_near(po_position(*a->world_po), vector3d(2.0f, 0.0f, 0.0f));
  expect_near(po_position(*b->world_po), vector3d(2.0f, 0.0f, 0.0f));
  EXPECT_NEAR(heading_degrees(a), 45.0f, 0.05f);
  EXPECT_NEAR(heading_degrees(b), 45.0f, 0.05f);

  interfaces.give_physical(b, vector3d(1.0f, 0.0f, 0.0f));
  b->set_abs_position(vector3d(6.0f, 0.0f, 0.0f));
  // B has a velocity by now, so a cancel would be counted; with both locks set, its move must end
  // before that step.
  als_sync_align_to_entity(a, true, true, b, true, true, 1.0f, 1.0f, 0.1f);
  expect_near(po_position(*b->world_po), vector3d(6.0f, 0.0f, 0.0f));
  EXPECT_EQ(interfaces.of(b).velocity_cancels, 0);
}

}  // namespace
