#include "hero/states/combat/hero_combat_services.h"

#include "core/debug/debug.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/combo_move_tracker_hooks.h"
#include "hero/player_interface/web_line.h"
#include "hero/progression/combo_move_tracker.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/occupant/occupant_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using pi_t = quellan_dvx_player_interface;

// ---- meter changes asked for off the main thread ----

struct meter_change {
  uint32_t type;
  float amount;  // negative: a subtraction
};
constexpr uint32_t meter_queue_capacity = 32;
struct meter_queue {
  recursive_lock lock{};
  uint32_t count = 0;
  meter_change changes[meter_queue_capacity];
};
meter_queue off_thread_changes;

void apply(const meter_change& c) {
  if (g_meter_manager == nullptr) return;
  if (c.amount >= 0.0f)
    g_meter_manager->add_to_meter(c.type, c.amount);
  else
    g_meter_manager->subtract_from_meter(c.type, -c.amount);
}

void change_meter(uint32_t type, float amount) {
  const meter_change c{type, amount};
  if (jq_on_worker_thread()) {
    recursive_lock_guard guard(&off_thread_changes.lock);
    if (off_thread_changes.count == meter_queue_capacity) {
      debug_printf("plr_combat_state: %u meter changes kept off the main thread; a change of %g to meter %u is dropped\n",
                   meter_queue_capacity, static_cast<double>(amount), type);
      return;
    }
    off_thread_changes.changes[off_thread_changes.count++] = c;
    return;
  }
  apply_queued_meter_changes();
  apply(c);
}

void add_meter(uint32_t type, float amount) { change_meter(type, amount); }
void subtract_meter(uint32_t type, float amount) { change_meter(type, -amount); }

// ---- the hero interface ----

float damage_scale(pi_t&) { return 1.0f; }
void timer_a(pi_t& pi) { pi.hit_list_timer = 1.0f; }
// A move that starts timer B is the webcast: the approach runs while the
// hero's attack timer B does, so each frame of the move renews it for one
// more frame (0.033 s).
constexpr float attack_timer_b_frame = 0.033f;
void timer_b(pi_t& pi) {
  pi.set_combat_pulse(true);
  pi.attack_timer_b = attack_timer_b_frame;
}
void move_latch(pi_t& pi) { pi.set_move_flag(1); }
bool hand_web_active(pi_t& pi, int32_t hand) {
  const web_line* w = pi.get_web(hand);
  return w != nullptr && w->line_out();
}
int32_t desired_branch(pi_t& pi) { return pi.get_buffered_branch(); }
// The swing state's attack exit sets the swing hold: the byte is the attack
// from a swing.
bool attack_from_swing(pi_t& pi) { return pi.swing_hold() != 0; }
entity_handle web_lock_target(pi_t& pi) { return pi.get_lock_target(); }
entity_handle zip_target(pi_t& pi) {
  const line_info* zip = pi.get_jump_line_block();
  return zip != nullptr ? zip->hit_entity : 0;
}

entity_handle ridden_vehicle(pi_t& pi) { return pi.get_car_combat_vehicle(); }
void set_ridden_vehicle(pi_t& pi, entity_handle h) { pi.set_car_combat_vehicle(h); }
void set_rider(entity_base* vehicle, entity_base* rider, bool attach) {
  if (occupant_interface* seats = vehicle != nullptr ? occupant_interface_of(vehicle) : nullptr)
    seats->set_car_combat_target(rider, attach);
}

void show_move_name(uint32_t name_hash) { combo_tracker_hud().show_move_start(name_hash); }

constexpr hero_combat_services defaults = [] {
  hero_combat_services s = answering_nothing<hero_combat_services>();
  s.ridden_vehicle = ridden_vehicle;
  s.set_ridden_vehicle = set_ridden_vehicle;
  s.set_rider = set_rider;
  s.damage_scale = damage_scale;
  s.set_combat_target = [](pi_t& pi, entity_handle h) { pi.combat_target = h; };
  s.start_move_timer_a = timer_a;
  s.start_move_timer_b = timer_b;
  s.set_move_latch = move_latch;
  s.attack_from_swing = attack_from_swing;
  s.hand_web_active = hand_web_active;
  s.desired_branch = desired_branch;
  s.web_lock_target = web_lock_target;
  s.zip_target = zip_target;
  s.add_to_meter = add_meter;
  s.subtract_from_meter = subtract_meter;
  s.show_move_name = show_move_name;
  s.report_move = report_combo_move_a;
  return s;
}();

}  // namespace

constinit service_table<hero_combat_services> hero_combat{defaults};

void apply_queued_meter_changes() {
  meter_change taken[meter_queue_capacity];
  uint32_t n = 0;
  {
    recursive_lock_guard guard(&off_thread_changes.lock);
    n = off_thread_changes.count;
    for (uint32_t i = 0; i < n; ++i) taken[i] = off_thread_changes.changes[i];
    off_thread_changes.count = 0;
  }
  for (uint32_t i = 0; i < n; ++i) apply(taken[i]);
}
