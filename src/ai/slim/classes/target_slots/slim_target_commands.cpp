/*
 * Fills target slots on an actor's root AI node from the hero, the team lists or nearby damage
 * victims. A command's execute takes the owner and its node from the controller, reads its
 * options, and for a team search builds a team query and passes it to one of four searches. Those
 * share one candidate filter and return a core or null, which the command turns into an actor and
 * stores. The slots are the shared state: the searches read some of them for exclusions or an
 * avoid point, so what was stored earlier changes the pick. An empty search leaves the destination
 * as it was, except that the attack command can fall back on a preferred target.
 */
#include "ai/slim/classes/target_slots/slim_target_commands.h"

#include <cfloat>
#include <optional>

#include "ai/behaviours/target_search/target_validity.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/targets/ai_target_geometry.h"
#include "ai/teams/ai_team_relations.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/script_data_interface.h"
#include "resources/params/param_list.h"

namespace slim {

namespace {

constexpr uint32_t basic_node_kind = 36;
constexpr uint32_t civilian_team = 3;
// Bit 3, so the value 8. It is cleared from the friend and enemy masks, so civilians enter a
// search only through a mode that asks for them.
constexpr uint32_t civilian_mask = 1u << civilian_team;
constexpr uint32_t team_bits = 0xFFFFFu;  // teams 0..19
// Passed as a centre type rather than a slot number; it makes the owner itself the centre of the
// measurement.
constexpr int32_t self_type = -2;
constexpr int32_t attack_slot = 2;
constexpr int32_t ped_slot = 13;
constexpr int32_t avoid_slot = 12;
constexpr int32_t excluded_slot_a = 3;
constexpr int32_t preferred_slot = 16;
constexpr int32_t redirect_slot = 23;
constexpr int32_t vehicle_slot = 9;
constexpr int32_t nav_slot = 1;
constexpr int32_t proxy_slot = 7;
// Slots 20 and 21 shadow slots 1 and 7. The mirror functions fill one of the pair and clear the
// other.
constexpr int32_t nav_mirror = 20;
constexpr int32_t proxy_mirror = 21;
constexpr uint32_t enemy_flag = 0x1u;
constexpr uint32_t friend_flag = 0x2u;
constexpr uint32_t civilian_flag = 0x2000000u;
constexpr uint32_t damage_victim_mask = 0x203u;

// Names known to the runtime only by their hashes.
constexpr uint32_t keep_away_distance_name = 0xa0c4a3c7u;
// The node's own parameters take these hashes as they are, while script data takes them wrapped in
// string_hash. Keep the two forms apart when adding a lookup.
constexpr uint32_t group_entity_name = 0x381142d0u;
constexpr uint32_t group_target_name = 0x20d9e226u;
constexpr uint32_t group_capacity_name = 0x57758f16u;
constexpr uint32_t extra_engaged_name = 0x548e93ccu;

// The owner of an actor controller; null for any other controller, which
// these commands leave alone.
actor* actor_owner(slim_generic_controller* c) {
  // The kind test is what makes the downcast below valid, so it has to come first.
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR) return nullptr;
  return static_cast<slim_actor_controller*>(c)->owner;
}

ai_core* core_of(const entity_base* e) {
  return e != nullptr && e->is_actor() ? static_cast<const actor*>(e)->get_ai_core() : nullptr;
}

// Null for a null entity, a non-actor, an actor without a core, or a core without this node.
// Callers can chain it straight into entity_in_slot, which accepts a null node.
ai_root_inode* node_of(const entity_base* e) {
  ai_core* core = core_of(e);
  return core != nullptr ? as_root_inode(core->get_inode(basic_node_kind)) : nullptr;
}

actor* hero_actor() {
  ai_simple_target_entity* hero = get_hero_target();
  entity_base* e = hero != nullptr ? hero->get_entity() : nullptr;
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr;
}

// A null entity reads as the origin, so the result alone can't tell a missing entity from one
// standing at (0, 0, 0).
vector3d position_of(const entity_base* e) {
  vector3d p{0.0f, 0.0f, 0.0f};
  if (e != nullptr) e->get_abs_position(p);
  return p;
}
// The same for an actor, read without a call through the table: the searches
// measure every candidate of a crowd this way.
vector3d position_of(const actor* a) {
  vector3d p{0.0f, 0.0f, 0.0f};
  if (a != nullptr) a->get_abs_position(p);
  return p;
}

// Compare the result only with other squared values: points 3 and 4 apart on two axes give 25, not
// 5.
float squared_distance(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The team masks of a core's team: hated (liked false) or liked.
uint32_t relation_mask(const ai_core* core, bool liked) {
  return team_lists::team_query(core, liked).team_mask;
}

// The actor an entity target of the node names, or null.
entity_base* entity_in_slot(ai_root_inode* node, int32_t slot) {
  // The type is checked first because a slot may hold something other than an entity, such as a
  // plain location.
  if (node == nullptr || node->get_target_type(slot) != ai_target_entity) return nullptr;
  return node->get_target_entity(slot);
}

// Option values are floats even where they stand for a slot, mode or kind; 2.9 becomes 2.
int32_t truncated(const float_option_var& v, slim_generic_controller* c) { return saturating_trunc(v.get(c)); }

}  // namespace

// ---- shared searches ----------------------------------------------------

float candidate_squared_distance(actor*, actor* candidate, float, float, const vector3d& point) {
  // The two range limits play no part here. find_nearest_team_member recognises this function by
  // its address and runs nearest_walk in its place, so a change to the formula has to be made in
  // both.
  return squared_distance(position_of(candidate), point);
}

// Returns a plain distance, not a squared one, with FLT_MAX meaning rejected: the caller takes
// only values strictly below its best, which starts at FLT_MAX. With a keep-away of 10, a range of
// 2 to 20 and the point 5 away, a candidate 12 from the avoid target scores 5, and one 8 from it
// is rejected.
float pedestrian_candidate_distance(actor* searcher, actor* candidate, float a, float b, const vector3d& point) {
  ai_root_inode* node = node_of(searcher);
  // Without a target in the avoid slot every candidate is rejected, so the whole search finds
  // nothing.
  if (node == nullptr || node->get_target_type(avoid_slot) == 0) return FLT_MAX;
  vector3d avoid;
  node->get_target_position(avoid, avoid_slot);
  const vector3d c = position_of(candidate);
  const float keep_away = node->get_float_param(keep_away_distance_name);
  // Exactly at the keep-away distance still counts as too close. The negated form also rejects a
  // NaN distance.
  if (!(vector3d_sub(c, avoid).length() > keep_away)) return FLT_MAX;
  const float d = vector3d_sub(c, point).length();
  return a <= d && d <= b ? d : FLT_MAX;
}

// The filter shared by all the searches. The flags are judged as seen from `relation`, which may
// be the hero rather than the owner of the command. A civilian must also be targetable, whichever
// mask brought it in.
actor* search_candidate(actor* relation, ai_core* member, uint32_t target_flags, uint32_t dvx_flags) {
  actor* candidate = member != nullptr ? member->get_actor() : nullptr;
  if (candidate == nullptr) return nullptr;
  if (!is_valid_target(relation, candidate, target_flags, dvx_flags, 20)) return nullptr;
  if (!candidate->is_alive()) return nullptr;
  if (ai_core_get_team(member) == civilian_team && !member->is_targetable_civilian()) return nullptr;
  return candidate;
}

namespace {

// The running best of a plain-distance walk: the centre and the best held
// in registers; only a member that would be the new best goes through the
// filter, which has no effects of its own, so the winner and its ties are
// those of the full walk.
struct nearest_walk {
  actor* searcher;
  ai_core* const* members;
  uint32_t target_flags;
  float cx, cy, cz, best;
  // Starts as the list's length, which means no winner; a real winner is always below it.
  uint32_t result;

