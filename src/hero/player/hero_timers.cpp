#include "hero/player/hero_timers.h"

#include <algorithm>
#include <cmath>

#include "hero/player/hero_upgrades.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"

namespace {

// A negative time asks for the timer's default; a shorter start never cuts
// a running timer unless forced. True when the time was stored. The frame
// counts timers down without stopping at 0, so a timer below 0 is replaced
// by any start.
bool start_timer(float& timer, float time, bool force, float default_time) {
  if (time < 0.0f) time = default_time;
  if (!force && !(time > timer)) return false;
  timer = time;
  return true;
}

// The progress asked for, or the hero's own when negative.
float progress_or_own(float p) { return p < 0.0f ? hero_world().progress_fraction() : p; }

float blend(float p, float a, float b) { return (1.0f - p) * a + p * b; }

}  // namespace

// ---- jump charge ----

void quellan_dvx_player_interface::add_jump_charge(float dt) {
  jump_charge += dt;
  if (jump_charge > jump_max_charge_time) jump_charge = jump_max_charge_time;
}

void quellan_dvx_player_interface::set_jump_charge_fraction(float f) {
  jump_charge = jump_min_charge_time + (jump_max_charge_time - jump_min_charge_time) * f;
}

float quellan_dvx_player_interface::get_jump_charge_fraction() const {
  if (!(jump_charge > jump_min_charge_time)) return 0.0f;
  const float range = jump_max_charge_time - jump_min_charge_time;
  // Without a range between the two times any charge past the minimum is full.
  if (!(range > 0.0f)) return 1.0f;
  return (jump_charge - jump_min_charge_time) / range;
}

void quellan_dvx_player_interface::release_jump_charge(bool keep) {
  released_jump_charge = keep ? get_jump_charge_fraction() : 0.0f;
  jump_charge = 0.0f;
}

// ---- cooldown bank ----

void quellan_dvx_player_interface::start_cooldown_1(float time, bool force) {
  start_timer(cooldowns.cooldown_1, time, force, hero_cooldown_1_default);
}
void quellan_dvx_player_interface::start_cooldown_2(float time, bool force) {
  start_timer(cooldowns.cooldown_2, time, force, hero_cooldown_2_default);
}
void quellan_dvx_player_interface::start_cooldown_3(float time, bool force) {
  start_timer(cooldowns.cooldown_3, time, force, hero_cooldown_3_default);
}
void quellan_dvx_player_interface::start_cooldown_5(float time, bool force) {
  start_timer(cooldowns.cooldown_5, time, force, hero_cooldown_5_default);
}
void quellan_dvx_player_interface::start_cooldown_6(float time, bool force) {
  start_timer(cooldowns.cooldown_6, time, force, hero_cooldown_6_default);
}
void quellan_dvx_player_interface::start_cooldown_7(float time, bool force) {
  start_timer(cooldowns.cooldown_7, time, force, hero_cooldown_7_default);
}

bool quellan_dvx_player_interface::is_cooldown_1() const { return cooldowns.cooldown_1 > 0.0f; }
bool quellan_dvx_player_interface::is_cooldown_2() const { return cooldowns.cooldown_2 > 0.0f; }
bool quellan_dvx_player_interface::is_cooldown_3() const { return cooldowns.cooldown_3 > 0.0f; }
bool quellan_dvx_player_interface::is_cooldown_5() const { return cooldowns.cooldown_5 > 0.0f; }
bool quellan_dvx_player_interface::is_cooldown_6() const { return cooldowns.cooldown_6 > 0.0f; }
bool quellan_dvx_player_interface::is_cooldown_7() const { return cooldowns.cooldown_7 > 0.0f; }

// ---- landing recovery ----

void quellan_dvx_player_interface::start_landing_recovery(float time, bool force) {
  set_landing_recovery_requested(true);
  if (start_timer(cooldowns.landing_recovery, time, force, hero_landing_recovery_default))
    cooldowns.landing_recovery_total = cooldowns.landing_recovery;
}

bool quellan_dvx_player_interface::is_landing_recovery() const { return cooldowns.landing_recovery > 0.0f; }

float quellan_dvx_player_interface::get_landing_recovery() const {
  const float total =
      cooldowns.landing_recovery_total > 0.0f ? cooldowns.landing_recovery_total : hero_landing_recovery_default;
  // Slow at first: the square root of the share left.
  return std::sqrt(std::clamp(cooldowns.landing_recovery / total, 0.0f, 1.0f));
}

// ---- swing speed ----

float quellan_dvx_player_interface::get_max_swing_speed(float progress) const {
  return blend(progress_or_own(progress), 10.0f, 20.0f);
}
float quellan_dvx_player_interface::get_min_swing_speed(float progress) const {
  return blend(progress_or_own(progress), 1.0f, 1.0f);
}
float quellan_dvx_player_interface::get_swing_accel_factor(float progress) const {
  return blend(progress_or_own(progress), 0.5f, 1.5f);
}
float quellan_dvx_player_interface::get_swing_decel_factor(float progress) const {
  return blend(progress_or_own(progress), 2.0f, 1.0f);
}

// Without a progress the hero's own progression holds.
float quellan_dvx_player_interface::get_max_swing_speed() const { return get_max_swing_speed(-1.0f); }
float quellan_dvx_player_interface::get_min_swing_speed() const { return get_min_swing_speed(-1.0f); }
float quellan_dvx_player_interface::get_swing_accel_factor() const { return get_swing_accel_factor(-1.0f); }
float quellan_dvx_player_interface::get_swing_decel_factor() const { return get_swing_decel_factor(-1.0f); }

void quellan_dvx_player_interface::get_swing_speed_range(float* min_out, float* max_out, float progress) const {
  *max_out = get_max_swing_speed(progress);
  *min_out = get_min_swing_speed(progress);
}

void quellan_dvx_player_interface::update_swing_speed(float input, float dt) {
  if (swing_params == nullptr) return;
  const float max = get_max_swing_speed(-1.0f);
  const float min = get_min_swing_speed(-1.0f);
  float s = swing_params->swing_level;
  // 1 at the minimum speed, 0 at the maximum; no room between equal limits.
  const float span = max - min;
  const float room = span != 0.0f ? 1.0f - (s - min) / span : 0.0f;
  const float step = input * dt;
  float factor, k;
  if (step >= 0.0f) {
    // Acceleration eases off near the maximum but keeps a tenth of its rate.
    factor = get_swing_accel_factor(-1.0f);
    k = 0.1f;
  } else {
    // Deceleration keeps at least half of its rate.
    factor = get_swing_decel_factor(-1.0f);
    k = 0.5f;
  }
  s += ((1.0f - k) * room + k) * (factor * step);
  if (s < min)
    s = min;
  else if (s > max)
    s = max;
  swing_params->swing_level = s;
}
