/*
 * Turns calls made with a layer number into calls on that layer's state machine, found afresh each
 * time through the system pointer that set_owner caches. Until an owner with an actor is bound
 * that pointer is null, so layer lookups yield null and the queries fall back to fixed answers.
 * State requests and number and vector writes are also reported to the combat_hero service table,
 * even when the layer has no machine. Only state requests take the system's lock here; queries,
 * parameter writes, rate changes and layer stops go straight to the machine.
 */
#include "ai/locomotion/als_inode.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/ai_framework_nodes.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// Hashed at compile time, so a query passes a ready number and hashes no string per call.
constexpr uint32_t early_exit_switch_time = mash_name_hash("EARLY_EXIT_SWITCH_TIME");
constexpr uint32_t combo_move_data_param = mash_name_hash("combo_move_data");

uint32_t current_state_name(const als::state_machine* m) {
  string_hash name;
  m->get_state_name(&name);
  return name.value;
}

// A named value of the layer's machine, or the default (not found) when the
// layer has none.
template <class T, class Ask>
T ask_layer(const als::state_machine* m, bool* found, T fallback, Ask&& ask) {
  // Only this branch writes `found`. When a machine exists, `ask` must set the flag itself, or the
  // caller's variable keeps its old value.
  if (m == nullptr) {
    if (found) *found = false;
    return fallback;
  }
  return ask(m);
}

}  // namespace

als_inode::als_inode() : system(nullptr), pad_als_inode_(0) {}

// The in-place constructor leaves `system` as the loaded memory had it, so it is cleared here.
// Layer calls then find no machine until set_owner runs.
void als_inode::post_unmash() {
  info_node::post_unmash();
  system = nullptr;
}

void als_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  // Both steps may come up empty: a null core or a core without an actor leaves `system` null,
  // which also drops the system of an earlier owner.
  actor* a = core != nullptr ? core->get_actor() : nullptr;
  system = a != nullptr ? a->get_als() : nullptr;
}

als::state_machine* als_inode::get_layer_machine(int32_t layer) const {
  // The sign test must precede the cast: layer -1 would otherwise become 4294967295 and be passed
  // on as a layer index.
  if (system == nullptr || layer < 0) return nullptr;
  return system->get_layer_state_machine(static_cast<uint32_t>(layer));
}

bool als_inode::has_state(string_hash state, int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  return m != nullptr && m->find_state(state.value) != nullptr;
}

bool als_inode::state_has_param(uint32_t name, int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  return m != nullptr && m->has_param(name);
}

bool als_inode::has_category(string_hash category, int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  return m != nullptr && m->has_category(category.value);
}

// The two request kinds treat `option` differently: forced, the machine gets its full value;
// unforced, only whether it is nonzero. An option of 3 thus arrives as 3 or as true.
void als_inode::request_state(string_hash state, int32_t layer, int32_t, bool, bool force, uint32_t option) {
  // Reported before any early return, so the service also hears of requests that change nothing,
  // because the state is already current or the layer is missing.
  combat_hero().state_requested(this, state, layer, force, option);
  als::state_machine* m = get_layer_machine(layer);
  if (!force && m != nullptr && current_state_name(m) == state.value) return;
  if (m == nullptr || system == nullptr) return;
  // A system may have no lock, in which case the request is made without one. No return may be
  // added between enter and release, or the lock would stay held.
  recursive_lock* lock = system->get_lock();
  if (lock != nullptr) recursive_lock_enter(lock);
  // A forced request enters the state at the machine's next update, even
  // the one that is playing; any other is left to its transitions.
  if (force)
    m->force_request(state.value, option);
  else
    m->request(state.value, system, option != 0);
  if (lock != nullptr) recursive_lock_release(lock);
}

