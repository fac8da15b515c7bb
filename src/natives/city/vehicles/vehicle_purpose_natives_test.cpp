/*
 * Calls the vehicle purpose natives as a script would, by listed name with raw 32-bit argument
 * words, against a loaded car and its brain. What a native sets is then checked through the
 * matching getter, directly in the brain's record, or in the state on top of the brain. Both views
 * are needed because a hold, or a state other than the script one driving, makes getters answer
 * neutral values while the stored ones stay put. The car starts on the slim purpose, and the tests
 * of refused calls rely on that when they check that nothing changed.
 */
#include "natives/city/vehicles/vehicle_purpose_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <vector>

#include "ai/traffic/vehicle_ai_test_support.h"
#include "fixtures/scripts/script_ref_table_scope.h"
#include "fixtures/support/debug_capture.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

class VehiclePurposeNatives : public vehicle_ai_test::driven_car {
 protected:
  // Arguments are passed in script order with the receiver's handle first, and the returned vector
  // holds the words the native left as its result. An empty vector therefore means a native
  // without a result.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(vehicle_purpose_natives(), name, args);
  }
  // Script numbers are floats, so a whole number also has to go through here: 5 is passed as the
  // bits of 5.0f, not as the integer 5.
  static uint32_t num(float f) { return float_word(f); }
  float purpose() {
    const std::vector<uint32_t> out = call("slf__entity__get_vehicle_purpose__t", {car->handle});
    // Purposes are never below 0, so -1 marks a call that did not leave exactly one word and
    // cannot be mistaken for a purpose.
    float f = -1.0f;
    if (out.size() == 1) std::memcpy(&f, &out[0], 4);
    return f;
  }
};

TEST_F(VehiclePurposeNatives, AHeldVehicleReportsStopAndKeepsItsPurpose) {
  call("slf__entity__set_vehicle_purpose__num__t", {car->handle, num(5.0f)});
  EXPECT_EQ(purpose(), 5.0f);
  EXPECT_EQ(ai->top_state()->get_kind(), ai_vehicle_state_kind_script);
  ai->set_hold(true);
  // The hold covers the purpose instead of replacing it: the getter answers 1 while held, and the
  // 5 set earlier is back once the hold ends, without a second set.
  EXPECT_EQ(purpose(), 1.0f);
  ai->set_hold(false);
  EXPECT_EQ(purpose(), 5.0f);
}

// Purposes are whole numbers from 0 up: below 0 is 0, past the unsigned
// integers the largest.
TEST_F(VehiclePurposeNatives, APurposePastTheRangeIsHeldToItsEnds) {
  // 5.9 loses its fraction and reads 5. The largest unsigned value, 4294967295, has no exact
  // float, so reading it back as a number rounds it up to 4294967296, which is why the last row
  // expects a value one past the integer range.
  const struct {
    float in, out;
  } rows[] = {{5.9f, 5.0f}, {-3.0e9f, 0.0f}, {1.0e20f, 4294967296.0f}};
  for (const auto& r : rows) {
    call("slf__entity__set_vehicle_purpose__num__t", {car->handle, num(r.in)});
    EXPECT_EQ(purpose(), r.out) << r.in;
  }
}