  __attribute__((always_inline)) void measure(uint32_t i, float x, float y, float z) {
    const float dx = x - cx, dy = y - cy, dz = z - cz;
    const float d = dx * dx + dy * dy + dz * dz;
    // Strictly nearer is required, so of two equally distant members the earlier one stays. A NaN
    // distance is skipped too.
    if (!(d < best)) [[likely]]
      return;
    // A rejected member leaves `best` alone, so a farther one can still win: with best at 100, a
    // rejected member at 25 changes nothing and a valid one at 64 is then taken.
    if (search_candidate(searcher, members[i], target_flags, 0) == nullptr) return;
    best = d;
    result = i;
  }
};

// The nearest member of one team's list by the plain squared distance from
// the centre, in the list's order, starting from `best`: the index of the
// winner (or n) and its distance. Each actor's position is read in line.
uint32_t nearest_in_list(actor* searcher, ai_core* const* members, actor* const* actors, uint32_t n,
                         const vector3d& centre, uint32_t target_flags, float& best) {
  // The walk starts from the caller's best, not from FLT_MAX, so a member of this team has to beat
  // the winners of the teams before it.
  nearest_walk w{searcher, members, target_flags, centre.x, centre.y, centre.z, best, n};
  for (uint32_t i = 0; i < n; ++i) {
    const actor* candidate = actors[i];
    if (candidate == nullptr) continue;
    vector3d p;
    candidate->get_abs_position(p);
    w.measure(i, p.x, p.y, p.z);
  }
  best = w.best;
  return w.result;
}

// The same walk over the places the members' positions are kept at, beside
// the list (team_lists::member_positions): one line per candidate, the one
// holding its live position, instead of the actor's lines on the way to it.
// The places are read ahead, so that several candidates' lines are on their
// way at once.
uint32_t nearest_in_places(actor* searcher, ai_core* const* members, const float* const* places, uint32_t n,
                           const vector3d& centre, uint32_t target_flags, float& best) {
  constexpr uint32_t ahead = 8;
  nearest_walk w{searcher, members, target_flags, centre.x, centre.y, centre.z, best, n};
  const auto measure = [&](uint32_t i) __attribute__((always_inline)) {
    // The pointer is loaded once and both the null test and the reads use that copy. The relaxed
    // order keeps the load whole but orders nothing around it.
    const float* p = __atomic_load_n(&places[i], __ATOMIC_RELAXED);
    if (p != nullptr) w.measure(i, p[0], p[1], p[2]);
  };
  uint32_t i = 0;
  // Stops while there is still an entry to read ahead. With n = 10, members 0 and 1 prefetch 8 and
  // 9, and the loop below measures 2 to 9; with n of 8 or less that loop does all the work.
  // Prefetching a null place is harmless, since a prefetch does not fault.
  for (; i + ahead < n; ++i) {
    __builtin_prefetch(__atomic_load_n(&places[i + ahead], __ATOMIC_RELAXED));
    measure(i);
  }
  for (; i < n; ++i) measure(i);
  best = w.best;
  return w.result;
}

}  // namespace

// Walks every team in the query and keeps one best across them. The value left in `best_distance`
// has the unit of the distance function, squared for the plain one and not squared for the
// pedestrian one, and is FLT_MAX when nothing was found.
ai_core* find_nearest_team_member(actor* searcher, team_lists::team_query& query, candidate_distance_fn distance,
                                  const vector3d& centre, float a, float b, uint32_t target_flags,
                                  float* best_distance) {
  float best = FLT_MAX;
  ai_core* result = nullptr;
  // Each team's list is walked as an array, in the query's order, with the
  // actors filed beside it: over a crowd the query's virtual steps, the call
  // through the distance pointer and the load of each core cost more than
  // the distance itself.
  const team_lists& all = ai_team_lists();
  // The inner loops go through the list by index and don't move the query's own cursor, so the
  // step goes to the next team rather than the next member.
  for (query.first(); !query.is_done(); query.next_team_after_walk()) {
    ai_core* const* members = query.list->data();
    actor* const* actors = all.member_actors(static_cast<uint32_t>(query.team)).data();
    const uint32_t n = query.count;
    if (distance == &candidate_squared_distance) {
      // The array of places may be missing for a team; the walk then reads positions through the
      // actors, with the same result rules.
      const float* const* places = all.member_positions(static_cast<uint32_t>(query.team));
      const uint32_t i = places != nullptr ? nearest_in_places(searcher, members, places, n, centre, target_flags, best)
                                           : nearest_in_list(searcher, members, actors, n, centre, target_flags, best);
      // An index equal to n means that nobody here beat the earlier teams, so their winner stays.
      if (i < n) result = members[i];
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) {
      actor* candidate = actors[i];
      if (candidate == nullptr) continue;
      ai_core* member = members[i];
      // As above: only a member that would be the new best is filtered.
      const float d = distance(searcher, candidate, a, b, centre);
      if (!(d < best) || search_candidate(searcher, member, target_flags, 0) == nullptr) continue;
      best = d;
      result = member;
    }
  }
  // Written even when the result is null, so a caller should test the returned core and not the
  // distance.
  if (best_distance != nullptr) *best_distance = best;
  return result;
}

// Makes two picks in one pass: the nearest member within `min` of the owner, and the nearest as
// measured from the centre. The close one wins whenever it exists, even if the other has the
// smaller distance: with min at 5, a member 4 from the owner beats one that is 1 from the centre.
// The distance handed back belongs to the pick returned, so its starting point differs between the
// two.
ai_core* find_attack_candidate(actor* relation, actor* owner, team_lists::team_query& query, int32_t centre_type,
                               int32_t range_mode, float min, float max, uint32_t target_flags,
                               float* best_distance) {
  vector3d p, u;
  bool fell_back = true;
  get_target_reference_frame(owner, centre_type, p, u, fell_back);
  ai_root_inode* node = node_of(owner);
  // Slots 3 and 16 of the owner are barred from the close-range pick only; the same actors can
  // still win the centre pick. A slot without an actor gives null, which matches no member that
  // has passed the filter.
  ai_core* excluded_a = node != nullptr && node->target_is_actor(excluded_slot_a)
                            ? core_of(node->get_target_entity(excluded_slot_a))
                            : nullptr;
  ai_core* excluded_b = node != nullptr && node->target_is_actor(preferred_slot)
                            ? core_of(node->get_target_entity(preferred_slot))
                            : nullptr;
  // The close-range pick measures from the owner itself.
  vector3d owner_position, owner_up;
  bool owner_frame = true;
  get_target_reference_frame(owner, self_type, owner_position, owner_up, owner_frame);
  float near_best = FLT_MAX, far_best = FLT_MAX;
  ai_core* near_result = nullptr;
  ai_core* far_result = nullptr;
  for (query.first(); !query.is_done(); query.next()) {
    ai_core* member = query.current();
    // The filter runs before any measuring because a member can improve either of two bests, so
    // there is no single distance to test it against first.
    actor* candidate = search_candidate(relation, member, target_flags, 0);
    if (candidate == nullptr) continue;
    const vector3d c = position_of(candidate);
    const float d1 = range_distance(p, u, c, range_mode, 0.0f, max);
    // The close pick is made only when the centre frame was resolved without falling back.
    if (!fell_back) {
      const float d2 = range_distance(owner_position, owner_up, c, range_mode, 0.0f, max);
      if (d2 <= min && d2 < near_best && member != excluded_a && member != excluded_b) {
        near_best = d2;
        near_result = member;
      }
    }
    if (d1 < far_best) {
      far_best = d1;
      far_result = member;
    }
  }
  if (near_result != nullptr) {
    if (best_distance != nullptr) *best_distance = near_best;
    return near_result;
  }
  if (best_distance != nullptr) *best_distance = far_best;
  return far_result;
}

// A single pick from the centre, with both limits passed on to range_distance. The distance is
// taken first and the filter runs only for a member that would be the new best; ties keep the
// earlier member.
ai_core* find_nearest_in_range(actor* relation, actor* owner, team_lists::team_query& query, int32_t centre_type,
                               int32_t range_mode, float min, float max, uint32_t target_flags, uint32_t dvx_flags) {
  vector3d p, u;
  bool fell_back = true;
  get_target_reference_frame(owner, centre_type, p, u, fell_back);
  float best = FLT_MAX;
  ai_core* result = nullptr;
  for (query.first(); !query.is_done(); query.next()) {
    ai_core* member = query.current();
    actor* candidate = member != nullptr ? member->get_actor() : nullptr;
    if (candidate == nullptr) continue;
    const float d = range_distance(p, u, position_of(candidate), range_mode, min, max);
    if (!(d < best) || search_candidate(relation, member, target_flags, dvx_flags) == nullptr) continue;
    best = d;
    result = member;
  }
  return result;
}

namespace {

// The group entity an actor's AI node names, or 0.
uint32_t group_entity_of(ai_root_inode* node) {
  // The handle starts at 0, which the callers read as no group.
  if (node == nullptr) return 0;
  uint32_t handle = 0;
  node->active_params().get_entity(&handle, group_entity_name, 0, nullptr);
  return handle;
}

uint32_t group_target_of(script_data_interface* data) {
  uint32_t handle = 0;
  if (data != nullptr) data->get_entity(string_hash(group_target_name), handle, 0);
  return handle;
}

// Unlike group_target_of, this needs non-null data. The value starts at 0, and a capacity of 0
// makes the caller treat the group as having no room.
float number_of(script_data_interface* data, uint32_t name) {
  float v = 0.0f;
  data->get_num(string_hash(name), v, 0);
  return v;
}

}  // namespace

// Picks the member whose group is least engaged for its capacity, weighed against whether it
// shares the owner's group or target. Distance only settles ties. The outcome depends on the order
// of the query, since each candidate is compared with the current best alone.
ai_core* find_engagement_candidate(actor* relation, actor* owner, team_lists::team_query& query,
                                   int32_t centre_type, int32_t range_mode, float min, float max,
                                   uint32_t target_flags, uint32_t dvx_flags) {
  vector3d p, u;
  bool fell_back = true;
  get_target_reference_frame(owner, centre_type, p, u, fell_back);

  ai_root_inode* owner_node = node_of(owner);
  const uint32_t owner_group = group_entity_of(owner_node);
  uint32_t owner_target = 0;
  // An owner in a group takes its target from the group's data; only an owner without one uses its
  // own parameter.
  if (owner_group != 0) {
    owner_target = group_target_of(entity_script_data(entity_base_from_handle(owner_group)));
  } else if (owner_node != nullptr) {
    owner_node->active_params().get_entity(&owner_target, group_target_name, 0, nullptr);
  }

  float best_ratio = FLT_MAX, best_distance = FLT_MAX;
  bool best_same_group = false, best_same_target = false;
  ai_core* result = nullptr;
  for (query.first(); !query.is_done(); query.next()) {
    ai_core* member = query.current();
    actor* candidate = search_candidate(relation, member, target_flags, dvx_flags);
    if (candidate == nullptr) continue;
    ai_root_inode* node = node_of(candidate);
    const uint32_t group = group_entity_of(node);
    script_data_interface* data = group != 0 ? entity_script_data(entity_base_from_handle(group)) : nullptr;
    // Candidates without a node or without group data can't be rated and are passed over. Past
    // this line `group` is not 0, so an owner without a group never counts as sharing one.
    if (node == nullptr || data == nullptr) continue;
    const bool same_group = group == owner_group;
    const bool same_target = group_target_of(data) == owner_target;
    const float capacity = number_of(data, group_capacity_name);
    float ratio = FLT_MAX;
    // The test also guards the division; a group without capacity keeps FLT_MAX, the worst ratio.
    // With a capacity of 4, two list entries, an extra count of 1 and a filled slot 13, the ratio
    // is (2 + 1 + 1) / 4 = 1.
    if (capacity > 0.0f) {
      float engaged = static_cast<float>(data->get_custom_list_count()) + number_of(data, extra_engaged_name);
      if (node->get_target_type(ped_slot) != 0) engaged += 1.0f;
      ratio = engaged / capacity;
    }
    const float d = range_distance(p, u, position_of(candidate), range_mode, min, max);
    bool take = false;
    // A less engaged candidate normally wins, but a best that shares group or target and is still
    // below 1 holds against an outsider. A group mate at 0.5 stays when an outsider at 0.25 comes
    // along; at 1.0 it would be replaced.
    if (ratio < best_ratio) {
      take = same_group || same_target || best_ratio >= 1.0f || (!best_same_group && !best_same_target);
    } else if (ratio == best_ratio) {
      if (best_same_group)
        take = false;
      else if (same_group)
        take = true;
      else
        take = d < best_distance && same_target == best_same_target;
    } else {
      // A more engaged candidate can still win while it is below 1. Against an outsider at 0.25, a
      // group mate at 0.75 is taken and one at 1.0 is not.
      take = ratio < 1.0f && (same_group || (same_target && !best_same_group && !best_same_target));
    }
    if (take) {
      // All four values describe the same member and steer the next comparison, so they have to
      // change together.
      best_ratio = ratio;
      best_distance = d;
      best_same_group = same_group;
      best_same_target = same_target;
      result = member;
    }
  }
  return result;
}

// ---- mirror -------------------------------------------------------------

void update_entity_target_mirror(slim_generic_controller* controller, uint32_t destination, entity_base* source,
                                 bool offset) {
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  if (node == nullptr) return;
  const int32_t slot = static_cast<int32_t>(destination);
  // Other destinations have no mirror, so callers may pass any slot without checking it first.
  if (slot != nav_slot && slot != proxy_slot) return;
  const int32_t mirror = slot == nav_slot ? nav_mirror : proxy_mirror;
  const int32_t other = slot == nav_slot ? proxy_mirror : nav_mirror;
  if (source != nullptr)
    node->set_target_entity(mirror, source);
  else
    node->clear_target(mirror);
  if (slot == nav_slot)
    node->set_nav_entity_target_offset(offset);
  else
    node->set_proxy_entity_target_offset(offset);
  // Clearing the other mirror leaves at most one of the two set: writing slot 1 fills 20 and
  // empties 21, and writing slot 7 does the reverse.
  node->clear_target(other);
}

void update_target_mirror_from_type(slim_generic_controller* controller, uint32_t destination,
                                    int32_t source_type, bool offset) {
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  if (node == nullptr) return;
  // A source slot that doesn't hold an actor gives null, and the call below then clears the mirror
  // instead of leaving the old entity in it.
  entity_base* source = node->target_is_actor(source_type) ? node->get_target_entity(source_type) : nullptr;
  update_entity_target_mirror(controller, destination, source, offset);
}

// ---- slim_set_target_command -------------------------------------------

slim_set_target_command::slim_set_target_command(const mString& name, uint32_t phase_mask, uint32_t set_mode,
                                                 uint32_t destination_type, bool write_location,
                                                 const float_option_var& min, const float_option_var& max,
                                                 const location_option_var& from)
    : slim_command(name, phase_mask),
      mode(set_mode),
      destination(destination_type),
      as_location(write_location ? 1 : 0),
      range_min(min),
      range_max(max),
      centre(from) {}

const char* slim_set_target_command::get_class_name() const { return "slim::slim_set_target_command::cname"; }

void slim_set_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  actor* owner = actor_owner(controller);
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  if (owner == nullptr || node == nullptr) return;
  // Modes past the bad guys (the home search among them) have no candidate
  // source here, and find nothing.
  if (mode > SET_CLOSEST_BAD_GUY) return;

