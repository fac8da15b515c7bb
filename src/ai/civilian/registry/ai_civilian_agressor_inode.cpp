/*
 * Finds a civilian victim for a crime and keeps the claim on it. A search walks the civilian
 * registry with a cursor, turns candidates down by crime, range, tether, availability and
 * animation, and leaves the final rating to the base target search. The chosen target's civilian
 * module is then marked with a victim state as the crime proceeds. Aggressors are linked in a
 * global list, through which a civilian leaving the registry moves their cursors off itself. Where
 * locks nest, the module's own lock comes first, then the registry's read side or the victim's
 * lock.
 */
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"

#include <algorithm>

#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/civilian/registry/registry_links.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"
#include "interfaces/damage/damage_interface.h"

namespace {

// The aggressor's position may lie this far inside its tether's edge.
constexpr float tether_margin = 2.0f;

// The animation state a victim of the crime must know on layer 0; 0 for a
// mode that accepts no victim.
uint32_t victim_als_state(int32_t mode) {
  // Static so that the names are hashed once, on the first call, and not for every candidate
  // scored.
  static const uint32_t hostage_held = string_hash("Hostage_Held").value;
  static const uint32_t cower = string_hash("cower").value;
  static const uint32_t abductee_held = string_hash("Abductee_Held").value;
  switch (mode) {
    case AGGRESSION_HOSTAGE: return hostage_held;
    case AGGRESSION_BEAT_UP: return cower;
    case AGGRESSION_ABDUCTION:
    case AGGRESSION_HARASSMENT: return abductee_held;
    default: return 0;
  }
}

// The modes whose crimes take a victim (those victim_als_state names a state
// for), without the state's name.
bool mode_takes_victims(int32_t mode) {
  // Must name the same modes as victim_als_state. A mode missing here has all its candidates
  // rejected early; one missing there has them rejected by score_candidate.
  switch (mode) {
    case AGGRESSION_HOSTAGE:
    case AGGRESSION_BEAT_UP:
    case AGGRESSION_ABDUCTION:
    case AGGRESSION_HARASSMENT: return true;
    default: return false;
  }
}

// A module's actor as info_node::get_actor answers it, written out for the
// cursor's tests, which run for every civilian a step passes.
actor* actor_of(const info_node* m) {
  const ai_core* core = m->get_owner();
  return core != nullptr ? core->get_actor() : nullptr;
}

// The is_actor test guards the cast, so an entity that is not an actor gives null just as a null
// entity does.
ai_core* core_of(entity_base* e) {
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
}

}  // namespace

aggressor_list ai_aggressors{};

// Has to run while the civilian's next link is still valid, that is, before it is unlinked. With
// civilians A, B, C and a cursor on B, the cursor moves to C; on the last civilian it becomes
// null, which ends the walk. The aggressors' own locks are not taken: the walk uses its cursor
// under the registry's read side, which the leaving civilian's write side keeps out.
void aggressor_list_step_cursors_past(const ai_civilian_inode* civilian) {
  recursive_lock_guard hold(&ai_aggressors.lock);
  for (ai_civilian_agressor_inode* a = ai_aggressors.head; a != nullptr; a = a->next)
    if (a->cursor == civilian) a->cursor = civilian->next;
}

ai_civilian_agressor_inode* as_aggressor_module(info_node* m) {
  if (m == nullptr) return nullptr;
  const uint32_t h = ai_civilian_agressor_inode::mash_class_hash;
  return m->get_class_hash() == h || m->derives_from(h) ? static_cast<ai_civilian_agressor_inode*>(m) : nullptr;
}

// ---- life cycle ----------------------------------------------------------------------------------

ai_civilian_agressor_inode::ai_civilian_agressor_inode() : target_search_inode() {
  // The links and the cursor are set before join_list, because once the module is linked other
  // threads can reach it through the list.
  next = nullptr;
  prev = nullptr;
  list = nullptr;
  cursor = nullptr;
  mode = AGGRESSION_NONE;
  warned = 0;
  std::fill(std::begin(pad_125), std::end(pad_125), uint8_t{0});
  join_list();
}

ai_civilian_agressor_inode::~ai_civilian_agressor_inode() { leave_list(); }

