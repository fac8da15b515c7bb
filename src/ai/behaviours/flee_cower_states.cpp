/*
 * Carries a frightened actor from the first reaction through the run to the end of the flight, or
 * into a cower. Control passes through exit codes: a state returns one from its frame and the
 * graph picks the next node, so the states never call each other. What they share sits in the
 * actor's modules: the fear module holds the threat and the once-per-panic voice mark, and the
 * wander module's held bit is borrowed for the flight. The threat is looked up afresh when needed
 * instead of being stored, so it may change or vanish while a state runs.
 */
#include "ai/behaviours/flee_cower_states.h"

#include <initializer_list>

#include "ai/aiming/aim_util_inode.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/ai_layer_keys.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/targets/ai_simple_target.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr float flee_distance = 29.0f;
constexpr float flee_walk_speed = 0.5f;
constexpr float flee_run_speed = 3.0f;
constexpr float flee_radius = 3.0f;
// The flight's looks at the threat: the usual interval, and the wait after
// a fresh start away from it.
constexpr float look_interval = 0.25f;
// Twelve usual intervals, so a fresh order gets time to take effect before the actor's facing is
// judged again.
constexpr float look_after_replan = 3.0f;
// The first look comes this long after the flight starts.
constexpr float first_look = 13.0f;
// The aim module (kind 1) looks nowhere in particular while its actor flees.
constexpr uint32_t aim_kind = 1;
constexpr uint32_t aim_held_bit = 1u << 17;

// Bits of the wander module's flag word that a flight holds off (16) and
// clears when it ends (15).
constexpr uint32_t wander_held_bit = 1u << 16;
constexpr uint32_t wander_cleared_bit = 1u << 15;

constexpr uint32_t p_ignore_morale = mash_name_hash("ignore_morale");
constexpr uint32_t p_flee_destination = mash_name_hash("flee_destination");

constexpr uint32_t biped_layer_inode_name = mash_name_hash("biped_layer_inode");
constexpr uint32_t std_fear_inode_name = mash_name_hash("std_fear_inode");
constexpr uint32_t voice_box_inode_name = mash_name_hash("voice_box_inode");

vector3d position_of(const entity_base* e) {
  vector3d at(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(at);
  return at;
}

entity_base* the_hero() { return entity_base_from_handle(get_hero_target()->handle); }

// The null test comes first because the_hero() can itself be null, and two nulls would otherwise
// compare equal and pass for the hero.
bool is_the_hero(const entity_base* e) { return e != nullptr && (e->is_hero() || e == the_hero()); }

// The hero's red-versus-black meter below 0 (false without meters).
bool hero_alignment_negative() { return player_interface_setup().alignment_negative(); }

void add_required(std::vector<uint32_t>& list, std::initializer_list<uint32_t> names) {
  for (uint32_t n : names) string_hash_list_add_unique(list, n);
}

// The idle frame of a state that moves on by itself: `code` whenever the
// idle gives no exit of its own.
uint32_t idle_frame_then(biped_idle_state& s, float dt, uint32_t code) {
  // The qualified call bypasses virtual dispatch. A plain s.frame_advance(dt) would reach the
  // override that called this helper and recurse without end.
  const uint32_t r = s.biped_idle_state::frame_advance(dt);
  return r == NO_EXIT ? code : r;
}

// The actor's wander module, whose state word the flee holds off while it
// runs; null for an actor that does not wander.
ai_wander_inode* wander_of(ai_core* core) { return core != nullptr ? find_wander_module(core) : nullptr; }

aim_util_inode* aim_module_of(ai_core* core) {
  info_node* m = core != nullptr ? core->get_inode(aim_kind) : nullptr;
  // The slot is looked up by kind only, so the class is checked, exact or derived, before the
  // static_cast below relies on it.
  const bool aim = m != nullptr && (m->get_class_hash() == aim_util_inode::mash_class_hash ||
                                    m->derives_from(aim_util_inode::mash_class_hash));
  return aim ? static_cast<aim_util_inode*>(m) : nullptr;
}

// A panic starts: the actor's allies hear of it, and its line is said once
// per panic (only when `say` allows it).
void announce_panic(ai_core* core, uint32_t event, const char* line, bool say) {
  std_fear_inode* fear = find_fear_module(core);
  if (fear == nullptr) return;
  // This stands ahead of the voice check, so allies are alerted on each entry into a panic state,
  // even when the line has already been said.
  fear->alert_allies(event, nullptr, 1.0f);
  bool speak = false;
  {
    recursive_lock_guard hold(&fear->lock);
    // The mark is tested and set under one lock, so two callers cannot both claim the line. With
    // `say` false it stays 0, which leaves a later state of the same panic free to speak.
    if (fear->voice_played == 0 && say) {
      fear->voice_played = 1;
      speak = true;
    }
  }
  // Played after the lock is released, so the fear module is not held during the voice call.
  if (speak) core->play_voice_line(string_hash(line).value);
}

}  // namespace

