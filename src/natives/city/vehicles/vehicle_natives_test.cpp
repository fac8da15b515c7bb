/*
 * Calls the vehicle natives by name with raw words, once on the fixture's car and once on a plain
 * entity, and compares the answers with the car's own fields. Setters are checked through the
 * matching getter where there is one and through the field otherwise. The script ownership native
 * is listed in the traffic table but counts on the vehicle, so it is tested here on the same car.
 */
#include "natives/city/vehicles/vehicle_natives.h"

#include "natives/city/vehicles/traffic_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/traffic/vehicle_ai_test_support.h"
#include "entity/model/entity.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_test_support.h"
#include "world/weapons/frame/vehicle_frame.h"

namespace {

class VehicleNatives : public vehicle_ai_test::driven_car {
 protected:
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(vehicle_natives(), name, args);
  }
  // Any push count other than one gives -1, a value none of these tests expects.
  float num_of(const char* name, uint32_t handle) {
    const std::vector<uint32_t> out = call(name, {handle});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  // Numbers must be passed as the bits of a float, while handles go in as they are.
  static uint32_t num(float f) { return float_word(f); }
};

// A vehicle answers its own values; any other entity, or none, the defaults.
TEST_F(VehicleNatives, TheVehicleAnswersItsValuesAndAnyOtherEntityTheDefaults) {
  entity plain(string_hash("plain"), 0u);
  EXPECT_EQ(num_of("slf__entity__is_a_vehicle__t", car->handle), 1.0f);
  EXPECT_EQ(num_of("slf__entity__is_a_vehicle__t", plain.handle), 0.0f);
  EXPECT_EQ(num_of("slf__entity__is_a_placeholder_vehicle__t", car->handle), 0.0f);

  call("slf__entity__set_vehicle_mass__num__t", {car->handle, num(1500.0f)});
  EXPECT_EQ(num_of("slf__entity__get_vehicle_mass__t", car->handle), 1500.0f);
  // The setter must leave a plain entity alone; the 0 read next is the getter's default.
  call("slf__entity__set_vehicle_mass__num__t", {plain.handle, num(9.0f)});
  EXPECT_EQ(num_of("slf__entity__get_vehicle_mass__t", plain.handle), 0.0f);

  EXPECT_EQ(call("slf__entity__get_vehicle_dimensions__t", {car->handle}),
            (std::vector<uint32_t>{num(2.0f), num(1.5f), num(4.0f)}));
  EXPECT_EQ(call("slf__entity__get_vehicle_dimensions__t", {plain.handle}),
            (std::vector<uint32_t>{num(0), num(0), num(0)}));

  // The native hands the ramp its low scale with -1 for the rest; what -1
  // means is the ramp's own rule.
  call("slf__entity__set_vehicle_self_damage__num__t", {car->handle, num(0.25f)});
  call("slf__entity__set_vehicle_other_damage__num__t", {car->handle, num(3.0f)});
  EXPECT_EQ(car->self_low_scale, 0.25f);
  EXPECT_EQ(car->other_low_scale, 3.0f);

  // The condition is set and read between making and releasing the car's runtime, so the release
  // must stay after the last of these calls.
  vehicle_init_runtime(car, false);
  call("slf__entity__set_vehicle_condition__num__t", {car->handle, num(3.7f)});
  EXPECT_EQ(num_of("slf__entity__get_vehicle_condition__t", car->handle), 3.0f);
  EXPECT_EQ(num_of("slf__entity__get_vehicle_condition__t", plain.handle), 0.0f);
  vehicle_release_runtime(car);

  // Compared with the field itself, so the check holds whether the fixture starts with physics on
  // or off.
  EXPECT_EQ(num_of("slf__entity__is_vehicle_physics_enabled__t", car->handle), car->physics_on != 0 ? 1.0f : 0.0f);
  // Taking the body away while the car is still a vehicle reaches the getter's no-body path, which
  // a plain entity would not.
  car->rigid_body = nullptr;
  EXPECT_EQ(call("slf__entity__get_vehicle_velocity__t", {car->handle}),
            (std::vector<uint32_t>{num(0), num(0), num(0)}))
      << "no body: no velocity";
}

// Two raises of a vehicle's script ownership need two lowerings before the
// vehicle is free again; a number that is not 0 raises.
TEST_F(VehicleNatives, ScriptOwnershipCountsItsRaisesAndLowerings) {
  const char* name = "slf__set_vehicle_script_ownership__entity__num__t";
  // Measured from the count at the start, so the test does not assume that the fixture left the
  // car unclaimed.
  const int32_t before = car->claim_count;
  call_listed_native(traffic_natives(), name, {car->handle, num(1.0f)});
  // 0.5 must raise the count; cutting it to an integer first would give 0 and lower it.
  call_listed_native(traffic_natives(), name, {car->handle, num(0.5f)});
  EXPECT_EQ(car->claim_count, before + 2);
  call_listed_native(traffic_natives(), name, {car->handle, num(0.0f)});
  EXPECT_EQ(car->claim_count, before + 1);
  call_listed_native(traffic_natives(), name, {car->handle, num(0.0f)});
  EXPECT_EQ(car->claim_count, before);
  entity plain(string_hash("plain"), 0u);
  // No value is checked: the call only has to return without treating the plain entity as a
  // vehicle.
  call_listed_native(traffic_natives(), name, {plain.handle, num(1.0f)});
}

}  // namespace
