// The strength test's start at a move start: participant, settings, the
// script's and the brain's changes, and the challenge made and started.

#include "ai/combat/moves/strength_test_start.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/combat/moves/move_script.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/player/player_interface.h"
#include "script/vm/instances/script_ref_table.h"

using namespace combat_detail;

namespace {

// The slots' buttons when the move names none the table knows.
constexpr int32_t default_left_button = 1;
constexpr int32_t default_right_button = 3;
constexpr int32_t default_finisher_button = 2;

uint32_t h(const char* text) { return compute_string_hash(text); }

// A null move takes the fallback here and in the two helpers below, which is how
// read_strength_test_settings gives the full set of defaults for no move at all.
float move_float(const combo_move_data* m, const char* name, float fallback) {
  return m != nullptr ? m->params().get_float(h(name), fallback, nullptr) : fallback;
}
// Returns a float because all settings share one float array. Integers up to 2^24 survive the trip
// exactly, and saturating_trunc turns them back later.
float move_int(const combo_move_data* m, const char* name, int32_t fallback) {
  return static_cast<float>(m != nullptr ? m->params().get_int(h(name), fallback, nullptr) : fallback);
}
// A name parameter's hash through its accessor, the default without a move.
uint32_t move_hash(const combo_move_data* m, string_hash* (combo_move_data::*get)(string_hash*, bool*) const,
                   const char* fallback) {
  // Starts as the fallback's hash, which is also what a null move returns.
  string_hash out(fallback);
  if (m != nullptr) (m->*get)(&out, nullptr);
  return out.value;
}

// The table's not-found answer, 25, lies just past the last button, so the range test catches it:
// 20 stays 20, 25 becomes the fallback.
int32_t button_or(int32_t found, int32_t fallback) {
  return found >= strength_test_button_first && found <= strength_test_button_last ? found : fallback;
}

bool is_button(int32_t b) { return b >= strength_test_button_first && b <= strength_test_button_last; }

// The settings handed to the move script in a script array of its own, and
// read back from it: a script that shortens the array leaves the missing
// settings as they were.
struct settings_array {
  // Owned by this object: made in the constructor and freed in the destructor.
  combat_array_holder* holder = nullptr;

  explicit settings_array(const float* settings) {
    holder = make_array_holder();
    if (holder == nullptr) return;
    script_array_resize(holder->array, strength_test_setting::count);
    // The loop is bounded by the array's real length as well as by 19, so a resize that gave fewer
    // elements is not written past. The floats are copied as raw bytes into the script elements.
    const uint32_t n = array_count(holder);
    for (uint32_t i = 0; i < n && i < strength_test_setting::count; ++i)
      std::memcpy(holder->array->elements[i].bytes, &settings[i], sizeof(float));
  }
  ~settings_array() { free_array_holder(holder); }
  // A copy would free the same holder a second time.
  settings_array(const settings_array&) = delete;
  settings_array& operator=(const settings_array&) = delete;

  void read_back(float* settings) const {
    // Counted again because the script may have resized the array. Cut to one element, only the
    // kind is read back; grown past 19, the extra elements are ignored.
    const uint32_t n = array_count(holder);
    for (uint32_t i = 0; i < n && i < strength_test_setting::count; ++i)
      std::memcpy(&settings[i], holder->array->elements[i].bytes, sizeof(float));
  }
};

// The hero taking part: the actor itself, else the first target that is the
// hero; null when none is.
entity_base* find_participant(actor* self, const std::vector<entity_handle>& targets) {
  // The actor is tried before the targets, and update_strength_test tells the two cases apart: a
  // hero who attacks keeps his targets, a hero who is attacked becomes the only one.
  if (self != nullptr && self->is_hero()) return self;
  for (entity_handle t : targets) {
    entity_base* e = resolve(t);
    if (e != nullptr && e->is_hero()) return e;
  }
  return nullptr;
}

}  // namespace

