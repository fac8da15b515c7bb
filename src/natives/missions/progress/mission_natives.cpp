/*
 * Lets scripts create, look up, read and change mission stages and objectives through handles.
 * Each native reads its arguments from a block of bytes at fixed offsets, turns the leading handle
 * into a record if it takes one, acts on that record or on the shared registry, and pushes its
 * result if it has one. Templates cover the natives that differ only in record kind, flag bit or
 * member, and the table at the end ties each instantiation to its slot, name and argument size. A
 * gone or wrong handle yields a neutral answer, so a script still gets the result it expects on
 * its stack.
 */
#include "natives/missions/progress/mission_natives.h"

#include <cstdint>

#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/missions/objectives/mission_progression_data.h"

namespace {

// Byte sizes of a single argument and of a vector, from which the offsets are summed. In
// set_restart_data the handle is at 0, the position at n and the facing at n + v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The handle is resolved anew on each call and the pointer is not kept, so a record destroyed
// between two calls is seen as null.
mission_objective_data* objective(const uint8_t* at) {
  return mission_objective_data_from_handle(script_native_word(at, 0));
}
mission_stage_data* stage(const uint8_t* at) { return mission_stage_data_from_handle(script_native_word(at, 0)); }
// A script truth value: any number but 0.
bool truth(const uint8_t* at, uint32_t offset) { return script_native_num(at, offset) != 0.0f; }
// An id: the number truncated toward zero (a NaN is 0); a negative one
// names nothing, as the maps' keys are unsigned.
uint32_t id_at(const uint8_t* at, uint32_t offset) {
  const float f = script_native_num(at, offset);
  // Only a NaN differs from itself. It has to be caught here because the range test below is false
  // for it and the cast would be undefined.
  if (!(f == f)) return 0;
  // As a float, 2147483647 rounds up to 2147483648, so this stops the first value that no longer
  // fits an int32_t. Numbers outside the range become the largest key, the same one that -1 gives.
  if (f >= 2147483647.0f || f <= -2147483648.0f) return UINT32_MAX;
  // The step through int32_t matters, since casting a negative float straight to unsigned is
  // undefined. 1.7 gives 1, -0.5 gives 0 and -1 gives 4294967295.
  return static_cast<uint32_t>(static_cast<int32_t>(f));
}
void refresh() { mission_progression_registry::instance()->refresh_objective_display(); }
// Scripts hold records by handle, and 0 is their null, so a lookup that finds nothing can be
// pushed like any other result.
uint32_t handle_of(const keld_base* k) { return k != nullptr ? k->handle : 0; }

template <void (mission_objective_data::*set)(bool)>
void set_flag(script_stack*, const uint8_t* at) {
  // The setter is a template argument, so one body serves the required, auto-completed and
  // auto-activated rows. These flags do not rebuild the list, which is why displayable has a
  // function of its own.
  if (mission_objective_data* o = objective(at)) (o->*set)(truth(at, n));
}

// The displayable bit is part of what the objective list shows, so the
// list is rebuilt, also for a gone objective.
void set_displayable(script_stack*, const uint8_t* at) {
  // The bit is set before the rebuild, so the new list already reflects it.
  if (mission_objective_data* o = objective(at)) o->set_displayable(truth(at, n));
  refresh();
}

// ---- creation and lookup ----

void create_stage(script_stack* s, const uint8_t* at) {
  script_stack_push_word(s, handle_of(mission_progression_registry::instance()->create_stage_data(
                                script_native_vector(at, 0), script_native_vector(at, v))));
}
// Four flags from `first`: required, auto-activated, auto-completed,
// displayable.
struct four_flags {
  bool required, autoactivated, autocompleted, displayable;
};
// The flags lie in consecutive slots. They start at 0 for a global objective and at n for a child,
// whose parent handle comes first.
four_flags flags_at(const uint8_t* at, uint32_t first) {
  return {truth(at, first), truth(at, first + n), truth(at, first + 2 * n), truth(at, first + 3 * n)};
}
void create_global_objective(script_stack* s, const uint8_t* at) {
  const four_flags f = flags_at(at, 0);
  script_stack_push_word(s, handle_of(mission_progression_registry::instance()->create_global_objective_data(
                                f.required, f.autoactivated, f.autocompleted, f.displayable)));
}
void has_stage(script_stack* s, const uint8_t* at) {
  // A negative id needs no check of its own: it arrives as a very large key and is simply not
  // found.
  script_native_push_bool(s, mission_progression_registry::instance()->has_stage_data(id_at(at, 0)));
}
void retrieve_stage(script_stack* s, const uint8_t* at) {
  script_stack_push_word(s, handle_of(mission_progression_registry::instance()->retrieve_stage_data(id_at(at, 0))));
}
void has_global_objective(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, mission_progression_registry::instance()->has_global_objective_data(id_at(at, 0)));
}
void retrieve_global_objective(script_stack* s, const uint8_t* at) {
  script_stack_push_word(
      s, handle_of(mission_progression_registry::instance()->retrieve_global_objective_data(id_at(at, 0))));
}

