/*
 * Keeps what an actor needs to fight and be fought: its current target, who may engage it, who is
 * hostile to it and who holds it in a grapple. Modules link themselves into one world list on
 * construction, which the engagement passes and the candidate cursor walk. Engagers are added to a
 * target's list as waiting, and update() then sorts them and decides who is engaged, writing the
 * result to a flag on each engager. Destruction takes a module out of the world list and out of
 * the lists of the others, since these hold plain pointers. Tunable values live in the parameters
 * and are read by hashed name.
 */
#include "ai/behaviours/combat_target_inode.h"

#include <algorithm>
#include <cmath>

#include "ai/core/ai_core.h"
#include "ai/core/ai_flag_set.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

namespace {

struct param_names {
  uint32_t threat_capacity = compute_string_hash("threat_capacity");
  uint32_t current_threat_level = compute_string_hash("current_threat_level");
  uint32_t threat_value = compute_string_hash("threat_value");
  uint32_t engagement_capacity = compute_string_hash("engagement_capacity");
  uint32_t engagement_weight = compute_string_hash("engagement_weight");
  uint32_t slim_target_distance = compute_string_hash("slim_target_distance");
  uint32_t targeting_weight = compute_string_hash("targeting_weight");
  uint32_t on_screen = compute_string_hash("on_screen");
  uint32_t force_target = compute_string_hash("force_target");
  uint32_t desired_target = compute_string_hash("desired_target");
  uint32_t auto_scan = compute_string_hash("auto_scan");
};

// Built on the first call, so the hashing is done once and does not depend on the start-up order
// of other globals.
const param_names& names() {
  static const param_names n;
  return n;
}

int32_t engage_flag_index() {
  // Looked up once and kept for the life of the program, so the first call needs the flag
  // dictionary to be ready.
  static const int32_t index = ai_flag_dictionary::instance()->find(compute_string_hash("engage_flag"), true);
  return index;
}

// The world list of combat targets. Its lock is taken last: the cursor
// operations run under their module's lock, and nothing that holds this
// lock takes a module's.
recursive_lock world_list_lock{};
combat_target_inode* world_list_head = nullptr;

// A handle can be set and yet name nothing any more, so it must be non-zero and still resolve.
bool names_an_entity(const info_node* node, uint32_t name) {
  uint32_t handle = 0;
  node->params().get_entity(&handle, name, 0, nullptr);
  return handle != 0 && entity_base_from_handle(handle) != nullptr;
}

actor* actor_of(const combat_target_inode* node) { return node != nullptr ? node->get_actor() : nullptr; }

// The handle must lead back to this same object, so an actor whose handle no longer resolves to it
// does not count.
bool actor_alive(const actor* a) { return a != nullptr && entity_from_handle(a->handle) == a && a->is_alive(); }

}  // namespace

// ---- engagement list ----------------------------------------------------------------------------

engagement_list::engagement_list(combat_target_inode* list_owner)
    : count(0), owner(list_owner), reservists_begin(slots), end(slots), reserved{0, 0, 0}, dropped(0) {
  std::fill(std::begin(slots), std::end(slots), nullptr);
}

// Slots keep their old pointers; the bounds alone say which are valid, so readers must stay below
// `end`.
void engagement_list::clear() {
  recursive_lock_guard hold(&lock);
  count = 0;
  reservists_begin = slots;
  end = slots;
}

// A new engager is appended behind `end` with the engaged bound left alone, so it waits until
// update() admits it. Adding one that is already listed succeeds without a second entry.
bool engagement_list::add(combat_target_inode* engager) {
  if (engager == nullptr) return false;
  recursive_lock_guard hold(&lock);
  for (combat_target_inode** at = slots; at != end; ++at)
    if (*at == engager) return true;
  if (count >= capacity) {
    // Refusals for lack of room are counted; a null engager is not.
    ++dropped;
    return false;
  }
  slots[count++] = engager;
  end = slots + count;
  return true;
}

