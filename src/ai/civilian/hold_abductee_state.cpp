/*
 * Drives the aggressor's hold on an abducted victim. Activation takes the victim over and starts a
 * delay; each frame then checks that the hold still stands and, when the walk timer has run out
 * between gotos, picks the next destination. Deactivation scares the victim, unhooks its animation
 * and may release it. segment, walk_leg and walk_timer carry the walk from one choice to the next,
 * while the victim is looked up afresh through the aggressor module, whose lock is held around
 * that work.
 */
#include "ai/civilian/hold_abductee_state.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/behaviours/patrol_search_states.h"
#include "ai/civilian/reactions/civilian_reactions.h"
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"
#include "ai/civilian/sidewalk_link.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/probes/sector_sampling.h"
#include "ai/data/state_graph.h"
#include "ai/teams/ai_team_relations.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/base/team_numbers.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t aggressor_kind = 16;
constexpr uint32_t aggressor_inode_name = mash_name_hash("ai_civilian_agressor_inode");
constexpr uint32_t als_inode_name = mash_name_hash("als_inode");
constexpr uint32_t voice_box_inode_name = mash_name_hash("voice_box_inode");
constexpr uint32_t hold_hostage_state_name = mash_name_hash("hold_hostage_state");
constexpr uint32_t law_group = ai_team_group_law;
// The threat level of a target the officer has seen.
constexpr uint32_t seen_threat = 4;
constexpr float walk_speed = 1.0f;
constexpr float walk_radius = 1.0f;
constexpr float random_min = 10.0f;
constexpr float random_max = 20.0f;
constexpr float random_clearance = 2.0f;
constexpr float random_pause = 2.0f;

// The aggressor module's own lock; a module of another class (a test's
// stand-in) is held by its parameter list's.
recursive_lock* aggressor_lock(info_node* aggressor) {
  if (ai_civilian_agressor_inode* a = as_aggressor_module(aggressor)) return &a->lock;
  return aggressor != nullptr ? &aggressor->params().lock : nullptr;
}

// What the abduction asks of the aggressor module (kind 16), which alone
// changes victim records: the found target's handle, the victim marked
// abducted, the victim let go. A module of another class has found no victim.
uint32_t module_found_target(info_node* m) {
  ai_civilian_agressor_inode* a = as_aggressor_module(m);
  return a != nullptr ? a->get_target()->handle : 0;
}
void module_mark_victim_abducted(info_node* m) {
  if (ai_civilian_agressor_inode* a = as_aggressor_module(m)) a->mark_victim_abducted();
}
void module_clear_target(info_node* m) {
  if (ai_civilian_agressor_inode* a = as_aggressor_module(m)) a->clear_target();
}

// A null entity gives the origin.
vector3d position_of(const entity_base* e) {
  vector3d at(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(at);
  return at;
}

float distance_sq(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length_squared(); }

// Null for no entity or for one that is not an actor, which must be ruled out before the cast;
// lookups can therefore be chained without testing the victim first.
ai_core* core_of(entity_base* e) {
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
}

void set_layer_category_requests(ai_core* core, bool on) {
  if (core != nullptr && core->locomotion_layer != nullptr) core->locomotion_layer->set_allow_als_category_request(on);
}

}  // namespace

int32_t abduction_next_entry(uint32_t n) {
  // The remainder skips entry 0, the way back: with n = 4, rand % 3 gives 0 to 2, and adding 1
  // gives entries 1 to 3.
  if (n >= 3) return 1 + static_cast<int32_t>(static_cast<uint32_t>(std::rand()) % (n - 1));
  if (n == 2) return 1;
  if (n == 1) return 0;
  return -1;
}

hold_abductee_state::~hold_abductee_state() { delete segment; }

// Only the timer is reset here; segment and walk_leg get their starting values in activate.
void hold_abductee_state::post_unmash() {
  sync_anim_state::post_unmash();
  walk_timer.reset();
}

void hold_abductee_state::release_members() { sync_anim_state::release_members(); }