// The four-argument form takes a flag that turns the reach check on. The rows pin the limit as
// inclusive: 200.0 is accepted, 200.1 is refused, and 250 passes once the flag is 0.
TEST_F(VehiclePurposeNatives, TheEntityFormsMindTheReachWhenAsked) {
  struct row {
    const char* what;
    vector3d target_at;
    float reach_checked;
    bool set;
  } rows[] = {
      {"near, checked", {0, 0, 150}, 1.0f, true},
      {"far, checked", {0, 0, 250}, 1.0f, false},
      {"far, unchecked", {0, 0, 250}, 0.0f, true},
      {"199.9, checked", {0, 0, 199.9f}, 1.0f, true},
      {"exactly 200, checked", {0, 0, 200.0f}, 1.0f, true},
      {"200.1, checked", {0, 0, 200.1f}, 1.0f, false},
  };
  vehicle* target = load_car();
  ASSERT_NE(target, nullptr);
  for (const row& r : rows) {
    // Each row starts again from purpose 0. Without this a refused row would still show the 5 left
    // by an accepted row before it.
    traffic_vehicle_set_purpose(ai, 0);
    target->world_po->m[3][0] = r.target_at.x;
    target->world_po->m[3][2] = r.target_at.z;
    call("slf__entity__set_vehicle_purpose__num__entity__num__t",
         {car->handle, num(5.0f), target->handle, num(r.reach_checked)});
    EXPECT_EQ(record().purpose, r.set ? 5u : 0u) << r.what;
    EXPECT_EQ(record().purpose_argument, r.set ? target->handle : 0u) << r.what;
  }
  // The target still stands at 200.1 from the last row, which was refused. The form without the
  // flag sets the purpose there all the same, so the handle read back can only come from this
  // call.
  call("slf__entity__set_vehicle_purpose__num__entity__t", {car->handle, num(5.0f), target->handle});
  const std::vector<uint32_t> out = call("slf__entity__get_vehicle_purpose_entity__t", {car->handle});
  EXPECT_EQ(out, std::vector<uint32_t>{target->handle});
}

// A refused go-to is not a no-op for a vehicle: the position 0 0 0 answers 0 and also takes the
// car off its starting purpose, leaving purpose 0 with the idle state on top.
TEST_F(VehiclePurposeNatives, AGoToTheOriginAnswersFalseAndIdles) {
  const std::vector<uint32_t> out = call("slf__entity__set_vehicle_purpose__num__vector3d__num__t",
                                         {car->handle, num(3.0f), num(0), num(0), num(0), num(5.0f)});
  EXPECT_EQ(out, std::vector<uint32_t>{num(0.0f)});
  EXPECT_EQ(purpose(), 0.0f);
  EXPECT_EQ(ai->top_state()->get_kind(), ai_vehicle_state_kind_idle);
}

// The purpose's position and radius read back, and read as none while the
// vehicle is held.
TEST_F(VehiclePurposeNatives, ThePurposePositionAndRadiusReadAsNoneWhileHeld) {
  // The fields are written straight into the record with no go-to purpose set, so the getters are
  // shown to read the stored values whatever the purpose is.
  record().purpose_position = vector3d(4, 5, 6);
  record().purpose_radius = 7.5f;
  EXPECT_EQ(call("slf__entity__get_vehicle_purpose_pos__t", {car->handle}),
            (std::vector<uint32_t>{num(4), num(5), num(6)}));
  EXPECT_EQ(call("slf__entity__get_vehicle_purpose_radius__t", {car->handle}), std::vector<uint32_t>{num(7.5f)});
  ai->set_hold(true);
  EXPECT_EQ(call("slf__entity__get_vehicle_purpose_pos__t", {car->handle}),
            (std::vector<uint32_t>{num(0), num(0), num(0)}));
  EXPECT_EQ(call("slf__entity__get_vehicle_purpose_radius__t", {car->handle}), std::vector<uint32_t>{num(0)});
  ai->set_hold(false);
}

TEST_F(VehiclePurposeNatives, CanBeStolenTakesNumbersAboveATenThousandth) {
  struct row {
    // The expected answers alternate 0, 1, 0, 1, so a setter that did nothing would fail. 0.5 must
    // count as true, which rules out cutting the number to an integer first.
    float in, answer;
  } rows[] = {{0.00005f, 0.0f}, {0.5f, 1.0f}, {0.0f, 0.0f}, {2.0f, 1.0f}};
  for (const row& r : rows) {
    call("slf__entity__set_vehicle_can_be_stolen__num__t", {car->handle, num(r.in)});
    EXPECT_EQ(call("slf__entity__can_vehicle_be_stolen__t", {car->handle}), std::vector<uint32_t>{num(r.answer)})
        << r.in;
  }
  // The last row left the car stealable, so the 0 for its driver comes from the driver not being a
  // vehicle.
  entity_base* driver = member(car, "driver");
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(call("slf__entity__can_vehicle_be_stolen__t", {driver->handle}), std::vector<uint32_t>{num(0.0f)});
}