// Closes the gap in place and keeps both groups in order. With four entries of which two are
// engaged, removing index 1 leaves three, one of them engaged.
void engagement_list::remove(const combat_target_inode* engager) {
  recursive_lock_guard hold(&lock);
  combat_target_inode** engaged_end = reservists_begin;
  combat_target_inode** out = slots;
  for (combat_target_inode** at = slots; at != end; ++at) {
    if (*at == engager) {
      // Compared with the old bound, which stays untouched until the loop is done; moving it
      // earlier would misjudge later slots.
      if (at < reservists_begin) --engaged_end;
      continue;
    }
    *out++ = *at;
  }
  // Clears the places freed at the tail, so no pointer to the removed module stays behind.
  for (combat_target_inode** at = out; at != end; ++at) *at = nullptr;
  count = static_cast<uint32_t>(out - slots);
  reservists_begin = engaged_end;
  end = out;
}

// Works on a local copy with weight and distance read once, so the sort does not go back to the
// parameters for each comparison.
void engagement_list::update() {
  struct entry {
    combat_target_inode* node;
    int32_t weight;
    float distance;
  };
  const param_names& n = names();
  recursive_lock_guard hold(&lock);
  entry entries[capacity];
  uint32_t kept = 0;
  for (combat_target_inode** at = slots; at != end; ++at) {
    combat_target_inode* e = *at;
    // Engagers that are dead or have no actor drop out here and take no share of the capacity.
    if (e == nullptr || !actor_alive(actor_of(e))) continue;
    entries[kept++] = entry{e, static_cast<int32_t>(e->params().get_int(n.engagement_weight, 1, nullptr)),
                            e->params().get_float(n.slim_target_distance, -1.0f, nullptr)};
  }
  std::sort(entries, entries + kept, [](const entry& a, const entry& b) {
    // Heavier engagers come first, nearer ones within a weight. One without a distance reads -1
    // and goes ahead of any measured, non-negative distance.
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.distance < b.distance;
  });
  for (uint32_t i = 0; i < capacity; ++i) slots[i] = i < kept ? entries[i].node : nullptr;
  count = kept;
  // Without an owner, or without the parameter, the limit is 3.
  const int64_t limit = owner != nullptr ? owner->params().get_int(n.engagement_capacity, 3, nullptr) : 3;
  int64_t sum = 0;
  uint32_t admitted = 0;
  const int32_t flag = engage_flag_index();
  for (uint32_t i = 0; i < kept; ++i) {
    sum += entries[i].weight;
    // The running sum has to stay below the limit, not reach it. With a limit of 3 and weights 1,
    // 1, 1 the sums are 1, 2 and 3, so two are engaged and the third waits.
    const bool engaged = sum < limit;
    if (engaged) admitted = i + 1;
    ai_flag_set* flags = ai_core_basic_flags(entries[i].node->get_owner());
    // Written for the waiting ones too, so an engager that loses its place has its flag cleared.
    if (flags != nullptr) flags->set(flag, engaged);
  }
  // Engaged entries end where the waiting ones begin, which is the split the accessors hand out.
  reservists_begin = slots + admitted;
  end = slots + kept;
}

// ---- construction -------------------------------------------------------------------------------

combat_target_inode::combat_target_inode() {
  // Linked at the head under the list lock, so a walk from the head meets the newest module first.
  recursive_lock_guard hold(&world_list_lock);
  next_combat_target = world_list_head;
  world_list_head = this;
}

combat_target_inode::~combat_target_inode() {
  {
    // One hold covers both the clean-up and the unlinking, so no other walk sees the module half
    // removed.
    recursive_lock_guard hold(&world_list_lock);
    for (combat_target_inode* m = world_list_head; m != nullptr; m = m->next_combat_target) {
      if (m == this) continue;
      // A cursor resting here moves to the successor. This must come before the link is cleared
      // below, or that walk would end early.
      if (m->cursor == this) m->cursor = next_combat_target;
      // No list of another actor keeps a module that is gone: the ordering
      // and the threat upkeep read their members.
      if (m->engagement != nullptr) m->engagement->remove(this);
      m->remove_hostile(this);
    }
    // Walks the links instead of the modules, so removing the head needs no case of its own.
    for (combat_target_inode** link = &world_list_head; *link != nullptr; link = &(*link)->next_combat_target) {
      if (*link != this) continue;
      *link = next_combat_target;
      break;
    }
    next_combat_target = nullptr;
  }
  // Deleted after the unlinking, when the world passes can no longer reach it.
  delete engagement;
  engagement = nullptr;
}

