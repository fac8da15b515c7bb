/*
 * Turns an entity's own dilation, the world clock's factors and a timed slow-down into one
 * multiplier for its frame time. A slow-down begins in start_effect, and advance_effect carries it
 * from phase to phase as the per-frame pass feeds it time. That pass walks a process-wide list of
 * raw pointers, which the constructor and post_unmash join and the destructor and release_members
 * leave. Reading the multiplier changes none of the interface's fields.
 */
#include "interfaces/time_interface.h"

#include <algorithm>
#include <cmath>

#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/standing_interface.h"
#include "render/city/world_clock.h"
#include "entity/model/services/game_state.h"

namespace {

std::vector<time_interface*>* g_time_interfaces = nullptr;

const string_hash& time_dilation_name() {
  static const string_hash h("TIME_DILATION");
  return h;
}
const string_hash& time_mode_name() {
  static const string_hash h("TIME_MODE");
  return h;
}

constexpr float min_world_factor = 0.01f;
constexpr float min_dilation = 0.0001f;

// A victim without a standing interface counts as on the ground.
bool stands_on_ground(entity_base* e) {
  standing_interface* si = find_standing_interface(e);
  if (si == nullptr) return true;
  recursive_lock_guard guard(&si->lock);
  return (si->flags & standing_interface::flag_standing) != 0;
}

}  // namespace

float time_interface_world_factor(bool without_last) {
  const world_clock* clock = game_clock();
  if (clock == nullptr) return 1.0f;
  if (!without_last) return clock->global_time_scale();
  // The clock's own product less its owner's scale, in the clock's order.
  const double inner = static_cast<double>(clock->factor_d) * clock->dilation * clock->factor_a;
  // The product is narrowed to float before factor_c and again after it, so regrouping the factors
  // can change the last bits of the result.
  float w = static_cast<float>(inner);
  w = static_cast<float>(static_cast<double>(w) * clock->factor_c);
  if (!(w >= min_world_factor)) w = min_world_factor;  // NaN too
  return w;
}

std::vector<time_interface*>* time_interface_list() { return g_time_interfaces; }

time_interface::time_interface() {
  set_defaults();
  join_global_list();
}

time_interface::~time_interface() { leave_global_list(); }

void time_interface::set_defaults() {
  dilation = 1.0f;
  base_scale = 1.0f;
  effect_scale = 1.0f;
  effect_target = 1.0f;
  hold_timer = 0.0f;
  delay_timer = 0.0f;
  ramp_in_timer = 0.0f;
  ramp_in_time = 0.0f;
  ramp_out_time = 0.0f;
  ramp_out_timer = 0.0f;
  time_mode = 2;
  effect_phase = phase_none;
  ignore_last_world_factor = 0;
  pad_61[0] = pad_61[1] = pad_61[2] = 0;
}

// Does the constructor's work for an object loaded in place: whatever the image stored in these
// fields is overwritten.
void time_interface::post_unmash() {
  generic_interface::post_unmash();
  owner = nullptr;
  set_defaults();
  join_global_list();
}

void time_interface::release_members() {
  // Off the list first, since the frame pass would go on calling a released interface; a
  // destructor that runs later finds no entry.
  leave_global_list();
  owner = nullptr;
}

bool time_interface::get_num(string_hash name, float& out, uint32_t) {
  if (name == time_dilation_name()) {
    out = dilation;
    return true;
  }
  if (name == time_mode_name()) {
    out = static_cast<float>(time_mode);
    return true;
  }
  return false;
}

bool time_interface::set_num(string_hash name, float value, uint32_t) {
  if (name == time_dilation_name()) {
    dilation = value;  // stored as given; the frame delta is never negative
    return true;
  }
  if (name == time_mode_name()) {
    // Values outside 0 to 2 are kept as well; frame_delta then uses the local scale alone.
    time_mode = static_cast<int32_t>(value);
    return true;
  }
  return false;
}