void ai_civilian_agressor_inode::post_unmash() {
  target_search_inode::post_unmash();
  // Link values that came with the loaded data would describe a list this object is not in, so
  // they are cleared before it joins.
  next = nullptr;
  prev = nullptr;
  list = nullptr;
  {
    recursive_lock_guard hold(&lock);
    cursor = nullptr;
    mode = AGGRESSION_NONE;
    warned = 0;
  }
  // The list's lock is taken with the module's lock released: a civilian
  // that leaves holds the registry's write side and then takes the list's.
  join_list();
}

void ai_civilian_agressor_inode::release_members() {
  // Leaves before the base releases anything, so that nobody walking the list reaches a
  // half-released module.
  leave_list();
  target_search_inode::release_members();
}

void ai_civilian_agressor_inode::reset() {
  target_search_inode::reset();
  // Relinking a module that is still linked would corrupt the list: it
  // leaves first.
  leave_list();
  // While the module is out of the list, no leaving civilian can step its cursor along, so a
  // cursor must not be carried over to the rejoin.
  end_candidates();
  {
    recursive_lock_guard hold(&lock);
    mode = AGGRESSION_NONE;
  }
  join_list();
}

void ai_civilian_agressor_inode::join_list() {
  recursive_lock_guard hold(&ai_aggressors.lock);
  registry_append(ai_aggressors, this);
}

void ai_civilian_agressor_inode::leave_list() {
  recursive_lock_guard hold(&ai_aggressors.lock);
  registry_remove(ai_aggressors, this);
}

// ---- the search ----------------------------------------------------------------------------------

bool ai_civilian_agressor_inode::scan_step(float dt, bool forced) {
  // Both locks are held for the whole step, so the cursor's civilian cannot leave between two of
  // the candidate calls below. Those calls take the read side again, so it must allow nesting
  // within one thread.
  recursive_lock_guard hold(&lock);
  civilian_registry_read_guard read;
  return target_search_inode::scan_step(dt, forced);
}

void ai_civilian_agressor_inode::start_candidates() {
  civilian_registry_read_guard read;
  // An empty registry leaves the cursor null, which the calls below read as having no candidate.
  cursor = ai_civilians.head;
}

void ai_civilian_agressor_inode::next_candidate() {
  civilian_registry_read_guard read;
  if (cursor != nullptr) cursor = cursor->next;
}

bool ai_civilian_agressor_inode::candidate_is_self() {
  civilian_registry_read_guard read;
  return cursor != nullptr && actor_of(cursor) == actor_of(this);
}

uint32_t ai_civilian_agressor_inode::current_candidate() {
  civilian_registry_read_guard read;
  // A handle of 0 tells the search that the walk has passed the last civilian.
  return cursor != nullptr ? cursor->actor_handle() : 0;
}

void ai_civilian_agressor_inode::end_candidates() {
  civilian_registry_read_guard read;
  cursor = nullptr;
}

bool ai_civilian_agressor_inode::candidate_fails_early(const target_scan_limits& limits) {
  // Most of the registry stands beyond the search range, and score_candidate
  // rejects those (and any candidate of a mode without victims) before the
  // rating marks anything; the same test, on the same positions, here.
  // Whatever is left is scored in full.
  if (!mode_takes_victims(mode)) return true;
  const actor* a = cursor != nullptr ? actor_of(cursor) : nullptr;
  // Without both positions the range cannot be judged here, so the candidate is not rejected and
  // the full scoring decides.
  if (a == nullptr || limits.searcher == nullptr) return false;
  // Written as a negated less-than to match score_candidate exactly: with a range of 10, a
  // candidate at distance 10 is rejected because 100 < 100 is false, and so is one whose distance
  // is not a number.
  return !(vector3d_sub(entity_abs_position(a), limits.searcher_position).length_squared() <
           limits.max_range * limits.max_range);
}

// A running search for another crime is never taken over: while a hostage search runs, a beat-up
// claim returns false and changes nothing. A repeated claim for the same crime starts the scan
// again, and once a scan has stopped any crime may claim. The mode is set before the scan starts
// because scoring depends on it.
bool ai_civilian_agressor_inode::claim_victim_search(int32_t crime, int32_t wanted) {
  recursive_lock_guard hold(&lock);
  civilian_registry_read_guard read;
  if (is_scanning() && mode != crime) return false;
  mode = crime;
  start_scan(wanted, victim_search_flags);
  return true;
}

bool ai_civilian_agressor_inode::is_searching_in(int32_t crime) {
  recursive_lock_guard hold(&lock);
  return mode == crime && is_scanning();
}

