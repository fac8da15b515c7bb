#include "ai/civilian/crimes/crime_approach_states.h"

#include "ai/civilian/crimes/crime_common.h"
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/names/state_exit_code.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t civilian_kind = 17;
// The victims a find state's search looks for before it ends.
constexpr int32_t wanted_victims = 2;
// The walk to the victim.
constexpr float approach_speed = 2.0f;
constexpr float approach_radius = 2.0f;

using A = ai_civilian_agressor_inode;

void stop(ai_core* core) {
  if (core != nullptr) core->stop_locomotion();
}

void walk_to(ai_core* core, const entity_base* victim) {
  if (core != nullptr) core->navigate_to(entity_abs_position(victim), approach_speed, approach_radius, false, true, false, false);
}

}  // namespace

const crime_approach hostage_approach{AGGRESSION_HOSTAGE,
                                      mash_name_hash("go_to_hostage_state"),
                                      mash_name_hash("hold_hostage_state"),
                                      &A::mark_victim_hostage_approached,
                                      &A::victim_is_hostage_approached,
                                      CIV_HOSTAGE_APPROACHED,
                                      true,
                                      true,
                                      false};
const crime_approach harassment_approach{AGGRESSION_HARASSMENT,
                                         mash_name_hash("go_to_harassment_victim_state"),
                                         mash_name_hash("harass_victim_state"),
                                         &A::mark_victim_harassment_approached,
                                         &A::victim_is_harassment_approached,
                                         CIV_HARASSMENT_APPROACHED,
                                         true,
                                         true,
                                         true};
const crime_approach beat_up_approach{AGGRESSION_BEAT_UP,
                                      mash_name_hash("civ_beat_up_goto_state"),
                                      mash_name_hash("civ_beat_up_state"),
                                      &A::mark_victim_beat_up_approached,
                                      &A::victim_is_beat_up_approached,
                                      CIV_BEAT_UP_APPROACHED,
                                      false,
                                      false,
                                      true};
const crime_approach abduction_approach{AGGRESSION_ABDUCTION,
                                        mash_name_hash("go_to_abductee_state"),
                                        mash_name_hash("hold_abductee_state"),
                                        &A::mark_victim_abduction_approached,
                                        &A::victim_is_abduction_approached,
                                        CIV_ABDUCTION_APPROACHED,
                                        true,
                                        true,
                                        false};

namespace {

// ---- find ----------------------------------------------------------------------------------------

// Claims the search unless the aggressor already has a found target.
void crime_find_activate(const crime_approach& crime, ai_core* core) {
  ai_civilian_agressor_inode* a = crime_aggressor_of(core);
  if (a == nullptr) return;
  // The test and the claim under one hold of the lock: another actor's job
  // may hand the module a target in between.
  recursive_lock_guard hold(&a->lock);
  if (a->get_target_entity() != nullptr) return;
  a->claim_victim_search(crime.mode, wanted_victims);
}

// The base frame's code `r` unless it is 106; else 1 for a victim this
// aggressor beats up (where the crime takes it), 2 when the aggressor's mode
// is another crime's, then 1 or 2 once the search has ended, else 106.
uint32_t crime_find_frame(const crime_approach& crime, ai_core* core, uint32_t r) {
  if (r != NO_EXIT) return r;
  ai_civilian_agressor_inode* a = crime_aggressor_of(core);
  if (a == nullptr) return EXIT_WITH_FAILURE;
  crime_lock hold(a);
  if (crime.takes_beaten && a->victim_is_beaten()) return EXIT_WITH_SUCCESS;
  if (a->mode != crime.mode) return EXIT_WITH_FAILURE;
  if (!a->search_finished_in(crime.mode)) return NO_EXIT;
  const bool found = a->get_target_entity() != nullptr && a->victim_is_claimable() &&
                     (crime.takes_beaten || !a->victim_is_beaten());
  return found ? EXIT_WITH_SUCCESS : EXIT_WITH_FAILURE;
}

// Unless the go-to state follows, the aggressor lets its target go.
void crime_find_deactivate(const crime_approach& crime, ai_core* core, const state_graph_node* next) {
  if (crime_next_is(next, {crime.go_to_state})) return;
  if (ai_civilian_agressor_inode* a = crime_aggressor_of(core)) a->clear_target();
}

// ---- go-to ---------------------------------------------------------------------------------------

// With a victim it may claim: the walk to it begins and the victim is
// marked approached; otherwise the actor stops.
void crime_go_to_activate(const crime_approach& crime, ai_core* core) {
  ai_civilian_agressor_inode* a = crime_aggressor_of(core);
  if (a == nullptr) {
    stop(core);
    return;
  }
  crime_lock hold(a);
  const entity_base* victim = a->get_target_entity();
  const bool beaten = victim != nullptr && a->victim_is_beaten();
  const bool accepted = victim != nullptr && (crime.takes_beaten ? a->victim_is_claimable() || beaten
                                                                 : a->victim_is_claimable() && !beaten);
  if (!accepted) {
    stop(core);
    return;
  }
  walk_to(core, victim);
  (a->*crime.mark_approached)();
}

// While the victim stays approached by this aggressor: `r`, with the walk
// sent on to where the victim now stands while it runs (106). Otherwise the
// actor stops: 2.
uint32_t crime_go_to_frame(const crime_approach& crime, ai_core* core, uint32_t r) {
  ai_civilian_agressor_inode* a = crime_aggressor_of(core);
  if (a != nullptr) {
    crime_lock hold(a);
    const entity_base* victim = a->get_target_entity();
    if (victim != nullptr && (a->*crime.is_approached)()) {
      // A victim that moves is followed.
      if (r == NO_EXIT) walk_to(core, victim);
      return r;
    }
  }
  stop(core);
  return EXIT_WITH_FAILURE;
}

// Unless the hold follows, the victim is scared (where the crime does) and
// let go.
void crime_go_to_deactivate(const crime_approach& crime, ai_core* core, const state_graph_node* next) {
  if (crime_next_is(next, {crime.hold_state})) return;
  ai_civilian_agressor_inode* a = crime_aggressor_of(core);
  if (a == nullptr) return;
  crime_lock hold(a);
  if (crime.scares_on_leave) crime_scare_victim(a);
  a->clear_target();
}

// ---- the victim's wait ---------------------------------------------------------------------------

// The victim runs full frames and stands still.
void crime_victim_wait_activate(const crime_approach&, ai_core* core) {
  if (core == nullptr) return;
  core->set_foreground(true);
  core->stop_locomotion();
}

// `r` unless 106; else, facing its aggressor or away from it, 1 once the
// record is no longer the crime's approached state, else 106.
uint32_t crime_victim_wait_frame(const crime_approach& crime, ai_core* core, uint32_t r) {
  if (r != NO_EXIT) return r;
  ai_civilian_inode* c = as_civilian_module(core != nullptr ? core->get_inode(civilian_kind) : nullptr);
  if (c == nullptr) return EXIT_WITH_SUCCESS;
  recursive_lock_guard hold(&c->lock);
  if (const entity_base* aggressor = entity_base_from_handle(c->aggressor)) {
    const vector3d own = entity_abs_position(core->get_actor());
    const vector3d theirs = entity_abs_position(aggressor);
    if (crime.faces_aggressor)
      crime_face_along(core, own, theirs);
    else
      crime_face_along(core, theirs, own);
  }
  return c->victim_state != crime.approached ? uint32_t{EXIT_WITH_SUCCESS} : uint32_t{NO_EXIT};
}

// The victim goes back to its ordinary frames.
void crime_victim_wait_deactivate(const crime_approach&, ai_core* core, const state_graph_node*) {
  if (core != nullptr) core->set_foreground(false);
}

// ---- the modules each family needs, beyond its base's ----

void crime_find_required(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, mash_name_hash("als_inode"));
  string_hash_list_add_unique(list, mash_name_hash("ai_civilian_agressor_inode"));
}
void crime_go_to_required(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, mash_name_hash("ai_civilian_agressor_inode"));
}
void crime_victim_wait_required(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, mash_name_hash("ai_civilian_inode"));
}

}  // namespace

