/*
 * Takes an actor into cover and holds him there, with the cover module's chosen marker as the
 * state shared between the steps. find_cover_state has the module search and waits for the result,
 * go_to_cover_state walks to the marker found, and the two idle states stay there until the cover
 * no longer holds. The states look the marker up anew through the module instead of keeping a
 * pointer, so a marker that has gone shows up as null. Their exit codes tell the state graph how a
 * step ended.
 */
#include "ai/behaviours/cover/cover_states.h"

#include "ai/behaviours/cover/ai_cover_inode.h"
#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/paths/ai_cover_marker.h"
#include "anim/als/als_variable_names.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t ready_for_attack = mash_name_hash("ready_for_attack");
// The walk to the marker.
constexpr float cover_walk_speed = 2.0f;
constexpr float cover_walk_radius = 1.0f;
// An idle actor keeps his cover only this near (squared) to its marker.
constexpr float holding_distance_sq = 1.0f;

vector3d position_of(const entity_base& e) {
  vector3d p;
  e.get_abs_position(p);
  return p;
}

// The lock spans the whole read and write back of the flag word, so a change made by another
// holder of the lock is not lost. An actor without the combat module has no flag to set.
void set_in_cover(ai_core* core, bool on) {
  cpu_combat_inode* cpu = ai_cpu_combat_of(core);
  if (cpu == nullptr) return;
  recursive_lock_guard own(&cpu->module_lock);
  if (on)
    cpu->state_word |= cpu_combat_in_cover_flag;
  else
    cpu->state_word &= ~cpu_combat_in_cover_flag;
}

}  // namespace

// ---- find cover ----

void find_cover_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  ai_core* core = get_ai_core();
  ai_cover_inode* cover = find_cover_module(core);
  // With a cover already chosen no search starts, and the first frame can answer success straight
  // away.
  if (cover == nullptr || cover->get_cover_marker() != nullptr) return;
  // From the engaged target, else from where the actor stands.
  combat_target_inode* ct = ai_combat_target_of(core);
  cover->search_from(ct != nullptr && ct->in_combat() ? ct->get_target_entity() : nullptr);
}

// An exit code from the idle comes first. The state itself only polls: the module's own frame
// walks the search on. When the marker list is empty the search has ended before this first runs,
// and the answer is failure.
uint32_t find_cover_state::frame_advance(float dt) {
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  const ai_cover_inode* cover = find_cover_module(get_ai_core());
  if (cover != nullptr && cover->is_searching()) return NO_EXIT;
  return cover != nullptr && cover->get_cover_marker() != nullptr ? uint32_t{EXIT_WITH_SUCCESS}
                                                                   : uint32_t{EXIT_WITH_FAILURE};
}

void find_cover_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, ai_cover_inode::mash_class_hash);
}

// ---- go to cover ----

void go_to_cover_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  // This names enhanced_state, not the direct base generic_wait_for_movement_state, so anything
  // that base does on activation is passed over; frame_advance does the same.
  enhanced_state::activate(m, n, previous, arg);
  ai_core* core = get_ai_core();
  if (core == nullptr) return;
  const ai_cover_inode* cover = find_cover_module(core);
  const ai_cover_marker* marker = cover != nullptr ? cover->get_cover_marker() : nullptr;
  // The marker's position is read once, here; a marker that moves later is not followed. Without a
  // marker the actor is halted, so that an earlier walk does not carry on.
  if (marker != nullptr)
    core->navigate_to(position_of(*marker), cover_walk_speed, cover_walk_radius, false, false, false, false);
  else
    core->stop_locomotion();
}

uint32_t go_to_cover_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  ai_core* core = get_ai_core();
  if (core == nullptr) return NO_EXIT;
  // The walk's result is read before the marker is looked up: an actor who has arrived succeeds
  // even if the marker went in the same frame, and the holding state then finds the cover gone.
  if (core->locomotion_result == EXIT_WITH_SUCCESS) return EXIT_WITH_SUCCESS;
  if (core->locomotion_result == EXIT_WITH_FAILURE) return EXIT_WITH_FAILURE;
  const ai_cover_inode* cover = find_cover_module(core);
  if (cover == nullptr || cover->get_cover_marker() == nullptr) {
    core->stop_locomotion();
    return EXIT_WITH_FAILURE;
  }
  return NO_EXIT;
}

void go_to_cover_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_wait_for_movement_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, ai_cover_inode::mash_class_hash);
}