// True means that the scan for this crime has stopped, not that it found a victim; the target has
// to be looked at for that. If another crime has the mode, both this and is_searching_in answer
// false.
bool ai_civilian_agressor_inode::search_finished_in(int32_t crime) {
  recursive_lock_guard hold(&lock);
  return mode == crime && !is_scanning();
}

// Steps, each failing with -1: the candidate resolves; it stands inside the
// aggressor's tether (margin 2); the mode names a crime; the candidate has
// a core; it is strictly nearer than the maximum range; its civilian module
// is available to this aggressor; its animation knows the crime's state on
// layer 0. Then the target search's own rating with the search's flags.
float ai_civilian_agressor_inode::score_candidate(target_hit_info& hit, float min_range, float max_range,
                                                  float min_height, float max_height, float fov_cos,
                                                  float vert_fov_cos, uint32_t kind) {
  entity_base* candidate = entity_base_from_handle(hit.handle);
  actor* self = get_actor();
  if (candidate == nullptr || self == nullptr) return -1.0f;
  const vector3d at = entity_abs_position(candidate);
  const ai_core* own = get_owner();
  // An aggressor without a core skips the tether test, and the candidate goes on to the remaining
  // ones.
  if (own != nullptr && !own->is_within_tether(at, tether_margin)) return -1.0f;
  const uint32_t als_state = victim_als_state(mode);
  if (als_state == 0) return -1.0f;
  ai_core* core = core_of(candidate);
  if (core == nullptr) return -1.0f;
  if (!(vector3d_sub(at, entity_abs_position(self)).length_squared() < max_range * max_range)) return -1.0f;
  // Kind 17 may be filled by a module of another class, so the result goes through the class check
  // before it is used as a civilian.
  ai_civilian_inode* civilian = as_civilian_module(core->get_inode(17));
  if (civilian == nullptr || !civilian->is_available_to(self->handle)) return -1.0f;
  const als_inode* als = ai_core_als_of(core);
  if (als == nullptr || !als->has_state(string_hash(als_state), 0)) return -1.0f;
  return target_search_inode::score_candidate(hit, min_range, max_range, min_height, max_height, fov_cos,
                                              vert_fov_cos, kind);
}

// Answers 0 on every path, so the result does not tell a caller whether the target was really
// dropped.
int32_t ai_civilian_agressor_inode::clear_target() {
  recursive_lock_guard hold(&lock);
  entity_base* t = get_target_entity();
  if (t == nullptr) return 0;
  const ai_core* core = core_of(t);
  // A hostage being held stays the target whatever asks.
  if (core != nullptr && (core->flags & ai_core_held_hostage) != 0) return 0;
  // The victim is found through the target, so it must be released before the base forgets the
  // target; the other way round, the civilian would stay bound to this aggressor.
  release_victim();
  stop_scan();
  mode = AGGRESSION_NONE;
  target_search_inode::clear_target();
  return 0;
}

// ---- the victim ----------------------------------------------------------------------------------

ai_civilian_inode* ai_civilian_agressor_inode::get_victim_module() {
  recursive_lock_guard hold(&lock);
  return civilian_module_of_entity(get_target_entity());
}

// Hands out the address of the victim's lock without taking it; null when the target has no
// civilian module.
recursive_lock* ai_civilian_agressor_inode::get_victim_lock() {
  ai_civilian_inode* v = get_victim_module();
  return v != nullptr ? &v->lock : nullptr;
}

bool ai_civilian_agressor_inode::victim_is_claimable() {
  recursive_lock_guard hold(&lock);
  ai_civilian_inode* v = get_victim_module();
  const actor* self = get_actor();
  if (v == nullptr) return false;
  // Held across both reads, so that availability and the aggressor's handle come from the same
  // moment of the record.
  recursive_lock_guard victim(&v->lock);
  return v->is_available() || (self != nullptr && v->aggressor == self->handle);
}

void ai_civilian_agressor_inode::release_victim() {
  recursive_lock_guard hold(&lock);
  ai_civilian_inode* v = get_victim_module();
  if (v == nullptr) return;
  recursive_lock_guard victim(&v->lock);
  const actor* self = get_actor();
  // Frees the civilian only from this aggressor's own claim. One that is already available, is in
  // a medical emergency or has meanwhile been bound to another aggressor stays as it is.
  if (!v->is_available() && v->victim_state != CIV_MEDICAL_EMERGENCY && self != nullptr &&
      entity_base_from_handle(v->aggressor) == self)
    v->release();
}