combat_target_inode* combat_target_inode::list_head() {
  recursive_lock_guard hold(&world_list_lock);
  return world_list_head;
}

void combat_target_inode::set_owner(ai_core* core) {
  // Only a module whose core is on team 0 gets a list. It is made once and kept over later owner
  // changes; without it the engagement calls do nothing or return null, zero or false.
  if (core != nullptr && core->team == 0 && engagement == nullptr) engagement = new engagement_list(this);
  target_search_inode::set_owner(core);
}

// Asks for a frame in pass 0 alone, when the base wants one, a target or a forced or desired one
// still resolves, or the actor is alive and may scan. An "auto_scan" of 0 turns the last reason
// off; absent, it reads 10.
bool combat_target_inode::wants_frame(uint32_t pass) const {
  if (pass != 0) return false;
  if (target_search_inode::wants_frame(pass)) return true;
  if (target.handle != 0 && entity_base_from_handle(target.handle) != nullptr) return true;
  const param_names& n = names();
  if (names_an_entity(this, n.force_target) || names_an_entity(this, n.desired_target)) return true;
  return actor_alive(get_actor()) && params().get_int(n.auto_scan, 10, nullptr) != 0;
}

void combat_target_inode::frame_advance(float dt) {
  recursive_lock_guard hold(&lock);
  // A quick test that skips the call when nobody holds the grapple; the callee checks again under
  // the grapple lock.
  if (grapple_holder != 0) validate_grapple_holder();
  target_search_inode::frame_advance(dt);
}

// ---- target -------------------------------------------------------------------------------------

void combat_target_inode::set_target(const target_hit_info& hit) {
  recursive_lock_guard hold(&lock);
  // The base stores the hit first, since the entity read next comes from what it stored.
  target_search_inode::set_target(hit);
  entity_base* e = get_target_entity();
  if (e == nullptr) {
    target_status = 0;
    return;
  }
  target_status = status_seen;
  // Notes where the target stood when it was set.
  e->get_abs_position(record.position);
}

int32_t combat_target_inode::clear_target() {
  recursive_lock_guard hold(&lock);
  target_status = 0;
  return target_search_inode::clear_target();
}

uint32_t combat_target_inode::get_threat_level() {
  recursive_lock_guard hold(&lock);
  return target_status;
}

// A handle of 0 clears the wish, while one that no longer resolves is ignored and the earlier wish
// kept.
void combat_target_inode::set_desired_target(uint32_t handle) {
  recursive_lock_guard hold(&lock);
  entity_base* e = handle != 0 ? entity_base_from_handle(handle) : nullptr;
  if (handle != 0 && e == nullptr) return;
  params().set_entity(names().desired_target, handle);
  // The base's test: any current target, engaged or not, stays.
  if (e != nullptr && !target_search_inode::has_target()) set_target(target_hit_info(handle));
}

// ---- grapple lock -------------------------------------------------------------------------------

void combat_target_inode::set_grapple_lock(uint32_t attacker, bool lock_it) {
  recursive_lock_guard hold(&grapple_lock);
  // A holder whose entity is gone counts as none, so the grapple can be taken over without an
  // explicit release.
  const bool held = grapple_holder != 0 && entity_base_from_handle(grapple_holder) != nullptr;
  if (held) {
    // Only the holder can let go. Requests by others, to take or to release, change nothing while
    // it lasts.
    if (grapple_holder == attacker && !lock_it) grapple_holder = 0;
    return;
  }
  if (lock_it) grapple_holder = attacker;
}

uint32_t combat_target_inode::get_grapple_holder() {
  recursive_lock_guard hold(&grapple_lock);
  return grapple_holder;
}

