#include "hero/progression/meter_behavior.h"

#include <cassert>

#include "core/base/stub_log.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/progression/game_meter_base.h"
#include "hero/interface/hero_world.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

player_interface* player_of(const game_meter_base* m) {
  return m != nullptr && m->owner != nullptr ? player_interface_of(m->owner) : nullptr;
}

damage_interface* damage_of(const game_meter_base* m) {
  return m != nullptr && m->owner != nullptr ? damage_interface_of(m->owner) : nullptr;
}

// The rate scale of the meter kinds that have one; 1 for the others.
float quell_rate_scale(const game_meter_base* m) {
  return m->is_a(quell_meter::mash_class_hash) ? static_cast<const quell_meter*>(m)->rate_scale : 1.0f;
}
float xp_rate_scale(const game_meter_base* m) {
  return m->is_a(unified_xp_meter::mash_class_hash) ? static_cast<const unified_xp_meter*>(m)->rate_scale : 1.0f;
}

// The record takes the behaviour's time scales and ends locked on. The
// order leaves a running record running: the end does nothing to a record
// locked on, and the begin nothing while it is locked off, so the clock and
// the hero's time keep the scales they started with until the next start.
void refresh_reflexes(quell_reflexes& record, const red_quell_meter_behavior& b) {
  quell_reflexes_end(record, false);
  record.lock = reflexes_lock_off;
  record.world_time_dilation = b.world_time_scale;
  record.quellan_time_dilation = b.hero_time_scale;
  quell_reflexes_begin(record);
  record.lock = reflexes_lock_on;
}

}  // namespace

uint32_t meter_behavior::get_meter_type() const { return meter_type_none; }
uint32_t base_quell_meter_behavior::get_meter_type() const { return meter_type_quell; }
uint32_t red_health_meter_behavior::get_meter_type() const { return meter_type_health; }
uint32_t black_health_meter_behavior::get_meter_type() const { return meter_type_health; }
uint32_t dvx_meter_behavior::get_meter_type() const { return meter_type_dvx; }
uint32_t unified_xp_meter_behavior::get_meter_type() const { return meter_type_unified_xp; }
uint32_t dual_xp_meter_behavior::get_meter_type() const { return static_cast<uint32_t>(xp_kind); }

// ---- red quell ----

void red_quell_meter_behavior::attach(game_meter_base* m) {
  assert(meter_thread_ok());
  meter = m;
  player_interface* player = player_of(m);
  if (player != nullptr && player->is_focus_bit()) refresh_reflexes(player_reflexes(*player), *this);
}

void red_quell_meter_behavior::update(float dt) {
  assert(meter_thread_ok());
  player_interface* player = player_of(meter);
  if (player == nullptr) return;
  quell_reflexes& record = player_reflexes(*player);
  if (player->is_focus_bit()) {
    meter->subtract(quell_rate_scale(meter) * drain_rate * dt);
    if (!player->is_meter_bit()) refresh_reflexes(record, *this);
  } else if (player->is_meter_bit()) {
    quell_reflexes_end(record, false);
    record.lock = reflexes_lock_off;
  }
}

void red_quell_meter_behavior::detach() {
  assert(meter_thread_ok());
  player_interface* player = player_of(meter);
  if (player != nullptr && player->is_focus_bit()) {
    quell_reflexes& record = player_reflexes(*player);
    quell_reflexes_end(record, false);
    record.lock = reflexes_lock_off;
  }
  meter = nullptr;
}

// ---- black quell ----

void black_quell_meter_behavior::update(float dt) {
  assert(meter_thread_ok());
  damage_interface* damage = damage_of(meter);
  if (damage == nullptr || damage->hit_points.current <= 0) return;
  player_interface* player = player_of(meter);
  if (player != nullptr && player->is_focus_bit()) {
    meter->subtract(quell_rate_scale(meter) * drain_rate * dt);
  } else if ((damage->flags & (damage_interface::flag_damaged_this_frame | damage_interface::flag_damaged_last_frame)) !=
             0) {
    // Taken this frame or the one before, so one hit fills twice.
    meter->add(static_cast<float>(damage->last_damage.damage) * fill_factor);
  }
}

// ---- health ----

namespace {
void follow_hit_points(game_meter_base* meter) {
  assert(meter_thread_ok());
  damage_interface* damage = damage_of(meter);
  if (damage == nullptr) return;
  const int32_t hit_points = damage->hit_points.current;
  if (static_cast<int32_t>(meter->value) != hit_points) meter->set_value(static_cast<float>(hit_points));
}
}  // namespace

void red_health_meter_behavior::update(float dt) { follow_hit_points(meter); }
void black_health_meter_behavior::update(float dt) { follow_hit_points(meter); }

// ---- alignment ----

void dvx_meter_behavior::update(float dt) {
  assert(meter_thread_ok());
  player_interface* player = player_of(meter);
  damage_interface* damage = damage_of(meter);
  if (player == nullptr || damage == nullptr || player->get_player_kind() != 1) return;
  if (!hero_world().summon_manager_exists()) return;
  if ((damage->flags & (damage_interface::flag_dealt_this_frame | damage_interface::flag_dealt_last_frame)) == 0) return;
  const float amount = static_cast<float>(damage->damage_dealt) * rate;
  if (player->is_in_black_mode())
    meter->subtract(amount);
  else
    meter->add(amount);
}

// ---- experience ----

void unified_xp_meter_behavior::update(float dt) {
  assert(meter_thread_ok());
  if (meter != nullptr && meter->is_full()) meter->on_full();
}

void dual_xp_meter_behavior::update(float dt) {
  assert(meter_thread_ok());
  if (meter == nullptr) return;
  player_interface* player = player_of(meter);
  damage_interface* damage = damage_of(meter);
  const bool black = player != nullptr && player->is_in_black_mode();
  const bool matches = (xp_kind == static_cast<int32_t>(meter_type_red_xp) && !black) ||
                       (xp_kind == static_cast<int32_t>(meter_type_black_xp) && black);
  if (matches && damage != nullptr &&
      (damage->flags & (damage_interface::flag_dealt_this_frame | damage_interface::flag_dealt_last_frame)) != 0) {
    // The streak's whole total, every frame of the streak and the frame after.
    meter->add(static_cast<float>(damage->damage_dealt) * xp_rate_scale(meter));
  }
  if (meter->is_full()) meter->on_full();
}

// ---- behaviour files ----

void meter_behavior_file::unmash(mash_info& info, void* owner, uint32_t section) {
  behaviors.unmash_count(info, this, section);
  behaviors.unmash(info, this, section);
}

void meter_behavior_file::post_unmash() {
  key = 0;
  behaviors.post_unmash_elements();
}

void meter_behavior_file::release_members() {
  // A pack that goes before the level's end takes the suit's behaviours
  // with it: the meters get their own back first.
  if (g_meter_manager != nullptr) g_meter_manager->forget_behavior_file(this);
  behaviors.clear();
}