// Every slot is written, so the array may come in uninitialised. Kinds, buttons and switches are
// stored as whole floats.
void read_strength_test_settings(const combo_move_data* m, float s[strength_test_setting::count]) {
  using namespace strength_test_setting;
  const combat_hero_services& st = combat_hero();
  int32_t k = st.kind_index(move_hash(m, &combo_move_data::get_strength_test_type, "button_masher"));
  if (k == strength_test_kind_not_found) k = strength_test_kind_button_masher;
  s[kind] = static_cast<float>(k);
  s[left_button] = static_cast<float>(
      button_or(st.button_index(move_hash(m, &combo_move_data::get_strength_test_left_button_type, "GAMEPAD_X")), default_left_button));
  s[right_button] = static_cast<float>(button_or(
      st.button_index(move_hash(m, &combo_move_data::get_strength_test_right_button_type, "GAMEPAD_CIRCLE")), default_right_button));
  s[delay] = move_float(m, "strength_test_delay", 2.0f);
  s[max_amount] = move_float(m, "strength_test_max_amount", 1.0f);
  s[no_press_time_out] = move_float(m, "strength_test_no_press_time_out", 0.2f);
  s[decrease_modifier] = move_float(m, "strength_test_decrease_modifier", 0.01f);
  s[increase_delta] = move_float(m, "strength_test_increase_delta", 0.05f);
  s[decrease_delta] = move_float(m, "strength_test_decrease_delta", 0.5f);
  s[use_left_stick] = move_int(m, "strength_test_use_left_stick", 1);
  s[left_stick_clockwise] = move_int(m, "strength_test_left_stick_dir_cw", 0);
  s[right_stick_clockwise] = move_int(m, "strength_test_right_stick_dir_cw", 1);
  s[precision] = move_int(m, "strength_test_precision", 1);
  // The finisher bounds default to -1, which fails the lower bound test in update_strength_test,
  // so a move that names no window gets none.
  s[finisher_min] = move_float(m, "strength_test_finisher_min", -1.0f);
  s[finisher_max] = move_float(m, "strength_test_finisher_max", -1.0f);
  s[finisher_button] = static_cast<float>(button_or(
      st.button_index(move_hash(m, &combo_move_data::get_strength_test_finisher_button_type, "GAMEPAD_SQUARE")), default_finisher_button));
  s[allow_succeed] = move_int(m, "strength_test_allow_succeed", 1);
  s[random_button_mode] = move_int(m, "strength_test_random_button_mode", 0);
  s[random_button_time] = move_float(m, "strength_test_random_button_time", 1.0f);
}

// Works in a fixed order: participant, the move's settings, the script's changes, the brain's
// changes, validation, then the challenge itself. The returns before the new challenge exists
// leave an earlier one in place.
void combat_state::update_strength_test(const combo_move_data* m, als_inode* als, info_node* cpu, float dt) {
  using namespace strength_test_setting;
  if (m == nullptr || !m->flag(combo_move_flags::strength_test)) return;
  actor* self = get_actor();
  // A copy of the list, not a view: it has to be taken again once the targets below have changed,
  // or the brain would be handed the old ones.
  std::vector<entity_handle> targets = copy_targets();
  entity_base* participant = find_participant(self, targets);
  if (participant == nullptr) return;

  // The hero alone faces the attacker through the test.
  if (participant != self && targets.size() > 1) {
    // A running self sync is ended only when its first partner is someone else; one already held
    // with the participant goes on.
    if (self_sync_active != 0 && array_word(sync_partners, 0) != participant->handle) end_self_sync(false);
    release_targets();
    add_target(participant->handle);
    combat_lock_barrier();
    targets = copy_targets();
  }

  float settings[count];
  read_strength_test_settings(m, settings);
  // Kept from before the script and the brain write to the array, as the values to fall back on
  // when a change is refused.
  const int32_t move_kind = saturating_trunc(settings[kind]);
  const int32_t move_buttons[3] = {saturating_trunc(settings[left_button]), saturating_trunc(settings[right_button]),
                                   saturating_trunc(settings[finisher_button])};

  // Without a bound callback (-1) or a script instance the step is skipped and the move's settings
  // go to the brain unchanged.
  if (callbacks[combat_callback::strength_test_values] != -1 && move_script_instance_of(this) != nullptr) {
    update_move_values(m, als, dt);
    settings_array array(settings);
    move_script_call(this, combat_callback::strength_test_values)
        .number(m->get_script_move_id())
        .targets()
        .values()
        .array(array.holder)
        .run();
    // Has to come before the end of this block, where the array's destructor frees the holder.
    array.read_back(settings);
  }
  // The class check makes the cast valid; a node of another class counts as no brain.
  cpu_combat_inode* brain =
      cpu != nullptr && cpu->is_a(cpu_combat_inode::mash_class_hash) ? static_cast<cpu_combat_inode*>(cpu) : nullptr;
  // Runs after the script, so the brain is given the script's values and has the last word.
  if (brain != nullptr) brain->adjust_strength_test(m, targets, settings);

  // Only a kind or button the tables know may replace the move's own.
  int32_t test_kind = move_kind;
  // The fraction is dropped first: 1.9 selects kind 1. 7 equals the count and -1 is negative, so
  // both leave the move's kind.
  const int32_t changed_kind = saturating_trunc(settings[kind]);
  if (changed_kind != move_kind && changed_kind >= 0 && changed_kind < strength_test_kind_count)
    test_kind = changed_kind;
  int32_t buttons[3];
  const uint32_t button_slots[3] = {left_button, right_button, finisher_button};
  for (int i = 0; i < 3; ++i) {
    const int32_t changed = saturating_trunc(settings[button_slots[i]]);
    // The result is within 1 to 24 either way, since the move's own button already went through
    // button_or. 12.5 becomes 12; 30 is refused.
    buttons[i] = changed != move_buttons[i] && is_button(changed) ? changed : move_buttons[i];
  }

  const combat_hero_services& st = combat_hero();
  // Made before the old challenge is cleared, so a failed create leaves the old one and its delay
  // untouched.
  void* test = st.create();
  if (test == nullptr) return;
  // Must precede the assignment: afterwards it would destroy the new challenge and lose the old
  // one. It also zeroes the timer, so the delay is set further down.
  clear_strength_test();
  strength_test = test;

  strength_test_setup_args args{};
  args.kind = test_kind;
  args.max_amount = settings[max_amount];
  args.no_press_time_out = settings[no_press_time_out];
  args.decrease_modifier = settings[decrease_modifier];
  args.increase_delta = settings[increase_delta];
  args.decrease_delta = settings[decrease_delta];
  args.use_left_stick = saturating_trunc(settings[use_left_stick]);
  args.left_stick_clockwise = saturating_trunc(settings[left_stick_clockwise]);
  args.right_stick_clockwise = saturating_trunc(settings[right_stick_clockwise]);
  args.precision = saturating_trunc(settings[precision]);
  args.left_button = buttons[0];
  args.right_button = buttons[1];
  // Tested after truncation, so 0.5 counts as off.
  args.allow_succeed = saturating_trunc(settings[allow_succeed]) != 0;
  args.allow_failure = true;
  st.setup(test, player_interface_of(participant), &args);

  const float lo = settings[finisher_min];
  const float hi = settings[finisher_max];
  // The window needs 0 <= lo < hi <= 1: 0.7 to 0.9 passes, while 0.7 to 1.2 and 0.5 to 0.5 set
  // none. The call takes the maximum before the minimum.
  if (lo >= 0.0f && hi > lo && hi <= 1.0f) st.set_finisher_range(test, hi, lo, buttons[2]);
  if (test_kind == strength_test_kind_button_masher && saturating_trunc(settings[random_button_mode]) != 0)
    st.set_random_button(test, true, settings[random_button_time]);
  st.start(test);

  const float amplitude = move_float(m, "strength_test_anim_oscillator_delta", 0.075f);
  const float hertz = move_float(m, "strength_test_anim_oscillator_hertz", 0.75f);
  // The rate uses the size of the amplitude, so a negative delta still gives a positive rate: -0.1
  // at 2 gives 0.8. The defaults give 0.075 * 4 * 0.75 = 0.225.
  st.set_oscillator(test, amplitude, std::fabs(amplitude) * 4.0f * hertz);
  strength_test_timer.remaining = settings[delay];
  st.set_value(test, m->get_strength_test_start_value(), false);

  if (self != nullptr) self->raise_event(event_id::STRENGTH_TEST_BEGIN);
  combat_hero().set_strength_test_active(true);
}

