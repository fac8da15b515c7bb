// The combat state's small operations and services: the request numbers the
// scripts see, the animation-event and time-dilation callbacks, the end of a
// move whose sync was lost, the once-per-move attack sound, the slow-down,
// the already-hit test, the script-context registry, and the provisional
// bodies of the operations later work fills.

#include <cstring>

#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/definition/als_definition.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/mash/mash_info.h"
#include "core/debug/debug.h"
#include "script/calls/script_calls.h"
#include "script/vm/instances/script_ref_table.h"
#include "ai/data/state_graph.h"
#include "script/script_instance_shadow.h"

using namespace combat_detail;

namespace {

// The machine-graph resource type of the AI's base machines.
constexpr uint32_t resource_type_state_graph = 85;

// The state definition flags that keep a time dilation across the move.
constexpr uint32_t state_flag_keeps_dilation = (1u << 27) | (1u << 23);

// Scripts number the requests 0..21 this way (21 names a scripted move by
// its index).
constexpr int8_t script_numbers[22] = {0, 1, 2, 3, 4, 7, 20, 21, 11, 5, 6, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 22};

// The combat script contexts of running move-script calls.
constinit recursive_lock context_lock{};
std::vector<combat_script_context*>* contexts = nullptr;

// An anim event's value and its first parameter (1.0 when it has none).
void event_value_and_parameter(event* e, float* value, float* parameter) {
  *value = 0.0f;
  *parameter = 1.0f;
  if (e == nullptr || !e->is_a(anim_event::mash_class_hash)) return;
  const anim_event* a = static_cast<const anim_event*>(e);
  *value = a->fvalue;
  if (a->records != nullptr && a->record_count > 0) std::memcpy(parameter, &a->records[0].value, sizeof(float));
}

float* dilation_record(uint32_t data) { return reinterpret_cast<float*>(static_cast<uintptr_t>(data)); }

}  // namespace

float move_request_to_script_number(int32_t request, int32_t index) {
  if (request < 0 || request > combat_scripted_move_request) return -1.0f;
  if (request == combat_scripted_move_request) return static_cast<float>(script_numbers[request] + index);
  return static_cast<float>(script_numbers[request]);
}

bool als_state_keeps_time_dilation(const als::state_machine* machine) {
  const als::state* s = machine != nullptr ? machine->get_current_state() : nullptr;
  return s != nullptr && (s->flags & state_flag_keeps_dilation) == state_flag_keeps_dilation;
}

resource_key* get_sync_react_machine_key(resource_key* out, entity_base* e) {
  const bool hero = e != nullptr && e->is_hero();
  *out = resource_key(string_hash(hero ? "sync_controlled_combat_react" : "sync_combat_react").value,
                      resource_type_state_graph);
  return out;
}

// ---- event callbacks ----------------------------------------------------------------------------

void combat_state::on_combat_anim_event(event* e, uint32_t, uint32_t data) {
  if (e == nullptr || data == 0) return;
  uint32_t* bits = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(data));
  for (uint32_t i = 0; i < combat_anim_event::count; ++i) {
    if (e->name == string_hash(combat_anim_event::names[i]).value) {
      *bits |= 1u << i;
      return;
    }
  }
}

void combat_state::on_time_dilation_set(event* e, uint32_t, uint32_t data) {
  if (e == nullptr || data == 0) return;
  float value, parameter;
  event_value_and_parameter(e, &value, &parameter);
  float* r = dilation_record(data);
  r[0] = r[2] = value;
  r[1] = r[3] = parameter;
}

void combat_state::on_time_dilation_start(event* e, uint32_t, uint32_t data) {
  if (e == nullptr || data == 0) return;
  float value, parameter;
  event_value_and_parameter(e, &value, &parameter);
  float* r = dilation_record(data);
  r[0] = value;
  r[1] = parameter;
}

void combat_state::on_time_dilation_end(event* e, uint32_t, uint32_t data) {
  if (e == nullptr || data == 0) return;
  float value, parameter;
  event_value_and_parameter(e, &value, &parameter);
  float* r = dilation_record(data);
  r[2] = value;
  r[3] = parameter;
}

// ---- small operations ---------------------------------------------------------------------------

bool combat_state::should_end_move(const combo_move_data* m, als_inode* als, float) {
  if (m == nullptr) return false;
  const als::state_machine* machine = als != nullptr ? als->get_layer_machine(get_combat_layer()) : nullptr;
  const bool entered = machine != nullptr && machine->is_state_changed();
  if (entered) return false;
  const bool self_sync_lost = (m->flag(combo_move_flags::continues_self_sync[0]) ||
                               m->flag(combo_move_flags::continues_self_sync[1])) &&
                              self_sync_active == 0 &&
                              (!m->flag(combo_move_flags::self_sync_end_before_apply_only) || attack_applied == 0);
  const bool target_sync_lost = m->flag(combo_move_flags::continues_target_sync) && target_sync_active == 0 &&
                                (!m->flag(combo_move_flags::target_sync_end_before_apply_only) || attack_applied == 0);
  return self_sync_lost || target_sync_lost;
}

