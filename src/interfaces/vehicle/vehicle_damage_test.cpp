/*
 * Checks the vehicle damage functions against their stated rules: the speed ramps, the breakable
 * parts, the claims, the last attacker, the window and driver members, the damage script event and
 * the wheel positions. The ramp is tested first as a plain function over its four ends and a
 * speed. The other tests load a car through the shared fixture, call the functions on it, then
 * read back the vehicle's fields or its members' flags. Parts and wheels are put into the
 * vehicle's lists by hand, so each test knows exactly which indices exist.
 */
#include "interfaces/vehicle/vehicle_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entity/events/event_registry.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "script/events/brisc_library_parameter_event.h"

namespace {

using vehicle_test::car_fixture;

// Each row gives the four ends of the ramp, a speed and the scale expected there. Halfway is 1 +
// (3 - 1) * (15 - 10) / (20 - 10) = 2. With both speeds at 10, speed 10 still gives the low scale
// and 11 already gives the high one.
TEST(VehicleDamageRamp, ScalesBySpeedBetweenTheTwoEnds) {
  struct row {
    const char* what;
    float low_scale, high_scale, low_speed, high_speed, speed, expected;
  } rows[] = {
      {"below the low speed", 1, 3, 10, 20, 5, 1},
      {"halfway", 1, 3, 10, 20, 15, 2},
      {"above the high speed", 1, 3, 10, 20, 25, 3},
      {"on the low end", 1, 3, 10, 20, 10, 1},
      {"on the high end", 1, 3, 10, 20, 20, 3},
      // No ramp between equal speeds: the low scale, not a division by zero.
      {"equal speeds, on them", 1, 3, 10, 10, 10, 1},
      {"equal speeds, above", 1, 3, 10, 10, 11, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const float got = vehicle_damage_ramp(r.low_scale, r.high_scale, r.low_speed, r.high_speed, r.speed);
    // Catches a NaN or an infinity from dividing by a zero speed range, separately from a merely
    // wrong scale.
    EXPECT_TRUE(std::isfinite(got));
    EXPECT_FLOAT_EQ(got, r.expected);
  }
}

// Adds nothing to the fixture; TEST_F takes the suite's name from the class.
class VehicleDamage : public car_fixture {};

TEST_F(VehicleDamage, TheSettersNormaliseTheirRamps) {
  vehicle* v = load_car();
  ASSERT_NE(v, nullptr);
  // The script form: one scale at every speed, 0 included.
  vehicle_set_self_damage(v, 2.0f, -1, -1, -1);
  // The negative high scale became 2 and both speeds became 0, so speed 0 reads the low end and 5
  // and 100 read the high end, all 2.
  for (float s : {0.0f, 5.0f, 100.0f}) EXPECT_FLOAT_EQ(vehicle_get_self_damage_scale(v, s), 2.0f) << s;
  EXPECT_FLOAT_EQ(v->self_low_speed, 0.0f);
  EXPECT_FLOAT_EQ(v->self_high_speed, 0.0f);

  vehicle_set_self_damage(v, 1.0f, 3.0f, 10, 20);
  EXPECT_FLOAT_EQ(vehicle_get_self_damage_scale(v, 5), 1.0f);
  EXPECT_FLOAT_EQ(vehicle_get_self_damage_scale(v, 15), 2.0f);
  EXPECT_FLOAT_EQ(vehicle_get_self_damage_scale(v, 25), 3.0f);

  // Damage dealt keeps its high end at or above its low end.
  vehicle_set_other_damage(v, 2.0f, 1.0f, 10, 5);
  // Both high ends were given below their low ends and are raised to them: max(2, 1) = 2 and
  // max(10, 5) = 10.
  EXPECT_FLOAT_EQ(v->other_high_scale, 2.0f);
  EXPECT_FLOAT_EQ(v->other_high_speed, 10.0f);
  vehicle_set_other_damage(v, 0.5f, -1, -1, -1);
  for (float s : {0.0f, 30.0f}) EXPECT_FLOAT_EQ(vehicle_get_other_damage_scale(v, s), 0.5f) << s;
}

// The four window members stand in for two door and hood pairs. Parts and partners are parallel
// lists: the intact member and its damaged one share an index.
TEST_F(VehicleDamage, PartsBreakOnlyOnScreenAndRepairAlways) {
  vehicle_image_fields fields;
  // Parts break only while the vehicle is on screen, so the car has to be loaded visible for the
  // damage calls to act.
  fields.flags = entity_base::flag_visible;
  vehicle* v = load_car(fields);
  ASSERT_NE(v, nullptr);
  entity_base* door_ok = member(v, "winfl");
  entity_base* door_bent = member(v, "winfr");
  entity_base* hood_ok = member(v, "winbl");
  entity_base* hood_bent = member(v, "winbr");
  v->parts.push_back(door_ok);
  v->partners.push_back(door_bent);
  v->parts.push_back(hood_ok);
  v->partners.push_back(hood_bent);
  // Sets the starting state the later checks rely on: intact members shown, damaged ones hidden.
  vehicle_repair_all_parts(v);
  ASSERT_TRUE(visible(door_ok));
  ASSERT_FALSE(visible(door_bent));

  vehicle_damage_part(v, door_ok->id);
  EXPECT_FALSE(visible(door_ok));
  EXPECT_TRUE(visible(door_bent));
  // The flag follows the shown member: after the break the damaged one carries it and the intact
  // one has lost it.
  EXPECT_EQ(door_bent->flags & entity_base::flag_13, entity_base::flag_13);
  EXPECT_EQ(door_ok->flags & entity_base::flag_13, 0u);
  EXPECT_TRUE(visible(hood_ok)) << "only the named part";

  vehicle_damage_part(v, compute_string_hash("no_such_part"));
  // Two pairs were filed, so 0 and 1 are the valid indices and 2 is the first one outside.
  vehicle_damage_part_at(v, 2);  // past the parts
  vehicle_repair_part_at(v, 7);
  EXPECT_TRUE(visible(hood_ok));

  vehicle_repair_part(v, door_ok->id);
  EXPECT_TRUE(visible(door_ok));
  EXPECT_FALSE(visible(door_bent));

  // Off screen nothing breaks; repairs still work.
  vehicle_damage_part_at(v, 1);
  // The hood is broken while still on screen, so that the repair after the suspension has
  // something to undo.
  ASSERT_FALSE(visible(hood_ok));
  // Suspending is enough to count as off screen; the car's visible flag stays set.
  v->flags2 |= entity_base::flags2_suspended;
  vehicle_repair_all_parts(v);
  EXPECT_TRUE(visible(hood_ok));
  vehicle_damage_all_parts(v);
  EXPECT_TRUE(visible(door_ok));
  EXPECT_TRUE(visible(hood_ok));
}

TEST_F(VehicleDamage, ASeatedOccupantKeepsTheVehicleClaimedUntilItLeaves) {
  vehicle* v = load_car();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(vehicle_is_unclaimed(v));
  vehicle_claim(v);
  EXPECT_FALSE(vehicle_is_unclaimed(v));
  vehicle_release_claim(v);
  EXPECT_TRUE(vehicle_is_unclaimed(v));

  occupant_interface* seats = create_occupant_interface_on_demand(v);
  ASSERT_NE(seats, nullptr);
  actor rider(string_hash("rider"), 0);
  seats->add_occupant(&rider, 1);
  // The claim count stays 0 while the rider sits, so the next check can only fail to find the car
  // unclaimed because of the occupant.
  EXPECT_EQ(v->claim_count, 0);
  EXPECT_FALSE(vehicle_is_unclaimed(v)) << "seated, with no claim held";
  seats->remove_occupant(&rider, 1);
  EXPECT_TRUE(vehicle_is_unclaimed(v));
}

TEST_F(VehicleDamage, TheLastAttackerIsKeptForOneAndAHalfSeconds) {
  vehicle* v = load_car();
  ASSERT_NE(v, nullptr);
  vehicle_set_last_attacker(v, 0x1234);
  EXPECT_EQ(v->last_attacker, 0x1234u);
  EXPECT_FLOAT_EQ(v->last_attacker_timer, 1.5f);
  vehicle_advance_last_attacker(v, 1.0f);
  EXPECT_EQ(v->last_attacker, 0x1234u);
  // 1.5 - 1.0 - 0.5 is exact in binary floating point, so the timer lands on 0 and the handle is
  // cleared in this very step.
  vehicle_advance_last_attacker(v, 0.5f);
  EXPECT_EQ(v->last_attacker, 0u);
  EXPECT_FLOAT_EQ(v->last_attacker_timer, 0.0f);
  // A real attacker first starts the timer at 1.5; only then does setting 0 prove that it is
  // reset.
  vehicle_set_last_attacker(v, 7);
  vehicle_set_last_attacker(v, 0);
  EXPECT_FLOAT_EQ(v->last_attacker_timer, 0.0f);
}

TEST_F(VehicleDamage, WindowsAndTheDriverAreShownAndHiddenByName) {
  vehicle* v = load_car();
  ASSERT_NE(v, nullptr);
  const char* windows[] = {"winfl", "winfr", "winbl", "winbr"};
  vehicle_set_windows_visible(v, true);
  for (const char* w : windows) EXPECT_TRUE(visible(member(v, w))) << w;
  EXPECT_FALSE(visible(member(v, "AI_DF"))) << "not a window";
  vehicle_set_windows_visible(v, false);
  for (const char* w : windows) EXPECT_FALSE(visible(member(v, w))) << w;

  vehicle_show_driver_member(v);
  EXPECT_TRUE(visible(member(v, "driver")));
  vehicle_hide_driver_member(v);
  EXPECT_FALSE(visible(member(v, "driver")));

  // A car without a driver member: nothing is touched, the car included.
  vehicle* bare = load_car_with({{"AI_DF", {0, 0, 0}}}, {});
  ASSERT_NE(bare, nullptr);
  // Set by hand so that a hide that fell back to the car itself would show up in the check.
  bare->flags |= entity_base::flag_visible;
  vehicle_hide_driver_member(bare);
  EXPECT_TRUE(visible(bare));
}

TEST_F(VehicleDamage, ADamageEventRaisesTheExtendedScriptEventWithTheAttacker) {
  vehicle* v = load_car();
  ASSERT_NE(v, nullptr);
  vehicle_register_event_handlers(v);
  // Static, because the callback captures nothing and can reach only variables with static
  // storage; it is cleared since it outlives a single run of the test.
  static std::vector<std::pair<uint32_t, uint32_t>> heard;
  heard.clear();
  v->add_callback(
      script_event_hashes(script_event_type::VEHICLE_EXTENDED_DAMAGED).name,
      [](event* e, uint32_t, uint32_t) {
        // The cast holds because the callback is filed under this event's name alone.
        auto* x = static_cast<brisc_sle_VEHICLE_EXTENDED_DAMAGED_t*>(e);
        heard.emplace_back(x->parameters.first, x->parameters.second);
      },
      0, false);
  damage_event hit(string_hash("DAMAGED"), false);
  hit.info.attacker = 0x4321;
  raise_event_object(&hit, v->handle);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, v->handle);
  EXPECT_EQ(heard[0].second, 0x4321u);

  // A plain DAMAGED (no damage description) raises nothing.
  v->raise_event(compute_string_hash("DAMAGED"));
  // The event has the same name as the hit above, but it is a plain event object, so the count
  // stays at 1.
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace

namespace {

TEST_F(VehicleDamage, AWheelPositionIsTurnedAQuarterBackAboutTheUpAxis) {
  vehicle* v = load_car();
  ASSERT_NE(v, nullptr);
  v->wheels.push_back(member(v, "wheel0"));  // at (-1, 0.5, 1.5)
  // Filled with sevens so that a component left unwritten would be noticed.
  vector3d out(7, 7, 7);
  const vector3d& got = vehicle_get_rotated_wheel_position(v, out, 0);
  EXPECT_EQ(&got, &out);
  // A row vector through the engine's turn by -pi/2 turns by +pi/2.
  EXPECT_NEAR(out.x, 1.5f, 1e-6f);
  // The wheel at (-1, 0.5, 1.5) goes to (1.5, 0.5, 1): the new x is the old z, the new z is the
  // old x negated, and the height along the up axis is unchanged.
  EXPECT_NEAR(out.y, 0.5f, 1e-6f);
  EXPECT_NEAR(out.z, 1.0f, 1e-6f);
  EXPECT_EQ(vehicle_get_wheel(v, 0), member(v, "wheel0"));
  EXPECT_EQ(vehicle_get_wheel(v, 1), nullptr);
  // Only one wheel was filed, so index 4 is unknown, and out still holds the earlier result that
  // must be overwritten.
  vehicle_get_rotated_wheel_position(v, out, 4);
  EXPECT_FLOAT_EQ(out.x, 0.0f) << "an unknown wheel gives the zero vector";
}

}  // namespace
