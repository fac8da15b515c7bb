/*
 * Decides when a state must end because its actor was hit, wants to dodge or block, is stunned or
 * has died, and with which exit code. Each evaluate binds what its transition needs before calling
 * the base evaluate, and applies_to and condition then work from those bindings. Four of the five
 * transitions poll their source directly. The damaged one is fed by an event callback that stores
 * the hit and raises a count; condition consumes the count and keeps the hit, and get_exit_code
 * reads the stored hit to choose a code. Hits can arrive from other threads, so the callbacks and
 * the poll take the damage lock.
 */
#include "ai/transitions/reaction_transitions.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/locomotion/als_inode.h"
#include "ai/transitions/default_state_transitions.h"
#include "ai/transitions/transition_bindings.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t damaged_event = mash_name_hash("DAMAGED");
constexpr uint32_t enable_hit_reacts = mash_name_hash("enable_hit_reacts");
constexpr uint32_t allow_explode = mash_name_hash("allow_explode");
constexpr uint32_t wall_splat_state = mash_name_hash("Wall_Splat");

constexpr uint32_t kind_no_reaction = 2;
constexpr uint32_t kind_graded_hit = 3;
constexpr uint32_t kind_explosion = 4;
constexpr uint32_t kind_no_reaction_2 = 6;

constexpr float upright_limit = 0.7f;
constexpr float probe_lift = 0.25f;
constexpr float probe_reach = 2.0f;
constexpr float wall_normal_limit = 0.7f;
// The cosine of 150 degrees. A wall that faces the push has a normal pointing back against it, so
// the dot product of the two is negative and reaches -1 when the push is head-on.
constexpr float faces_push = -0.866f;  // within 30 degrees

// Gives null both when nothing is bound and when the bound interface is of another class, so
// callers have a single null case to handle.
damage_interface* bound_damage(enhanced_state* state) {
  generic_interface* gi = bind_interface(state, interface_type_damage);
  return gi != nullptr && gi->is_a(damage_interface::mash_class_hash) ? static_cast<damage_interface*>(gi) : nullptr;
}

// The fallback also covers a missing state or AI core. Both callers pass 1, so a switch that
// cannot be read counts as on.
int32_t ai_int(enhanced_state* state, uint32_t name, int32_t fallback) {
  const ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
  return core != nullptr ? core->params.get_int(name, fallback, nullptr) : fallback;
}

// An actor without a physical interface counts as not ragdolled.
bool biped_physics_running(const actor* a) {
  const physical_interface* ph = find_physical_interface(a);
  return ph != nullptr && (ph->flags & physical_interface::flag_biped_running) != 0;
}

// The transition a callback was registered with.
damaged_default_state_trans* listening(uint32_t data) { return reinterpret_cast<damaged_default_state_trans*>(data); }

}  // namespace

// ---- damaged ----

damaged_default_state_trans::~damaged_default_state_trans() { stop_listening(); }

// Replaces the listener without removing its callback, so it belongs before the first evaluate: on
// a listening transition it would lose the id needed to deregister.
void damaged_default_state_trans::post_unmash() {
  default_state_transition::post_unmash();
  listener = event_callback_ref{};
  info = damage_info();
  listened_actor_ = 0;
}

// May be called repeatedly, since a zero id means there is nothing to remove. It uses the stored
// handle rather than a state's actor, which lets the destructor call it with no state at hand.
void damaged_default_state_trans::stop_listening() {
  if (listener.callback_id != 0) listener.remove(listened_actor_, damaged_event);
  listened_actor_ = 0;
}

bool damaged_default_state_trans::evaluate(enhanced_state* state) {
  damage = bound_damage(state);
  // A second evaluate without a detach in between must drop the old registration first, or its id
  // would be overwritten and the old callback could no longer be removed.
  stop_listening();
  actor* a = state != nullptr ? state->get_actor() : nullptr;
  if (a != nullptr) {
    const bool hero = interface_table_has(a, interface_type_player);
    // The transition's own address travels as the callback data, so the object must not move or
    // die while registered. Listening starts whatever the base evaluate returns below, so a
    // rejected transition still needs its detach or destructor.
    listener.add(a->handle, damaged_event, hero ? &on_hero_damaged : &on_damaged, reinterpret_cast<uint32_t>(this));
    if (listener.callback_id != 0) listened_actor_ = a->handle;
  }
  listener.count = 0;
  return default_state_transition::evaluate(state);
}

void damaged_default_state_trans::detach(enhanced_state*) { stop_listening(); }

