/*
 * Runs both sides of a beating: three aggressor states layered on the ordinary combat states, and
 * one idle state for the victim. The idle's entry claims the victim and makes it the combat
 * target. From then on the idle and the move-to-attack state recheck the claim each frame after
 * their base has run, while the blows add no frame check of their own. The two sides meet in the
 * victim's civilian record, which the aggressor's module changes and the victim's state reads.
 * Each exit hook looks at the next node to decide what to release before its base is deactivated.
 */
#include "ai/civilian/crimes/beat_up_states.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/crimes/crime_common.h"
#include "ai/civilian/reactions/civilian_reactions.h"
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/teams/ai_team_relations.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/random.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/measures/entity_position.h"
#include "interfaces/base/team_numbers.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t aggressor_kind = 16;
// The slot passed to get_inode; the hashed names below go into the required-module lists and the
// next-state test.
constexpr uint32_t civilian_kind = 17;
constexpr uint32_t aggressor_inode_name = mash_name_hash("ai_civilian_agressor_inode");
constexpr uint32_t civilian_inode_name = mash_name_hash("ai_civilian_inode");
constexpr uint32_t als_inode_name = mash_name_hash("als_inode");
constexpr uint32_t voice_box_inode_name = mash_name_hash("voice_box_inode");
// These two must spell the state classes' names exactly. A mismatch would still compile, but the
// idle would then free a victim that the next state expects to hold.
constexpr uint32_t take_hostage_state_name = mash_name_hash("take_hostage_state");
constexpr uint32_t abduction_state_name = mash_name_hash("abduction_state");
// The threat level of a target the aggressor has seen.
constexpr uint32_t seen_threat = 4;
constexpr float escape_chance = 0.5f;
constexpr float escape_fear_time = 2.0f;
constexpr float escape_fear_time_var = 2.0f;

// Moving between the three aggressor states keeps the fight as it is.
bool next_is_beat_up(const state_graph_node* next) {
  // A null next node, when the machine ends, matches none of these and so counts as leaving the
  // fight.
  return crime_next_is(next, {civ_beat_up_state::mash_class_hash, civ_beat_up_move_to_attack_state::mash_class_hash,
                        civ_beat_up_cpu_combat_state::mash_class_hash});
}

// The victim beaten by this aggressor: under its lock and the victim's.
bool victim_beaten(ai_civilian_agressor_inode* aggressor, const entity_base** victim) {
  // The aggressor's lock comes first because the victim's module is looked up through it; the
  // idle's activation takes the two in the same order. Both are released on return, so the callers
  // only compare the victim pointer and don't follow it.
  recursive_lock_guard own(&aggressor->lock);
  civilian_record_guard held(aggressor->get_victim_module());
  *victim = aggressor->get_target_entity();
  return *victim != nullptr && aggressor->victim_is_beaten();
}

// What the move-to-attack and the combat-brain states do when the fight
// ends.
void leave_beat_up(ai_core* core, const state_graph_node* next) {
  if (next_is_beat_up(next)) return;
  if (ai_civilian_agressor_inode* aggressor = crime_aggressor_of(core)) aggressor->clear_target();
  if (combat_target_inode* ct = ai_combat_target_of(core)) ct->set_desired_target(0);
}

void add_crime_modules(std::vector<uint32_t>& list) {
  for (uint32_t n : {aggressor_inode_name, als_inode_name, voice_box_inode_name}) string_hash_list_add_unique(list, n);
}

}  // namespace

// A draw of 0 gives 2 s, and 32767 gives 4 s.
float beat_up_flee_delay() { return 3.0f + (static_cast<float>(std::rand()) / 32767.0f * 2.0f - 1.0f); }

// ---- the fight's idle ----