void combat_state::play_attack_sound_once(float, const combo_move_data* m, als_inode*, info_node*) {
  if (m == nullptr || first_frame != 0) return;
  static const uint32_t attack = string_hash("attack").value;
  string_hash group(attack);
  m->params().get_hash(&group.value, string_hash("attack_sound_group").value, attack, nullptr);
  if (group.value == 0) group = string_hash(attack);
  // The record names the group the move's attack sound played.
  // TODO(audio): the post into the record itself.
  attack_sound.event = group.value;
  actor* self = get_actor();
  vector3d at(0.0f, 0.0f, 0.0f);
  if (self != nullptr) self->get_abs_position(at);
  play_move_sound(m, self, group, &at, callbacks[combat_callback::spawn_attack_sound], 0);
  first_frame = 1;
}

void combat_state::update_time_slowdown(const combo_move_data* m) {
  if (m != nullptr && m->flag(combo_move_flags::slow_time)) {
    if (time_slowed == 0) {
      time_slowed = 1;
      ai_world().set_global_slowdown(true);
    }
  } else if (time_slowed != 0) {
    time_slowed = 0;
    ai_world().set_global_slowdown(false);
  }
}

bool combat_state::is_already_hit(uint32_t handle) const {
  if (hit_entities == nullptr) return false;
  for (uint32_t h : *hit_entities)
    if (h == handle) return true;
  return false;
}

// ---- loading ------------------------------------------------------------------------------------

bool read_weapon_pair_array(combat_weapon_pair** out, int32_t count, mash_info& info, void*, uint32_t section) {
  *out = nullptr;
  const uint32_t entries = count > 0 ? static_cast<uint32_t>(count) : 0;
  if (section > 1 || !info.ok()) return false;
  // Aligned from the section's base, not from the address.
  const uint32_t pad = (4 - (info.cursor[section] & 3)) & 3;
  uint8_t* at = info.skip(section, pad) ? info.take_array(section, 1, entries, sizeof(string_hash)) : nullptr;
  if (at == nullptr) {
    debug_printf("combat_state: the weapon pair's %u names run past the end of mash section %u\n", entries, section);
    return false;
  }
  // The per-entry load hook of a name id has nothing to do.
  *out = reinterpret_cast<combat_weapon_pair*>(at);
  return true;
}

// ---- the script contexts ------------------------------------------------------------------------

void combat_script_context_add(combat_script_context* context) {
  recursive_lock_guard guard(&context_lock);
  if (contexts == nullptr) contexts = new std::vector<combat_script_context*>();
  contexts->push_back(context);
}

void combat_script_context_remove(combat_script_context* context) {
  recursive_lock_guard guard(&context_lock);
  if (contexts == nullptr) return;
  for (size_t i = 0; i < contexts->size(); ++i)
    if ((*contexts)[i] == context) {
      contexts->erase(contexts->begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (contexts->empty()) {
    delete contexts;
    contexts = nullptr;
  }
}

combat_script_context* combat_script_context_find(uint32_t key) {
  recursive_lock_guard guard(&context_lock);
  if (contexts == nullptr) return nullptr;
  for (combat_script_context* c : *contexts)
    if (c->key == key) return c;
  return nullptr;
}

// ---- provisional bodies -------------------------------------------------------------------------


// TODO(combat): what the base state sets up for a move's animation is not
// known; the hero's state adds its own writes.
void combat_state::set_move_animation(als_inode*, uint32_t) {}

// ---- the webs -----------------------------------------------------------------------------------

namespace {

// The next state is one of the swing states (by its node's class), with
// which a hero's webs stay on.
bool leads_to_swing(const state_graph_node* next) {
  static constexpr uint32_t swing_classes[] = {mash_name_hash("plr_loco_swing_base_state"),
                                               mash_name_hash("plr_loco_swing_launch_state"),
                                               mash_name_hash("plr_loco_swing_state")};
  if (next == nullptr) return false;
  for (uint32_t c : swing_classes)
    if (next->class_hash == c) return true;
  return false;
}

// The physical interface's pendulum slots of the hero's two web lines.
constexpr int32_t web_pendulum_first = 2;

}  // namespace

void combat_state::let_go_of_webs_unless_swinging(const state_graph_node* next) {
  // Only the hero has webs; one who fought hanging from them lets them go
  // unless he swings on, and falls under his own weight again.
  actor* self = get_actor();
  player_interface* pi = self != nullptr ? player_interface_of(self) : nullptr;
  if (pi == nullptr || !pi->is_any_web_attached() || leads_to_swing(next)) return;
  pi->break_web(0, true);
  if (physical_interface* ph = find_physical_interface(self)) {
    ph->set_pendulum(web_pendulum_first, nullptr);
    ph->set_pendulum(web_pendulum_first + 1, nullptr);
    ph->set_gravity_enabled(true);
  }
  if (standing_interface* si = find_standing_interface(self)) {
    si->clear_standing();
    si->flags |= standing_interface::flag_allow_manage;
  }
}