void time_interface::frame_advance(float dt) { advance_effect(effect_phase, dt); }

float time_interface::local_scale() const {
  if (effect_phase != phase_none && effect_phase != phase_delay) return effect_scale * base_scale;
  return base_scale;
}

// With dilation 0.5, a world factor of 0.2 and a local scale of 2, mode 0 gives 0.4, mode 1 gives
// 1, mode 2 gives 0.2 and any other mode gives 2. The closing comparison also turns a NaN into 0.
float time_interface::frame_delta(bool without_last) const {
  const float local = local_scale();
  float f;
  switch (time_mode) {
    case 0:
      f = time_interface_world_factor(without_last) * local;
      break;
    case 1:
      f = dilation * local;
      break;
    case 2:
      f = dilation * time_interface_world_factor(without_last) * local;
      break;
    default:
      f = local;
      break;
  }
  // A negative dilation stored through the named value must not run time
  // backwards for every step that multiplies by this.
  return f > 0.0f ? f : 0.0f;
}

float time_interface::get_frame_delta() const { return frame_delta(ignore_last_world_factor != 0); }

float time_interface::get_frame_delta_weapon() const { return frame_delta(true); }

// A new effect replaces a running one and starts again from full speed; the two are not blended.
void time_interface::start_effect(float target, float hold, float delay, float ramp_in, float ramp_out) {
  effect_target = target;
  effect_scale = 1.0f;
  // The negated test makes a NaN target count as no effect. The timers keep their old values here,
  // but advance_effect reads none of them in phase_none.
  if (!(std::fabs(target - 1.0f) > 0.0001f)) {
    effect_phase = phase_none;
    effect_target = 1.0f;
    return;
  }
  // Nothing puts the earlier dilation back when the effect ends.
  if (dilation < min_dilation) dilation = min_dilation;
  hold_timer = hold;
  delay_timer = delay;
  ramp_in_time = ramp_in_timer = ramp_in;
  ramp_out_time = ramp_out_timer = ramp_out;
  effect_phase = phase_delay;
  // Without a delay the effect takes hold before the next frame_advance: with no ramp-in and a
  // hold of 0.2, a step of 0 passes through the ramp-in and stops in the hold at the target scale.
  // A negative delay counts as time already spent, so -0.1 uses up 0.1 of the ramp-in.
  if (!(delay_timer > 0.0f)) {
    delay_timer = 0.0f;
    advance_effect(phase_ramp_in, -delay);
  }
}

void time_interface::set_dilation(const time_dilation_record& r) {
  start_effect(r.scale, r.time, r.delay, r.ramp_in, r.ramp_out);
}

float time_interface::advance_effect(int32_t phase, float step) {
  // Each phase either consumes dt or passes the rest on to the next one.
  float dt = step;
  // Ends because the phases lead one way to phase_none, which returns. A step of 0.8 against a
  // delay of 0.2, a ramp-in of 0.4 and a hold of 1 leaves 0.2 for the hold, whose timer drops to
  // 0.8.
  for (;;) {
    effect_phase = phase;
    switch (phase) {
      case phase_hold:
        if (hold_timer > 0.0f && dt < hold_timer) {
          hold_timer = std::max(hold_timer - dt, 0.0f);
          effect_scale = effect_target;
          return step;
        } else {
          const float old = hold_timer;
          hold_timer = 0.0f;
          phase = phase_ramp_out;
          dt -= old;
        }
        break;
      case phase_delay:
        if (dt >= delay_timer) {
          dt -= delay_timer;
          delay_timer = 0.0f;
          phase = phase_ramp_in;
        } else {
          delay_timer = std::max(delay_timer - dt, 0.0f);
          return step;
        }
        break;
      case phase_ramp_in:
        if (ramp_in_time > 0.0f && dt < ramp_in_timer) {
          ramp_in_timer = std::max(ramp_in_timer - dt, 0.0f);
          // With target 0.5 and 0.3 of a 0.4 ramp left, this gives 1 + 0.25 * -0.5 = 0.875. The
          // test on ramp_in_time above also keeps the division from having a zero divisor.
          effect_scale = 1.0f + (1.0f - ramp_in_timer / ramp_in_time) * (effect_target - 1.0f);
          return step;
        } else {
          dt -= ramp_in_timer;
          ramp_in_timer = 0.0f;
          phase = phase_hold;
        }
        break;
      case phase_ramp_out:
        if (ramp_out_time > 0.0f && dt < ramp_out_timer) {
          ramp_out_timer = std::max(ramp_out_timer - dt, 0.0f);
          // The same interpolation from the target back to 1: with the numbers above, 0.5 + 0.25 *
          // 0.5 = 0.625.
          effect_scale = effect_target + (1.0f - ramp_out_timer / ramp_out_time) * (1.0f - effect_target);
          return step;
        } else {
          dt -= ramp_out_timer;
          ramp_out_timer = 0.0f;
          phase = phase_none;
        }
        break;
      default:
        effect_phase = phase_none;
        // Set to exactly 1, as the last ramp step may have stopped short of it.
        effect_scale = 1.0f;
        return step;
    }
  }
}