// ---- the classes ---------------------------------------------------------------------------------

// Each member is its family's steps with its crime.
#define RUVADE_CRIME_BODIES(X, BASE, FAMILY, CRIME)                                                   \
  void X::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,    \
                   uint32_t arg) {                                                                   \
    BASE::activate(m, n, previous, arg);                                                             \
    crime_##FAMILY##_activate(CRIME, get_ai_core());                                                 \
  }                                                                                                  \
  void X::deactivate(const state_graph_node* next) {                                                 \
    crime_##FAMILY##_deactivate(CRIME, get_ai_core(), next);                                         \
    BASE::deactivate(next);                                                                          \
  }                                                                                                  \
  uint32_t X::frame_advance(float dt) { return crime_##FAMILY##_frame(CRIME, get_ai_core(), BASE::frame_advance(dt)); } \
  void X::collect_required_inodes(std::vector<uint32_t>& list) {                                     \
    BASE::collect_required_inodes(list);                                                             \
    crime_##FAMILY##_required(list);                                                                 \
  }
RUVADE_CRIME_BODIES(find_hostage_state, biped_idle_state, find, hostage_approach)
RUVADE_CRIME_BODIES(find_harassment_victim_state, biped_idle_state, find, harassment_approach)
RUVADE_CRIME_BODIES(find_civ_for_beat_up_state, biped_idle_state, find, beat_up_approach)
RUVADE_CRIME_BODIES(find_abductee_state, biped_idle_state, find, abduction_approach)
RUVADE_CRIME_BODIES(go_to_hostage_state, generic_wait_for_movement_state, go_to, hostage_approach)
RUVADE_CRIME_BODIES(go_to_harassment_victim_state, generic_wait_for_movement_state, go_to, harassment_approach)
RUVADE_CRIME_BODIES(civ_beat_up_goto_state, generic_wait_for_movement_state, go_to, beat_up_approach)
RUVADE_CRIME_BODIES(go_to_abductee_state, generic_wait_for_movement_state, go_to, abduction_approach)
RUVADE_CRIME_BODIES(wait_for_hostage_taker_state, biped_idle_state, victim_wait, hostage_approach)
RUVADE_CRIME_BODIES(wait_for_harasser_state, biped_idle_state, victim_wait, harassment_approach)
RUVADE_CRIME_BODIES(wait_for_abductor_state, biped_idle_state, victim_wait, abduction_approach)
#undef RUVADE_CRIME_BODIES

void bind_crime_approach_state_classes() {
  bind_state_class<find_hostage_state>();
  bind_state_class<find_harassment_victim_state>();
  bind_state_class<find_civ_for_beat_up_state>();
  bind_state_class<find_abductee_state>();
  bind_state_class<go_to_hostage_state>();
  bind_state_class<go_to_harassment_victim_state>();
  bind_state_class<civ_beat_up_goto_state>();
  bind_state_class<go_to_abductee_state>();
  bind_state_class<wait_for_hostage_taker_state>();
  bind_state_class<wait_for_harasser_state>();
  bind_state_class<wait_for_abductor_state>();
}