// The controls reach the script state only while it drives: on top, not
// held, purpose 5.
TEST_F(VehiclePurposeNatives, ScriptControlsActOnlyWhileTheScriptStateDrives) {
  const auto read = [&](const char* name) {
    const std::vector<uint32_t> out = call(name, {car->handle});
    // No control reads 99, so a getter that leaves no result fails against both 0 and 1.
    return out.size() == 1 ? word_float(out[0]) : 99.0f;
  };
  const char* const getters[] = {"slf__entity__get_vehicle_steering__t", "slf__entity__get_vehicle_gas_pedal__t",
                                 "slf__entity__get_vehicle_brake_pedal__t", "slf__entity__get_vehicle_power_brake__t",
                                 "slf__entity__get_vehicle_reverse__t"};
  call("slf__entity__set_vehicle_steering__num__t", {car->handle, num(0.5f)});
  EXPECT_EQ(controls().steering, 0.0f) << "the slim state drives";
  // A value is planted in the controls to show that the getters answer 0 while another state
  // drives, rather than passing on what that state steers with. It is taken out again before the
  // script state gets its turn.
  controls().steering = 0.25f;
  for (const char* g : getters) EXPECT_EQ(read(g), 0.0f) << g << " while the slim state drives";
  controls().steering = 0.0f;
  traffic_vehicle_set_purpose(ai, vehicle_purpose_script);
  call("slf__entity__set_vehicle_steering__num__t", {car->handle, num(-3.0f)});
  call("slf__entity__set_vehicle_gas_pedal__num__t", {car->handle, num(0.05f)});
  call("slf__entity__set_vehicle_brake_pedal__num__t", {car->handle, num(0.0f)});
  call("slf__entity__set_vehicle_power_brake__num__t", {car->handle, num(2.0f)});
  call("slf__entity__set_vehicle_reverse__num__t", {car->handle, num(1.0f)});
  // The cast holds only because the script purpose has just put the script state on top; the first
  // test checks that state's kind.
  auto* script = static_cast<ai_vehicle_state_script*>(ai->top_state());
  // Inputs are brought into range when set: steering -3 becomes -1, a gas pedal of 0.05 is small
  // enough to become 0, and a power brake of 2 becomes the flag 1.
  EXPECT_EQ(script->controls.steering, -1.0f);
  EXPECT_EQ(script->controls.gas_pedal, 0.0f);
  EXPECT_EQ(script->power_brake, 1);
  EXPECT_EQ(script->reverse, 1);
  EXPECT_EQ(read(getters[0]), -1.0f);
  EXPECT_EQ(read(getters[1]), 0.0f);
  EXPECT_EQ(read(getters[3]), 1.0f);
  EXPECT_EQ(read(getters[4]), 1.0f);
  call("slf__entity__set_vehicle_gas_pedal__num__t", {car->handle, num(1.5f)});
  EXPECT_EQ(read(getters[1]), 1.0f);
  // The drive mode is worked out in the frame, not in the setters, so a frame has to pass before
  // it is read. With the power brake on, the brake pedal decides: at 0 the car coasts, at 0.5 it
  // power brakes.
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_coast) << "power brake and reverse with no brake";
  call("slf__entity__set_vehicle_brake_pedal__num__t", {car->handle, num(0.5f)});
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_power_brake);
  record().held = 1;
  call("slf__entity__set_vehicle_brake_pedal__num__t", {car->handle, num(0.0f)});
  // Read from the state itself, since the getter answers 0 during a hold and could not tell an
  // ignored set from one that stored 0.
  EXPECT_EQ(script->controls.brake_pedal, 0.5f) << "held";
  EXPECT_EQ(read(getters[2]), 0.0f) << "held";
  record().held = 0;
  call("slf__entity__set_vehicle_flags__num__t", {car->handle, num(10.0f)});
  EXPECT_EQ(call("slf__entity__get_vehicle_flags__t", {car->handle}), std::vector<uint32_t>{num(10.0f)});
  call("slf__entity__set_max_vehicle_speed__num__t", {car->handle, num(17.0f)});
  EXPECT_EQ(call("slf__entity__get_max_vehicle_speed__t", {car->handle}), std::vector<uint32_t>{num(17.0f)});
}