// The holder keeps the grapple while it is alive and its own basic module aims at this actor;
// failing any of these, the lock is dropped.
void combat_target_inode::validate_grapple_holder() {
  recursive_lock_guard hold(&grapple_lock);
  if (grapple_holder == 0) return;
  entity_base* holder = entity_base_from_handle(grapple_holder);
  bool keeps = false;
  if (holder != nullptr && holder->is_alive()) {
    ai_core* core = ai_core_of(holder);
    ai_basic_inode* basic = core != nullptr ? ai_get_basic_inode(core) : nullptr;
    if (basic != nullptr) {
      // The first of slots 2 and 13 that targets an actor is used, otherwise 11. Slot 11 has not
      // been tested by then, hence the second check below.
      const int32_t slot = basic->target_is_actor(2) ? 2 : (basic->target_is_actor(13) ? 13 : 11);
      entity_base* aim = basic->target_is_actor(slot) ? basic->get_target_entity(slot) : nullptr;
      keeps = aim != nullptr && aim == static_cast<entity_base*>(get_actor());
    }
  }
  if (!keeps) grapple_holder = 0;
}

// ---- hostile list -------------------------------------------------------------------------------

void combat_target_inode::add_hostile(combat_target_inode* other) {
  if (other == nullptr) return;
  const param_names& n = names();
  recursive_lock_guard hold(&hostiles_lock);
  // Leaving early for a known hostile keeps its threat from being counted twice.
  if (std::find(hostiles.begin(), hostiles.end(), other) != hostiles.end()) return;
  const int64_t value = other->params().get_int(n.threat_value, 0, nullptr);
  const int64_t level = params().get_int(n.current_threat_level, 0, nullptr);
  // The level grows by the other's threat value: a level of 1 and a value of 2 give 3. An absent
  // value adds 0.
  params().set_int(n.current_threat_level, static_cast<int32_t>(level + value));
  hostiles.push_back(other);
}

// Returns false for a module that is not listed, so the destructor can call it on every other
// module without asking first.
bool combat_target_inode::remove_hostile(combat_target_inode* other) {
  recursive_lock_guard hold(&hostiles_lock);
  auto it = std::find(hostiles.begin(), hostiles.end(), other);
  if (it == hostiles.end()) return false;
  hostiles.erase(it);
  return true;
}

bool combat_target_inode::is_on_hostile_list(const combat_target_inode* other) {
  recursive_lock_guard hold(&hostiles_lock);
  return std::find(hostiles.begin(), hostiles.end(), other) != hostiles.end();
}

uint32_t combat_target_inode::hostile_count() {
  recursive_lock_guard hold(&hostiles_lock);
  return static_cast<uint32_t>(hostiles.size());
}

bool combat_target_inode::has_threat_capacity(int32_t threat) const {
  const int64_t current = params().get_int(names().current_threat_level, 0, nullptr);
  // Reaching the capacity is allowed. With a capacity of 2 and a level of 1, a threat of 1 fits
  // and one of 2 does not. The sum is taken in 64 bits, so it cannot overflow.
  return current + threat <= get_threat_capacity();
}

// ---- engagement ---------------------------------------------------------------------------------

bool combat_target_inode::add_engager(combat_target_inode* engager) {
  return engagement != nullptr && engagement->add(engager);
}

void combat_target_inode::clear_engagement() {
  if (engagement != nullptr) engagement->clear();
}

void combat_target_inode::update_engagement() {
  if (engagement != nullptr) engagement->update();
}

// Engaged entries run from here up to engaged_end(), waiting ones from there up to waiting_end().
// Without a list all three are null, so both ranges are empty. They point into the list itself, so
// a later change to it alters what they cover.
combat_target_inode** combat_target_inode::engaged_begin() const {
  return engagement != nullptr ? engagement->slots : nullptr;
}
combat_target_inode** combat_target_inode::engaged_end() const {
  return engagement != nullptr ? engagement->reservists_begin : nullptr;
}
combat_target_inode** combat_target_inode::waiting_end() const {
  return engagement != nullptr ? engagement->end : nullptr;
}
int32_t combat_target_inode::engaged_count() const {
  return engagement != nullptr ? static_cast<int32_t>(engagement->reservists_begin - engagement->slots) : 0;
}
// Before the first update() after a clear, everyone added counts as waiting.
int32_t combat_target_inode::waiting_count() const {
  return engagement != nullptr ? static_cast<int32_t>(engagement->end - engagement->reservists_begin) : 0;
}

