#include "hero/progression/game_meter_base.h"

void game_meter_base::clamp() {
  if (value > max_value) value = max_value;
  if (min_value > value) value = min_value;
}

void game_meter_base::set_value(float v) {
  value = v;
  clamp();
}

void game_meter_base::add(float d) {
  value = value + d;
  clamp();
}

void game_meter_base::subtract(float d) {
  value = value - d;
  clamp();
}

void game_meter_base::set_max_value(float v) {
  max_value = v;
  if (min_value > v) {
    max_value = min_value;
    min_value = v;
  }
  clamp();
}

int32_t dual_xp_meter::get_meter_type() const { return meter_type; }
