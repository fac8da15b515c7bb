/*
 * Runs the aggressor's side of a harassment as a synchronised animation with its victim.
 * Activation claims the victim's record and hooks its animation before the pair starts; a frame
 * then runs the pair first and the harassment's own checks after it; deactivation scares and
 * unhooks the victim and decides whether it stays bound. The aggressor module carries the target
 * between these steps, and its lock is taken before the victim's record is read.
 */
#include "ai/civilian/crimes/harassment_states.h"

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/crimes/crime_common.h"
#include "ai/civilian/reactions/civilian_reactions.h"
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/targets/ai_simple_target.h"
#include "anim/als/animation_logic_system.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/measures/entity_position.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t aggressor_kind = 16;
constexpr uint32_t aggressor_inode_name = mash_name_hash("ai_civilian_agressor_inode");
constexpr uint32_t als_inode_name = mash_name_hash("als_inode");
constexpr uint32_t voice_box_inode_name = mash_name_hash("voice_box_inode");
// The states that take a harassed victim over still bound to the aggressor.
constexpr uint32_t escalation_states[] = {mash_name_hash("hold_abductee_state"), mash_name_hash("hold_hostage_state"),
                                          mash_name_hash("civ_beat_up_state")};
// The harassment cannot end by proximity before this much time in the state.
constexpr float settle_time = 1.0f;
constexpr float threat_distance = 5.0f;

als::animation_logic_system* als_system_of(const ai_core* core) {
  const als_inode* als = ai_core_als_of(core);
  return als != nullptr ? als->get_system() : nullptr;
}

// The entries are passed one by one, so a state added to escalation_states has no effect until it
// is added here as well. Without a next state the answer is false, and a harassed victim is let
// go.
bool leads_to_escalation(const state_graph_node* next) {
  return crime_next_is(next, {escalation_states[0], escalation_states[1], escalation_states[2]});
}

}  // namespace

entity_base* harassment_threat(ai_core* aggressor) {
  // A combat target module that has no target at the moment does not end the search: the hero is
  // used then too.
  if (combat_target_inode* ct = ai_combat_target_of(aggressor))
    if (entity_base* target = ct->get_target_entity()) return target;
  return entity_base_from_handle(get_hero_target()->handle);
}

entity_base* harass_victim_state::get_slave_entity() {
  ai_civilian_agressor_inode* aggressor = crime_aggressor_of(get_ai_core());
  return aggressor != nullptr ? aggressor->get_target_entity() : nullptr;
}

void harass_victim_state::collect_required_inodes(std::vector<uint32_t>& list) {
  sync_anim_state::collect_required_inodes(list);
  for (uint32_t n : {aggressor_inode_name, als_inode_name, voice_box_inode_name}) string_hash_list_add_unique(list, n);
}

void harass_victim_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                   uint32_t arg) {
  // The take-over comes before the pair starts: the machine names the core
  // before the base activation binds the state to it.
  ai_core* core = m != nullptr ? m->get_ai_core() : nullptr;
  if (ai_civilian_agressor_inode* aggressor = crime_aggressor_of(core)) {
    recursive_lock_guard own(&aggressor->lock);
    if (ai_core* victim = ai_core_of(aggressor->get_target_entity())) {
      bool take_over;
      {
        // This guard ends with the block, before mark_victim_harassed takes the lock for itself. A
        // victim in some other state, such as approached for a beat-up, is not claimed, and
        // harass_frame then fails on its first run.
        civilian_record_guard record(aggressor->get_victim_module());
        take_over = aggressor->victim_is_harassment_approached() || aggressor->victim_is_abducted() ||
                    aggressor->victim_is_abduction_approached();
      }
      // The writer takes the victim's lock itself and then draws the crowd.
      if (take_over) aggressor->mark_victim_harassed();
      als::animation_logic_system* own_system = als_system_of(core);
      als::animation_logic_system* victim_system = als_system_of(victim);
      if (own_system != nullptr && victim_system != nullptr) victim_system->set_hook(own_system, 0);
    }
  }
  sync_anim_state::activate(m, n, previous, arg);
  if (core != nullptr) core->play_voice_line(string_hash("harass_victim").value);
}

uint32_t harass_victim_state::frame_advance(float dt) {
  const uint32_t r = sync_anim_state::frame_advance(dt);
  // An exit of the pair's animation is passed on as it is; the harassment is checked while the
  // pair still runs.
  return r == NO_EXIT ? harass_frame() : r;
}

uint32_t harass_victim_state::harass_frame() {
  ai_core* core = get_ai_core();
  ai_civilian_agressor_inode* aggressor = crime_aggressor_of(core);
  if (aggressor == nullptr) return EXIT_WITH_FAILURE;
  recursive_lock_guard own(&aggressor->lock);
  civilian_record_guard record(aggressor->get_victim_module());
  if (aggressor->get_target_entity() == nullptr || !aggressor->victim_is_harassed()) return EXIT_WITH_FAILURE;
  entity_base* threat = harassment_threat(core);
  // With nobody to watch, the harassment runs on and the aggressor is not turned here.
  if (threat == nullptr) return NO_EXIT;
  const vector3d at = entity_abs_position(threat);
  core->face_point(at, 0.0f);
  const float d2 = vector3d_sub(at, entity_abs_position(get_actor())).length_squared();
  // Both limits are strict and the distance is compared squared: at 5 the test is 25 < 25 and
  // fails, at 4.99 it is about 24.9 < 25 and passes. Frames of 0.5 and 0.5 make exactly 1 second,
  // which is still too early.
  if (get_time_in_state() > settle_time && d2 < threat_distance * threat_distance) return EXIT_WITH_SUCCESS;
  return NO_EXIT;
}

void harass_victim_state::deactivate(const state_graph_node* next) {
  ai_civilian_agressor_inode* aggressor = crime_aggressor_of(get_ai_core());
  if (aggressor != nullptr) {
    recursive_lock_guard own(&aggressor->lock);
    civilian_record_guard record(aggressor->get_victim_module());
    // The scare and the unhooking reach the victim through the aggressor's target, so they have to
    // come before clear_target below.
    if (ai_core* victim = ai_core_of(aggressor->get_target_entity())) {
      if (std_fear_inode* fear = find_fear_module(victim)) fear->break_morale(get_actor(), -1.0f);
      if (als::animation_logic_system* victim_system = als_system_of(victim)) victim_system->set_hook(nullptr, 0);
    }
    // A victim this aggressor holds or approaches for another crime stays
    // with that crime.
    const bool bound_elsewhere = aggressor->victim_is_beat_up_approached() || aggressor->victim_is_beaten() ||
                                 aggressor->victim_is_hostage_approached() || aggressor->victim_is_hostage_held() ||
                                 aggressor->victim_is_abduction_approached() || aggressor->victim_is_abducted();
    // Both conditions must hold to let go: a harassed victim is freed when biped_idle_state
    // follows but kept for civ_beat_up_state, while a beaten one is kept whatever follows.
    if (!leads_to_escalation(next) && !bound_elsewhere) aggressor->clear_target();
  }
  sync_anim_state::deactivate(next);
}

void bind_harassment_state_classes() { bind_state_class<harass_victim_state>(); }