// The stored hit is replaced even by an event that is not counted. A plain event has no damage
// description, so it resets the hit to defaults and leaves the count alone.
void damaged_default_state_trans::on_damaged(event* e, uint32_t recipient, uint32_t data) {
  damaged_default_state_trans* t = listening(data);
  if (t == nullptr) return;
  const damage_info* d = damage_event_info(e);
  // Count and description change under one lock, so a poll cannot see a half-copied hit. The
  // raising thread may already hold this lock when the callback runs.
  damage_lock_scope hold;
  if (recipient != 0 && entity_from_handle(recipient) != nullptr && d != nullptr &&
      hit_react_level(ground_reaction(*d)) > -1)
    ++t->listener.count;
  t->info = d != nullptr ? *d : damage_info();
}

void damaged_default_state_trans::on_hero_damaged(event* e, uint32_t recipient, uint32_t data) {
  damaged_default_state_trans* t = listening(data);
  if (t == nullptr) return;
  const damage_info* d = damage_event_info(e);
  entity_base* victim = recipient != 0 ? entity_base_from_handle(recipient) : nullptr;
  const bool resolves = recipient != 0 && entity_from_handle(recipient) != nullptr;
  // Without a player interface the threshold stays at -1, which gives damage events the same cut
  // as on_damaged: level 0 counts, level -1 does not.
  int32_t threshold = -1;
  if (victim != nullptr && victim->interfaces != nullptr)
    if (const player_interface* pi = player_interface_cast(interface_table_get(victim->interfaces, interface_type_player)))
      threshold = pi->get_hit_react_threshold();
  damage_lock_scope hold;
  // Only a damage event too light for the hero goes uncounted: any other
  // event raised under the name counts as a hit.
  const bool too_light = resolves && d != nullptr && hit_react_level(ground_reaction(*d)) <= threshold;
  if (!too_light) ++t->listener.count;
  t->info = d != nullptr ? *d : damage_info();
}

// Has side effects: a call consumes the pending hits, so a second call in the same frame returns
// false unless a new hit has come in. get_exit_code is meant for after a true result and leaves
// the stored hit in place.
bool damaged_default_state_trans::condition(enhanced_state* state, float) {
  damage_lock_scope hold;
  if (listener.count == 0) return false;
  // Every hit since the last poll ends the state once; hits taken while hit
  // reactions are off are dropped.
  listener.count = 0;
  if (damage == nullptr || ai_int(state, enable_hit_reacts, 1) == 0) return false;
  // Still under the lock, so the copy handed over is one whole hit.
  damage->keep_damage(info);
  return true;
}

uint32_t damaged_default_state_trans::get_exit_code(enhanced_state* state) {
  uint32_t kind = 0;
  int32_t level = 0;
  {
    // The lock covers just these two reads; the route checks and the line check below run without
    // it.
    damage_lock_scope hold;
    kind = static_cast<uint32_t>(info.damage_kind);
    level = hit_react_level(ground_reaction(info));
  }
  uint32_t code = EXIT_WITH_DAMAGED;
  switch (kind) {
    case kind_no_reaction:
    case kind_no_reaction_2:
      return NO_EXIT;
    case kind_explosion: {
      const ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
      info_node* m = core != nullptr ? core->get_inode(transition_kind::carry) : nullptr;
      const std_carry_inode* carry =
          m != nullptr && m->is_a(std_carry_inode::mash_class_hash) ? static_cast<std_carry_inode*>(m) : nullptr;
      // A failed check here does not cancel the exit: the code stays at EXIT_WITH_DAMAGED, and the
      // explosion ends the state like an ordinary hit.
      if (state_handles(state, EXIT_WITH_EXPLODED) && ai_int(state, allow_explode, 1) != 0 &&
          !carry_inode_has_links(carry))
        code = EXIT_WITH_EXPLODED;
      break;
    }
    case kind_graded_hit:
      if (level <= -1) return NO_EXIT;
      if (wall_splat_test(state)) code = EXIT_WITH_WALL_SPLAT;
      break;
    default:
      break;
  }
  return state_handles(state, code) ? code : uint32_t{NO_EXIT};
}

