/*
 * Gives scripts their hold on the running mission: ending it, checkpoints, registry values, the
 * finished and success screens, and a set of status queries. Most bodies fetch the global manager
 * anew, test it for null and then forward to it; without one a query pushes a fallback and a
 * command does nothing. Some answers come from elsewhere, such as the progression record, the
 * resource partitions or the front end. The success screen spans two natives, as one stores the
 * mode and value that the other acts on later.
 */
#include "natives/missions/progress/mission_manager_natives.h"

#include <cstdint>
#include <cstring>

#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "script/vm/instances/script_instance.h"
#include "resources/packs/partitions/resource_partition.h"
#include "ui/root/fe_manager.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/missions/progression_record.h"

namespace {

// Arguments lie one after another from at, so an offset is the sum of the sizes before it: after
// two vectors the next number is at 2 * v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The running header's flag word, and its bit that keeps the black screen up
// after the mission unloads.
constexpr int32_t header_flags_at = 60;
constexpr uint32_t header_keep_blackscreen = 1u << 24;

mission_manager* manager() { return g_mission_manager; }

bool truth(const uint8_t* at, uint32_t offset) { return script_native_num(at, offset) != 0.0f; }

// Null text becomes hash 0 without a call to compute_string_hash.
uint32_t text_hash(const char* text) { return text != nullptr ? compute_string_hash(text) : 0; }

// The mission ends (a success for a first argument other than 0, never
// silent) and the calling thread stops; the other arguments are the
// script's own.
void terminate_script(script_stack* stack, const uint8_t* at) {
  // Three table entries with one, two and three arguments share this body, which works because
  // only the first argument is read.
  if (mission_manager* m = manager()) m->end_mission(truth(at, 0), false);
  vm_thread* caller = stack->owner;
  // The kill comes last, after the mission has been ended, and neither stack nor at is used after
  // it. A stack without an owner, or a thread without an instance, is left alone.
  if (caller != nullptr && caller->instance != nullptr) vm_thread_kill(caller->instance, caller);
}

void save_checkpoint(script_stack*, const uint8_t* at) {
  if (mission_manager* m = manager())
    m->save_checkpoint(script_native_vector(at, 0), script_native_vector(at, v), script_native_num(at, 2 * v));
}

void get_checkpoint(script_stack* stack, const uint8_t*) {
  mission_manager* m = manager();
  script_stack_push_num(stack, m != nullptr ? static_cast<float>(m->checkpoint_number) : 0.0f);
}

// The scope given as text or as its hash; then the name and the default.
template <bool scope_as_text>
void get_registry_number(script_stack* stack, const uint8_t* at) {
  // The flag is a template argument, so each form is its own function for the table. Text is
  // hashed here, while a uint scope is taken as already hashed; both then look up the same kind of
  // key.
  const uint32_t scope = scope_as_text ? text_hash(script_native_str(stack, at, 0)) : script_native_word(at, 0);
  const uint32_t name = text_hash(script_native_str(stack, at, n));
  const float def = script_native_num(at, 2 * n);
  mission_manager* m = manager();
  // Without a manager the script gets its own default back, not 0. The final false keeps this a
  // plain read.
  script_stack_push_num(stack, m != nullptr ? m->registry_get_number(scope, name, def, false) : def);
}

void get_registry_vector(script_stack* stack, const uint8_t* at) {
  const uint32_t scope = script_native_word(at, 0);
  const uint32_t name = text_hash(script_native_str(stack, at, n));
  // The vector default starts after the scope and name words, at 2 * n, and so its entry has 2 * n
  // + v bytes.
  const vector3d def = script_native_vector(at, 2 * n);
  mission_manager* m = manager();
  script_native_push_vector(stack, m != nullptr ? m->registry_get_vector(scope, name, def, false) : def);
}

// A read with reset: the number is stored.
void set_registry_value(script_stack* stack, const uint8_t* at) {
  // Storing goes through the getter with its last argument true. The number it returns is dropped,
  // and the script gets no answer.
  if (mission_manager* m = manager())
    m->registry_get_number(script_native_word(at, 0), text_hash(script_native_str(stack, at, n)), script_native_num(at, 2 * n),
                           true);
}

void set_is_quitable(script_stack*, const uint8_t* at) {
  if (mission_manager* m = manager()) m->is_quitable = truth(at, 0) ? 1 : 0;
}

// The second argument lifts the region pack manager's lock on the quest
// giver's pack, as the mission manager's own description has it.
// TODO(natives): the native's description reads the same argument as
// clearing "the HUD widget the manager names" instead; which widget that is
// (the manager keeps only its destination marker) is not known, so the lock
// is kept.
void set_finished_screen_has_appeared(script_stack*, const uint8_t* at) {
  mission_manager* m = manager();
  if (m == nullptr) return;
  const bool shown = truth(at, 0);
  m->finished_screen_shown = shown ? 1 : 0;
  // A first argument of 0 only clears the flag; neither the quest manager nor the pack lock is
  // touched.
  if (!shown) return;
  // The mission is reported by the name of the running one, so running.name must still be filled
  // in when a script makes this call.
  if (g_quest_manager != nullptr) g_quest_manager->on_mission_succeeded(m->running.name.c_str());
  // The lock is lifted only when both arguments are other than 0, because a first argument of 0
  // has already returned.
  if (truth(at, n) && g_region_pack_manager != nullptr) g_region_pack_manager->set_quest_giver_lock(false);
}

void show_success_screen(script_stack*, const uint8_t* at) {
  mission_manager* m = manager();
  if (m == nullptr) return;
  // Mode and value are kept in the manager as well as passed to the dialog, since
  // handle_finished_dialog_selection reads them once the player has chosen.
  m->success_screen_mode = saturating_trunc(script_native_num(at, 0));
  m->success_screen_value = saturating_trunc(script_native_num(at, n));
  mission_ui().open_success_dialog(m->success_screen_mode, m->success_screen_value);
}

void handle_finished_dialog_selection(script_stack*, const uint8_t*) {
  mission_manager* m = manager();
  if (m == nullptr) return;
  const int32_t mode = m->success_screen_mode;
  // Mode 0 opens the scrapbook only if option 2 was chosen, whereas modes 1 and 2 do not ask for
  // the choice. After show_success_screen with 2 and 5 this calls open_scrapbook(1, 2, 5). Any
  // other mode, or another option in mode 0, opens nothing.
  if ((mode == 0 && mission_ui().chosen_dialog_option() == 2) || mode == 1)
    mission_ui().open_scrapbook(1, 0, 0);
  else if (mode == 2)
    mission_ui().open_scrapbook(1, 2, m->success_screen_value);
}

void hide_blackscreen_after_unload(script_stack*, const uint8_t* at) {
  mission_manager* m = manager();
  script_instance* header = m != nullptr ? m->running.header : nullptr;
  uint8_t* word = header != nullptr ? header->member(header_flags_at, 4) : nullptr;
  // Reached with null when there is no manager, no running header or no such member; in each case
  // there is no flag word to change.
  if (word == nullptr) return;
  uint32_t flags;
  // The member is raw bytes, so the word is copied out and back with memcpy instead of being
  // accessed through a cast pointer.
  std::memcpy(&flags, word, 4);
  // The argument says hide and the bit says keep, so the sense is turned round: 1 clears bit 24
  // and 0 sets it. The other 31 bits are written back as they were.
  if (truth(at, 0))
    flags &= ~header_keep_blackscreen;
  else
    flags |= header_keep_blackscreen;
  std::memcpy(word, &flags, 4);
}

void is_mission_running(script_stack* stack, const uint8_t*) {
  mission_manager* m = manager();
  // A launch that is still pending counts as running, so a script can get true before the mission
  // itself has begun.
  script_native_push_bool(stack, m != nullptr && (m->is_in_mission() || m->is_launch_pending()));
}

// Covers the manager's integer getters that take no arguments. The fallback is chosen per entry:
// the script index and the retry count use 0, while the completion count uses -1, which sets a
// missing manager apart from a count of 0.
template <int32_t (mission_manager::*query)() const, int32_t fallback>
void integer_query(script_stack* stack, const uint8_t*) {
  mission_manager* m = manager();
  script_stack_push_num(stack, static_cast<float>(m != nullptr ? (m->*query)() : fallback));
}

void get_current_key_position(script_stack* stack, const uint8_t*) {
  mission_manager* m = manager();
  // Without a manager the answer is the origin, which a script cannot tell from a real key
  // position there.
  script_native_push_vector(stack, m != nullptr ? m->get_current_key_position() : vector3d{0.0f, 0.0f, 0.0f});
}

// A positive override means "restart where the mission says"; otherwise the
// value one below it, so no override reads as -1.
void get_override_checkpoint(script_stack* stack, const uint8_t*) {
  const int32_t c = mission_progression_registry::instance()->override_checkpoint;
  // For example, 5 gives 0, 0 gives -1 and -3 gives -4.
  script_stack_push_num(stack, c > 0 ? 0.0f : static_cast<float>(c - 1));
}

// Read from the progression record and not from the manager, so it needs no null check on the
// manager.
void get_progression_level(script_stack* stack, const uint8_t*) {
  script_stack_push_num(stack, app_progression_record().level);
}

// Partition 9 holds the act pack.
void is_any_act_pack_ready(script_stack* stack, const uint8_t*) {
  // Only the first slot of the partition is looked at. A missing slot, or one in any state but
  // loaded, answers false.
  const worldly_pack_slot* slot = resource_partition_first_slot(9);
  script_native_push_bool(stack, slot != nullptr && slot->state == pack_slot_loaded);
}

void is_displaying_cutscene(script_stack* stack, const uint8_t*) {
  // The answer follows the front end's fade field, not the mission state; without a front end it
  // is false.
  script_native_push_bool(stack, g_fe_manager != nullptr && g_fe_manager->cutscene_fade_started != 0);
}

// The loading screen shows no staged hints here.
void ignore(script_stack*, const uint8_t*) {}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Script overloads are separate entries whose names end in their argument types, so
// get_registry_value stands here three times. A new entry needs a byte count equal to the sizes of
// those types, such as 2 * v + n for two vectors and a number.
const script_core_native all[] = {
    entry<n, terminate_script>({0, 13, "slf__terminate_script__num__t"}),
    entry<2 * n, terminate_script>({0, 587, "slf__terminate_script__num__num__t"}),
    entry<3 * n, terminate_script>({0, 810, "slf__terminate_script__num__num__num__t"}),
    entry<2 * v + n, save_checkpoint>({0, 486, "slf__save_checkpoint__vector3d__vector3d__num__t"}),
    entry<0, get_checkpoint>({0, 710, "slf__get_checkpoint__t"}),
    entry<3 * n, get_registry_number<true>>({0, 485, "slf__get_registry_value__str__str__num__t"}),
    entry<3 * n, get_registry_number<false>>({0, 709, "slf__get_registry_value__uint__str__num__t"}),
    entry<2 * n + v, get_registry_vector>({0, 255, "slf__get_registry_value__uint__str__vector3d__t"}),
    entry<3 * n, set_registry_value>({0, 16, "slf__set_registry_value__uint__str__num__t"}),
    entry<n, set_is_quitable>({0, 712, "slf__mission_manager_set_is_quitable__num__t"}),
    entry<2 * n, set_finished_screen_has_appeared>(
        {0, 20, "slf__set_mission_finished_screen_has_appeared__num__num__t"}),
    entry<2 * n, show_success_screen>({0, 359, "slf__show_mission_success_screen__num__num__t"}),
    entry<0, handle_finished_dialog_selection>({0, 259, "slf__handle_finished_dialog_selection__t"}),
    entry<n, hide_blackscreen_after_unload>({0, 490, "slf__hide_blackscreen_after_unload__num__t"}),
    entry<0, is_mission_running>({0, 254, "slf__is_mission_running__t"}),
    entry<0, integer_query<&mission_manager::get_running_script_index, 0>>(
        {0, 483, "slf__get_running_script_index__t"}),
    entry<0, integer_query<&mission_manager::get_mission_script_retry_count, 0>>(
        {0, 908, "slf__get_mission_script_retry_count__t"}),
    entry<0, integer_query<&mission_manager::get_total_times_script_has_been_successfully_completed, -1>>(
        {0, 14, "slf__get_total_times_script_has_been_successfully_completed__t"}),
    entry<0, get_current_key_position>({0, 714, "slf__get_current_key_position__t"}),
    entry<0, get_override_checkpoint>({0, 17, "slf__get_overrride_checkpoint__t"}),
    entry<0, get_progression_level>({0, 26, "slf__get_progression_level__t"}),
    entry<0, is_any_act_pack_ready>({0, 143, "slf__is_any_act_pack_ready__t"}),
    entry<0, is_displaying_cutscene>({0, 118, "slf__is_displaying_cutscene__t"}),
    entry<n, ignore>({0, 252, "slf__set_loading_hint_stage__num__t"}),
};

}  // namespace

std::span<const script_core_native> mission_manager_natives() { return all; }