bool als_inode::layer_leaving_state(string_hash state, int32_t layer, bool cycle_ends_loops, bool stay) const {
  const als::state_machine* m = get_layer_machine(layer);
  // A missing layer counts as finished, so a caller waiting for the state to end is not held up by
  // a layer that cannot play it.
  if (m == nullptr) return true;
  // The base layer is exempt: even when inactive it goes on to the tests below.
  if (layer != 0 && !m->is_active()) return true;
  if (m->is_leaving_category(state.value)) return true;
  // A category name counts as current while its states play: a reaction
  // played by a category of several states goes on until the category ends.
  string_hash category;
  m->get_category_name(&category);
  // The zero test applies to the category only: a zero `state` must not match a category whose
  // value is zero too.
  if (current_state_name(m) == state.value || (state.value != 0 && category.value == state.value)) {
    if (stay) return false;
    // A looping animation answers -1 unless its cycles count as ends.
    return std::fabs(m->get_time_remaining(cycle_ends_loops, false)) < als_leaving_time_left;
  }
  // Another state is current here. If A plays while a request for B is pending, asking about B
  // answers false, since B is still to come; with no such request it answers true.
  return !m->is_request_pending_for(state.value);
}

void als_inode::set_partner(const als_inode* other, uint32_t word) {
  if (system == nullptr) return;
  // A partner that has no system passes null as well, which unhooks just as a null `other` does.
  system->set_hook(other != nullptr ? other->get_system() : nullptr, word);
}

string_hash* als_inode::get_state_name(string_hash* out, int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  if (m == nullptr) {
    *out = string_hash();
    return out;
  }
  return m->get_state_name(out);
}

string_hash* als_inode::get_state_category(string_hash* out, int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  if (m == nullptr) {
    *out = string_hash();
    return out;
  }
  return m->get_category_name(out);
}

bool als_inode::has_immediate_early_exit(int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  if (m == nullptr) return false;
  bool found = false;
  const float value = m->get_float_param_or_default(early_exit_switch_time, 0.0f, &found);
  // `found` is needed because the fallback 0.0 would itself pass the comparison. A stored 0.0
  // answers true, a stored 0.2 false, and an absent value false.
  return found && value <= 0.0f;
}

param_block_creatable_class* als_inode::get_combo_move_data(int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  return m != nullptr ? m->get_class_param(combo_move_data_param) : nullptr;
}

als::state_machine* als_inode::stop_layer(int32_t layer) {
  als::state_machine* m = get_layer_machine(layer);
  if (m != nullptr) m->request_exit();
  return m;
}

float als_inode::get_state_float_param(uint32_t name, int32_t layer, float fallback, bool* found,
                                       uint32_t) const {
  return get_float_param_or_default(name, layer, fallback, found);
}

float als_inode::get_state_event_time(uint32_t name, int32_t layer, float fallback, bool* found, uint32_t,
                                      als::event_value* value) const {
  // Cleared before the lookup, so the caller reads type 0 even when the layer has no machine and
  // the query below never runs.
  if (value != nullptr) *value = {0, 0};
  return ask_layer(get_layer_machine(layer), found, fallback, [&](const als::state_machine* m) {
    // A local flag, since `found` may be null while the choice between time and fallback still
    // depends on it.
    bool seen = false;
    const float t = m->get_time_to_event(name, &seen, false, value);
    if (found) *found = seen;
    return seen ? t : fallback;
  });
}

float als_inode::get_layer_anim_duration(int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  return m != nullptr ? m->get_anim_length() : 0.0f;
}

float als_inode::get_anim_rate(int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  // The default is 1.0, normal speed, so a caller that scales by the rate is unaffected by a
  // missing layer.
  return m != nullptr ? m->get_anim_speed() : 1.0f;
}

void als_inode::set_anim_rate(float rate, int32_t layer) {
  als::state_machine* m = get_layer_machine(layer);
  // A negative rate would run the clip backwards past its start.
  if (m != nullptr) m->set_anim_speed(rate < 0.0f ? 0.0f : rate);
}

float als_inode::get_layer_anim_progress(int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  return m != nullptr ? m->get_anim_phase() : 0.0f;
}

float als_inode::get_layer_anim_cycle_time(int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  if (m == nullptr) return 0.0f;
  const float progress = m->get_anim_phase();
  // Whole cycles are dropped: with length 2.0 and progress 3.25 the fraction is 0.25 and the
  // answer 0.5.
  return m->get_anim_length() * (progress - std::floor(progress));
}

float als_inode::get_machine_float(uint32_t name, int32_t layer) const {
  const als::state_machine* m = get_layer_machine(layer);
  // Has no `found` flag, so a missing layer's 0.0 looks the same as a stored zero;
  // get_float_param_or_default can tell them apart.
  return m != nullptr ? m->get_float_param(name) : 0.0f;
}

