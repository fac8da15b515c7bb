// quellan_dvx_player_interface::update_health and the health step table.
//
// Names: the combo interface's combo fraction (its meter / 100 in [0, 1]) is
// combo_interface::get_meter_fraction; the black suit test is
// is_in_black_mode; the maximum hit points are written as the damage
// interface's tunable writes them (the ranged integer's set_maximum, which
// swaps below the minimum and clamps the hit points).
#include "hero/interface/hero_health.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/saturating_trunc.h"
#include "hero/player/hero_upgrades.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"

namespace {

void set_meter_max(uint32_t type, float max) {
  if (g_meter_manager != nullptr) g_meter_manager->set_meter_max(type, max);
}

}  // namespace

const hero_health_step hero_health_steps[hero_health_step_count] = {
    {400.0f, 300.0f},  {425.0f, 450.0f},  {450.0f, 600.0f},  {500.0f, 700.0f},
    {550.0f, 800.0f},  {600.0f, 900.0f},  {700.0f, 1000.0f}, {800.0f, 1100.0f},
    {900.0f, 1200.0f}, {1000.0f, 1500.0f}, {1100.0f, 1800.0f},
};

float hero_health_fraction(float fraction) {
  if (std::isnan(fraction)) return 0.0f;
  return std::clamp(fraction, 0.0f, 1.0f);
}

const hero_health_step& hero_health_step_for(float fraction) {
  // Row 0 is step 1 and below; the index is held to the table whatever the
  // fraction.
  const int32_t n = std::isnan(fraction) ? 0 : saturating_trunc(fraction * 10.0f);
  const int32_t row = std::clamp(n, 1, hero_health_step_count) - 1;
  return hero_health_steps[row];
}

void quellan_dvx_player_interface::update_health(float dt) {
  // A hero without a damage interface has no health to keep.
  damage_interface* damage = owner != nullptr ? damage_interface_of(owner) : nullptr;
  if (damage == nullptr) return;

  const float v = hero_health_fraction(hero_world().progress_fraction());
  if (std::fabs(v - health_level) > hero_health_level_change) {
    health_level = v;
    const hero_health_step& step = hero_health_step_for(v);
    const int32_t max_hit_points = saturating_trunc(step.max_hit_points);
    damage->hit_points.set_maximum(max_hit_points);
    // A new step fills the hero up.
    damage->set_hit_points(max_hit_points, false, nullptr, nullptr);
    set_meter_max(hero_health_meter_type, step.max_hit_points);
    set_meter_max(hero_special_meter_type, step.special_meter_max);
  }

  const int32_t hp = damage->hit_points.current;
  const int32_t max = damage->hit_points.maximum;
  // Damage and healing from elsewhere are taken over; the fraction of a
  // point stays while the whole part agrees.
  if (saturating_trunc(health_value) != hp) health_value = static_cast<float>(hp);
  // The dead and the unhurt do not regenerate, and the delay counts only
  // once the hero is hurt and alive.
  if (hp <= 0 || hp >= max) {
    time_since_hit = 0.0f;
    return;
  }
  if ((damage->flags & hero_health_hit_flags) != 0)
    time_since_hit = 0.0f;
  else
    time_since_hit += dt;

  const combo_interface* combo = combo_interface_of(owner);
  const bool full_combo = combo != nullptr && combo->get_meter_fraction() > hero_health_full_combo;

  float r = 0.0f;
  if (is_in_black_mode()) {
    if (time_since_hit >= black_regen_delay)
      r = ((1.0f - v) * black_regen_rate_min + v * black_regen_rate_max) * dt;
    // Life steal heals from the damage dealt and does not wait for the
    // delay. The dealt amount is the streak's total, so a long streak heals
    // more each frame.
    if ((damage->flags & hero_health_dealt_flags) != 0)
      r += static_cast<float>(damage->damage_dealt) * (full_combo ? black_life_steal_full_combo : black_life_steal);
  } else if ((full_combo && time_since_hit >= red_regen_delay_full_combo) || time_since_hit >= red_regen_delay) {
    r = ((1.0f - v) * red_regen_rate_min + v * red_regen_rate_max) * (full_combo ? red_full_combo_regen_scale : 1.0f) *
        dt;
  }

  if (!(std::fabs(r) >= hero_health_least_gain)) return;
  health_value += r;
  if (health_value > static_cast<float>(max)) health_value = static_cast<float>(max);
  damage->set_hit_points(saturating_trunc(health_value), false, nullptr, nullptr);
}
