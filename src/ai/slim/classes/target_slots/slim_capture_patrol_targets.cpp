/*
 * Fills, copies and clears the numbered target slots of AI nodes, reads and steps patrols, and
 * adds points that pedestrians watch. Every execute first gets the owner node of an actor
 * controller and does nothing without one; option values are resolved at that moment, so one
 * command can give different results from run to run. The capture commands hand work on through
 * slots: one stores the actor it found in slot 13, and another reads that slot to fill slots on
 * the captive's own node. The patrol commands work on the patrol under the node's slot lock and
 * write their results to node variables after releasing it.
 */
#include "ai/slim/classes/target_slots/slim_capture_patrol_targets.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "ai/behaviours/target_search/target_flags.h"
#include "ai/civilian/attraction_points.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/classes/target_slots/slim_target_commands.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/targets/ai_target_geometry.h"
#include "ai/teams/team_lists.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/random.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/script_data_interface.h"

namespace slim {

// ---- spectacle points --------------------------------------------------

namespace {

// A point that makes pedestrians watch, or a refresh of the one held for the
// same entity and type (the time is the point's tag); the slot index, or -1
// when the table is full.
int32_t add_spectacle_point(const vector3d& position, int32_t type, float radius, float time, uint32_t entity,
                            float shrink_time) {
  // The leading :: reaches the global function outside namespace slim. Its result is passed on
  // unchanged, so -1 still means a full table.
  return ::spectacle_add_point_of_interest(position.x, position.y, position.z, static_cast<uint32_t>(type), radius,
                                           time, entity, shrink_time);
}

}  // namespace

namespace {

// A negative type standing for the node's own actor; the slot constants after it are positive slot
// numbers.
constexpr int32_t self_type = -2;
constexpr int32_t nav_slot = 1;
// This slot and the next are written on the captive's node, not on the owner's.
constexpr int32_t captor_slot = 9;
constexpr int32_t captive_self_slot = 8;
constexpr int32_t reference_slot = 12;
constexpr int32_t capture_slot = 13;
constexpr int32_t capture_source_slot = 19;
// One past the last slot, 24; the wander command treats it as having no centre.
constexpr int32_t no_target = 25;
constexpr uint32_t civilian_team = 3;
// Team masks hold one bit per team, so team 3 is 1 << 3 = 8.
constexpr uint32_t civilian_mask = 1u << civilian_team;
constexpr uint32_t capture_filter =
    ai_target::TARGET_CAPTURE_ALLOWED | ai_target::TARGET_VISIBLE | ai_target::TARGET_ALIVE;

// AI flag dictionary indexes.
constexpr int32_t can_fly_flag = 108;
// Flags are read and written by index, so these numbers have to stay in step with the dictionary.
constexpr int32_t patrol_done_flag = 647;
constexpr int32_t dynamic_dropoff_flag = 1062;

// The owner of an actor controller; null for any other controller, which
// these commands leave alone.
actor* actor_owner(slim_generic_controller* c) {
  // The static_cast checks nothing at run time, so the kind test has to come first.
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR) return nullptr;
  return static_cast<slim_actor_controller*>(c)->owner;
}

// The owner node of an actor controller, or null.
ai_root_inode* actor_node(slim_generic_controller* c) {
  // Null in two cases: the controller has no actor owner, or it has one but no node is attached.
  return actor_owner(c) != nullptr ? c->owner_node : nullptr;
}

// The basic AI node of the actor that the node's target of this type
// holds, or null.
ai_basic_inode* target_actor_node(ai_root_inode* node, int32_t type) {
  // The type test guards the downcast from entity to actor, which would be invalid for any other
  // entity.
  if (!node->target_is_actor(type)) return nullptr;
  const auto* a = static_cast<const actor*>(node->get_target_entity(type));
  return a != nullptr ? ai_get_basic_inode(a->get_ai_core()) : nullptr;
}

// Options hold floats even for slots and modes, so the fraction is dropped: -2.0 becomes -2, which
// matches self_type.
int32_t truncated(const float_option_var& v, const slim_generic_controller* c) {
  return truncate_like_x86(v.get(c));
}

// The row vector v turned about the axis by the angle.
vector3d turned(const vector3d& v, const vector3d& axis, float angle) {
  // The fourth component is 0, so the matrix only rotates v and a translation would have no
  // effect.
  matrix4x4 m;
  matrix4x4_from_axis_angle(m, axis, angle);
  const vector4 r = vector4_transform(vector4(v.x, v.y, v.z, 0.0f), m);
  return vector3d(r.x, r.y, r.z);
}

// Scales the random draw to a full turn in radians: a draw of 0.25 gives pi / 2.
float random_angle() { return random_float(1.0f) * pi * 2.0f; }

// Compares hashes and not text; the two fixed hashes are computed once, on the first call. data is
// dereferenced at once and must not be null, which the caller checks. A null string is replaced by
// an empty one before hashing.
bool is_pod(script_data_interface* data) {
  static const uint32_t combat_id_name = compute_string_hash("Combat_ID");
  static const uint32_t pod_id = compute_string_hash("dvx_symbiotepod");
  const char* id = "";
  data->get_string(string_hash(combat_id_name), id, 0);
  return compute_string_hash(id != nullptr ? id : "") == pod_id;
}

}  // namespace