  actor* found = nullptr;
  if (mode == SET_HERO_AS_TARGET) {
    found = hero_actor();
  } else {
    actor* searcher = owner;
    uint32_t flags = target_search_base_flags;
    uint32_t mask = 0;
    candidate_distance_fn distance = &candidate_squared_distance;
    switch (mode) {
      case SET_CLOSEST_ENEMY:
        // False asks for the hated teams. Civilians are removed even if the owner's team hates
        // them, because they have a mode of their own.
        mask = relation_mask(owner->get_ai_core(), false) & ~civilian_mask;
        flags |= enemy_flag;
        break;
      case SET_CLOSEST_FRIEND:
        mask = relation_mask(owner->get_ai_core(), true) & ~civilian_mask;
        flags |= friend_flag;
        break;
      case SET_CLOSEST_PED:
        mask = civilian_mask;
        flags |= civilian_flag;
        // Only this pairing of mode and destination uses the range limits and the avoid slot; the
        // other searches here take the nearest candidate at any distance.
        if (destination == static_cast<uint32_t>(ped_slot)) distance = &pedestrian_candidate_distance;
        break;
      case SET_CLOSEST_GOOD_GUY:
      case SET_CLOSEST_BAD_GUY:
        // Seen from the hero: nobody is good or bad without one.
        searcher = hero_actor();
        if (searcher == nullptr) return;
        mask = relation_mask(searcher->get_ai_core(), mode == SET_CLOSEST_GOOD_GUY) & ~civilian_mask;
        flags |= mode == SET_CLOSEST_GOOD_GUY ? friend_flag : enemy_flag;
        break;
      default: return;
    }
    const float a = range_min.get(controller);
    const float b = range_max.get(controller);
    // A centre that cannot be resolved measures from the origin.
    const vector3d from = centre.resolve(controller, nullptr);
    team_lists::team_query query(mask & team_bits);
    // The good and bad guy modes filter from the hero's side, but the distance is still measured
    // from the command's own centre.
    ai_core* member = find_nearest_team_member(searcher, query, distance, from, a, b, flags, nullptr);
    found = member != nullptr ? member->get_actor() : nullptr;
  }
  // Finding nothing keeps the earlier target and its mirror.
  if (found == nullptr) return;