float als_inode::get_float_param_or_default(uint32_t name, int32_t layer, float fallback, bool* found) const {
  return ask_layer(get_layer_machine(layer), found, fallback, [&](const als::state_machine* m) {
    return m->get_float_param_or_default(name, fallback, found);
  });
}

int32_t als_inode::get_int_param(uint32_t name, int32_t layer, int32_t fallback, bool* found) const {
  return ask_layer(get_layer_machine(layer), found, fallback, [&](const als::state_machine* m) {
    return m->get_int_param_or_default(name, fallback, found);
  });
}

string_hash* als_inode::get_hash_param(string_hash* out, uint32_t name, int32_t layer, string_hash fallback,
                                       bool* found) const {
  *out = ask_layer(get_layer_machine(layer), found, fallback, [&](const als::state_machine* m) {
    uint32_t value = 0;
    m->get_hash_param_or_default(&value, name, fallback.value, found);
    return string_hash(value);
  });
  return out;
}

const char* als_inode::get_string_param(uint32_t name, int32_t layer, const char* fallback, bool* found) const {
  return ask_layer(get_layer_machine(layer), found, fallback, [&](const als::state_machine* m) {
    return m->get_string_param_or_default(name, fallback, found);
  });
}

vector3d* als_inode::get_vector_param(vector3d* out, uint32_t name, int32_t layer, const vector3d& fallback,
                                      bool* found) const {
  *out = ask_layer(get_layer_machine(layer), found, fallback, [&](const als::state_machine* m) {
    // Starts as the fallback, so the returned vector is defined whatever the machine writes into
    // it.
    vector3d value = fallback;
    m->get_vector_param_or_default(&value, name, fallback, found);
    return value;
  });
  return out;
}

void als_inode::set_float_param(uint32_t index, float value, int32_t layer) {
  set_float_param_on(get_layer_machine(layer), index, value, layer);
}

void als_inode::set_vector_param(uint32_t index, const vector3d& value, int32_t layer) {
  set_vector_param_on(get_layer_machine(layer), index, value, layer);
}

void als_inode::set_hash_param(uint32_t index, string_hash value, int32_t layer) {
  // Unlike the number and vector writes, this one is not reported to a watcher.
  if (als::state_machine* m = get_layer_machine(layer)) m->set_hash_variable(index, value.value);
}

// The parameter writes are the frame's most frequent calls: the watcher is
// called only when one is installed.
void als_inode::set_float_param_on(als::state_machine* m, uint32_t index, float value, int32_t layer) {
  const auto shown = combat_hero().float_written;
  // An entry that differs from the table's default counts as an installed watcher. It is called
  // before the null test, so it also sees writes aimed at a missing layer.
  if (shown != combat_hero.defaults().float_written) shown(this, index, value, layer);
  if (m != nullptr) m->set_float_variable(index, value);
}

// A run of writes asks for the watcher once: with none installed the run
// goes straight to the machine.
void als_inode::set_float_params_on(als::state_machine* m, const float_write* writes, uint32_t count, int32_t layer) {
  const auto shown = combat_hero().float_written;
  if (shown != combat_hero.defaults().float_written) {
    // Goes through the single write to keep the order watcher, then machine, for each value. This
    // branch comes before the null test so that the watcher sees the run even without a machine.
    for (uint32_t i = 0; i < count; ++i) set_float_param_on(m, writes[i].index, writes[i].value, layer);
    return;
  }
  if (m == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) m->set_float_variable(writes[i].index, writes[i].value);
}

void als_inode::set_vector_param_on(als::state_machine* m, uint32_t index, const vector3d& value, int32_t layer) {
  const auto shown = combat_hero().vector_written;
  if (shown != combat_hero.defaults().vector_written) shown(this, index, value, layer);
  if (m != nullptr) m->set_vector_variable(index, value);
}

void bind_als_inode_mash_class() { mash_bind_class<als_inode>(); }

als_inode* ai_core_als_of(const ai_core* core) {
  info_node* m = core != nullptr ? core->get_inode(ai_inode_als) : nullptr;
  // The class is checked before the cast, because the slot yields a plain info_node and a
  // static_cast verifies nothing at run time.
  return m != nullptr && m->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(m) : nullptr;
}