// ---- capture ------------------------------------------------------------

slim_set_capture_target_command::slim_set_capture_target_command(const mString& name, uint32_t phase_mask,
                                                                 const float_option_var& type,
                                                                 const float_option_var& min,
                                                                 const float_option_var& max,
                                                                 const float_option_var& reference,
                                                                 const float_option_var& mode)
    : slim_command(name, phase_mask),
      capture_type(type),
      range_mode(mode),
      min_range(min),
      max_range(max),
      reference_target(reference) {}

// Builds a team mask from the capture type, then looks for the nearest match between the two
// ranges, measured from the reference target. Each early return leaves the capture slot untouched.
void slim_set_capture_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  actor* owner = actor_owner(controller);
  ai_root_inode* node = actor_node(controller);
  if (node == nullptr) return;
  // A negative type counts as a large one.
  const uint32_t type = static_cast<uint32_t>(truncated(capture_type, controller));
  // As an unsigned number -1 becomes 4294967295, so this one test rejects both ends of the range.
  if (type > CAPTURE_TARGET_TYPE_ANY) return;
  // With a team_mask of 10 (teams 1 and 3), the pedestrian type searches 8, the enemy type 10 & ~8
  // = 2, and the remaining type 10 | 8 = 10. Civilians are thus left out of an enemy search even
  // when the owner's mask includes them.
  const uint32_t hated = team_lists::team_query(owner->get_ai_core(), false).team_mask;
  const uint32_t mask = type == CAPTURE_TARGET_TYPE_PED     ? civilian_mask
                        : type == CAPTURE_TARGET_TYPE_ENEMY ? hated & ~civilian_mask
                                                            : hated | civilian_mask;
  const int32_t reference = truncated(reference_target, controller);
  // Distances may be measured only from the owner itself or from the actor or place in slot 12;
  // another number ends the command before the search.
  if (reference != self_type && reference != reference_slot) return;
  const float min = min_range.get(controller);
  const float max = max_range.get(controller);
  const int32_t mode = truncated(range_mode, controller);
  team_lists::team_query query(mask);
  ai_core* found = find_nearest_in_range(owner, owner, query, reference, mode, min, max, capture_filter, 0);
  // Nothing found keeps what the slot held.
  if (found != nullptr && found->get_actor() != nullptr) node->set_target_entity(capture_slot, found->get_actor());
}

slim_set_capture_navigation_target_command::slim_set_capture_navigation_target_command(
    const mString& name, uint32_t phase_mask, const float_option_var& radius, const float_option_var& height)
    : slim_command(name, phase_mask), circle_radius(radius), height_offset(height) {}