void time_interface::set_base_scale(float scale) { base_scale = std::max(scale, min_dilation); }

// Does not look for an existing entry: after joining twice, the interface would be advanced twice
// a frame, and one leave would remove just one entry.
void time_interface::join_global_list() {
  if (g_time_interfaces == nullptr) g_time_interfaces = new std::vector<time_interface*>();
  g_time_interfaces->push_back(this);
}

void time_interface::leave_global_list() {
  if (g_time_interfaces == nullptr) return;
  auto it = std::find(g_time_interfaces->begin(), g_time_interfaces->end(), this);
  if (it != g_time_interfaces->end()) g_time_interfaces->erase(it);
  if (g_time_interfaces->empty()) {
    delete g_time_interfaces;
    g_time_interfaces = nullptr;
  }
}

time_interface* create_time_interface_on_demand(entity_base* e) {
  return static_cast<time_interface*>(
      interface_table_get_or_create(e, interface_type_time, []() -> generic_interface* { return new time_interface(); }));
}

void time_interface_frame_advance_all(float dt) {
  if (g_time_interfaces == nullptr) return;
  // An interface's step never adds or removes one; the copy keeps the walk
  // safe should an owner's event do so.
  const std::vector<time_interface*> all = *g_time_interfaces;
  // The copy guards against changes to the list, not against destruction: each interface in it
  // must outlive the walk. One that joins meanwhile gets its first step on the next call.
  for (time_interface* t : all) t->frame_advance(dt);
}

float entity_time_frame_delta(const entity_base* e) {
  generic_interface* t = entity_get_interface(e, interface_type_time);
  // The class is checked before the cast; an interface of another class is passed over for the
  // world's factor.
  if (t != nullptr && t->is_a(time_interface::mash_class_hash)) return static_cast<time_interface*>(t)->get_frame_delta();
  return time_interface_world_factor(false);
}

void apply_hit_time_effect(entity_base* victim, int32_t ground_code, int32_t air_code) {
  if (victim == nullptr) return;
  const bool in_air = interface_table_has_standing(victim) && !stands_on_ground(victim);
  const int32_t code = in_air ? air_code : ground_code;
  float hold;
  if (code == -3)
    hold = 0.2f;
  else if (code == -4)
    hold = 0.3f;
  else
    return;
  // Reached just for the two known codes, so other hits do not give the victim an interface.
  time_interface* t = create_time_interface_on_demand(victim);
  // With no delay or ramps the victim drops to a fifth of its speed at once. A further hit
  // restarts the hold rather than adding to it: -4 after -3 leaves 0.3 on the timer, not 0.5.
  if (t != nullptr) t->start_effect(0.2f, hold, 0.0f, 0.0f, 0.0f);
}
