/*
 * Runs the seat and rocket natives by script name through their published list. The fixture loads
 * a car and keeps its occupant interface, so a test can write seats or counts directly and compare
 * the natives' answers, or call a native and read the changed field. The row table at the end
 * covers the null paths, with actors and dead handles in place of vehicles and rockets.
 */
#include "natives/ai/vehicle_seat_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// A loaded car with its occupant interface; seats are filled by hand.
class VehicleSeatNatives : public vehicle_test::car_fixture {
 protected:
  // A failed ASSERT_NE leaves SetUp at once and the test body is then skipped, so the tests can
  // use car and seats without checking them.
  void SetUp() override {
    car_fixture::SetUp();
    car = load_car();
    ASSERT_NE(car, nullptr);
    seats = create_occupant_interface_on_demand(car);
    ASSERT_NE(seats, nullptr);
  }
  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
    return call_listed_native(vehicle_seat_natives(), name, std::span<const uint32_t>(args));
  }
  // For natives that answer with a number. at(0) throws if nothing was pushed, which fails the
  // test instead of reading past the end.
  float num(const char* name, std::vector<uint32_t> args) { return word_float(call(name, std::move(args)).at(0)); }

  vehicle* car = nullptr;
  occupant_interface* seats = nullptr;
};

// Six seats, 0 to 5; any other number is no seat and reads as an empty one.
TEST_F(VehicleSeatNatives, SeatsAndOccupants) {
  // The seats keep only handles, so both actors must stay in scope while the rows run.
  actor driver(string_hash("driver"), 0), rider(string_hash("rider"), 0);
  seats->seats[0] = driver.handle;
  seats->seats[5] = rider.handle;
  // 0.9 must fall to seat 0, 5 and 6 lie on either side of the upper bound, and 1e10 is too large
  // for a 32-bit integer.
  const struct {
    float seat;
    float taken;
    uint32_t in_seat;
  } rows[] = {
      {0.0f, 1.0f, driver.handle}, {0.9f, 1.0f, driver.handle}, {5.0f, 1.0f, rider.handle}, {3.0f, 0.0f, 0u},
      {6.0f, 0.0f, 0u},            {-1.0f, 0.0f, 0u},           {1e10f, 0.0f, 0u},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(num("slf__entity__is_seat_taken__num__t", {car->handle, num_word(r.seat)}), r.taken) << r.seat;
    EXPECT_EQ(call("slf__entity__get_actor_in_seat__num__t", {car->handle, num_word(r.seat)}).at(0), r.in_seat) << r.seat;
  }
  {
    // The inner scope destroys the actor before the check and leaves its stale handle in seat 2.
    actor gone(string_hash("gone"), 0);
    seats->seats[2] = gone.handle;
  }
  EXPECT_EQ(num("slf__entity__is_seat_taken__num__t", {car->handle, num_word(2)}), 0.0f) << "a seat whose occupant is gone";

  // Seats 0 and 5 hold live actors, yet the car reads as unoccupied until occupant_count is set:
  // this query goes by the count, not by the handles.
  EXPECT_EQ(num("slf__entity__is_car_occupied__t", {car->handle}), 0.0f);
  seats->occupant_count = 2;
  EXPECT_EQ(num("slf__entity__is_car_occupied__t", {car->handle}), 1.0f);

  // What is no vehicle answers -1.0 for a seat, a gone entity 0.0.
  EXPECT_EQ(num("slf__entity__is_seat_taken__num__t", {driver.handle, num_word(0)}), -1.0f);
  // Seat 9 gives -1 too, because the lack of seats decides the answer before the seat number is
  // looked at.
  EXPECT_EQ(num("slf__entity__is_seat_taken__num__t", {driver.handle, num_word(9)}), -1.0f);
  EXPECT_EQ(num("slf__entity__is_car_occupied__t", {driver.handle}), 0.0f);
}

TEST_F(VehicleSeatNatives, OccupantRules) {
  // 1.0 is the boundary: only numbers above it are divided by 100, so 1 and 100 both end as 1.0.
  const struct {
    float given;
    float stored;
  } tolerances[] = {{50.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {100.0f, 1.0f}};
  for (const auto& t : tolerances) {
    call("slf__entity__set_vehicle_occupant_damage_tolerance_percentage__num__t", {car->handle, num_word(t.given)});
    EXPECT_FLOAT_EQ(seats->damage_tolerance, t.stored) << t.given;
  }
  call("slf__entity__vehicle_disabled_escape_enabled__num__t", {car->handle, num_word(0)});
  EXPECT_EQ(seats->disabled_escape_enabled, 0);
  // A fraction counts as set: 0.25 must not be cut down to 0 on its way to the flag.
  call("slf__entity__vehicle_eject_kills_occupants__num__t", {car->handle, num_word(0.25f)});
  EXPECT_EQ(seats->eject_kills_occupants, 1);
  // Switched on and then off, so that neither result can come from the field's starting value
  // alone.
  call("slf__entity__make_vehicle_clown_car__num__t", {car->handle, num_word(1)});
  EXPECT_EQ(seats->clown_car, 1);
  call("slf__entity__make_vehicle_clown_car__num__t", {car->handle, num_word(0)});
  EXPECT_EQ(seats->clown_car, 0);
}

// Each native over something that is no vehicle and no rocket.
const char* const no_vehicle_rows = R"(
entity__is_seat_taken__num | dead num 0 | empty | num 0 | - | 1
entity__is_seat_taken__num | actor0 num 0 | one_actor | num -1 | - | 1
entity__get_actor_in_seat__num | actor0 num 0 | one_actor | null | - | 1
entity__is_car_occupied | dead | empty | num 0 | - | 1
entity__vehicle_disabled_escape_enabled__num | actor0 num 1 | one_actor | none | - | 1
entity__vehicle_eject_kills_occupants__num | dead num 1 | empty | none | - | 1
entity__set_vehicle_occupant_damage_tolerance_percentage__num | actor0 num 50 | one_actor | none | - | 1
entity__make_vehicle_clown_car__num | dead num 1 | empty | none | - | 1
entity__is_a_rocket | actor0 | one_actor | num 0 | - | 1
entity__rocket_redirect__entity__entity | actor0 actor0 actor0 | one_actor | none | - | 1
entity__rocket_redirect_dir__entity__vector3d | dead actor0 vec 0 0 1 | one_actor | none | - | 1
entity__rocket_disable_guidance | actor0 | one_actor | none | - | 1
)";

// The expected answers follow the helpers' null paths: -1 for a seat of an actor, 0 for a seat of
// a gone entity, a null handle for its occupant, and none for the commands, which push nothing.
TEST(VehicleSeatNativeRows, OverNoVehicleEachNativeTakesItsArguments) {
  native_case_run_table(no_vehicle_rows, vehicle_seat_natives());
}

}  // namespace
