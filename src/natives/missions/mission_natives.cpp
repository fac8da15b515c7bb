/*
 * Lets scripts change objective and stage data through natives that take a handle word first and
 * the new values after it. A body reads its arguments at fixed offsets from at, turns the handle
 * into an object and calls one setter on it. A handle that gives null makes the call do nothing,
 * and no body pushes an answer.
 */
#include "natives/missions/mission_natives.h"

#include <cstdint>

#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/missions/objectives/mission_progression_data.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

mission_objective_data* objective(const uint8_t* at) {
  return mission_objective_data_from_handle(script_native_word(at, 0));
}
// A script truth value: any number but 0.
bool truth(const uint8_t* at, uint32_t offset) { return script_native_num(at, offset) != 0.0f; }

// One body serves the four flag natives: the setter is a template argument, so each instantiation
// is a plain function the table can name.
template <void (mission_objective_data::*set)(bool)>
void set_flag(script_stack*, const uint8_t* at) {
  if (mission_objective_data* o = objective(at)) (o->*set)(truth(at, n));
}

void init_tracking_scores(script_stack*, const uint8_t* at) {
  if (mission_objective_data* o = objective(at)) o->init_tracking_scores(script_native_num(at, n), script_native_num(at, 2 * n));
}

void set_awarded_points(script_stack*, const uint8_t* at) {
  if (mission_objective_data* o = objective(at))
    o->set_awarded_points(script_native_num(at, n), script_native_num(at, 2 * n), truth(at, 3 * n));
}

void set_restart_data(script_stack*, const uint8_t* at) {
  // The position lies at n and the facing direction at n + v, which with the handle makes the n +
  // 2 * v bytes of its entry.
  if (mission_stage_data* s = mission_stage_data_from_handle(script_native_word(at, 0)))
    s->set_restart_data(script_native_vector(at, n), script_native_vector(at, n + v));
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(const char* name) {
  return script_argument_entry<bytes, run>(name);
}

// The byte count of an entry has to match what its body reads, such as 4 * n for a handle and
// three numbers.
const script_core_native all[] = {
    entry<2 * n, set_flag<&mission_objective_data::set_required>>("slf__mission_objective_data__set_required__num__t"),
    entry<2 * n, set_flag<&mission_objective_data::set_displayable>>(
        "slf__mission_objective_data__set_displayable__num__t"),
    entry<2 * n, set_flag<&mission_objective_data::set_autocompleted>>(
        "slf__mission_objective_data__set_autocompleted__num__t"),
    entry<2 * n, set_flag<&mission_objective_data::set_autoactivated>>(
        "slf__mission_objective_data__set_autoactivated__num__t"),
    entry<3 * n, init_tracking_scores>("slf__mission_objective_data__init_tracking_scores__num__num__t"),
    entry<4 * n, set_awarded_points>("slf__mission_objective_data__set_awarded_points__num__num__num__t"),
    entry<n + 2 * v, set_restart_data>("slf__mission_stage_data__set_restart_data__vector3d__vector3d__t"),
};

}  // namespace

std::span<const script_core_native> mission_natives() { return all; }