// Resolved from the module's handle on each call, so the answer can change between calls; callers
// that act on the victim do so under the aggressor lock.
entity_base* hold_abductee_state::get_slave_entity() {
  info_node* aggressor = get_ai_core() != nullptr ? get_ai_core()->get_inode(aggressor_kind) : nullptr;
  return aggressor != nullptr ? entity_base_from_handle(module_found_target(aggressor)) : nullptr;
}

void hold_abductee_state::collect_required_inodes(std::vector<uint32_t>& list) {
  sync_anim_state::collect_required_inodes(list);
  for (uint32_t n : {aggressor_inode_name, als_inode_name, voice_box_inode_name}) string_hash_list_add_unique(list, n);
}

void hold_abductee_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                   uint32_t arg) {
  sync_anim_state::activate(m, n, previous, arg);
  ai_core* core = get_ai_core();
  if (core != nullptr) core->play_voice_line(string_hash("abduct").value);
  // Switched back on in deactivate, so the two calls must stay paired.
  set_layer_category_requests(core, false);
  info_node* aggressor = core != nullptr ? core->get_inode(aggressor_kind) : nullptr;
  if (aggressor != nullptr) {
    // One hold of the lock covers both reading the victim's state and marking it.
    recursive_lock_guard hold(aggressor_lock(aggressor));
    const int32_t victim = civilian_victim_state(civilian_module_of(core_of(get_slave_entity())));
    // A victim in another state keeps it, and unless that state is already abducted, the first
    // hold_frame ends with a failure.
    if (victim == civilian_victim::abduction_approached || victim == civilian_victim::hostage ||
        victim == civilian_victim::hostage_held)
      module_mark_victim_abducted(aggressor);
    // The victim's animation logic system follows the aggressor's.
    if (als_inode* victim_als = ai_core_als_of(core_of(get_slave_entity())))
      victim_als->set_partner(ai_core_als_of(core));
  }
  delete segment;
  // A null segment makes the first destination choice look for the nearest sidewalk link.
  segment = nullptr;
  walk_leg = 0;
  const float u = static_cast<float>(std::rand()) / 32767.0f * 2.0f - 1.0f;
  walk_timer.remaining = 1.5f + 0.75f * u;
}

uint32_t hold_abductee_state::frame_advance(float dt) {
  const uint32_t r = sync_anim_state::frame_advance(dt);
  // The hold runs only while the base state goes on; an exit code from the base wins.
  return r == NO_EXIT ? hold_frame(dt) : r;
}

uint32_t hold_abductee_state::hold_frame(float dt) {
  ai_core* core = get_ai_core();
  info_node* aggressor = core != nullptr ? core->get_inode(aggressor_kind) : nullptr;
  if (aggressor == nullptr) return EXIT_WITH_FAILURE;
  recursive_lock_guard hold(aggressor_lock(aggressor));
  entity_base* victim = get_slave_entity();
  info_node* record = civilian_module_of(core_of(victim));
  // Locks go aggressor first, then victim record, as in deactivate; swapping them in one place
  // could deadlock the two.
  civilian_record_guard hold_victim(record);
  if (victim == nullptr || civilian_victim_state(record) != civilian_victim::abducted) return EXIT_WITH_FAILURE;

  // An officer of the law who has seen the pair.
  if (combat_target_inode* combat = find_combat_target_module(core)) {
    // Only the combat module's current target is considered, not every officer nearby.
    ai_core* officer = core_of(combat->get_target_entity());
    const uint32_t team = ai_core_get_team(officer);
    if (officer != nullptr && combat->get_threat_level() >= seen_threat && team != no_team &&
        ai_team_in_group(team, law_group))
      return EXIT_WITH_TAKE_HOSTAGE;
  }

  // NO_EXIT means a goto is still running, and the timer stands still until it ends. With 1.0 left
  // and frames of 0.5, the second frame after the goto reaches 0 and chooses.
  if (core->locomotion_result != NO_EXIT) {
    walk_timer.remaining = std::max(0.0f, walk_timer.remaining - dt);
    if (walk_timer.remaining <= 0.0f) {
      const vector3d dest = choose_abduction_destination(core->locomotion_result != EXIT_WITH_SUCCESS);
      core->navigate_to(dest, walk_speed, walk_radius, false, true, false, false);
      // Along the sidewalk the next leg starts as soon as a goto ends.
      if (walk_leg == 2) walk_timer.remaining = random_float(random_pause);
    }
  }
  return NO_EXIT;
}

