/*
 * Exposes the mission objective functions to scripts, where an objective is named by a number and
 * not by a handle. The templates one, two and three read that many numbers from the argument
 * bytes, call the function given as template argument and push its float result. The table joins
 * each script name to such a body and to its argument size.
 */
#include "natives/missions/mission_objective_natives.h"

#include <cstdint>

#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/missions/objectives/mission_script_functions.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(const char* name) {
  return script_argument_entry<bytes, run>(name);
}

// Argument i counted in slots; it fits only bodies whose arguments are one slot each, so argument
// 2 lies at 2 * n.
float arg(const uint8_t* at, uint32_t i) { return script_native_num(at, i * n); }

template <float (*op)(float)>
void one(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, op(arg(at, 0)));
}
template <float (*op)(float, float)>
void two(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, op(arg(at, 0), arg(at, 1)));
}
template <float (*op)(float, float, float)>
void three(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, op(arg(at, 0), arg(at, 1), arg(at, 2)));
}

// Unlike its neighbours, this reads the first argument as a raw word, the objective's handle, and
// pushes no answer.
void set_actual_score(script_stack*, const uint8_t* at) {
  mission_objective_data_set_actual_score(script_native_word(at, 0), script_native_num(at, n));
}

// These names are overloaded. The pointer type of each constant picks the overload by its number
// of arguments, so register_two takes the form with two floats.
constexpr float (*register_two)(float, float) = register_mission_objective;
constexpr float (*register_three)(float, float, float) = register_mission_objective;
constexpr float (*complete_one)(float) = set_mission_objective_complete;
constexpr float (*complete_two)(float, float) = set_mission_objective_complete;

// The template must match the byte count: two goes with 2 * n and three with 3 * n, or the body
// would read beyond its own arguments.
const script_core_native all[] = {
    entry<n, one<mission_objective_is_registered>>("slf__mission_objective_is_registered__num__t"),
    entry<n, one<mission_objective_is_complete>>("slf__mission_objective_is_complete__num__t"),
    entry<n, one<mission_objective_actual>>("slf__mission_objective_actual__num__t"),
    entry<2 * n, two<register_two>>("slf__register_mission_objective__num__num__t"),
    entry<3 * n, three<register_three>>("slf__register_mission_objective__num__num__num__t"),
    entry<n, one<unregister_mission_objective>>("slf__unregister_mission_objective__num__t"),
    entry<2 * n, two<set_mission_objective_actual>>("slf__set_mission_objective_actual__num__num__t"),
    entry<2 * n, two<complete_two>>("slf__set_mission_objective_complete__num__num__t"),
    entry<n, one<complete_one>>("slf__set_mission_objective_complete__num__t"),
    entry<2 * n, set_actual_score>("slf__mission_objective_data__set_actual_score__num__t"),
};

}  // namespace

std::span<const script_core_native> mission_objective_natives() { return all; }