// Turns the capture source in slot 19 into a navigation target in slot 1. Without the fly flag the
// source is copied as it is. With it, a source that is not an actor is copied, or raised by the
// height offset when the dropoff flag is set; an actor becomes the target itself, unless it is a
// pod, which gets a random point around it.
void slim_set_capture_navigation_target_command::execute(slim_generic_controller* controller, float,
                                                          uint32_t) const {
  ai_root_inode* node = actor_node(controller);
  if (node == nullptr) return;
  const bool fly = node->get_flag(can_fly_flag);
  // An unset source keeps the old navigation target instead of clearing it.
  if (node->get_target_type(capture_source_slot) == ai_target_invalid) return;
  ai_simple_target* source = node->get_target(capture_source_slot);
  vector3d p;
  // Read once here because both the raised point and the circle around a pod start from it.
  node->get_target_position(p, capture_source_slot);
  if (!fly) {
    node->copy_target(nav_slot, source);
    return;
  }
  if (!node->target_is_actor(capture_source_slot)) {
    if (!node->get_flag(dynamic_dropoff_flag)) {
      node->copy_target(nav_slot, source);
      return;
    }
    // Only y changes: a source at height 2 with an offset of 5 gives 7. The result is stored as a
    // plain location computed on this run, so the command must run again to take in a later move
    // of the source.
    p.y += height_offset.get_from_node(node);
    node->set_target_location(nav_slot, p);
    return;
  }
  entity_base* e = node->get_target_entity(capture_source_slot);
  script_data_interface* data = entity_script_data(e);
  // is_pod needs script data to read, so without it the source is copied with no further test.
  if (e == nullptr || data == nullptr) {
    node->copy_target(nav_slot, source);
    return;
  }
  if (!is_pod(data)) {
    node->set_target_entity(nav_slot, e);
    return;
  }
  // A pod is circled: a point at a random bearing around it, above it.
  const float angle = random_angle();
  // The angle picks the bearing in the x-z plane: at pi / 2 with a radius of 10, x stays about the
  // same and z grows by 10. Each run draws a new angle, so repeated runs move the point around the
  // pod.
  const float radius = circle_radius.get(controller);
  p.x += std::cos(angle) * radius;
  p.z += std::sin(angle) * radius;
  p.y += height_offset.get(controller);
  node->set_target_location(nav_slot, p);
}

slim_set_targets_on_capture_command::slim_set_targets_on_capture_command(const mString& name, uint32_t phase_mask,
                                                                         bool flag)
    : slim_command(name, phase_mask), flag_arg(flag ? 1 : 0) {}

// Here the owner is the captor and slot 13 holds its captive. The owner's targets are read but not
// changed; both writes go to the captive's node.
void slim_set_targets_on_capture_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = actor_node(controller);
  if (node == nullptr || !node->target_is_actor(capture_slot) || !node->target_is_actor(self_type)) return;
  // A captive without a basic AI node has no slots to fill, so nothing is written.
  ai_basic_inode* captive = target_actor_node(node, capture_slot);
  if (captive == nullptr) return;
  // The captive's own slots: its captor, and itself. Each write takes the
  // captive node's slot lock.
  captive->copy_target(captor_slot, node->get_target(self_type));
  // The captor's slot 13 holds the captive, so copying it makes the captive's slot 8 refer to the
  // captive itself.
  captive->copy_target(captive_self_slot, node->get_target(capture_slot));
}

// ---- wander -------------------------------------------------------------

slim_set_wander_target_command::slim_set_wander_target_command(const mString& name, uint32_t phase_mask,
                                                               const float_option_var& min,
                                                               const float_option_var& extra,
                                                               const flag_option_var& in_plane,
                                                               uint32_t destination_type, uint32_t centre_type)
    : slim_command(name, phase_mask),
      min_distance(min),
      extra_distance(extra),
      keep_in_plane(in_plane),
      destination(destination_type),
      centre(centre_type) {}

