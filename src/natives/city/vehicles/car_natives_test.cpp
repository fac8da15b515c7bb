/*
 * Drives the two natives that force an AI actor into and out of a car, by name and with raw
 * argument words, and checks both the pushed answer and the fields of the driver's car module. The
 * calls build on each other: each one on the driver starts from the state the one before it left,
 * so their order matters.
 */
#include "natives/city/vehicles/car_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/civilian/car/car_test_support.h"
#include "natives/native_call_test_support.h"

namespace {

class CarNatives : public car_test::fixture {
 protected:
  // A native that does not push exactly one word gives -1, which matches neither answer the test
  // expects.
  float call(const char* name, std::initializer_list<uint32_t> args) {
    const std::vector<uint32_t> out = call_listed_native(car_natives(), name, args);
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
};

// The script's (car, seat, at once) and (animated) reach the car module in
// that order, and its answers come back; an entity without a car module
// answers false.
TEST_F(CarNatives, ForceAnActorIntoACarAndOut) {
  vehicle* v = make_car(vector3d(2.0f, 0.0f, 0.0f), false);
  car_test::driver d;
  const char* enter = "slf__entity__force_ai_enter_car__entity__num__num__t";
  const char* exit = "slf__entity__force_ai_exit_car__num__t";
  EXPECT_EQ(call(enter, {d.a.handle, v->handle, float_word(2), float_word(0)}), 0.0f) << "not at once: not inside yet";
  EXPECT_EQ(d.module->car_state, 1u);
  EXPECT_EQ(d.module->seat, 2u);
  // The seat changes from 2 to 1 although the first entry never finished.
  EXPECT_EQ(call(enter, {d.a.handle, v->handle, float_word(1), float_word(1)}), 1.0f);
  EXPECT_EQ(d.module->seat, 1u);
  EXPECT_EQ(d.module->inside, 1u);
  EXPECT_EQ(call(exit, {d.a.handle, float_word(1)}), 0.0f) << "animated: left to the exit state";
  EXPECT_EQ(d.module->car_state, 3u);
  EXPECT_EQ(call(exit, {d.a.handle, float_word(0)}), 1.0f);
  EXPECT_EQ(d.module->inside, 0u);

  transition_test::subject plain("plain");
  EXPECT_EQ(call(enter, {plain.a.handle, v->handle, float_word(0), float_word(1)}), 0.0f);
  // Handle 0 stands for no actor at all.
  EXPECT_EQ(call(exit, {0u, float_word(0)}), 0.0f);
}

}  // namespace
