// The target search module: its target, its scan over the subclass's
// candidates and the threat rating by team.

#include "ai/behaviours/target_search/target_search_inode.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/behaviours/target_search/target_validity.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/behaviours/target_search/target_rating.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"

// Indexed directly by team number in rate_threat, so the order of the entries is part of the data:
// inserting or moving one changes the weight of the teams after it. A rating depends on the
// difference between the candidate's weight and the searcher's own.
const float ai_team_threat_weights[20] = {
    1.0f,   // TEAM_QUELLAN
    0.75f,  // TEAM_POLICE
    0.75f,  // TEAM_VARNOK
    0.1f,   // TEAM_CIVILIAN
    0.1f,   // TEAM_HIDDEN_SYMBIOTE
    1.0f,   // TEAM_BOSS
    0.1f,  0.1f, 0.1f, 0.1f,  // the four gangs
    0.1f,                     // TEAM_OLD_TIME
    0.1f,  0.1f,              // TEAM_HARLEM_A, TEAM_HARLEM_B
    0.1f,                     // TEAM_DOSTAN
    0.1f,  0.1f,              // TEAM_SYMBIOTE, TEAM_SYMBIOTE_POD
    0.1f,  0.1f,              // TEAM_SPECIAL_A, TEAM_SPECIAL_B
    0.1f,                     // TEAM_HATE_ALL
    0.01f,                    // TEAM_TRUE_NEUTRAL
};

namespace {

// Matches the last slot of the weight table, index 19.
constexpr uint32_t team_true_neutral = 19;

// Accepts null so that rate_threat can pass on a candidate that did not resolve.
ai_core* core_of_entity(entity_base* e) { return e != nullptr ? ai_core_of(e) : nullptr; }

uint32_t param(const char* name) { return compute_string_hash(name); }

// Every step reads its two cones, and they seldom change: the last answer is
// kept, per thread, for the degrees it was computed from.
float fov_cos(float degrees) {
  // No number equals the first: the first read always computes.
  thread_local float last_degrees = std::numeric_limits<float>::quiet_NaN();
  thread_local float last_cos = 0.0f;
  if (degrees != last_degrees) {
    // The parameter is the full opening angle, while the cone tests compare against the cosine of
    // the angle from the axis, hence the half: 90 degrees becomes cos(45), about 0.707.
    last_cos = std::cos(degrees * 0.5f * radians_per_degree);
    last_degrees = degrees;
  }
  return last_cos;
}

}  // namespace

const matrix4x4& target_hit_transform(const target_hit_info& hit) {
  // Static because the function returns a reference, which must outlive the call when there is no
  // entity transform to refer to.
  static const matrix4x4 identity = [] {
    matrix4x4 m;
    m.set_identity();
    return m;
  }();
  entity_base* e = entity_base_from_handle(hit.handle);
  // The result refers to the entity's own matrix, so it shows later changes to that matrix and
  // must not be kept beyond its life; copy it to hold a snapshot.
  return e != nullptr && e->world_po != nullptr ? *e->world_po : identity;
}

bool entity_is_true_neutral_ai(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return false;
  ai_core* core = ai_core_of(e);
  return core != nullptr && core->team == team_true_neutral;
}

target_search_inode* ai_target_search_of(const ai_core* core, uint32_t kind) {
  info_node* m = core != nullptr ? core->get_inode(kind) : nullptr;
  if (m == nullptr) return nullptr;
  const uint32_t h = target_search_inode::mash_class_hash;
  // The lookup by kind does not prove the node's type, so the downcast waits for the class hash.
  // An exact match is tried first and derives_from covers the subclasses.
  return m->get_class_hash() == h || m->derives_from(h) ? static_cast<target_search_inode*>(m) : nullptr;
}

// ---- life cycle ----------------------------------------------------------------------------------

target_search_inode::target_search_inode() : info_node() {
  // Both pointers must be null before init_scan_state, which allocates a list only where it finds
  // none.
  candidates = nullptr;
  previous = nullptr;
  lock = recursive_lock{};
  init_scan_state();
}

target_search_inode::~target_search_inode() { free_lists(); }