// Arrays of one length give the go-to the first position and the rest as
// waypoints; anything else is reported and changes nothing.
TEST_F(VehiclePurposeNatives, WaypointArraysNeedOneRadiusAPosition) {
  // Elements are raw bytes, so values are copied in. The loop gives positions with x 10, 20, 30
  // and radii 2, 3, 4, all different so that a shifted pairing would show.
  script_ref_element points[3], radii[3];
  for (int i = 0; i < 3; ++i) {
    const vector3d p(10.0f * static_cast<float>(i + 1), 0.0f, 5.0f);
    const float r = static_cast<float>(i + 2);
    std::memcpy(points[i].bytes, &p, sizeof p);
    std::memcpy(radii[i].bytes, &r, sizeof r);
  }
  script_ref_table_scope table;
  script_ref_item& three_points = *table_array(points, 3);
  script_ref_item& three_radii = *table_array(radii, 3);
  script_ref_item& two_radii = *table_array(radii, 2);
  script_ref_item& none = *table_array(nullptr, 0);
  // A script array reaches the native as one word holding the address of its table item, so that
  // address has to fit in 32 bits. A missing array is the word 0.
  auto word = [](const script_ref_item* item) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)); };
  const char* name = "slf__entity__set_vehicle_purpose__num__dynamic_array__dynamic_array__t";
  struct row {
    const char* what;
    const script_ref_item *positions, *radii;
  } refused[] = {{"one radius short", &three_points, &two_radii},
                 {"no positions", &none, &none},
                 {"no array", &three_points, nullptr}};
  for (const row& r : refused) {
    // A fresh capture for each row, so a message from an earlier row cannot satisfy a later one.
    debug_capture log;
    call(name, {car->handle, num(3.0f), word(r.positions), word(r.radii)});
    EXPECT_TRUE(log.contains("one radius a position")) << r.what;
    EXPECT_EQ(record().purpose, vehicle_purpose_slim) << r.what;
  }
  call(name, {car->handle, num(3.0f), word(&three_points), word(&three_radii)});
  EXPECT_EQ(record().purpose, vehicle_purpose_go_to);
  // Three positions leave two waypoints, because x 10 with radius 2 became the go-to itself. The
  // radii 3 and 4 stay paired with x 20 and 30.
  ASSERT_EQ(record().waypoints.size(), 2u);
  EXPECT_EQ(record().waypoints.front().x, 20.0f);
  EXPECT_EQ(record().waypoints.back().x, 30.0f);
  EXPECT_EQ(record().waypoint_radii, (std::list<float>{3.0f, 4.0f}));
}

// A purpose asked of an entity that is not a vehicle changes nothing and is
// not reported: scripts hold drivers and gone cars alike.
TEST_F(VehiclePurposeNatives, AnEntityWithoutABrainIsLeftAloneUnreported) {
  debug_capture log;
  entity_base* driver = member(car, "driver");
  ASSERT_NE(driver, nullptr);
  call("slf__entity__set_vehicle_purpose__num__t", {driver->handle, num(2.0f)});
  EXPECT_EQ(call("slf__entity__get_vehicle_purpose__t", {driver->handle}), std::vector<uint32_t>{num(0.0f)});
  EXPECT_FALSE(log.contains("not a vehicle"));
  // The position is not the origin, so the 0 here comes from the driver having no brain and not
  // from the origin rule.
  EXPECT_EQ(call("slf__entity__set_vehicle_purpose__num__vector3d__num__t",
                 {driver->handle, num(3.0f), num(1), num(0), num(1), num(5.0f)}),
            std::vector<uint32_t>{num(0.0f)});
  EXPECT_EQ(record().purpose, vehicle_purpose_slim);
}

}  // namespace
