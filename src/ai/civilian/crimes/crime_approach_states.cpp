#include "ai/civilian/crimes/crime_approach_states.h"

#include "ai/civilian/crimes/crime_common.h"
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/core/ai_core.h"
#include "ai/core/state_factory.h"
#include "ai/names/state_exit_code.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t civilian_kind = 17;
// The victims a find state's search looks for before it ends.
constexpr int32_t wanted_victims = 2;
// The walk to the victim.
constexpr float approach_speed = 2.0f;
constexpr float approach_radius = 2.0f;

using A = ai_civilian_agressor_inode;

vector3d position_of(const entity_base* e) {
  vector3d at(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(at);
  return at;
}

void stop(ai_core* core) {
  if (core != nullptr) core->stop_locomotion();
}

void walk_to(ai_core* core, const entity_base* victim) {
  if (core != nullptr) core->navigate_to(position_of(victim), approach_speed, approach_radius, false, true, false, false);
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

// ---- find ----------------------------------------------------------------------------------------

void crime_find_activate(const crime_approach& crime, ai_core* core) {
  ai_civilian_agressor_inode* a = crime_aggressor_of(core);
  if (a == nullptr) return;
  // The test and the claim under one hold of the lock: another actor's job
  // may hand the module a target in between.
  recursive_lock_guard hold(&a->lock);
  if (a->get_target_entity() != nullptr) return;
  a->claim_victim_search(crime.mode, wanted_victims);
}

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

void crime_find_deactivate(const crime_approach& crime, ai_core* core, const state_graph_node* next) {
  if (crime_next_is(next, {crime.go_to_state})) return;
  if (ai_civilian_agressor_inode* a = crime_aggressor_of(core)) a->clear_target();
}

// ---- go-to ---------------------------------------------------------------------------------------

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

void crime_go_to_deactivate(const crime_approach& crime, ai_core* core, const state_graph_node* next) {
  if (crime_next_is(next, {crime.hold_state})) return;
  ai_civilian_agressor_inode* a = crime_aggressor_of(core);
  if (a == nullptr) return;
  crime_lock hold(a);
  if (crime.scares_on_leave) crime_scare_victim(a);
  a->clear_target();
}

// ---- the victim's wait ---------------------------------------------------------------------------

void crime_victim_wait_activate(ai_core* core) {
  if (core == nullptr) return;
  core->set_foreground(true);
  core->stop_locomotion();
}

uint32_t crime_victim_wait_frame(const crime_approach& crime, ai_core* core, uint32_t r) {
  if (r != NO_EXIT) return r;
  ai_civilian_inode* c = as_civilian_module(core != nullptr ? core->get_inode(civilian_kind) : nullptr);
  if (c == nullptr) return EXIT_WITH_SUCCESS;
  recursive_lock_guard hold(&c->lock);
  if (const entity_base* aggressor = entity_base_from_handle(c->aggressor)) {
    const vector3d own = position_of(core->get_actor());
    const vector3d theirs = position_of(aggressor);
    if (crime.faces_aggressor)
      crime_face_along(core, own, theirs);
    else
      crime_face_along(core, theirs, own);
  }
  return c->victim_state != crime.approached ? uint32_t{EXIT_WITH_SUCCESS} : uint32_t{NO_EXIT};
}

void crime_victim_wait_deactivate(ai_core* core) {
  if (core != nullptr) core->set_foreground(false);
}

// ---- the classes ---------------------------------------------------------------------------------

#define RUVADE_CRIME_FIND_BODIES(X, CRIME)                                                           \
  void X::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,    \
                   uint32_t arg) {                                                                   \
    biped_idle_state::activate(m, n, previous, arg);                                                 \
    crime_find_activate(CRIME, get_ai_core());                                                       \
  }                                                                                                  \
  void X::deactivate(const state_graph_node* next) {                                                 \
    crime_find_deactivate(CRIME, get_ai_core(), next);                                               \
    biped_idle_state::deactivate(next);                                                              \
  }                                                                                                  \
  uint32_t X::frame_advance(float dt) {                                                              \
    return crime_find_frame(CRIME, get_ai_core(), biped_idle_state::frame_advance(dt));              \
  }                                                                                                  \
  void X::collect_required_inodes(std::vector<uint32_t>& list) {                                     \
    biped_idle_state::collect_required_inodes(list);                                                 \
    string_hash_list_add_unique(list, mash_name_hash("als_inode"));                                  \
    string_hash_list_add_unique(list, mash_name_hash("ai_civilian_agressor_inode"));                 \
  }
RUVADE_CRIME_FIND_BODIES(find_hostage_state, hostage_approach)
RUVADE_CRIME_FIND_BODIES(find_harassment_victim_state, harassment_approach)
RUVADE_CRIME_FIND_BODIES(find_civ_for_beat_up_state, beat_up_approach)
RUVADE_CRIME_FIND_BODIES(find_abductee_state, abduction_approach)
#undef RUVADE_CRIME_FIND_BODIES

#define RUVADE_CRIME_GO_TO_BODIES(X, CRIME)                                                          \
  void X::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,    \
                   uint32_t arg) {                                                                   \
    generic_wait_for_movement_state::activate(m, n, previous, arg);                                  \
    crime_go_to_activate(CRIME, get_ai_core());                                                      \
  }                                                                                                  \
  void X::deactivate(const state_graph_node* next) {                                                 \
    crime_go_to_deactivate(CRIME, get_ai_core(), next);                                              \
    generic_wait_for_movement_state::deactivate(next);                                               \
  }                                                                                                  \
  uint32_t X::frame_advance(float dt) {                                                              \
    return crime_go_to_frame(CRIME, get_ai_core(), generic_wait_for_movement_state::frame_advance(dt)); \
  }                                                                                                  \
  void X::collect_required_inodes(std::vector<uint32_t>& list) {                                     \
    string_hash_list_add_unique(list, mash_name_hash("ai_civilian_agressor_inode"));                 \
  }