void ai_civilian_agressor_inode::kill_victim() {
  recursive_lock_guard hold(&lock);
  entity_base* t = get_target_entity();
  // The kill goes through the damage interface, with this actor passed along; a target without
  // that interface is left unharmed.
  if (damage_interface* d = t != nullptr ? damage_interface_of(t) : nullptr) d->set_hit_points(0, true, get_actor(), nullptr);
}

// Raised on the aggressor's own fear module, not on the victim's; without one nothing happens.
void ai_civilian_agressor_inode::make_spectacle() {
  std_fear_inode* fear = find_fear_module(get_owner());
  if (fear != nullptr) fear->on_fear_event(fear_event::scare_peds, nullptr, 1.0f);
}

// The common path of the marks below. The beaten state has its own call, which takes neither the
// bind flag nor the aggressor's handle. Without a victim the method returns early, so no spectacle
// is made either.
void ai_civilian_agressor_inode::write_victim(int32_t state, bool bind, bool spectacle) {
  {
    recursive_lock_guard hold(&lock);
    ai_civilian_inode* v = get_victim_module();
    if (v == nullptr) return;
    const actor* self = get_actor();
    if (state == CIV_BEATEN) {
      v->mark_beaten();
    } else {
      v->set_victim(state, bind, self != nullptr ? self->handle : 0);
    }
  }
  // Runs after the scope above has released the module's lock, so that handling the fear event
  // does not happen under it.
  if (spectacle) make_spectacle();
}

// True only for a victim in exactly this state whose recorded aggressor resolves to this actor;
// the same state under another aggressor's claim answers false.
bool ai_civilian_agressor_inode::victim_is(int32_t state) {
  recursive_lock_guard hold(&lock);
  ai_civilian_inode* v = get_victim_module();
  const actor* self = get_actor();
  return v != nullptr && self != nullptr && v->victim_state == state && entity_base_from_handle(v->aggressor) == self;
}

// In these marks, the approach steps pass bind as true and the later steps pass false, since the
// victim is expected to be bound by then. The two beat-up marks are the ones that make no
// spectacle.
void ai_civilian_agressor_inode::mark_victim_hostage_approached() { write_victim(CIV_HOSTAGE_APPROACHED, true, true); }
void ai_civilian_agressor_inode::mark_victim_hostage_held() { write_victim(CIV_HOSTAGE_HELD, false, true); }
void ai_civilian_agressor_inode::mark_victim_beat_up_approached() {
  write_victim(CIV_BEAT_UP_APPROACHED, true, false);
}
void ai_civilian_agressor_inode::mark_victim_beaten() { write_victim(CIV_BEATEN, false, false); }
void ai_civilian_agressor_inode::mark_victim_abduction_approached() {
  write_victim(CIV_ABDUCTION_APPROACHED, true, true);
}
void ai_civilian_agressor_inode::mark_victim_abducted() { write_victim(CIV_ABDUCTED, false, true); }
void ai_civilian_agressor_inode::mark_victim_harassment_approached() {
  write_victim(CIV_HARASSMENT_APPROACHED, true, true);
}
void ai_civilian_agressor_inode::mark_victim_harassed() { write_victim(CIV_HARASSED, false, true); }

// These compare against one exact state, so a hostage that is already held no longer counts as
// approached.
bool ai_civilian_agressor_inode::victim_is_hostage_approached() { return victim_is(CIV_HOSTAGE_APPROACHED); }
bool ai_civilian_agressor_inode::victim_is_hostage_held() { return victim_is(CIV_HOSTAGE_HELD); }
bool ai_civilian_agressor_inode::victim_is_beat_up_approached() { return victim_is(CIV_BEAT_UP_APPROACHED); }
bool ai_civilian_agressor_inode::victim_is_beaten() { return victim_is(CIV_BEATEN); }
bool ai_civilian_agressor_inode::victim_is_abduction_approached() { return victim_is(CIV_ABDUCTION_APPROACHED); }
bool ai_civilian_agressor_inode::victim_is_abducted() { return victim_is(CIV_ABDUCTED); }
bool ai_civilian_agressor_inode::victim_is_harassment_approached() { return victim_is(CIV_HARASSMENT_APPROACHED); }
bool ai_civilian_agressor_inode::victim_is_harassed() { return victim_is(CIV_HARASSED); }