// The parent of a stage's objective or of an objective's child, by the
// handle's kind: a handle of the other kind, or of anything else, is none.
template <bool of_stage>
mission_progression_data* parent(const uint8_t* at) {
  // The branches return pointers to different record types, and each converts to the common base.
  // Choosing at compile time lets one template body serve both kinds.
  if constexpr (of_stage)
    return stage(at);
  else
    return objective(at);
}
template <bool of_stage>
void create_child(script_stack* s, const uint8_t* at) {
  mission_progression_data* p = parent<of_stage>(at);
  const four_flags f = flags_at(at, n);
  // One word is pushed in either case. With no parent nothing is created and the script receives
  // the null handle.
  script_stack_push_word(
      s, handle_of(p != nullptr ? p->create_child_data(f.required, f.autoactivated, f.autocompleted, f.displayable)
                                : nullptr));
}
template <bool of_stage>
void has_child(script_stack* s, const uint8_t* at) {
  mission_progression_data* p = parent<of_stage>(at);
  // False can mean a missing child or a gone parent; is_valid tells the two apart.
  script_native_push_bool(s, p != nullptr && p->has_child_data(id_at(at, n)));
}
template <bool of_stage>
void retrieve_child(script_stack* s, const uint8_t* at) {
  mission_progression_data* p = parent<of_stage>(at);
  script_stack_push_word(s, handle_of(p != nullptr ? p->retrieve_child_data(id_at(at, n)) : nullptr));
}
template <bool of_stage>
void is_valid(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, parent<of_stage>(at) != nullptr);
}

// ---- flags, scores and texts ----

template <bool of_stage>
void get_id(script_stack* s, const uint8_t* at) {
  mission_progression_data* p = parent<of_stage>(at);
  // The -1 for a gone record cannot be mistaken for a real id, as ids count up from 0 in each
  // container.
  script_stack_push_num(s, p != nullptr ? static_cast<float>(static_cast<int32_t>(p->id)) : -1.0f);
}
template <bool of_stage, uint32_t bit>
void get_flag(script_stack* s, const uint8_t* at) {
  mission_progression_data* p = parent<of_stage>(at);
  script_native_push_bool(s, p != nullptr && p->has_flag(bit));
}
// Sets the bit; objectives' activation and completion show in the list, so
// it is rebuilt then, for a gone objective too.
template <bool of_stage, uint32_t bit, bool refreshes>
void raise_flag(script_stack*, const uint8_t* at) {
  // Scripts can only raise these bits here, as no argument says otherwise. A failed or completed
  // bit is cleared again by restart.
  if (mission_progression_data* p = parent<of_stage>(at)) p->set_flag(bit, true);
  // Stands outside the test for a record, so the rebuild also runs when the handle names nothing.
  // The table passes true only for an objective's activation and completion.
  if (refreshes) refresh();
}
template <float mission_objective_data::*score>
void get_score(script_stack* s, const uint8_t* at) {
  mission_objective_data* o = objective(at);
  // A gone objective answers 0, which a live one may also hold, so a script that must know the
  // difference has to ask is_valid.
  script_stack_push_num(s, o != nullptr ? o->*score : 0.0f);
}
template <vector3d mission_stage_data::*place>
void get_place(script_stack* s, const uint8_t* at) {
  mission_stage_data* st = stage(at);
  // A gone stage still pushes a whole vector, which keeps the result the size the script expects.
  script_native_push_vector(s, st != nullptr ? st->*place : vector3d(0.0f, 0.0f, 0.0f));
}
template <bool short_text>
void set_text(script_stack*, const uint8_t* at) {
  mission_objective_data* o = objective(at);
  if (o == nullptr) return;
  const float f = script_native_num(at, n);
  // A NaN or a number outside the int32_t range becomes text id -1 instead of reaching an
  // undefined cast. This differs from id_at, where a NaN becomes 0. An ordinary 3.9 is cut to 3.
  const int32_t text_id = f == f && f < 2147483647.0f && f > -2147483648.0f ? static_cast<int32_t>(f) : -1;
  if (short_text)
    o->set_short_description(text_id);
  else
    o->set_description(text_id);
}
template <bool of_stage>
void restart(script_stack*, const uint8_t* at) {
  // No refresh is called here because the record's own restart brings it about. For a gone handle
  // the list is therefore left alone, unlike with set_activated and set_completed.
  if (mission_progression_data* p = parent<of_stage>(at)) p->restart();
}