  if (as_location != 0)
    node->set_target_location(static_cast<int32_t>(destination), position_of(found));
  else
    node->set_target_entity(static_cast<int32_t>(destination), found);
  // The mirror gets the entity even when the slot above got only a location, so the link to the
  // moving actor is kept there.
  update_entity_target_mirror(controller, destination, found, false);
}

// ---- slim_set_attack_target_command ------------------------------------

slim_set_attack_target_command::slim_set_attack_target_command(const mString& name, uint32_t phase_mask,
                                                               const float_option_var& attack_kind,
                                                               const float_option_var& min,
                                                               const float_option_var& max,
                                                               const float_option_var& centre,
                                                               const float_option_var& mode)
    : slim_command(name, phase_mask),
      kind(attack_kind),
      range_mode(mode),
      max_distance(max),
      min_distance(min),
      centre_type(centre) {}

const char* slim_set_attack_target_command::get_class_name() const {
  return "slim::slim_set_attack_target_command::cname";
}

void slim_set_attack_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  actor* owner = actor_owner(controller);
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  if (owner == nullptr || node == nullptr) return;
  // The unsigned cast folds negative kinds into the range check: -1 becomes 4294967295 and is
  // refused with everything above 5.
  const uint32_t k = static_cast<uint32_t>(truncated(kind, controller));
  if (k > 5) return;
  const float min = min_distance.get(controller);
  const float max = max_distance.get(controller);
  const int32_t mode = truncated(range_mode, controller);
  const int32_t centre = truncated(centre_type, controller);
  // An empty centre slot ends the command before any search, so the fallback to the preferred
  // target is not tried either.
  if (node->get_target_type(centre) == 0) return;
  vector3d c;
  node->get_target_position(c, centre);

  entity_base* chosen = nullptr;
  float d = 0.0f;
  // Declared out here, not in the branch that fills it, so that it is released only when the
  // function returns, after the last slot write.
  std::optional<damage_lock_scope> damage_hold;
  if (k <= 4) {
    ai_core* own = owner->get_ai_core();
    actor* relation = owner;
    uint32_t mask = 0;
    switch (k) {
      case 0: mask = relation_mask(own, false) & ~civilian_mask; break;
      case 1: mask = civilian_mask; break;
      case 2: mask = relation_mask(own, false) | civilian_mask; break;
      default: {
        // Kinds 3 and 4 search from the hero's side: 3 takes the teams the hero likes, 4 those it
        // hates.
        relation = hero_actor();
        ai_core* hero_core = relation != nullptr ? relation->get_ai_core() : nullptr;
        mask = relation_mask(hero_core, k == 3) & ~civilian_mask;
        break;
      }
    }
    // Only the owner itself or slot 3 centre an attack search.
    if (centre != self_type && centre != excluded_slot_a) return;
    team_lists::team_query query(mask & team_bits);
    ai_core* member = find_attack_candidate(relation, owner, query, centre, mode, min, max,
                                            target_search_base_flags, &d);
    chosen = member != nullptr ? member->get_actor() : nullptr;
  } else {
    // A victim found is only good while the lock holds (a death on another
    // thread may take its entity away once it is let go): it is held until
    // the pick is stored.
    damage_hold.emplace();
    std::vector<entity_base*> victims;
    // Victims skip the candidate filter, the range mode and `min`; only the radius `max` limits
    // them.
    ai_damage().gather_damage_victims_in_radius(c, max, damage_victim_mask, victims);
    float best = FLT_MAX;
    for (entity_base* e : victims) {
      const float sq = squared_distance(position_of(e), c);
      if (e != nullptr && sq < best) {
        best = sq;
        chosen = e;
      }
    }
    // Zero is not above any `min` of 0 or more, so with such a `min` the preferred target below
    // does not displace a victim.
    d = 0.0f;
  }

  entity_base* preferred = entity_in_slot(node, preferred_slot);
  if (chosen == nullptr) {
    // Nothing found: the preferred target, or the vehicle it rides in.
    if (preferred == nullptr) return;
    chosen = preferred;
    // A preferred entity that is not an actor has no node, which gives a null ride and leaves the
    // entity itself as the choice.
    entity_base* ride = entity_in_slot(node_of(preferred), vehicle_slot);
    if (ride != nullptr && ride->is_vehicle()) chosen = ride;
    node->set_target_entity(attack_slot, chosen);
    return;
  }
  // With min at 5, a pick at 12 gives way to the preferred target and one at 4 stays. A
  // close-range pick is at most `min` away by construction, so it is never displaced here.
  if (preferred != nullptr && d > min) chosen = preferred;
  // The chosen actor's own node may name another entity to be attacked instead. Only one step is
  // followed; the redirect's own slot 23 is not looked at.
  if (entity_base* redirect = entity_in_slot(node_of(chosen), redirect_slot)) chosen = redirect;
  node->set_target_entity(attack_slot, chosen);
}