void civ_beat_up_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  generic_combat_idle_state::activate(m, n, previous, arg);
  ai_core* core = get_ai_core();
  ai_civilian_agressor_inode* aggressor = crime_aggressor_of(core);
  if (aggressor == nullptr) return;
  // Only the handle leaves the locked scope. It stays 0 when there is no target entity, which
  // clears the desired target.
  uint32_t victim = 0;
  {
    recursive_lock_guard own(&aggressor->lock);
    civilian_record_guard held(aggressor->get_victim_module());
    if (entity_base* v = aggressor->get_target_entity()) {
      // A victim bound to another aggressor is left unmarked but still becomes the desired target;
      // the next frame then ends the fight, since it isn't beaten.
      if (!aggressor->victim_is_beaten() && aggressor->victim_is_claimable()) aggressor->mark_victim_beaten();
      victim = v->handle;
    }
  }
  // The combat target module's own lock is never taken inside the crime's.
  if (combat_target_inode* ct = ai_combat_target_of(core)) ct->set_desired_target(victim);
}

uint32_t civ_beat_up_state::frame_advance(float dt) {
  const uint32_t r = generic_combat_idle_state::frame_advance(dt);
  ai_core* core = get_ai_core();
  ai_civilian_agressor_inode* aggressor = crime_aggressor_of(core);
  const entity_base* victim = nullptr;
  // Tested before the base's result, so a lost victim overrides whatever exit the combat idle
  // gave.
  if (aggressor == nullptr || !victim_beaten(aggressor, &victim)) return EXIT_WITH_THREAT_LOST;
  if (r != NO_EXIT) return r;
  combat_target_inode* ct = ai_combat_target_of(core);
  // From here r is NO_EXIT, so returning it continues the fight. Police at level 3 are ignored; at
  // level 4 they lead to a hostage taking.
  if (ct == nullptr || !ct->has_target() || ct->get_threat_level() < seen_threat) return r;
  entity_base* opponent = ct->get_target_entity();
  if (opponent == nullptr || opponent == victim || !opponent->is_actor()) return r;
  const uint32_t team = ai_core_get_team(ai_core_of(opponent));
  // An actor of no team skips the group lookup and ends the fight as a lost threat, like a gang
  // member.
  if (team != no_team && ai_team_in_group(team, ai_team_group_law)) return EXIT_WITH_TAKE_HOSTAGE;
  return EXIT_WITH_THREAT_LOST;
}

void civ_beat_up_state::deactivate(const state_graph_node* next) {
  if (!next_is_beat_up(next)) {
    ai_core* core = get_ai_core();
    // A hostage taking or an abduction takes the beaten victim along.
    if (!crime_next_is(next, {take_hostage_state_name, abduction_state_name}))
      if (ai_civilian_agressor_inode* aggressor = crime_aggressor_of(core)) aggressor->clear_target();
    // Dropped even when the victim stays bound for a hostage taking or an abduction.
    if (combat_target_inode* ct = ai_combat_target_of(core)) ct->set_desired_target(0);
  }
  generic_combat_idle_state::deactivate(next);
}

void civ_beat_up_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_combat_idle_state::collect_required_inodes(list);
  add_crime_modules(list);
  string_hash_list_add_unique(list, combat_target_inode::mash_class_hash);
}

// ---- the step before a blow ----

uint32_t civ_beat_up_move_to_attack_state::frame_advance(float dt) {
  const uint32_t r = generic_move_to_attack_state::frame_advance(dt);
  ai_core* core = get_ai_core();
  ai_civilian_agressor_inode* aggressor = crime_aggressor_of(core);
  const entity_base* victim = nullptr;
  if (aggressor == nullptr || !victim_beaten(aggressor, &victim)) return EXIT_WITH_THREAT_LOST;
  combat_target_inode* ct = ai_combat_target_of(core);
  entity_base* target = ct != nullptr ? ct->get_target_entity() : nullptr;
  // Stricter than the idle: neither threat level nor actor type matters, so even a crate at level
  // 1 ends the step. No target at all is accepted.
  if (target != nullptr && target != victim) return EXIT_WITH_THREAT_LOST;
  return r;
}