// Resets the target and the scan flags but keeps lists that already exist, along with their
// contents; begin_scan is what empties candidates.
void target_search_inode::init_scan_state() {
  target.init(0);
  if (candidates == nullptr) candidates = new std::vector<target_hit_info>();
  if (previous == nullptr) previous = new std::vector<target_hit_info>();
  scan_interval = 1;
  search_kind = 0;
  target_changed = 0;
  scanning = 0;
  target_stored = 0;
  std::fill(std::begin(pad_99), std::end(pad_99), uint8_t{0});
}

// Nulling the pointers lets this run twice, as when release_members is followed by the destructor.
// The scan methods dereference candidates unchecked, so no scan may start until init_scan_state
// has run again.
void target_search_inode::free_lists() {
  delete candidates;
  delete previous;
  candidates = nullptr;
  previous = nullptr;
}

// Does the constructor's setup for an object whose bytes came from a pack. The lock is renewed
// before any method here can take it.
void target_search_inode::post_unmash() {
  info_node::post_unmash();
  lock = recursive_lock{};
  // Whatever the pack stored in the list words is not ours.
  candidates = nullptr;
  // Nulled rather than deleted, since this object did not allocate what the words point to. A
  // leftover non-null value would also make init_scan_state skip the allocation.
  previous = nullptr;
  init_scan_state();
}

void target_search_inode::release_members() {
  clear_target();
  free_lists();
  info_node::release_members();
}

// ---- the frame -----------------------------------------------------------------------------------

bool target_search_inode::wants_frame(uint32_t frame_byte) const {
  // A frame is wanted in two cases: a scan is running, or the actor is dead or absent while a
  // target remains. The second lets frame_advance drop that target, after which no more frames are
  // asked for. A living actor with no scan needs none.
  if (frame_byte != 0) return false;
  if (scanning != 0) return true;
  actor* a = get_actor();
  if (a != nullptr && a->is_alive()) return false;
  // has_target is not const because it takes the lock; the cast changes no state of the target.
  return const_cast<target_search_inode*>(this)->has_target();
}

// With no living actor the scan is stopped first, so the scan_step at the end only resets the two
// result flags and returns.
void target_search_inode::frame_advance(float dt) {
  recursive_lock_guard hold(&lock);
  actor* a = get_actor();
  if (a == nullptr || !a->is_alive()) {
    stop_scan();
    if (a == nullptr || !a->is_alive()) clear_target();
  }
  scan_step(dt, false);
}

// ---- the target ----------------------------------------------------------------------------------

void target_search_inode::set_target(const target_hit_info& hit) {
  // The lock is recursive, which lets stop_scan below take it again on the same thread.
  recursive_lock_guard hold(&lock);
  // A target set during a scan wins over it: the scan stops and its partial hits are dropped.
  // finish_scan also comes through here, but by then scanning is 0, so nothing is stopped.
  target = hit;
  target_changed = 1;
  if (scanning != 0) stop_scan();
  target_stored = 1;
}

bool target_search_inode::has_target() { return get_target_entity() != nullptr; }

// Resolves the handle on every call instead of caching a pointer. Once the handle no longer
// resolves, has_target turns false even though target still holds the old handle.
entity_base* target_search_inode::get_target_entity() {
  recursive_lock_guard hold(&lock);
  return entity_base_from_handle(target.handle);
}

// Leaves target_changed and target_stored as they were, so clearing is not reported as a new
// target. The result is 0 in every case.
int32_t target_search_inode::clear_target() {
  recursive_lock_guard hold(&lock);
  target.init(0);
  return 0;
}

// ---- the scan ------------------------------------------------------------------------------------

void target_search_inode::start_scan(int32_t interval, uint32_t kind) { begin_scan(interval, kind, false); }

void target_search_inode::begin_scan(int32_t interval, uint32_t kind, bool restart) {
  recursive_lock_guard hold(&lock);
  // An interval of 0 or below becomes 1; with a quota of 0, an unforced scan_step would stop
  // before its first candidate and the scan would never end.
  const int32_t wanted = std::max(interval, 1);
  // The running scan keeps its cursor and what it found; only its pace changes.
  if (scanning != 0 && !restart && kind == search_kind) {
    scan_interval = wanted;
    return;
  }
  // A running scan of another kind, or a restart, starts over.
  if (scanning != 0) end_candidates();
  // Each start_candidates is paired with one end_candidates, made by a restart just above, by
  // stop_scan or by the scan_step that reaches the end. Keep that pairing when adding another way
  // out of a scan.
  start_candidates();
  scanning = 1;
  search_kind = kind;
  target_stored = 0;
  target_changed = 0;
  // Only the working list is emptied; previous still holds the hits of the last scan that found
  // something.
  candidates->clear();
  scan_interval = wanted;
}