// Begins a round: lists are emptied here, engagers then add themselves, and
// combat_targets_update_engagement() ranks them. Updating before the adds would admit nobody.
void combat_targets_clear_engagement() {
  recursive_lock_guard hold(&world_list_lock);
  for (combat_target_inode* m = world_list_head; m != nullptr; m = m->next_combat_target) m->clear_engagement();
}

void combat_targets_update_engagement() {
  recursive_lock_guard hold(&world_list_lock);
  for (combat_target_inode* m = world_list_head; m != nullptr; m = m->next_combat_target) m->update_engagement();
}

// ---- world list cursor --------------------------------------------------------------------------

void combat_target_inode::start_candidates() {
  // Each module has its own cursor, so several can walk the world list at once. The walk includes
  // the module itself.
  recursive_lock_guard hold(&world_list_lock);
  cursor = world_list_head;
}

combat_target_inode* combat_target_inode::next_in_list() {
  recursive_lock_guard hold(&world_list_lock);
  // At the end the cursor stays null until start_candidates() sets it back to the head.
  if (cursor != nullptr) cursor = cursor->next_combat_target;
  return cursor;
}

// Gives 0 at the end of the walk and also for a module without an actor, so 0 alone does not mean
// the walk is over.
uint32_t combat_target_inode::current_candidate() {
  const actor* a = cursor != nullptr ? cursor->get_actor() : nullptr;
  return a != nullptr ? a->handle : 0u;
}

// ---- candidate order ----------------------------------------------------------------------------

bool combat_target_inode::hit_before(uint32_t mode, const target_hit_info& a, const target_hit_info& b) {
  // With neither of the low two mode bits set, scores are ignored and the higher value goes first.
  if ((mode & 3u) == 0) return a.value > b.value;
  const bool a_rated = a.score != target_hit_score_unset;
  const bool b_rated = b.score != target_hit_score_unset;
  // A candidate with a score goes before one without, whichever direction the mode sorts in.
  if (a_rated != b_rated) return a_rated;
  // Bit 0 puts the higher score first, and wins if both bits are set; bit 1 alone puts the lower
  // first. Scores of 0.50000 and 0.50005 are too close to tell apart, so the value decides.
  if (a_rated && std::fabs(a.score - b.score) >= 0.0001f) return (mode & 1u) != 0 ? a.score > b.score : a.score < b.score;
  return a.value > b.value;
}

void combat_target_inode::sort_candidates(std::vector<target_hit_info>& hits) const {
  // Copied once, so the mode cannot change between two comparisons of the same sort.
  const uint32_t mode = sort_mode;
  // Scores within 0.0001 are equal, which is no strict order: a merge sort
  // stays within the range whatever the comparisons answer.
  std::stable_sort(hits.begin(), hits.end(),
            [mode](const target_hit_info& a, const target_hit_info& b) { return hit_before(mode, a, b); });
}

// ---- parameters ---------------------------------------------------------------------------------

int32_t combat_target_inode::get_threat_capacity() const {
  return static_cast<int32_t>(params().get_int(names().threat_capacity, 2, nullptr));
}
void combat_target_inode::set_threat_capacity(int32_t n) { params().set_int(names().threat_capacity, n); }
void combat_target_inode::set_threat_value(int32_t n) { params().set_int(names().threat_value, n); }
void combat_target_inode::set_engagement_capacity(int32_t n) { params().set_int(names().engagement_capacity, n); }
// Stores the distance that engagement_list::update() uses to order engagers of equal weight.
void combat_target_inode::set_target_distance(float d) { params().set_float(names().slim_target_distance, d); }
int32_t combat_target_inode::get_targeting_weight() const {
  return static_cast<int32_t>(params().get_int(names().targeting_weight, 1, nullptr));
}
void combat_target_inode::set_targeting_weight(int32_t n) { params().set_int(names().targeting_weight, n); }
// A module that was never given the parameter counts as off screen.
bool combat_target_inode::is_on_screen() const { return params().get_int(names().on_screen, 0, nullptr) != 0; }
