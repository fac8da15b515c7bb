#include "hero/progression/game_meter_base.h"

#include <gtest/gtest.h>

namespace {

void set(game_meter_base& m, float value, float min, float max) {
  m.value = value;
  m.min_value = min;
  m.max_value = max;
}

TEST(GameMeter, ValueChangesAreClamped) {
  const struct {
    const char* what;
    void (*op)(game_meter_base&, float);
    float start, amount, expected;
  } cases[] = {
      {"set inside", [](game_meter_base& m, float v) { m.set_value(v); }, 5, 7, 7},
      {"set above", [](game_meter_base& m, float v) { m.set_value(v); }, 5, 12, 10},
      {"set below", [](game_meter_base& m, float v) { m.set_value(v); }, 5, -3, 2},
      {"add", [](game_meter_base& m, float d) { m.add(d); }, 5, 3, 8},
      {"add past the maximum", [](game_meter_base& m, float d) { m.add(d); }, 5, 30, 10},
      {"add a negative amount", [](game_meter_base& m, float d) { m.add(d); }, 5, -30, 2},
      {"subtract", [](game_meter_base& m, float d) { m.subtract(d); }, 5, 1, 4},
      {"subtract past the minimum", [](game_meter_base& m, float d) { m.subtract(d); }, 5, 9, 2},
      {"subtract a negative amount", [](game_meter_base& m, float d) { m.subtract(d); }, 5, -9, 10},
  };
  for (const auto& c : cases) {
    game_meter_base m;
    set(m, c.start, 2, 10);
    c.op(m, c.amount);
    EXPECT_FLOAT_EQ(m.value, c.expected) << c.what;
  }
}

TEST(GameMeter, MaximumBelowTheMinimumSwapsTheLimits) {
  game_meter_base m;
  set(m, 5, 2, 10);
  m.set_max_value(1);
  EXPECT_FLOAT_EQ(m.max_value, 2);
  EXPECT_FLOAT_EQ(m.min_value, 1);
  EXPECT_FLOAT_EQ(m.value, 2);  // inside the exchanged limits

  set(m, 5, 2, 10);
  m.set_max_value(4);
  EXPECT_FLOAT_EQ(m.max_value, 4);
  EXPECT_FLOAT_EQ(m.min_value, 2);
  EXPECT_FLOAT_EQ(m.value, 4);
}

}  // namespace