void target_search_inode::stop_scan() {
  recursive_lock_guard hold(&lock);
  // Without this return, end_candidates would run with no matching start, and callers could not
  // stop an idle module freely.
  if (scanning == 0) return;
  end_candidates();
  scanning = 0;
  candidates->clear();
}

// Runs the scan to its end within this call and returns true only when the target became a
// different entity. With restart at 0, a running scan of the same kind goes on from its cursor and
// keeps its earlier hits. Holding the lock over both calls stops another thread from ending the
// scan between them.
bool target_search_inode::scan_now(uint32_t kind, uint32_t restart) {
  recursive_lock_guard hold(&lock);
  begin_scan(1, kind, restart != 0);
  return scan_step(0.0001f, true);
}

// Returns true only on the step that finishes the scan and changes the target; an unfinished scan
// and a finished one that kept its target both give false.
bool target_search_inode::scan_step(float dt, bool forced) {
  static_cast<void>(dt);
  recursive_lock_guard hold(&lock);
  // Both flags describe one step only: whatever set_target or a finished scan raised is gone at
  // the next step, so a reader has to look before then.
  target_changed = 0;
  target_stored = 0;
  if (scanning == 0) return false;

  // Read once per step and used for all its candidates, so a parameter changed between steps takes
  // effect in the middle of a running scan.
  target_scan_limits limits;
  {
    // One hold of the parameter list for the six reads: each read inside it
    // is a nested entry, not a round trip of the lock.
    recursive_lock_guard reading(&params().lock);
    limits.min_range = get_search_min_range();
    limits.max_range = get_search_max_range();
    limits.min_height = get_search_min_vert_range();
    limits.max_height = get_search_max_vert_range();
    limits.fov_cos = get_search_fov_cos();
    limits.vert_fov_cos = get_search_vert_fov_cos();
  }
  limits.searcher = get_actor();
  limits.searcher_position = entity_abs_position(limits.searcher);

  // Two limits end an unforced step. left counts candidates that scored or at least passed into
  // the search volume, and budget caps all those looked at, so that a long run of rejects cannot
  // hold up the frame. An interval of 1 allows 1 and 20, 10 allows 10 and 20, and 11 allows 11 and
  // 31.
  int32_t left = scan_interval;
  const int32_t budget = scan_interval > 10 ? scan_interval + 20 : 20;
  int32_t rated = 0;
  while (!candidates_done()) {
    // Tested before the cursor moves, so a step that stops here leaves it on the first unrated
    // candidate and the next step resumes there. A forced step ignores both limits.
    if (!forced && (left <= 0 || rated >= budget)) break;
    if (candidate_is_self()) next_candidate();
    // Stepping over the searcher may have reached the end, so the end is tested again before
    // current_candidate is asked for.
    if (candidates_done()) {
      ++rated;
      break;
    }
    // A candidate the subclass rejects on a cheap look is passed by as a
    // rating of -1 would pass it: rated, and no quota spent.
    const uint32_t handle = candidate_fails_early(limits) ? 0 : current_candidate();
    if (entity_base_from_handle(handle) != nullptr) {
      target_hit_info hit(handle);
      const float value = score_candidate(hit, limits.min_range, limits.max_range, limits.min_height,
                                          limits.max_height, limits.fov_cos, limits.vert_fov_cos, 0);
      // A score of exactly 0 is refused, and so is one that is not a number, since the comparison
      // is then false.
      if (value > 0.0f) {
        --left;
        hit.value = value;
        // Threat is rated only when one of the two low bits of the kind is set; other kinds leave
        // hit.score as the record was built. The sort in sort_candidates goes by value, not by
        // this score.
        if ((search_kind & 0x3u) != 0) rate_threat(hit);
        candidates->push_back(hit);
      } else if ((hit.flags & target_hit_bits::elevation) != 0) {
        // Inside the search volume but out of sight (or refused later): it
        // still spends the step's quota.
        --left;
      }
    }
    next_candidate();
    ++rated;
  }
  if (!candidates_done()) return false;
  end_candidates();
  // Must be cleared before finish_scan: its set_target would otherwise call stop_scan, which ends
  // the candidates a second time.
  scanning = 0;
  // Set even when the scan found nothing, so here it tells that a scan ended, while target_changed
  // tells that the target differs.
  target_stored = 1;
  return finish_scan(search_kind);
}