// Picks a random point around the centre target: a random direction first, then a distance, and
// the sum is stored as a location.
void slim_set_wander_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = actor_node(controller);
  // The types are stored unsigned; casting back restores negative ones such as self_type.
  const int32_t c = static_cast<int32_t>(centre);
  // The test for 25 comes first, so a command without a centre never looks up that number as a
  // slot.
  if (node == nullptr || c == no_target || node->get_target_type(c) == ai_target_invalid) return;
  vector3d at;
  node->get_target_position(at, c);
  // World axes serve a centre that is a bare location; an entity replaces them with its own, so
  // the plane of the wander tilts with the entity.
  vector3d up(0.0f, 1.0f, 0.0f);
  vector3d forward(0.0f, 0.0f, 1.0f);
  if (node->get_target_type(c) == ai_target_entity) {
    const entity_base* e = node->get_target_entity(c);
    up = entity_cardinal_direction(e, direction_up);
    forward = entity_cardinal_direction(e, direction_forward);
  }
  // Turning forward about up keeps the direction in the plane at right angles to up.
  vector3d d = turned(forward, up, random_angle());
  // The distance is multiplied in later, so a direction of any length but 1 would stretch or
  // shorten it.
  d.normalize();
  if (!keep_in_plane.get(controller)) {
    // The tilt out of the plane turns about the centre's forward axis.
    d = turned(d, forward, random_angle());
    d.normalize();
  }
  // With a minimum of 5, an extra of 10 and a draw of 0.5 the distance is 5 + 0.5 * 10 = 10.
  const float dist = min_distance.get(controller) + random_float(1.0f) * extra_distance.get(controller);
  // The centre was read before this write, so the destination may be the same slot as the centre.
  node->set_target_location(static_cast<int32_t>(destination), vector3d_add(at, vector3d_scale(d, dist)));
}

// ---- patrol -------------------------------------------------------------

namespace {

// The owner's patrol purged of gone members, held under the node's slot
// lock while the caller works on it; null when the node has nothing to
// patrol (no member left, or an index past the end).
class patrol_in_hand {
 public:
  // The lock is taken in the initialiser list, before the slot is looked at, so the type test and
  // the purge are already covered. An early return still leaves it held until the object is
  // destroyed. The mutex is recursive, so the same thread may lock it again in calls made
  // meanwhile.
  explicit patrol_in_hand(ai_root_inode* node) : held_(node->slot_lock()) {
    ai_basic_inode* basic = node->as_basic();
    if (node->get_target_type(ai_basic_inode::patrol_slot) == ai_target_invalid || basic == nullptr) return;
    patrol_ = basic->get_patrol();
    if (patrol_ != nullptr) patrol_->remove_invalid();
  }
  // Use the pointer only while this object lives; afterwards the lock is gone and another thread
  // may change the patrol.
  ai_simple_target_patrol* get() const { return patrol_; }

 private:
  std::lock_guard<std::recursive_mutex> held_;
  // The early return in the constructor relies on this null start.
  ai_simple_target_patrol* patrol_ = nullptr;
};

}  // namespace

// The phase mask is fixed at 3, bits 0 and 1, and is not left to the caller.
slim_set_patrol_target_params_command::slim_set_patrol_target_params_command(const mString& name,
                                                                             const float_option_var& mode)
    : slim_command(name, 3), mode_arg(mode) {}

// Publishes the current patrol point as node variables, with four outcomes. No patrol sets the
// done flag and leaves the variables alone. A patrol without a current point sets the flag and
// writes the defaults. A location waypoint clears the flag and writes its own speed and parameter,
// and another kind of point clears it and writes the defaults.
void slim_set_patrol_target_params_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = actor_node(controller);
  if (node == nullptr) return;
  bool nothing_to_patrol = false;
  bool at_point = false;
  bool from_point = false;
  float value = 0.0f;
  int32_t count = 0;
  {
    // The block ends the lock early: everything needed from the patrol is copied into the locals
    // above, and the node is written only after the closing brace.
    patrol_in_hand patrol(node);
    nothing_to_patrol = patrol.get() == nullptr;
    const ai_simple_target* point = nothing_to_patrol ? nullptr : patrol.get()->get_current();
    at_point = point != nullptr;
    if (at_point && point->get_kind() == ai_target_waypoint_location) {
      // Only a location waypoint carries its own value and count.
      const auto* w = static_cast<const ai_waypoint_location*>(point);
      // The waypoint belongs to the patrol, so its values are copied out now, while the lock still
      // protects it.
      value = w->speed;
      count = w->parameter;
      from_point = true;
    }
  }
  // Set before the early return, because an empty patrol has to be reported as done too.
  node->set_flag(patrol_done_flag, !at_point);
  if (nothing_to_patrol) return;
  if (!from_point) {
    value = node->get_float_param(patrol_default_value_name);
    // The default count is kept as a float variable, so 3.9 counts as 3.
    count = truncate_like_x86(node->get_float_param(patrol_default_count_name));
  }
  node->set_float_param(patrol_value_name, value);
  node->set_float_param(patrol_count_name, static_cast<float>(count));
}