entity_base* flee_threat_of(ai_core* core) {
  std_fear_inode* fear = find_fear_module(core);
  // Handle 0 means no source was set; a handle whose entity is gone resolves to null. Both cases
  // fall through to the hero.
  entity_base* source = fear != nullptr && fear->fear_source != 0 ? entity_base_from_handle(fear->fear_source) : nullptr;
  return source != nullptr ? source : the_hero();
}

bool flee_threat_position(ai_core* core, const entity_base* threat, vector3d* out) {
  std_fear_inode* fear = find_fear_module(core);
  // The source is tested here rather than `threat`, because `threat` may be the hero standing in
  // for a missing source and would then hide the place to flee from.
  const bool source_lives =
      fear != nullptr && fear->fear_source != 0 && entity_base_from_handle(fear->fear_source) != nullptr;
  if (fear != nullptr && !source_lives && fear->flee_to_location()) {
    const vector3d zero(0.0f, 0.0f, 0.0f);
    fear->params().get_vector3d(out, p_flee_destination, &zero, nullptr);
    return true;
  }
  if (threat == nullptr) return false;
  *out = position_of(threat);
  return true;
}

bool flee_from_threat(ai_core* core, entity_base* threat, bool walk) {
  const actor* a = core != nullptr ? core->get_actor() : nullptr;
  vector3d from(0.0f, 0.0f, 0.0f);
  if (a == nullptr || !flee_threat_position(core, threat, &from)) return false;
  // `threat` only counts when no place is held: `from` has already been settled by
  // flee_threat_position. True means the order was given, not that the actor got anywhere.
  const vector3d point = compute_flee_point(position_of(a), from, flee_distance);
  core->navigate_to(point, walk ? flee_walk_speed : flee_run_speed, flee_radius, false, true, false, false);
  return true;
}

// ---- flee_begin_state ----

void flee_begin_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  // Both flags are taken once, on entry. The category name built from them therefore stays the
  // same for the whole reaction, which frame_advance needs to recognise its end.
  threat_is_hero = is_the_hero(flee_threat_of(get_ai_core())) ? 1 : 0;
  hero_meter_negative = hero_alignment_negative() ? 1 : 0;
}

string_hash* flee_begin_state::get_als_category(string_hash* out) const {
  const char* name = threat_is_hero == 0 ? "Idle_Walk_Run" : hero_meter_negative != 0 ? "Pre_Flee_Cower"
                                                                                       : "Pre_Walk_Disgust";
  *out = string_hash(mash_name_hash(name));
  return out;
}

uint32_t flee_begin_state::frame_advance(float dt) {
  const uint32_t r = biped_idle_state::frame_advance(dt);
  // For any other threat the idle's own exit is dropped and the flight goes on in the first frame.
  if (threat_is_hero == 0) return EXIT_WITH_FLEE_FROM_ENTITY;
  ai_core* core = get_ai_core();
  als_inode* als = ai_core_als_of(core);
  if (als == nullptr) return r;
  const entity_base* hero = flee_threat_of(core);
  vector3d to_hero = vector3d_sub(position_of(hero), position_of(get_actor()));
  // A hero on the very same spot gives a zero vector with no direction, so the facing is left
  // alone. Otherwise, an actor at the origin with the hero at (0, 0, -5) gets (0, 0, -1).
  if (hero != nullptr && to_hero.length_squared() > 0.0f) {
    to_hero.normalize();
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, to_hero, 0);
  }
  string_hash reaction;
  get_als_category(&reaction);
  // The wait ends when the animation leaves the category that get_als_category asked for; until
  // then the idle's result stands.
  return als->layer_leaving_state(reaction, 0, false, false) ? uint32_t{EXIT_WITH_FLEE_FROM_ENTITY} : r;
}

void flee_begin_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  add_required(list, {biped_layer_inode_name, std_fear_inode_name});
}

// ---- flee_from_entity_state ----

void flee_from_entity_state::activate(state_machine* m, const state_graph_node* n,
                                      const state_graph_node* previous, uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  ai_core* core = get_ai_core();
  entity_base* threat = flee_threat_of(core);
  // With the meter at 0 or above, a hero is walked away from at 0.5; below 0 the actor runs at
  // 3.0, as from anyone else.
  hero_meter_negative = hero_alignment_negative() ? 1 : 0;
  // A hero the actor is not afraid of is walked away from in disgust.
  flee_from_threat(core, threat, is_the_hero(threat) && hero_meter_negative == 0);
}