// The checks on the actor, the state and the animation come first and the physics line check last,
// so the query is made only for an actor that could play the splat.
bool damaged_default_state_trans::wall_splat_test(enhanced_state* state) const {
  actor* a = state != nullptr ? state->get_actor() : nullptr;
  if (a == nullptr || !entity_is_upright(a)) return false;
  const standing_interface* si = find_standing_interface(a);
  if (si == nullptr || !si->is_standing()) return false;
  if (biped_physics_running(a)) return false;
  if (!state_handles(state, EXIT_WITH_WALL_SPLAT)) return false;
  info_node* m = bind_module(state, transition_kind::als);
  if (m == nullptr || !m->is_a(als_inode::mash_class_hash) ||
      !static_cast<als_inode*>(m)->has_state(string_hash(wall_splat_state), 0))
    return false;
  vector3d push(0.0f, 0.0f, 0.0f);
  {
    damage_lock_scope hold;
    push = info.direction;
  }
  vector3d from = actor_transform_position(a);
  // Lifts the probe off the actor's position. With the actor at the origin and a push of (0, 0,
  // 1), the line runs from (0, 0.25, 0) to (0, 0.25, 2).
  from.y += probe_lift;
  // The push is not normalized here, so the 2 unit reach and the 30 degree test below both hold
  // for a push of unit length.
  const vector3d to(from.x + probe_reach * push.x, from.y + probe_reach * push.y, from.z + probe_reach * push.z);
  line_info line;
  if (!line_check_hits(from, to, &line)) return false;
  const vector3d& n = line.hit_normal;
  // Rejects floors, ceilings and shallow slopes: a normal with a vertical part beyond 0.7 is
  // within about 45 degrees of straight up or down.
  if (n.y < -wall_normal_limit || n.y > wall_normal_limit) return false;
  return n.x * push.x + n.y * push.y + n.z * push.z < faces_push;
}

// ---- dodge and block: the player's request, else the combat module's chain ----

namespace {
cpu_combat_inode* bound_combat(enhanced_state* state) {
  info_node* m = bind_module(state, transition_kind::cpu_combat);
  return m != nullptr && m->is_a(cpu_combat_inode::mash_class_hash) ? static_cast<cpu_combat_inode*>(m) : nullptr;
}
player_interface* bound_player(enhanced_state* state) {
  return player_interface_cast(bind_interface(state, interface_type_player));
}
}  // namespace

// Both bindings are refreshed before the base evaluate, because applies_to reads them and would
// otherwise judge this state by the previous one's.
bool dodge_default_state_trans::evaluate(enhanced_state* state) {
  combat = bound_combat(state);
  player = bound_player(state);
  return default_state_transition::evaluate(state);
}
bool dodge_default_state_trans::applies_to(enhanced_state* state) {
  return (combat != nullptr || player != nullptr) && state_handles(state, EXIT_WITH_DODGE);
}
uint32_t dodge_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_DODGE; }
// A request from the player returns at once, so the combat module is not asked in that poll. If
// the player does not ask, a module that is also bound can still fire it.
bool dodge_default_state_trans::condition(enhanced_state*, float dt) {
  if (player != nullptr && player->wants_dodge(dt)) return true;
  return combat != nullptr && combat->has_dodge_chain(dt);
}

bool block_default_state_trans::evaluate(enhanced_state* state) {
  combat = bound_combat(state);
  player = bound_player(state);
  return default_state_transition::evaluate(state);
}
bool block_default_state_trans::applies_to(enhanced_state* state) {
  return (combat != nullptr || player != nullptr) && state_handles(state, EXIT_WITH_BLOCK);
}
uint32_t block_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_BLOCK; }
bool block_default_state_trans::condition(enhanced_state*, float dt) {
  if (player != nullptr && player->wants_block(dt)) return true;
  return combat != nullptr && combat->has_block_chain(dt);
}

// ---- stunned and death: the damage interface ----

bool stunned_default_state_trans::evaluate(enhanced_state* state) {
  binding = bound_damage(state);
  return default_state_transition::evaluate(state);
}
bool stunned_default_state_trans::applies_to(enhanced_state* state) {
  return binding != nullptr && state_handles(state, EXIT_WITH_STUNNED);
}
uint32_t stunned_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_STUNNED; }
// Reads the live interface at each poll and stores nothing, so a stun that is held back here can
// still fire later if it lasts that long.
bool stunned_default_state_trans::condition(enhanced_state* state, float) {
  if (binding == nullptr || !binding->is_stunned()) return false;
  // Only on the ground and out of the ragdoll: an airborne or ragdolled
  // actor takes its stun when it lands.
  const actor* a = state != nullptr ? state->get_actor() : nullptr;
  // Both bits must be set; either one alone holds the stun back. An actor with no standing
  // interface skips this check.
  constexpr uint32_t on_floor = standing_interface::flag_allow_manage | standing_interface::flag_standing;
  const standing_interface* si = find_standing_interface(a);
  if (si != nullptr && (si->flags & on_floor) != on_floor) return false;
  return !biped_physics_running(a);
}

bool death_default_state_trans::evaluate(enhanced_state* state) {
  binding = bound_damage(state);
  return default_state_transition::evaluate(state);
}
bool death_default_state_trans::applies_to(enhanced_state* state) {
  return binding != nullptr && state_handles(state, EXIT_WITH_DEATH);
}
uint32_t death_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_DEATH; }
// Nothing is latched: it stays true for as long as the hit points are at 0 or below.
bool death_default_state_trans::condition(enhanced_state*, float) {
  return binding != nullptr && binding->hit_points.current <= 0;
}