// ---- holding cover ----

void cover_combat_idle_state::activate(state_machine* m, const state_graph_node* n,
                                       const state_graph_node* previous, uint32_t arg) {
  generic_combat_idle_state::activate(m, n, previous, arg);
  set_in_cover(get_ai_core(), true);
}

void cover_combat_idle_state::deactivate(const state_graph_node* next) {
  // Fetched before the base deactivates, so that clearing the flag does not depend on what
  // get_ai_core answers afterwards.
  ai_core* core = get_ai_core();
  generic_combat_idle_state::deactivate(next);
  set_in_cover(core, false);
}

void cover_combat_idle_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_combat_idle_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, ai_cover_inode::mash_class_hash);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

void cover_combat_idle_state::update_als_variables(als_inode* als) {
  generic_combat_idle_state::update_als_variables(als);
  // Comes after the idle's own variables, so where both write the same one the marker's value
  // stands.
  align_to_cover(als);
}

bool cover_combat_idle_state::is_ready_for_attack(float dt, combat_target_inode* ct, cpu_combat_inode* cpu) {
  if (!generic_combat_idle_state::is_ready_for_attack(dt, ct, cpu)) return false;
  // Only when the animation says the actor can fire from where he crouches:
  // without the variable he cannot.
  const als_inode* als = ai_core_als_of(get_ai_core());
  return als != nullptr && als->get_int_param(ready_for_attack, 0, 0, nullptr) > 0;
}

bool cover_combat_idle_state::align_to_cover(als_inode* als) {
  const ai_cover_inode* cover = find_cover_module(get_ai_core());
  const ai_cover_marker* marker = cover != nullptr ? cover->get_cover_marker() : nullptr;
  const actor* a = get_actor();
  if (als == nullptr || marker == nullptr || marker->get_cover_kind() == -1 || marker->world_po == nullptr ||
      a == nullptr || a->world_po == nullptr)
    return false;
  // Row 2 of a matrix is the facing, row 1 the up axis and row 3 the position. Up is taken from
  // the actor, so a tilted marker does not tilt him.
  const matrix4x4& mp = *marker->world_po;
  const matrix4x4& ap = *a->world_po;
  als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, vector3d(mp.m[2][0], mp.m[2][1], mp.m[2][2]), 0);
  als->set_vector_param(als_var::DESIRED_UP_VECTOR, vector3d(ap.m[1][0], ap.m[1][1], ap.m[1][2]), 0);
  als->set_vector_param(als_var::DESIRED_DESTINATION, vector3d(mp.m[3][0], mp.m[3][1], mp.m[3][2]), 0);
  return true;
}

// Turns the idle frame's code into the state's own. While the idle goes on, the marker is tested
// again every frame against the module's current threat position. The limit is squared: 0.8 units
// from the marker gives 0.64 and may stay, 1.2 gives 1.44 and fails. A marker that has gone is
// passed as null, which is never valid.
uint32_t cover_combat_idle_state::hold_cover(uint32_t code, bool keep_on_attack) {
  ai_cover_inode* cover = find_cover_module(get_ai_core());
  if (code == NO_EXIT) {
    if (cover != nullptr &&
        cover->is_cover_valid(cover->get_cover_marker(), cover->threat_position, holding_distance_sq))
      return NO_EXIT;
    code = EXIT_WITH_FAILURE;
  }
  // The actor attacks from his cover and comes back to it.
  if (keep_on_attack && code == EXIT_WITH_ATTACK) return code;
  if (cover != nullptr) {
    // The search is stopped first, or it could end later and choose a cover for a state already
    // left. Clearing the handle lets find_cover_state search again; with a cover still chosen it
    // would skip the search.
    cover->stop_search();
    cover->cover = 0;
  }
  return code;
}

uint32_t cover_combat_idle_state::frame_advance(float dt) {
  return hold_cover(generic_combat_idle_state::frame_advance(dt), true);
}

// Runs the plain idle's frame instead of the combat idle's, and with false an attack code gives
// the cover up like any other exit. Activation and deactivation are inherited, so the in-cover
// flag is set here too.
uint32_t cover_idle_state::frame_advance(float dt) { return hold_cover(biped_idle_state::frame_advance(dt), false); }

void bind_cover_state_classes() {
  bind_state_class<find_cover_state>();
  bind_state_class<go_to_cover_state>();
  bind_state_class<cover_combat_idle_state>();
  bind_state_class<cover_idle_state>();
}