// Returns -2 without a challenge, -1 while it runs, 0 when lost and 1 when won.
float combat_state::advance_strength_test(const combo_move_data* m, info_node* cpu, float dt) {
  if (strength_test == nullptr) return -2.0f;
  const combat_hero_services& st = combat_hero();
  // Steps before the hold below, so that during the delay the start value replaces whatever the
  // step made of it.
  st.advance(strength_test, dt);
  strength_test_timer.remaining = std::max(0.0f, strength_test_timer.remaining - dt);
  // Through the delay the struggle holds at its start.
  if (strength_test_timer.remaining > 0.0f)
    st.set_value(strength_test, m != nullptr ? m->get_strength_test_start_value() : 0.1f, false);
  const bool succeeded = st.succeeded(strength_test);
  const bool failed = st.failed(strength_test);
  // A decided test drops the rest of its delay; otherwise the next call would write the start
  // value over the outcome.
  if (succeeded || failed) strength_test_timer.remaining = 0.0f;

  const float progress = st.progress(strength_test);
  actor* self = get_actor();
  // Unless flag 3.3 is set, progress is written as the phase of layer 0. It is capped at 0.9999,
  // so full progress stays just short of phase 1.
  if (!move_flag(m, 3, 3) && self != nullptr && self->anim_controller != nullptr &&
      self->anim_controller->controller != nullptr)
    self->anim_controller->set_layer_phase(0, std::min(progress, 0.9999f));

  bool force_fail = false;
  if (generic_interface* data = self != nullptr ? entity_get_interface(self, interface_type_script_data) : nullptr) {
    float v = 0.0f;
    // A number that is absent leaves the failure unforced, and so does 0.0001 itself, because the
    // comparison is strict.
    force_fail = data->get_num(string_hash("script_data_strength_test_force_failure"), v, 0) && v > 0.0001f;
  }
  float status = -1.0f;
  // Success is tested first and so beats a forced failure. Forcing changes only the reported
  // status: the challenge is not told, and the delay keeps counting.
  if (succeeded)
    status = 1.0f;
  else if (force_fail || failed)
    status = 0.0f;

  // Raised on every call while a window exists, not just when progress crosses its edge, so
  // listeners must accept repeats.
  if (self != nullptr && st.has_finisher_range(strength_test))
    self->raise_event(st.in_finisher_range(strength_test) ? event_id::STRENGTH_TEST_FINISHER_IN_RANGE
                                                          : event_id::STRENGTH_TEST_FINISHER_OUT_OF_RANGE);
  if (cpu != nullptr && cpu->is_a(cpu_combat_inode::mash_class_hash)) {
    auto* brain = static_cast<cpu_combat_inode*>(cpu);
    brain->set_strength_test_progress(progress);
    brain->set_strength_test_result(status);
  }
  return status;
}