bool target_search_inode::finish_scan(uint32_t kind) {
  static_cast<void>(kind);
  recursive_lock_guard hold(&lock);
  std::vector<target_hit_info>& hits = *candidates;
  // A scan can span many frames, so an entity found early may be gone by now. Dropping such hits
  // before the sort keeps them from being chosen as best.
  hits.erase(std::remove_if(hits.begin(), hits.end(),
                            [](const target_hit_info& h) { return entity_base_from_handle(h.handle) == nullptr; }),
             hits.end());
  // An empty result keeps both the current target and the previous list.
  if (hits.empty()) return false;
  if (hits.size() > 1) sort_candidates();
  // previous now holds the sorted hits, and candidates takes over the older list, whose stale
  // entries stay until begin_scan clears them. The reference below has to be taken after the swap.
  std::swap(candidates, previous);
  const target_hit_info& best = previous->front();
  // Compares the resolved entities rather than the handles. When the best is already the target,
  // the stored record is not rewritten, so its value and score remain those from when it was set.
  if (entity_base_from_handle(best.handle) == entity_base_from_handle(target.handle)) return false;
  set_target(best);
  return true;
}

// Puts the highest value first, because finish_scan takes the front as the best. Values 3, NaN and
// 7 come out as 7, 3, NaN, and equal values keep the order in which they were scanned.
void target_search_inode::sort_candidates() {
  // Stable, and a value that is no number sorts last.
  std::stable_sort(candidates->begin(), candidates->end(), [](const target_hit_info& a, const target_hit_info& b) {
    // A raw NaN compares false with everything, which breaks the consistent ordering
    // std::stable_sort requires; mapping it to minus infinity restores that.
    const float x = std::isnan(a.value) ? -INFINITY : a.value;
    const float y = std::isnan(b.value) ? -INFINITY : b.value;
    return x > y;
  });
}

// A kind of 0 stands for the running scan's search_kind, which is what scan_step relies on when it
// passes 0.
float target_search_inode::score_candidate(target_hit_info& hit, float min_range, float max_range,
                                           float min_height, float max_height, float fov, float vert_fov,
                                           uint32_t kind) {
  return evaluate_target_for_actor(&hit, get_actor(), min_range, max_range, min_height, max_height, fov, vert_fov,
                                   kind != 0 ? kind : search_kind, nullptr);
}

float target_search_inode::rate_threat(target_hit_info& hit) {
  recursive_lock_guard hold(&lock);
  // The mark for an unrated candidate: one that does not resolve, is no actor, is the searcher
  // itself or has no core or team.
  float score = -10000.0f;
  actor* self = get_actor();
  entity_base* candidate = entity_base_from_handle(hit.handle);
  ai_core* candidate_core = nullptr;
  if (candidate != nullptr && candidate->is_actor() && candidate != self) {
    candidate_core = core_of_entity(candidate);
    // The team test also guards the table index, so it must stay ahead of the lookup.
    if (candidate_core != nullptr && candidate_core->team < ai_team_none)
      score = ai_team_threat_weights[candidate_core->team];
  }
  ai_core* own = self != nullptr ? core_of_entity(self) : nullptr;
  // A searcher without a team skips the scaling and the crowding below and returns the bare weight
  // or -10000. Otherwise, with an own weight of 0.75, a candidate of 1.0 rates 0.25 * 2.5 + 1.1 =
  // 1.725 and one of 0.1 rates -0.525. An unrated one seen from weight 1.0 gives -25001.4.
  if (own != nullptr && own->team < ai_team_none) {
    // Kept even when the candidate has no team: its unrated score is only
    // shifted, so it still sorts below every rated one.
    score = (score - ai_team_threat_weights[own->team]) * 2.5f + 1.1f;
    // Looks up the candidate's own search module under kind 30; a candidate without one counts as
    // having no engagers.
    target_search_inode* fighter = ai_target_search_of(core_of_entity(candidate), 30);
    const uint32_t n = fighter != nullptr ? fighter->threat_engager_count() : 0;
    // A crowded target becomes less attractive.
    if (n != 0) score = score <= 0.0f ? score * static_cast<float>(n + 1) : score / static_cast<float>(n + 1);
  }
  hit.score = score;
  return score;
}

