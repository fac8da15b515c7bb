// time_interface (interface type 10): lets one entity run at its own speed.
// Every per-entity step that honours it multiplies its frame time by
// get_frame_delta: the entity's mode, its dilation, the world's time factors
// and a timed slow-down (delay, ramp-in, hold, ramp-out) that hits start.
// Every live time interface stands in one process-wide list, made with the
// first to join and freed when the last one leaves; the world frame advances
// them all once a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "interfaces/base/entity_interface.h"

class entity_base;
struct world_clock;

// The world's five time factors live in the world object's clock, which the
// game state record holds. Without a clock every factor is 1.
// The product of the world's five time factors (the fifth, the clock owner's
// scale, left out when asked), never below 0.01.
float time_interface_world_factor(bool without_last);

// A timed slow-down as the combat moves hand it over: the scale held for
// `time` seconds, after `delay`, reached and left over the ramp times.
struct time_dilation_record {
  float scale;
  float time;
  float delay;
  float ramp_in;
  float ramp_out;
};

class time_interface : public entity_interface {
  MASH_CLASS(time_interface, "time_interface", entity_interface)

 public:

  // Effect phases, in the order an effect runs them: delay, ramp-in, hold,
  // ramp-out, none.
  enum : int32_t { phase_none = 0, phase_hold = 1, phase_delay = 2, phase_ramp_in = 3, phase_ramp_out = 4 };

  // The defaults, and a place in the list.
  time_interface();
  ~time_interface() override;

  // Loaded with its entity: no owner yet, every field at its default, a
  // place in the list. Released: out of the list, no owner.
  void post_unmash() override;
  void release_members() override;

  uint32_t get_type_id() const override { return interface_type_time; }

  // "TIME_DILATION" (stored as given) and "TIME_MODE" (truncated toward 0).
  bool get_num(string_hash name, float& out, uint32_t flags) override;
  bool set_num(string_hash name, float value, uint32_t flags) override;

  // Runs the slow-down effect on by dt.
  void frame_advance(float dt);
  // The factor the owner's frame step is multiplied by; with the weapon's
  // form the world's fifth factor is left out in every mode.
  float get_frame_delta() const;
  float get_frame_delta_weapon() const;
  // A slow-down to `target` held for `hold` seconds after `delay`, reached
  // and left over the ramp times. A target within 0.0001 of 1 starts none.
  void start_effect(float target, float hold, float delay, float ramp_in, float ramp_out);
  // Starts the record's slow-down; a scale within 0.0001 of 1 ends any
  // running one instead.
  void set_dilation(const time_dilation_record& record);
  // Steps the effect from `phase` by dt, through as many phases as dt
  // covers; returns dt.
  float advance_effect(int32_t phase, float dt);
  // The constant factor of every mode, at least 0.0001.
  void set_base_scale(float scale);
  // The interface's own factor before any mode applies: the base scale,
  // times the effect's scale once the effect is past its delay.
  float local_scale() const;

  // Joins the list, making it when there is none.
  void join_global_list();
  // Leaves the list (its first entry that holds this one; the rest move up in
  // order); the last to leave frees the list. Nothing without a list.
  void leave_global_list();

  float dilation;  // "TIME_DILATION"
  float base_scale;
  float effect_scale;
  float effect_target;
  float hold_timer;
  float delay_timer;
  float ramp_in_timer;
  float ramp_in_time;
  float ramp_out_time;
  float ramp_out_timer;
  int32_t time_mode;     // "TIME_MODE": 0, 1 or 2
  int32_t effect_phase;  // 0 none, 1 hold, 2 delay, 3 ramp-in, 4 ramp-out
  uint8_t ignore_last_world_factor;
  uint8_t pad_61[3];

 private:
  void set_defaults();
  float frame_delta(bool without_last) const;
};
static_assert(offsetof(time_interface, dilation) == 12);
static_assert(offsetof(time_interface, ramp_out_timer) == 48);
static_assert(offsetof(time_interface, time_mode) == 52);
static_assert(offsetof(time_interface, effect_phase) == 56);
static_assert(offsetof(time_interface, ignore_last_world_factor) == 60);
static_assert(sizeof(time_interface) == 64);

// The process-wide list of time interfaces; null while none is registered.
std::vector<time_interface*>* time_interface_list();

// The entity's time interface, made with the defaults when it has none.
time_interface* create_time_interface_on_demand(entity_base* e);
// Advances every registered time interface; once per world frame.
void time_interface_frame_advance_all(float dt);
// What an entity's steps multiply their frame time by: its time interface's
// factor, or the world's factor when it has none.
float entity_time_frame_delta(const entity_base* e);
// The damage path's slow-down of a victim: the air code when it stands on
// no ground, else the ground code; -3 holds 0.2 for 0.2 s, -4 for 0.3 s,
// any other code does nothing. The victim's time interface is made first.
void apply_hit_time_effect(entity_base* victim, int32_t ground_code, int32_t air_code);