// The phase mask is fixed at 1 here.
slim_advance_patrol_target_command::slim_advance_patrol_target_command(const mString& name,
                                                                       const float_option_var& mode)
    : slim_command(name, 1), advance_mode(mode) {}

// Steps the patrol by the given mode and publishes the index that advance returns. With nothing to
// patrol the index variable keeps its earlier value.
void slim_advance_patrol_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = actor_node(controller);
  if (node == nullptr) return;
  // The option is resolved before the lock is taken, which keeps the locked part down to the step
  // itself.
  const int32_t mode = truncated(advance_mode, controller);
  int32_t index = 0;
  {
    patrol_in_hand patrol(node);
    if (patrol.get() == nullptr) return;
    // A negative mode counts as a large one: the index stays.
    index = patrol.get()->advance(static_cast<uint32_t>(mode));
  }
  node->set_float_param(patrol_index_name, static_cast<float>(index));
}

// ---- clear --------------------------------------------------------------

slim_clear_target_command::slim_clear_target_command(const mString& name, uint32_t phase_mask, uint32_t slot_type,
                                                     uint32_t whose_type)
    : slim_command(name, phase_mask), whose(whose_type), slot(slot_type) {}

// Two nodes are involved: the owner's node tells which actor is meant, and the slot is cleared on
// that actor's node. An actor without a basic AI node is passed over.
void slim_clear_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = actor_node(controller);
  if (node == nullptr) return;
  ai_basic_inode* target = target_actor_node(node, static_cast<int32_t>(whose));
  // Under the target node's slot lock; 0..24 only.
  if (target != nullptr) target->clear_target(static_cast<int32_t>(slot));
}

// ---- point of interest --------------------------------------------------

slim_add_point_of_interest_command::slim_add_point_of_interest_command(
    const mString& name, uint32_t phase_mask, int32_t type, const float_option_var& radius,
    const location_option_var& location, uint32_t entity_type, const float_option_var& time,
    const float_option_var& shrink_time)
    : slim_command(name, phase_mask),
      spectacle_type(type),
      poi_radius(radius),
      poi_location(location),
      poi_entity(entity_type),
      poi_time(time),
      poi_shrink_time(shrink_time) {}

// Every condition is tested before the point is added, so a run either adds or refreshes it with
// complete values or does nothing.
void slim_add_point_of_interest_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = actor_node(controller);
  const int32_t e = static_cast<int32_t>(poi_entity);
  // The entity comes first because the point is tagged with its handle; a slot that is empty or
  // holds a location cannot supply one.
  if (node == nullptr || node->get_target_type(e) != ai_target_entity) return;
  // Passed by pointer so that resolve can report a failure; without that test an unusable position
  // could become a point.
  uint32_t status = location_resolved;
  const vector3d p = poi_location.resolve(controller, &status);
  if (status != location_resolved) return;
  const float r = poi_radius.get(controller);
  // Written as a negated comparison so that a NaN radius is turned away along with zero and
  // negative ones.
  if (!(r > 0.0f)) return;
  const float time = poi_time.get(controller);
  const float shrink = poi_shrink_time.get(controller);
  const entity_base* entity = node->get_target_entity(e);
  // The slot type alone does not guarantee a pointer, and the handle is read through it next.
  if (entity == nullptr) return;
  // The returned slot index is not used, so a full table passes without notice. Running again for
  // the same entity and type refreshes the existing point and does not add a second.
  add_spectacle_point(p, spectacle_type, r, time, entity->handle, shrink);
}

}  // namespace slim