RUVADE_CRIME_GO_TO_BODIES(go_to_hostage_state, hostage_approach)
RUVADE_CRIME_GO_TO_BODIES(go_to_harassment_victim_state, harassment_approach)
RUVADE_CRIME_GO_TO_BODIES(civ_beat_up_goto_state, beat_up_approach)
RUVADE_CRIME_GO_TO_BODIES(go_to_abductee_state, abduction_approach)
#undef RUVADE_CRIME_GO_TO_BODIES

#define RUVADE_CRIME_VICTIM_WAIT_BODIES(X, CRIME)                                                    \
  void X::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,    \
                   uint32_t arg) {                                                                   \
    biped_idle_state::activate(m, n, previous, arg);                                                 \
    crime_victim_wait_activate(get_ai_core());                                                       \
  }                                                                                                  \
  void X::deactivate(const state_graph_node* next) {                                                 \
    biped_idle_state::deactivate(next);                                                              \
    crime_victim_wait_deactivate(get_ai_core());                                                     \
  }                                                                                                  \
  uint32_t X::frame_advance(float dt) {                                                              \
    return crime_victim_wait_frame(CRIME, get_ai_core(), biped_idle_state::frame_advance(dt));       \
  }                                                                                                  \
  void X::collect_required_inodes(std::vector<uint32_t>& list) {                                     \
    biped_idle_state::collect_required_inodes(list);                                                 \
    string_hash_list_add_unique(list, mash_name_hash("ai_civilian_inode"));                          \
  }
RUVADE_CRIME_VICTIM_WAIT_BODIES(wait_for_hostage_taker_state, hostage_approach)
RUVADE_CRIME_VICTIM_WAIT_BODIES(wait_for_harasser_state, harassment_approach)
RUVADE_CRIME_VICTIM_WAIT_BODIES(wait_for_abductor_state, abduction_approach)
#undef RUVADE_CRIME_VICTIM_WAIT_BODIES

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
