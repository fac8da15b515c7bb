/*
 * Binds script calls about objectives, mission texts and online results to plain functions, and
 * lists them in one constant table. Each row pairs a size in argument bytes and a handler with the
 * slot and name it answers to. A handler reads its arguments from a block of equal slots, converts
 * them, and either pushes one float or leaves the stack without a result. The text setters share
 * the mission_progression_registry instance and differ only in the member they write.
 */
#include "natives/missions/progress/mission_objective_natives.h"

#include <cstdint>

#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "core/services/online.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/missions/objectives/mission_script_functions.h"

namespace {

// The unit of every offset and size below: a row's byte count has to cover each slot its handler
// reads, so two<> goes with 2 * n.
constexpr uint32_t n = script_slot_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Argument i starts at byte i * n, so the third one is read at 2 * n.
float arg(const uint8_t* at, uint32_t i) { return script_native_num(at, i * n); }

// Since op is a template argument, every native gets its own plain function. The result is pushed
// for setters too, so a script always finds one number.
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

// The first slot is the record and is read as a raw word; only the second slot holds a float.
// Nothing is pushed.
void set_actual_score(script_stack*, const uint8_t* at) {
  mission_objective_data_set_actual_score(script_native_word(at, 0), script_native_num(at, n));
}

// The four texts of the running mission, by text id or as given.
using mission_text = mString mission_progression_registry::*;
// Casting a NaN or an out-of-range float to an integer is undefined in C++, so those cases are
// settled before the cast. The rest truncate toward zero: 2.5 gives 2.
int32_t whole(float f) {
  // Only a NaN differs from itself.
  if (!(f == f)) return 0;
  // As a float this limit rounds up to 2147483648, the first value that no longer fits, hence >=
  // and not >.
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}
template <mission_text text>
void set_text_by_id(script_stack*, const uint8_t* at) {
  const localized_string_table* table = global_text_table();
  const char* found = table != nullptr ? table->get_string_by_id(whole(script_native_num(at, 0))) : nullptr;
  // A missing table or an unknown id still overwrites the member, so the text of an earlier
  // mission cannot linger.
  mission_progression_registry::instance()->*text = found != nullptr ? found : "";
}
template <mission_text text>
void set_text(script_stack* stack, const uint8_t* at) {
  const char* given = script_native_str(stack, at, 0);
  mission_progression_registry::instance()->*text = given != nullptr ? given : "";
}

void record_results(script_stack*, const uint8_t* at) {
  // A negative number wraps in the unsigned cast: -1 arrives as 4294967295.
  soap::online::get()->record_results(static_cast<uint32_t>(whole(script_native_num(at, 0))));
}
// Both arguments are the script's own; the session is always of kind 3.
void open_leaderboard_session(script_stack*, const uint8_t*) { soap::online::get()->open_leaderboard_session(3); }

// register_mission_objective and set_mission_objective_complete are overloaded; the type of each
// pointer picks the overload by its number of arguments.
constexpr float (*register_two)(float, float) = register_mission_objective;
constexpr float (*register_three)(float, float, float) = register_mission_objective;
constexpr float (*complete_one)(float) = set_mission_objective_complete;
constexpr float (*complete_two)(float, float) = set_mission_objective_complete;

// The byte count follows what the script passes, not what the handler uses: the leaderboard row
// counts two slots though its handler reads neither, and the set_actual_score row counts two
// because the record precedes the number.
const script_core_native all[] = {
    entry<n, one<mission_objective_is_registered>>({0, 693, "slf__mission_objective_is_registered__num__t"}),
    entry<n, one<mission_objective_is_complete>>({0, 234, "slf__mission_objective_is_complete__num__t"}),
    entry<n, one<mission_objective_actual>>({0, 912, "slf__mission_objective_actual__num__t"}),
    entry<2 * n, two<register_two>>({0, 911, "slf__register_mission_objective__num__num__t"}),
    entry<3 * n, three<register_three>>({0, 233, "slf__register_mission_objective__num__num__num__t"}),
    entry<n, one<unregister_mission_objective>>({0, 468, "slf__unregister_mission_objective__num__t"}),
    entry<2 * n, two<set_mission_objective_actual>>({0, 469, "slf__set_mission_objective_actual__num__num__t"}),
    entry<2 * n, two<complete_two>>({0, 694, "slf__set_mission_objective_complete__num__num__t"}),
    entry<n, one<complete_one>>({0, 913, "slf__set_mission_objective_complete__num__t"}),
    entry<2 * n, set_actual_score>({28, 25, "slf__mission_objective_data__set_actual_score__num__t"}),
    entry<n, set_text_by_id<&mission_progression_registry::mission_name>>({0, 909, "slf__set_mission_name__num__t"}),
    entry<n, set_text<&mission_progression_registry::mission_name>>({0, 231, "slf__set_mission_name_debug__str__t"}),
    entry<n, set_text_by_id<&mission_progression_registry::mission_description>>(
        {0, 466, "slf__set_mission_description__num__t"}),
    entry<n, set_text<&mission_progression_registry::mission_description>>(
        {0, 691, "slf__set_mission_description_debug__str__t"}),
    entry<n, set_text_by_id<&mission_progression_registry::success_string>>(
        {0, 910, "slf__set_mission_success_string__num__t"}),
    entry<n, set_text<&mission_progression_registry::success_string>>(
        {0, 232, "slf__set_mission_success_string_debug__str__t"}),
    entry<n, set_text_by_id<&mission_progression_registry::failure_string>>(
        {0, 467, "slf__set_mission_failure_string__num__t"}),
    entry<n, set_text<&mission_progression_registry::failure_string>>(
        {0, 692, "slf__set_mission_failure_string_debug__str__t"}),
    entry<n, record_results>({0, 463, "slf__online_record_results__num__t"}),
    entry<2 * n, open_leaderboard_session>({0, 688, "slf__online_open_leaderboard_session__num__num__t"}),
};

}  // namespace

// The span views a constant array of static storage, so it stays valid for the whole run.
std::span<const script_core_native> mission_objective_natives() { return all; }