uint32_t flee_from_entity_state::frame_advance(float dt) { return idle_frame_then(*this, dt, EXIT_WITH_FLEE_EXECUTE); }

void flee_from_entity_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  add_required(list, {biped_layer_inode_name, std_fear_inode_name});
}

// ---- flee_state ----

resource_key* flee_state::get_layer_key(resource_key* out) const {
  *out = ai_layer_keys[ai_layer::flee_layer];
  return out;
}

void flee_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                          uint32_t arg) {
  ai_wander_inode* wander = wander_of(m != nullptr ? m->get_ai_core() : nullptr);
  // Must be read before the clear below, or deactivate would restore a bit that was already wiped.
  saved_wander_flag = wander != nullptr && wander->has(wander_held_bit) ? 1 : 0;
  if (wander != nullptr) wander->clear_bits(wander_held_bit);
  launch_layer_state::activate(m, n, previous, arg);
  ai_core* core = m != nullptr ? m->get_ai_core() : nullptr;
  announce_panic(core, fear_event::friend_flee, "flee", hero_alignment_negative());
  if (aim_util_inode* aim = aim_module_of(core)) aim->flags &= ~aim_held_bit;
  flee_timer = first_look;
}

void flee_state::deactivate(const state_graph_node* next) {
  if (ai_wander_inode* wander = wander_of(get_ai_core())) {
    // Puts back the value from activate: on before gives on after, off before stays off.
    wander->set_bits_to(wander_held_bit, saved_wander_flag != 0);
    wander->clear_bits(wander_cleared_bit);
  }
  launch_layer_state::deactivate(next);
}

uint32_t flee_state::frame_advance(float dt) {
  const uint32_t r = launch_layer_state::frame_advance(dt);
  flee_timer -= dt;
  // An exit from the layer wins over a look that is due. From 13.0, a frame of 12.9 s leaves 0.1
  // and no look; 0.2 s more gives -0.1 and the look runs.
  if (flee_timer >= 0.0f || r != NO_EXIT) return r;
  // Set afresh, not added to, so a long frame causes one look and its overshoot is dropped.
  flee_timer = look_interval;
  ai_core* core = get_ai_core();
  const actor* a = get_actor();
  entity_base* threat = flee_threat_of(core);
  vector3d threat_at(0.0f, 0.0f, 0.0f);
  if (a != nullptr && a->world_po != nullptr && flee_threat_position(core, threat, &threat_at)) {
    vector3d to_threat = vector3d_sub(threat_at, position_of(a));
    to_threat.normalize();
    const matrix4x4& po = *a->world_po;
    // Row 2 of the matrix is the actor's facing. Facing (0, 0, 1), a threat at (0, 0, 5) gives a
    // dot of 1 and a new plan; one at (0, 0, -5) gives -1 and none. Exactly sideways is 0 and also
    // leaves the run alone.
    const vector3d forward(po.m[2][0], po.m[2][1], po.m[2][2]);
    // Running toward the threat: a fresh point away from it.
    if (vector3d_dot(to_threat, forward) > 0.0f) {
      // The meter is read again here, so a change during the flight can switch the actor between
      // walking and running.
      flee_from_threat(core, threat, is_the_hero(threat) && !hero_alignment_negative());
      flee_timer = look_after_replan;
    }
  }
  const bool forced = node != nullptr && node->params.get_int(p_ignore_morale, 0, nullptr) != 0;
  std_fear_inode* fear = find_fear_module(core);
  // Reached only on a look, so lost morale can go unnoticed for up to 13 s after the start or 3 s
  // after a new plan. It is also tested right after a new plan, and failure then still ends the
  // flight.
  if (fear != nullptr && fear->cannot_flee(forced)) return EXIT_WITH_FAILURE;
  return r;
}

void flee_state::collect_required_inodes(std::vector<uint32_t>& list) {
  launch_layer_state::collect_required_inodes(list);
  add_required(list, {std_fear_inode_name, voice_box_inode_name});
}

// ---- std_cower_state ----

void std_cower_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  // The voice mark is shared with flee_state, so an actor that cried out in flight cowers silently
  // within the same panic.
  announce_panic(m != nullptr ? m->get_ai_core() : nullptr, fear_event::friend_cower, "cower", true);
}

uint32_t std_cower_state::frame_advance(float dt) { return idle_frame_then(*this, dt, EXIT_WITH_SUCCESS); }

void std_cower_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  add_required(list, {std_fear_inode_name, voice_box_inode_name});
}

void bind_flee_cower_state_classes() {
  bind_state_class<flee_begin_state>();
  bind_state_class<flee_from_entity_state>();
  bind_state_class<flee_state>();
  bind_state_class<std_cower_state>();
}