void init_tracking_scores(script_stack*, const uint8_t* at) {
  // The first number is the starting score, which also becomes the actual score, and the second is
  // the target.
  if (mission_objective_data* o = objective(at)) o->init_tracking_scores(script_native_num(at, n), script_native_num(at, 2 * n));
}

void set_awarded_points(script_stack*, const uint8_t* at) {
  // The first two are kept as points, but the third is only a truth value: 1 and 5 both set the
  // flag.
  if (mission_objective_data* o = objective(at))
    o->set_awarded_points(script_native_num(at, n), script_native_num(at, 2 * n), truth(at, 3 * n));
}

void set_restart_data(script_stack*, const uint8_t* at) {
  if (mission_stage_data* s = mission_stage_data_from_handle(script_native_word(at, 0)))
    s->set_restart_data(script_native_vector(at, n), script_native_vector(at, n + v));
}

// The byte count must cover everything the function reads, handle included. The name lists only
// the arguments after the handle, so set_required__num__t takes 2 * n: one slot for the handle and
// one for the number.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// In each row the slot, the name, the byte count and the template arguments have to agree. The
// first slot number is 28 for objective members, 29 for stage members and 0 for the free
// functions. The second is unique within its group, so rows may stand in any order but two must
// not share a pair.
const script_core_native all[] = {
    entry<2 * n, set_flag<&mission_objective_data::set_required>>(
        {28, 11, "slf__mission_objective_data__set_required__num__t"}),
    entry<2 * n, set_displayable>({28, 18, "slf__mission_objective_data__set_displayable__num__t"}),
    entry<2 * n, set_flag<&mission_objective_data::set_autocompleted>>(
        {28, 5, "slf__mission_objective_data__set_autocompleted__num__t"}),
    entry<2 * n, set_flag<&mission_objective_data::set_autoactivated>>(
        {28, 24, "slf__mission_objective_data__set_autoactivated__num__t"}),
    entry<3 * n, init_tracking_scores>({28, 6, "slf__mission_objective_data__init_tracking_scores__num__num__t"}),
    entry<4 * n, set_awarded_points>({28, 13, "slf__mission_objective_data__set_awarded_points__num__num__num__t"}),
    entry<n + 2 * v, set_restart_data>({29, 6, "slf__mission_stage_data__set_restart_data__vector3d__vector3d__t"}),
    entry<2 * v, create_stage>({0, 229, "slf__create_stage_data__vector3d__vector3d__t"}),
    entry<n, has_stage>({0, 464, "slf__has_stage_data__num__t"}),
    entry<n, retrieve_stage>({0, 689, "slf__retrieve_stage_data__num__t"}),
    entry<4 * n, create_global_objective>({0, 465, "slf__create_global_objective_data__num__num__num__num__t"}),
    entry<n, has_global_objective>({0, 230, "slf__has_global_objective_data__num__t"}),
    entry<n, retrieve_global_objective>({0, 690, "slf__retrieve_global_objective_data__num__t"}),
    entry<5 * n, create_child<true>>({29, 7, "slf__mission_stage_data__create_objective_data__num__num__num__num__t"}),
    entry<5 * n, create_child<false>>({28, 0, "slf__mission_objective_data__create_child_data__num__num__num__num__t"}),
    entry<2 * n, has_child<false>>({28, 16, "slf__mission_objective_data__has_child_data__num__t"}),
    entry<2 * n, has_child<true>>({29, 5, "slf__mission_stage_data__has_objective_data__num__t"}),
    entry<2 * n, retrieve_child<false>>({28, 7, "slf__mission_objective_data__retrieve_child_data__num__t"}),
    entry<2 * n, retrieve_child<true>>({29, 11, "slf__mission_stage_data__retrieve_objective_data__num__t"}),
    entry<n, is_valid<false>>({28, 20, "slf__mission_objective_data__is_valid__t"}),
    entry<n, is_valid<true>>({29, 4, "slf__mission_stage_data__is_valid__t"}),
    entry<n, get_id<false>>({28, 22, "slf__mission_objective_data__get_id__t"}),
    entry<n, get_id<true>>({29, 9, "slf__mission_stage_data__get_id__t"}),
    entry<n, get_flag<false, mission_progression_data::flag_failed>>(
        {28, 1, "slf__mission_objective_data__is_failed__t"}),
    entry<n, get_flag<true, mission_progression_data::flag_failed>>({29, 8, "slf__mission_stage_data__is_failed__t"}),
    entry<n, get_flag<false, mission_progression_data::flag_required>>(
        {28, 8, "slf__mission_objective_data__is_required__t"}),
    entry<n, get_flag<false, mission_progression_data::flag_autoactivated>>(
        {28, 2, "slf__mission_objective_data__is_autoactivated__t"}),
    entry<n, get_flag<false, mission_progression_data::flag_autocompleted>>(
        {28, 9, "slf__mission_objective_data__is_autocompleted__t"}),
    entry<n, get_flag<false, mission_progression_data::flag_activated>>(
        {28, 15, "slf__mission_objective_data__is_activated__t"}),
    entry<n, get_flag<true, mission_progression_data::flag_activated>>(
        {29, 12, "slf__mission_stage_data__is_activated__t"}),
    entry<n, get_flag<false, mission_progression_data::flag_completed>>(
        {28, 21, "slf__mission_objective_data__is_completed__t"}),
    entry<n, get_flag<true, mission_progression_data::flag_completed>>(
        {29, 1, "slf__mission_stage_data__is_completed__t"}),
    entry<n, get_score<&mission_objective_data::actual_score>>(
        {28, 3, "slf__mission_objective_data__get_actual_score__t"}),
    entry<n, get_score<&mission_objective_data::target_score>>(
        {28, 10, "slf__mission_objective_data__get_target_score__t"}),
    entry<n, get_place<&mission_stage_data::restart_position>>(
        {29, 13, "slf__mission_stage_data__get_restart_position__t"}),
    entry<n, get_place<&mission_stage_data::facing_direction>>(
        {29, 2, "slf__mission_stage_data__get_facing_direction__t"}),
    entry<n, raise_flag<false, mission_progression_data::flag_failed, false>>(
        {28, 17, "slf__mission_objective_data__set_failed__t"}),
    entry<n, raise_flag<true, mission_progression_data::flag_failed, false>>(
        {29, 10, "slf__mission_stage_data__set_failed__t"}),
    entry<n, raise_flag<false, mission_progression_data::flag_activated, true>>(
        {28, 23, "slf__mission_objective_data__set_activated__t"}),
    entry<n, raise_flag<false, mission_progression_data::flag_completed, true>>(
        {28, 4, "slf__mission_objective_data__set_completed__t"}),
    entry<n, raise_flag<true, mission_progression_data::flag_activated, false>>(
        {29, 14, "slf__mission_stage_data__set_activated__t"}),
    entry<n, raise_flag<true, mission_progression_data::flag_completed, false>>(
        {29, 3, "slf__mission_stage_data__set_completed__t"}),
    entry<2 * n, set_text<false>>({28, 12, "slf__mission_objective_data__set_description__num__t"}),
    entry<2 * n, set_text<true>>({28, 19, "slf__mission_objective_data__set_short_description__num__t"}),
    entry<n, restart<false>>({28, 14, "slf__mission_objective_data__restart__t"}),
    entry<n, restart<true>>({29, 0, "slf__mission_stage_data__restart__t"}),
};

}  // namespace

// The span views a static array, so callers may keep it for as long as the program runs.
std::span<const script_core_native> mission_natives() { return all; }