// ---- slim_set_target_from_team_command ---------------------------------

slim_set_target_from_team_command::slim_set_target_from_team_command(
    const mString& name, uint32_t phase_mask, uint32_t destination_type, uint32_t team_number,
    const float_option_var& min, const float_option_var& max, uint32_t flags, uint32_t dvx, uint32_t centre,
    const float_option_var& mode, bool nearest)
    : slim_command(name, phase_mask),
      destination(destination_type),
      team(team_number),
      range_min(min),
      range_max(max),
      target_flags(flags),
      dvx_flags(dvx),
      centre_type(centre),
      range_mode(mode),
      nearest_only(nearest ? 1 : 0) {}

const char* slim_set_target_from_team_command::get_class_name() const {
  return "slim::slim_set_target_from_team_command::cname";
}

void slim_set_target_from_team_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  actor* owner = actor_owner(controller);
  if (node == nullptr || owner == nullptr) return;
  // The bound keeps the shift within the 20 known teams; a larger number gives an empty mask
  // instead of a shift past the width of the type.
  team_lists::team_query query(team < 20 ? 1u << team : 0u);
  const float a = range_min.get(controller);
  const float b = range_max.get(controller);
  const int32_t mode = truncated(range_mode, controller);
  const int32_t centre = static_cast<int32_t>(centre_type);
  // Both searches take the same arguments; the flag decides whether distance alone or the load on
  // the candidate's group picks the member.
  ai_core* member =
      nearest_only != 0
          ? find_nearest_in_range(owner, owner, query, centre, mode, a, b, target_flags, dvx_flags)
          : find_engagement_candidate(owner, owner, query, centre, mode, a, b, target_flags, dvx_flags);
  actor* found = member != nullptr ? member->get_actor() : nullptr;
  if (found != nullptr) node->set_target_entity(static_cast<int32_t>(destination), found);
}

}  // namespace slim