// ---- parameters ----------------------------------------------------------------------------------

float target_search_inode::get_search_min_range() const {
  // The name is hashed on the first call and kept, since this runs on every scan step; the getters
  // below do the same.
  static const uint32_t n = param("search_min_range");
  // The default is negative on purpose of the range test: target_region_score takes a negative
  // minimum as a radius, here 2, inside which any direction is accepted.
  return params().get_float(n, -2.0f, nullptr);
}
float target_search_inode::get_search_max_range() const {
  static const uint32_t n = param("search_max_range");
  return params().get_float(n, 30.0f, nullptr);
}
float target_search_inode::get_search_min_vert_range() const {
  static const uint32_t n = param("search_min_vert_range");
  // Heights are signed, so the defaults of -10 and 10 reach equally far below and above the
  // searcher.
  return params().get_float(n, -10.0f, nullptr);
}
float target_search_inode::get_search_max_vert_range() const {
  static const uint32_t n = param("search_max_vert_range");
  return params().get_float(n, 10.0f, nullptr);
}
float target_search_inode::get_search_fov_cos() const {
  static const uint32_t n = param("search_fov");
  // Returns a cosine although the parameter holds degrees, so a wider cone gives a smaller number.
  return fov_cos(params().get_float(n, 90.0f, nullptr));
}
float target_search_inode::get_search_vert_fov_cos() const {
  static const uint32_t n = param("search_vert_fov");
  return fov_cos(params().get_float(n, 90.0f, nullptr));
}
float target_search_inode::get_search_min_los_range() const {
  static const uint32_t n = param("search_min_los_range");
  return params().get_float(n, 10.0f, nullptr);
}
float target_search_inode::get_time_to_lose_target() const {
  static const uint32_t n = param("time_to_lose_target");
  return params().get_float(n, 5.0f, nullptr);
}
float target_search_inode::get_time_to_forget_target() const {
  static const uint32_t n = param("time_to_forget_target");
  return params().get_float(n, 15.0f, nullptr);
}
float target_search_inode::get_target_sticky_time() const {
  static const uint32_t sticky = param("target_sticky_time");
  static const uint32_t var = param("target_sticky_time_var");
  const float base = params().get_float(sticky, 6.0f, nullptr);
  const float spread = params().get_float(var, 4.0f, nullptr);
  // Spreads the time evenly to both sides of the base: with the defaults, a draw of 0.25 gives 6 +
  // (0.5 - 1) * 4 = 4. Every call draws again, so a caller that needs one fixed time must keep the
  // result.
  return base + (2.0f * random_unit_float() - 1.0f) * spread;
}
int32_t target_search_inode::get_auto_scan() const {
  static const uint32_t n = param("auto_scan");
  return params().get_int(n, 10, nullptr);
}
uint32_t target_search_inode::get_force_target() const {
  static const uint32_t n = param("force_target");
  // Preset so that the result is 0 if get_entity writes nothing.
  uint32_t out = 0;
  params().get_entity(&out, n, 0, nullptr);
  return out;
}
uint32_t target_search_inode::get_desired_target() const {
  static const uint32_t n = param("desired_target");
  uint32_t out = 0;
  params().get_entity(&out, n, 0, nullptr);
  return out;
}
// Setters write to the parameter list, not to a running step's limits, so a new range is first
// used by the next scan_step.
void target_search_inode::set_search_min_range(float v) { params().set_float(param("search_min_range"), v); }
void target_search_inode::set_search_max_range(float v) { params().set_float(param("search_max_range"), v); }
void target_search_inode::set_search_min_vert_range(float v) {
  params().set_float(param("search_min_vert_range"), v);
}
void target_search_inode::set_search_max_vert_range(float v) {
  params().set_float(param("search_max_vert_range"), v);
}
// Takes the full angle in degrees, not the cosine that get_search_fov_cos returns; the two cannot
// be passed to each other.
void target_search_inode::set_search_fov(float degrees) { params().set_float(param("search_fov"), degrees); }
void target_search_inode::set_search_vert_fov(float degrees) {
  params().set_float(param("search_vert_fov"), degrees);
}
