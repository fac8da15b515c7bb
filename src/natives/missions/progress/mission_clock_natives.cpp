/*
 * Connects scripts to the act and clock state of the mission manager. Queries push one number, or
 * 0 when there is no manager; requests push nothing and are dropped without one. Numbers from
 * scripts pass through whole before they reach the manager, because it takes integers and a bare
 * cast is undefined for NaN and for values out of range.
 */
#include "natives/missions/progress/mission_clock_natives.h"

#include <cstdint>

#include "core/debug/debug.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/missions/mission_manager.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// A script number as a whole number, toward zero; NaN gives 0 and values
// beyond i32 its nearest end.
int32_t whole(float value) {
  // NaN is the only value that differs from itself. It has to be caught first, as both range tests
  // below are false for it and the cast would be reached.
  if (!(value == value)) return 0;
  // As a float this limit is 2147483648, the first value that does not fit; the next float below
  // it, 2147483520, still casts.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void get_current_act(script_stack* stack, const uint8_t*) {
  const mission_manager* m = g_mission_manager;
  script_stack_push_num(stack, m != nullptr ? static_cast<float>(m->get_current_act()) : 0.0f);
}

void get_current_act_internal(script_stack* stack, const uint8_t*) {
  const mission_manager* m = g_mission_manager;
  script_stack_push_num(stack, m != nullptr ? static_cast<float>(m->get_act_index()) : 0.0f);
}

void is_act_transitioning(script_stack* stack, const uint8_t*) {
  script_native_push_bool(stack, g_mission_manager != nullptr && g_mission_manager->is_act_transitioning());
}

// Not forced: the act already loaded is not loaded again. The manager
// refuses numbers that are no act.
void set_current_act(script_stack*, const uint8_t* at) {
  if (g_mission_manager != nullptr) g_mission_manager->set_current_act(whole(script_native_num(at, 0)), false);
}

void time_advance(script_stack*, const uint8_t* at) {
  if (g_mission_manager == nullptr) return;
  // Fractions are dropped, so 6 and 30.7 ask for 6:30.
  const int32_t hours = whole(script_native_num(at, 0)), minutes = whole(script_native_num(at, n));
  // This check has to come before the casts to unsigned, where -2 hours would turn into
  // 4294967294. A value such as -0.5 is cut to 0 and passes.
  if (hours < 0 || minutes < 0) {
    debug_printf("game_time_advance: %d:%d is not a time of day; the clock stays\n", hours, minutes);
    return;
  }
  g_mission_manager->game_time_advance(static_cast<uint32_t>(hours), static_cast<uint32_t>(minutes));
}

void seconds_since_midnight(script_stack* stack, const uint8_t*) {
  const mission_manager* m = g_mission_manager;
  script_stack_push_num(stack, m != nullptr ? static_cast<float>(m->get_seconds_since_midnight()) : 0.0f);
}

// The clock runs at its one rate; the function is kept for the scripts
// that still call it.
void set_time_of_day_rate(script_stack*, const uint8_t*) {}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The queries and their 0 bytes go together: their bodies leave the argument pointer unnamed and
// read nothing through it.
const script_core_native all[] = {
    entry<0, get_current_act>({0, 258, "slf__mission_manager_get_current_act__t"}),
    entry<0, get_current_act_internal>({0, 489, "slf__mission_manager_get_current_act_internal__t"}),
    entry<0, is_act_transitioning>({0, 19, "slf__mission_manager_is_act_transitioning__t"}),
    entry<n, set_current_act>({0, 488, "slf__internal_mission_manager_set_current_act__num__t"}),
    entry<2 * n, time_advance>({0, 711, "slf__game_time_advance__num__num__t"}),
    entry<0, seconds_since_midnight>({0, 257, "slf__game_time_get_seconds_since_midnight__t"}),
    entry<n, set_time_of_day_rate>({0, 18, "slf__set_time_of_day_rate__num__t"}),
};

}  // namespace

std::span<const script_core_native> mission_clock_natives() { return all; }
