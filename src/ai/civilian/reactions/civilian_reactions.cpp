/*
 * Lets a civilian's victim state decide what follows a hit and runs the medical emergency. The
 * wounded and exploded states pass their base's exit code through civilian_reaction_exit, which
 * may redirect it after reading the civilian module. The emergency state enters its condition in
 * that same module and releases it on the way out. The victim state is read and changed here under
 * the module's lock, taken by the callers of the small record helpers.
 */
#include "ai/civilian/reactions/civilian_reactions.h"

#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/ai_world_services.h"
#include "ai/framework/states/state_factory.h"
#include "ai/names/state_exit_code.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t civilian_kind = 17;
constexpr uint32_t civilian_inode_name = mash_name_hash("ai_civilian_inode");
// A hospital this near the civilian ends its emergency.
constexpr float hospital_reach = 2.0f;

// The record helpers take no lock themselves; the caller must hold it. For a module of another
// class this one answers none and the other two do nothing.
int32_t record_victim_state(info_node* m) {
  const ai_civilian_inode* c = as_civilian_module(m);
  return c != nullptr ? c->victim_state : civilian_victim::none;
}
void record_enter_medical_emergency(info_node* m) {
  if (ai_civilian_inode* c = as_civilian_module(m)) c->enter_medical_emergency(0);
}
void record_release(info_node* m) {
  if (ai_civilian_inode* c = as_civilian_module(m)) c->release();
}

}  // namespace

bool civilian_resume_wander(info_node* civilian) {
  const ai_civilian_inode* c = as_civilian_module(civilian);
  return c != nullptr && c->resume_wander != 0;
}

uint32_t civilian_wander_flags(info_node* wander) {
  // The class is confirmed, exactly or by derivation, before the static_cast; anything else, null
  // included, gives 0.
  const bool is_wander = wander != nullptr && (wander->get_class_hash() == ai_wander_inode::mash_class_hash ||
                                               wander->derives_from(ai_wander_inode::mash_class_hash));
  return is_wander ? static_cast<const ai_wander_inode*>(wander)->get_flags() : 0;
}


info_node* civilian_module_of(ai_core* core) { return core != nullptr ? core->get_inode(civilian_kind) : nullptr; }

// The civilian module's own lock; a module of another class (a test's
// stand-in) is held by its parameter list's.
recursive_lock* civilian_record_lock(info_node* civilian) {
  if (ai_civilian_inode* c = as_civilian_module(civilian)) return &c->lock;
  return civilian != nullptr ? &civilian->params().lock : nullptr;
}

// The lock is chosen once and kept, so the destructor releases the one entered here. A null module
// has no lock, and both ends then do nothing.
civilian_record_guard::civilian_record_guard(info_node* civilian) : lock(civilian_record_lock(civilian)) {
  if (lock != nullptr) recursive_lock_enter(lock);
}
civilian_record_guard::~civilian_record_guard() {
  if (lock != nullptr) recursive_lock_release(lock);
}

int32_t civilian_victim_state(info_node* civilian) {
  // Tested first because a null module has no lock to hand to the guard.
  if (civilian == nullptr) return civilian_victim::none;
  recursive_lock_guard hold(civilian_record_lock(civilian));
  return record_victim_state(civilian);
}

// Only an ending reaction of a living, beaten civilian is redirected: its EXIT_WITH_SUCCESS
// becomes EXIT_WITH_BEAT_UP_VICTIM. NO_EXIT passes through, so the reaction plays to its end
// first, and a dead civilian keeps the base's code.
uint32_t civilian_reaction_exit(ai_core* core, uint32_t r) {
  if (r == NO_EXIT) return r;
  const actor* a = core != nullptr ? core->get_actor() : nullptr;
  if (a == nullptr || !a->is_alive()) return r;
  return civilian_victim_state(civilian_module_of(core)) == civilian_victim::beaten ? uint32_t{EXIT_WITH_BEAT_UP_VICTIM}
                                                                                    : r;
}

// ---- the hit reactions ----

uint32_t civilian_wounded_state::frame_advance(float dt) {
  return civilian_reaction_exit(get_ai_core(), wounded_state::frame_advance(dt));
}

void civilian_wounded_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, civilian_inode_name);
}

uint32_t civilian_exploded_state::frame_advance(float dt) {
  return civilian_reaction_exit(get_ai_core(), exploded_state::frame_advance(dt));
}

void civilian_exploded_state::collect_required_inodes(std::vector<uint32_t>& list) {
  fall_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, civilian_inode_name);
}

// ---- the medical emergency ----

void medical_emergency_idle_state::activate(state_machine* m, const state_graph_node* n,
                                            const state_graph_node* previous, uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  info_node* civilian = civilian_module_of(get_ai_core());
  if (civilian == nullptr) return;
  // One hold covers both the test and the change, so no other holder of the lock can alter the
  // state between them. A civilian already in an emergency is not entered a second time.
  recursive_lock_guard hold(civilian_record_lock(civilian));
  if (record_victim_state(civilian) != civilian_victim::medical_emergency) record_enter_medical_emergency(civilian);
}

uint32_t medical_emergency_idle_state::frame_advance(float dt) {
  info_node* civilian = civilian_module_of(get_ai_core());
  // Failure is the answer when the victim state is no longer the emergency; the base state is then
  // not advanced.
  uint32_t r = EXIT_WITH_FAILURE;
  if (civilian_victim_state(civilian) == civilian_victim::medical_emergency) {
    r = biped_idle_state::frame_advance(dt);
    // The local position: the world one on foot, beside the carrier while
    // the civilian is carried to the hospital.
    const actor* a = get_actor();
    // The hospital is looked for only while the base has no exit of its own, so arrival never
    // replaces a base code. Row 3 of the matrix holds the translation.
    if (r == NO_EXIT && a != nullptr && a->local_po != nullptr) {
      const vector3d at(a->local_po->m[3][0], a->local_po->m[3][1], a->local_po->m[3][2]);
      if (ai_world().hospital_near(at, hospital_reach)) r = EXIT_WITH_SUCCESS;
    }
    if (r == NO_EXIT) return r;
  }
  if (civilian != nullptr) {
    // Reached on each exit, whether by arrival, by the base's code or by a changed victim state,
    // so the record is released in all three cases.
    recursive_lock_guard hold(civilian_record_lock(civilian));
    record_release(civilian);
  }
  return r;
}

void bind_civilian_reaction_state_classes() {
  bind_state_class<civilian_wounded_state>();
  bind_state_class<civilian_exploded_state>();
  bind_state_class<medical_emergency_idle_state>();
}