void civ_beat_up_move_to_attack_state::deactivate(const state_graph_node* next) {
  leave_beat_up(get_ai_core(), next);
  generic_move_to_attack_state::deactivate(next);
}

void civ_beat_up_move_to_attack_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_move_to_attack_state::collect_required_inodes(list);
  add_crime_modules(list);
}

// ---- the blows ----

void civ_beat_up_cpu_combat_state::deactivate(const state_graph_node* next) {
  leave_beat_up(get_ai_core(), next);
  cpu_combat_state::deactivate(next);
}

void civ_beat_up_cpu_combat_state::collect_required_inodes(std::vector<uint32_t>& list) {
  cpu_combat_state::collect_required_inodes(list);
  add_crime_modules(list);
}

// ---- the victim ----

void civ_beat_up_victim_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                        uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  flee_timer = beat_up_flee_delay();
  // Clears a scare left from before, so the victim starts out unafraid.
  if (std_fear_inode* fear = find_fear_module(get_ai_core())) fear->reset_morale();
}

uint32_t civ_beat_up_victim_state::frame_advance(float dt) {
  const uint32_t r = biped_idle_state::frame_advance(dt);
  if (r != NO_EXIT) return r;
  ai_core* core = get_ai_core();
  ai_civilian_inode* record = core != nullptr ? as_civilian_module(core->get_inode(civilian_kind)) : nullptr;
  if (record == nullptr) return EXIT_WITH_SUCCESS;
  // Held to the end of the frame, so the aggressor and the victim state are read as one; the fear
  // module's lock is taken inside it.
  recursive_lock_guard held(&record->lock);
  entity_base* aggressor = entity_base_from_handle(record->aggressor);
  // A victim at (3, 0, 4) with its aggressor at the origin faces (-0.6, 0, -0.8). If the handle
  // finds no entity the turn is skipped, but the timer still runs.
  if (aggressor != nullptr) crime_face_along(core, entity_abs_position(get_actor()), entity_abs_position(aggressor));
  if (record->victim_state != CIV_BEAT_UP_APPROACHED && record->victim_state != CIV_BEATEN) return EXIT_WITH_SUCCESS;
  // One frame makes at most one attempt, however long it is: 2.3 s left and a 4 s step stop at 0.
  flee_timer = std::max(0.0f, flee_timer - dt);
  if (flee_timer > 0.0f) return NO_EXIT;
  // A draw of 16383 escapes and 16384 does not. A null fear pointer below stands for either a
  // failed draw or a victim with no fear module.
  const bool escapes = static_cast<float>(std::rand()) / 32767.0f < escape_chance;
  std_fear_inode* fear = escapes ? find_fear_module(core) : nullptr;
  if (fear != nullptr) {
    // Scares the victim for 2 to 4 s. It has to come before the requests are cleared, or they
    // could be raised again.
    fear->break_morale(aggressor, escape_fear_time + random_float(escape_fear_time_var));
    // The escape is this state's exit, not a flee or cower the fear
    // transition would start on its own.
    recursive_lock_guard hold(&fear->lock);
    fear->flee_requested = 0;
    fear->cower_requested = 0;
  }
  // Redrawn after success and failure alike; left at 0, the timer would allow an attempt on every
  // frame.
  flee_timer = beat_up_flee_delay();
  return fear != nullptr ? uint32_t{EXIT_WITH_FLEE} : uint32_t{NO_EXIT};
}

void civ_beat_up_victim_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  // The fear module isn't added here, which is why its lookups are checked for null; without one
  // the victim stays until its record changes.
  string_hash_list_add_unique(list, civilian_inode_name);
}

void bind_beat_up_state_classes() {
  bind_state_class<civ_beat_up_state>();
  bind_state_class<civ_beat_up_move_to_attack_state>();
  bind_state_class<civ_beat_up_cpu_combat_state>();
  bind_state_class<civ_beat_up_victim_state>();
}