// When walk_leg is 1 and the last move succeeded, a valid segment is kept and its farther end
// comes next.
vector3d hold_abductee_state::choose_abduction_destination(bool last_move_failed) {
  ai_core* core = get_ai_core();
  vector3d dest = position_of(get_actor());
  if (segment == nullptr) {
    segment = new (std::nothrow) sidewalk_link(nearest_sidewalk_link(dest));
    // Starting at 1 skips the nearer end, so the first walk heads straight for the farther one.
    walk_leg = 1;
  } else if (segment->valid() && (walk_leg > 1 || last_move_failed)) {
    // The link search fills a shared result table, so the lock must last until the chosen entry
    // has been copied out.
    recursive_lock_guard hold(&sidewalk_link_results_lock);
    const int32_t entry = abduction_next_entry(sidewalk_links_from_node(*segment, false));
    // No continuing link at all: the walk goes on to random points.
    *segment = entry >= 0 ? sidewalk_link_results[entry] : sidewalk_link();
    walk_leg = 0;
  } else if (!segment->valid() && last_move_failed) {
    *segment = nearest_sidewalk_link(dest);
    // A failed move to a random point is the cue to look for a sidewalk again; after a successful
    // one the random walk continues.
    walk_leg = 0;
  }

  // segment can still be null here if the allocation failed, which also leads to a random point.
  if (segment == nullptr || !segment->valid()) {
    // dest is overwritten by the sampling, so the centre is passed as a copy.
    const vector3d at = dest;
    const bool flat = core != nullptr && core->locomotion_layer != nullptr && core->locomotion_layer->flatten_arrival != 0;
    sample_position_beyond(dest, at, at, random_min, random_max, 0.0f, two_pi, flat, false, random_clearance);
    walk_leg = 2;
  } else {
    const vector3d start = segment->get_start();
    const vector3d end = segment->get_end();
    // Measured from where the actor stands now; a tie counts the start as nearer. With walk_leg 0
    // and the start nearer, the test below picks the start; with walk_leg 1 it picks the end.
    const bool start_nearer = distance_sq(start, dest) <= distance_sq(end, dest);
    // The first leg on a segment goes to its nearer end, later ones to the
    // farther.
    dest = (walk_leg == 0) == start_nearer ? start : end;
    ++walk_leg;
  }
  if (core != nullptr) {
    // Preset to dest, so the point survives if the clamp writes nothing.
    vector3d clamped = dest;
    core->clamp_to_tether(dest, clamped, nullptr);
    dest = clamped;
  }
  return dest;
}

void hold_abductee_state::deactivate(const state_graph_node* next) {
  ai_core* core = get_ai_core();
  info_node* aggressor = core != nullptr ? core->get_inode(aggressor_kind) : nullptr;
  if (aggressor != nullptr) {
    recursive_lock_guard hold(aggressor_lock(aggressor));
    // Looked up before the target is cleared, since afterwards the module no longer leads to the
    // victim.
    entity_base* victim = get_slave_entity();
    ai_core* victim_core = core_of(victim);
    civilian_record_guard hold_victim(civilian_module_of(victim_core));
    if (victim_core != nullptr) {
      if (std_fear_inode* fear = find_fear_module(victim_core)) fear->break_morale(get_actor(), -1.0f);
      if (als_inode* victim_als = ai_core_als_of(victim_core)) victim_als->set_partner(nullptr);
    }
    // No next state at all also releases the victim.
    if (next == nullptr || next->class_hash != hold_hostage_state_name) module_clear_target(aggressor);
  }
  // Outside the module check, so requests are allowed again even when the aggressor module is
  // gone.
  set_layer_category_requests(core, true);
  delete segment;
  // Nulled so that the destructor does not delete it a second time.
  segment = nullptr;
  sync_anim_state::deactivate(next);
}

void bind_hold_abductee_state_class() { bind_state_class<hold_abductee_state>(); }
