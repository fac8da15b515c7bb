// The hero's target slots, tuning curves, travel direction, orientation
// filters, gunfire immunity, vehicle targets and motion formulas.

#include "hero/player/hero_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/locomotion/als_stand_in_test_support.h"
#include "entity/actor/actor.h"
#include "hero/player/hero_player_test_support.h"
#include "interfaces/vehicle/vehicle_traffic.h"

namespace {

using hero_test::test_owner;

// The rise-first row adds two legs: at speed 9.8 under gravity 9.8 the rise takes 1 second and
// gains 4.9, then the body falls 4.9 + 4.9 = 9.8, which takes sqrt(2) seconds. The fall already
// under way covers 5 * 1 + 10 / 2 = 10 in one second.
TEST(HeroMotion, TimeToDescend) {
  struct row {
    const char* name;
    float g, h, v, expected;
  };
  // A negative answer is a height or the -1 mark, not a time. In the row below the target at the
  // apex, the body starts 10 under it and rises 4.9, so -10 + 4.9 = -5.1 comes back. The 0.00005
  // speed checks that a tiny speed counts as not moving, instead of giving 5 / 0.00005 seconds.
  const row rows[] = {
      {"a fall from rest", 9.8f, 4.9f, 0.0f, 1.0f},
      {"the rise first, then the fall from the apex", 9.8f, 4.9f, 9.8f, 1.0f + std::sqrt(2.0f)},
      {"gravity is taken by its size", -9.8f, 4.9f, 0.0f, 1.0f},
      {"a fall already under way", 10.0f, 10.0f, -5.0f, 1.0f},
      {"below the target at the apex", 9.8f, -10.0f, 9.8f, -5.1f},
      {"below the target, not rising", 9.8f, -3.0f, 0.0f, -3.0f},
      {"at rest on the target", 9.8f, 0.0f, 0.0f, 0.0f},
      {"no gravity: straight down", 0.0f, 5.0f, -2.5f, 2.0f},
      {"no gravity, not moving", 0.0f, 5.0f, 0.00005f, -1.0f},
      {"no gravity, moving away up", 0.0f, 5.0f, 2.5f, -5.0f},
      {"no gravity, moving away down", 0.0f, -5.0f, -2.5f, -5.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const float t = time_to_descend(r.g, r.h, r.v);
    // A square root of a negative height would give NaN. The near check below would fail on it
    // too, but this line names the cause.
    EXPECT_FALSE(std::isnan(t));
    EXPECT_NEAR(t, r.expected, 1e-5f);
  }
}

TEST(HeroMotion, ApexHeight) {
  EXPECT_FLOAT_EQ(apex_height(9.8f, 9.8f), 4.9f);
  EXPECT_FLOAT_EQ(apex_height(-9.8f, 9.8f), 4.9f);
  EXPECT_EQ(apex_height(0.00005f, 9.8f), 0.0f);
  EXPECT_EQ(apex_height(9.8f, -1.0f), 0.0f);
}

// What the hero asked of the traffic.
struct traffic_calls {
  // One word per call, in call order, so a test can check the sequence as well as the result.
  std::vector<std::string> log;
  // The answer the recorded table_contains gives for whatever handle it is asked about.
  bool in_table = false;
  // What claim and convert_parked answer; null plays the case where the traffic hands nothing
  // over.
  entity_base* claimed = nullptr;
  entity_base* converted = nullptr;
};
// The service lambdas capture nothing, so they reach the running test's record through this
// pointer. They dereference it unchecked: it has to be set before the first traffic call, which
// the HeroTargets constructor does.
traffic_calls* traffic_now = nullptr;

// Starts from the current services and replaces four of them, so the remaining ones keep answering
// as before.
interfaces_game_services recording_traffic() {
  interfaces_game_services s = interfaces_game();
  s.table_contains = [](uint32_t) {
    traffic_now->log.push_back("contains");
    return traffic_now->in_table;
  };
  // The flag picks the word, so setting and clearing the claim can be told apart in the log.
  s.table_set_claimed = [](uint32_t, bool on) { traffic_now->log.push_back(on ? "claimed" : "unclaimed"); };
  s.claim = [](entity_base*) {
    traffic_now->log.push_back("claim");
    return traffic_now->claimed;
  };
  s.convert_parked = [](entity_base*) {
    traffic_now->log.push_back("convert");
    return traffic_now->converted;
  };
  return s;
}

// Answers the vehicle question with yes and is otherwise a plain owner, so that a test can reach
// the branch that takes a vehicle as its own target.
class car_stand_in : public test_owner {
 public:
  bool is_vehicle() const override { return true; }
};
class placeholder_stand_in : public test_owner {
 public:
  bool is_vehicle_placeholder() const override { return true; }
};

// Gives each test a hero, a recorder in place of the traffic services, and a turned target entity.
// The target's axes differ from the world's, so a position that forgets to turn an offset gives a
// visibly wrong answer.
class HeroTargets : public hero_test::hero_fixture<> {
 protected:
  HeroTargets() : install(interfaces_game, recording_traffic()) { traffic_now = &traffic; }
  ~HeroTargets() override { traffic_now = nullptr; }
  void SetUp() override {
    // The base sets up first and is taken down last; the target is created after it and released
    // before it in TearDown.
    hero_fixture::SetUp();
    target = std::make_unique<test_owner>();
    // Turned a quarter about the vertical: forward is +x.
    target->set_axis(0, vector3d(0.0f, 0.0f, -1.0f));
    // Axis 1 is left as it was. An offset (1, 2, 3) is then 1 * (0, 0, -1) + 2 * (0, 1, 0) + 3 *
    // (1, 0, 0) = (3, 2, -1).
    target->set_axis(2, vector3d(1.0f, 0.0f, 0.0f));
    target->place(vector3d(5.0f, 6.0f, 7.0f));
  }
  void TearDown() override {
    target.reset();
    hero_fixture::TearDown();
  }
  quellan_dvx_player_interface& q() { return *hero; }

  // Declared before the installed services, so it is built earlier and destroyed later than they
  // are.
  traffic_calls traffic;
  scoped_install<interfaces_game_services> install;
  std::unique_ptr<test_owner> target;
};

// The checks are not fatal, so one wrong component does not hide the other two.
void expect_vector(const vector3d& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

// The second argument lands in a different field by slot: slots 1 and 3 keep it as extra, slot 2
// as the use that selects its tuning curves. Each slot gets its own value so that a mix-up between
// them shows.
TEST_F(HeroTargets, PointsAreSetCheckedAndCleared) {
  const vector3d p(1.0f, 2.0f, 3.0f);
  q().set_target_slot_1_point(&p, 0x11);
  q().set_target_slot_2_point(&p, 3);
  q().set_target_slot_3_point(&p, 0x33);
  EXPECT_TRUE(q().has_target_slot_1());
  EXPECT_TRUE(q().has_target_slot_2());
  EXPECT_TRUE(q().has_target_slot_3());
  EXPECT_EQ(q().target_slot_1.extra, 0x11u);
  EXPECT_EQ(q().target_slot_2.use, 3);
  EXPECT_EQ(q().target_slot_3.extra, 0x33u);
  vector3d out;
  expect_vector(*q().get_target_slot_1_position(&out), 1.0f, 2.0f, 3.0f);
  expect_vector(*q().get_target_slot_2_position(&out, 1.0f), 1.0f, 2.0f, 3.0f);
  expect_vector(*q().get_target_slot_3_position(&out), 1.0f, 2.0f, 3.0f);
  q().clear_target_slot_1();
  q().clear_target_slot_2();
  q().clear_target_slot_3();
  EXPECT_FALSE(q().has_target_slot_1());
  EXPECT_FALSE(q().has_target_slot_2());
  EXPECT_FALSE(q().has_target_slot_3());
  // The variable still holds (1, 2, 3) from the calls above, so this also proves that an empty
  // slot writes zeros instead of leaving the output untouched.
  expect_vector(*q().get_target_slot_1_position(&out), 0.0f, 0.0f, 0.0f);
}

// The slots do not treat a kind alike: kind 2 follows the entity in slots 1 and 2 but gives the
// stored point in slot 3, and kind 3 is a turned offset in slots 2 and 3 but nothing in slot 1.
TEST_F(HeroTargets, EntityKindsFollowTheEntityOrGiveZero) {
  enum slot_t { slot_1, slot_2, slot_3 };
  struct row {
    const char* name;
    slot_t slot;
    int32_t kind;
    bool resolves;
    vector3d expected;
  };
  // The stored point doubles as the offset of kind 3: (1, 2, 3) turned by the
  // target's axes is (3, 2, -1), a direction without its position.
  const row rows[] = {
      {"slot 1 entity", slot_1, 2, true, {5.0f, 6.0f, 7.0f}},
      {"slot 1 entity gone", slot_1, 2, false, {0.0f, 0.0f, 0.0f}},
      {"slot 1 kind 3 is nothing", slot_1, 3, true, {0.0f, 0.0f, 0.0f}},
      {"slot 2 entity", slot_2, 2, true, {5.0f, 6.0f, 7.0f}},
      {"slot 2 entity gone", slot_2, 2, false, {0.0f, 0.0f, 0.0f}},
      {"slot 2 offset turned", slot_2, 3, true, {3.0f, 2.0f, -1.0f}},
      {"slot 2 offset, entity gone", slot_2, 3, false, {0.0f, 0.0f, 0.0f}},
      {"slot 2 unknown kind", slot_2, 4, true, {0.0f, 0.0f, 0.0f}},
      {"slot 3 kind 2 is its point", slot_3, 2, false, {1.0f, 2.0f, 3.0f}},
      {"slot 3 offset turned", slot_3, 3, true, {3.0f, 2.0f, -1.0f}},
      {"slot 3 offset, entity gone", slot_3, 3, false, {0.0f, 0.0f, 0.0f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The fields are written directly, not through the setters, so that every kind can be tried on
    // a slot, even an unknown one.
    hero_target_slot& s = r.slot == slot_1 ? q().target_slot_1 : r.slot == slot_2 ? q().target_slot_2 : q().target_slot_3;
    s.kind = r.kind;
    s.point = vector3d(1.0f, 2.0f, 3.0f);
    // The shifted handle is meant to find no entity, as when the target has gone since the slot
    // was set.
    s.entity = r.resolves ? target->handle : target->handle + 0x100000;
    // Filled with nines so that an expected zero has to be written by the call.
    vector3d out(9.0f, 9.0f, 9.0f);
    vector3d* answer = r.slot == slot_1   ? q().get_target_slot_1_position(&out)
                       : r.slot == slot_2 ? q().get_target_slot_2_position(&out, 0.5f)
                                          : q().get_target_slot_3_position(&out);
    EXPECT_EQ(answer, &out);
    expect_vector(out, r.expected.x, r.expected.y, r.expected.z);
  }
}

// The same x gives different values by use: at 0.5 curve a is 1.875 for use 1, halfway between its
// 2.5 and 1.25, but 6 for use 2. The use is written without setting a point, so the curves must
// answer for a slot that holds no target.
TEST_F(HeroTargets, CurvesFollowSlotTwosUse) {
  struct row {
    int32_t use;
    float x, a, b;
  };
  const row rows[] = {
      {3, 0.75f, 1.5f, 75.0f},  // above curve a's upper bound 0.6: its hi
      {3, 0.4f, 10.5f, 30.0f},
      {3, 1.5f, 1.5f, 120.0f},
      {1, 0.0f, 2.5f, 30.0f},
      {1, 0.5f, 1.875f, 30.0f},
      {1, 0.9f, 1.25f, 30.0f},
      {2, 0.5f, 6.0f, 20.0f},
      {0, 0.45f, 8.25f, 45.0f},
      {0, 0.1f, 15.0f, 45.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "use " << r.use << " x " << r.x);
    q().target_slot_2.use = r.use;
    EXPECT_NEAR(q().get_target_curve_a(r.x), r.a, 1e-4f);
    EXPECT_NEAR(q().get_target_curve_b(r.x), r.b, 1e-4f);
  }
}

// A velocity square to the reference is simply normalised: (3, 0, 4) / 5 = (0.6, 0, 0.8).
// Otherwise the hook decides. Its height is dropped, so (10, 50, 0) gives (1, 0, 0). Both hooks
// are square to the facing +z, so what separates them is the x direction of the velocity and the
// reference.
TEST_F(HeroTargets, TravelDirection) {
  struct row {
    const char* name;
    vector3d velocity, reference, hook;
    bool record;
    vector3d expected;
  };
  // The hero stands at (0, 0, 0) facing +z: the forward axis is (0, 0, 1).
  const row rows[] = {
      {"across the reference: the velocity", {3.0f, 0.0f, 4.0f}, {0.0f, 1.0f, 0.0f}, {}, true, {0.6f, 0.0f, 0.8f}},
      {"standing still normalises a zero velocity", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {}, true,
       {0.0f, 0.0f, 0.0f}},
      {"along it, towards the hook point", {4.0f, 0.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, {10.0f, 50.0f, 0.0f}, true,
       {1.0f, 0.0f, 0.0f}},
      {"along it, the hook behind: the forward axis", {4.0f, 0.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, {-10.0f, 5.0f, 0.0f},
       true, {0.0f, 0.0f, 1.0f}},
      {"no hand record: the forward axis", {4.0f, 0.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, {}, false, {0.0f, 0.0f, 1.0f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    q().average_velocity = r.velocity;
    // Selects hand_records[1], the record whose hook point is filled in below.
    q().swing_hand = 1;
    q().hand_records = r.record ? hand_records : nullptr;
    // Written through the fixture's own array, because the hero's pointer is null in the last row.
    hand_records[1].hook_point = r.hook;
    vector3d out;
    EXPECT_EQ(q().get_travel_direction(&out, 0x55, &r.reference), &out);
    expect_vector(out, r.expected.x, r.expected.y, r.expected.z);
  }
  // The last row leaves the pointer null; the hero gets its records back before the teardown.
  q().hand_records = hand_records;
}

// Facing comes from axis 2 and up from axis 1. Both are turned away from the world's axes, so a
// filter seeded with a fixed default would fail.
TEST_F(HeroTargets, OrientationFiltersStartFromTheOwnersAxes) {
  owner->set_axis(1, vector3d(0.0f, 0.0f, 1.0f));
  owner->set_axis(2, vector3d(0.0f, -1.0f, 0.0f));
  // Stale averages from an earlier life must not survive the re-seeding.
  for (axis_filter* f : {&q().facing_filter, &q().up_filter}) {
    f->last_average = vector3d(7.0f, 7.0f, 7.0f);
    f->reset_value = vector3d(7.0f, 7.0f, 7.0f);
  }
  q().reset_orientation_filters();
  const vector3d facing = q().facing_filter.average(0.5f);
  const vector3d up = q().up_filter.average(0.5f);
  EXPECT_EQ(facing.x, 0.0f);
  EXPECT_EQ(facing.y, -1.0f);
  EXPECT_EQ(facing.z, 0.0f);
  EXPECT_EQ(up.z, 1.0f);
  // The reset value has to follow as well, or a later reset would bring the stale sevens back.
  EXPECT_EQ(q().facing_filter.reset_value.y, -1.0f);
  EXPECT_EQ(q().up_filter.reset_value.z, 1.0f);
}

class test_actor : public actor {
 public:
  test_actor() : actor(string_hash("hero_test_actor"), 0) {}
};

// Either source is enough by itself. The sync value has to be above 20, so exactly 20 does not
// count, and a state without immunity does not overrule a high sync value.
TEST_F(HeroTargets, GunfireImmunityFromTheAnimationStateOrTheSyncValue) {
  struct row {
    const char* name;
    bool logic;        // the owner is an actor with a logic system
    int32_t immune;    // its layer-0 state's "immune_to_gunfire" (0: not set)
    float sync;
    bool expected;
  };
  const row rows[] = {
      {"plain owner", false, 0, 0.0f, false},
      {"plain owner, sync above 20", false, 0, 20.5f, true},
      {"sync of exactly 20", true, 0, 20.0f, false},
      {"the state says immune", true, 1, 0.0f, true},
      {"the state says no, the sync yes", true, 0, 25.0f, true},
  };
  test_actor hero_actor;
  als_stand_in::scripted_system logic;
  als_holder holder{};
  holder.object = &logic.system;
  hero_actor.ensure_extension()->als = &holder;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The cast gives both arms of the conditional the same pointer type.
    q().owner = r.logic ? static_cast<entity_base*>(&hero_actor) : owner;
    // Cleared for each row, so the immune row does not leak into the one after it.
    logic.base.ints.clear();
    if (r.immune != 0) logic.base.ints[compute_string_hash("immune_to_gunfire")] = r.immune;
    q().sync_value = r.sync;
    EXPECT_EQ(q().is_immune_to_gunfire(), r.expected);
  }
  // The actor and the holder are locals. The hero must stop pointing at the actor, and the actor
  // at the holder, before they go out of scope; the holder is destroyed first.
  q().owner = owner;
  hero_actor.extension->als = nullptr;
}

// The order of questions matters: a vehicle, or a handle without an entity, is answered before the
// traffic is asked, hence the empty logs although the table would say yes. A traffic car is marked
// as claimed before the claim itself, and a placeholder is converted only after the table has said
// no.
TEST_F(HeroTargets, VehicleTargetsAreClaimedOrConverted) {
  car_stand_in car;
  placeholder_stand_in parked;
  test_owner full_car;
  struct row {
    const char* name;
    entity_handle asked;
    bool in_table;
    entity_base* claimed;
    entity_base* converted;
    entity_handle expected;
    std::vector<std::string> log;
  };
  const std::vector<row> rows = {
      {"a vehicle is its own target", car.handle, true, nullptr, nullptr, car.handle, {}},
      {"a handle that resolves to nothing", 0x7fffff, true, nullptr, nullptr, 0x7fffff, {}},
      {"a traffic car becomes the claimed entity", target->handle, true, &full_car, nullptr, full_car.handle,
       {"contains", "claimed", "claim"}},
      {"a traffic car not claimed stays itself", target->handle, true, nullptr, nullptr, target->handle,
       {"contains", "claimed", "claim"}},
      {"a parked placeholder is converted", parked.handle, false, nullptr, &full_car, full_car.handle,
       {"contains", "convert"}},
      {"anything else is itself", target->handle, false, nullptr, nullptr, target->handle, {"contains"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Empties the log and answers in place, so traffic_now still points at the right record.
    traffic = {};
    traffic.in_table = r.in_table;
    traffic.claimed = r.claimed;
    traffic.converted = r.converted;
    EXPECT_EQ(q().resolve_vehicle_target(r.asked), r.expected);
    // Comparing the whole log also catches calls that should not have been made.
    EXPECT_EQ(traffic.log, r.log);
  }
}

}  // namespace
