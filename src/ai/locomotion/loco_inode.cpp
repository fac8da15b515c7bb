/*
 * Holds what the locomotion layers share: goto speed and radius, the goal and path points, repath
 * requests and a detector for an actor that walks without getting anywhere. State is split between
 * members and the layer's parameter block, which is reached by hashed names. Each frame sends the
 * turn rate to the animation, runs the stuck check and the repath timer under one hold of the
 * parameter lock, and then exchanges flags with the AI. Outcomes are left as bits in flags and in
 * repath_requested for other code to act on.
 */
#include "ai/locomotion/loco_inode.h"

#include <cmath>
#include <cstdlib>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/services/ai_script_services.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/random.h"
#include "entity/actor/actor.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// The string, not the constant's name, decides which parameter is reached: hop_delay_timer stands
// for "crawl_obstacle_hop_delay_timer". The constants below are hashed while compiling, so a
// lookup hashes no text.
constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

constexpr uint32_t loco_inode_type = h("loco_inode_type");
constexpr uint32_t default_goto_speed = h("default_goto_speed");
constexpr uint32_t default_goto_radius = h("default_goto_radius");
constexpr uint32_t base_repath_wait_time = h("base_repath_wait_time");
constexpr uint32_t current_repath_wait_timer = h("current_repath_wait_timer");
constexpr uint32_t hop_delay_timer = h("crawl_obstacle_hop_delay_timer");
constexpr uint32_t disable_stuck_check = h("disable_stuck_check");
constexpr uint32_t base_stuck_wait_time = h("base_stuck_wait_time");
constexpr uint32_t current_stuck_timer = h("current_stuck_timer");
constexpr uint32_t last_desired_goto_speed = h("last_desired_goto_speed");
constexpr uint32_t stuck_override_minimum_distance = h("stuck_override_minimum_distance");
constexpr uint32_t current_stuck_progression = h("current_stuck_progression");
constexpr uint32_t force_ground_stuck_progression = h("force_ground_stuck_progression");
constexpr uint32_t enable_check_neighbors = h("enable_check_neighbors");
constexpr uint32_t currently_using_swift = h("currently_using_swift");
constexpr uint32_t allow_als_category_request = h("allow_als_category_request");
constexpr uint32_t allow_nav_target_override = h("allow_nav_target_override");
constexpr uint32_t currently_capturing = h("currently_capturing");
constexpr uint32_t disallow_pathing = h("disallow_pathing");
constexpr uint32_t display_debug_info = h("display_locomotion_debug_info");
constexpr uint32_t display_debug_special = h("display_locomotion_debug_special_info");
constexpr uint32_t unable_to_reach_nav_target = h("unable_to_reach_nav_target");
constexpr uint32_t nav_target_overwritten = h("nav_target_overwritten");
constexpr int32_t nav_target_slot = 17;

constexpr float default_speed = 1.0f;
constexpr float default_radius = 1.5f;
constexpr float least_radius = 0.25f;

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const vector3d& v) { return std::sqrt(dot(v, v)); }
vector3d normalised(const vector3d& v) {
  const float l = length(v);
  // A vector without length gives zero instead of a division by zero. Its dot product with
  // anything is 0, which the stuck check reads as pointing the wrong way, being under 0.4.
  return l > 0.0f ? vector3d(v.x / l, v.y / l, v.z / l) : vector3d(0.0f, 0.0f, 0.0f);
}

als_inode* als_of(const loco_inode* layer) { return ai_core_als_of(layer->get_owner()); }

vector3d actor_pos(const loco_inode* layer) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (actor* a = layer->get_actor()) a->get_abs_position(p);
  return p;
}

// A row of the actor's world transform, `fallback` without one.
vector3d actor_axis(const loco_inode* layer, int row, const vector3d& fallback) {
  actor* a = layer->get_actor();
  if (a == nullptr || a->world_po == nullptr) return fallback;
  const matrix4x4& m = *a->world_po;
  return vector3d(m.m[row][0], m.m[row][1], m.m[row][2]);
}

void set_bit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

}  // namespace

// Sets plain defaults without touching the parameter block; defaults stored in the block come in
// through reset_state.
loco_inode::loco_inode()
    : desired_direction(0.0f, 0.0f, 0.0f),
      stuck_position(0.0f, 0.0f, 0.0f),
      stuck_direction(0.0f, 0.0f, 0.0f),
      goal_points{},
      path_points{},
      goto_speed(default_speed),
      goto_radius(default_radius),
      failure_count(0),
      turn_rate(0.0f),
      locomotion_state_name(),
      allow_nonpath_fallback(0),
      repath_requested(0),
      repath_forced(0),
      flatten_arrival(0),
      strafe(0),
      speed_explicit(0),
      radius_explicit(0),
      direct_goto(0),
      goto_requested(0),
      pathed_goto_active(0),
      jump_start(0.0f, 0.0f, 0.0f),
      jump_peak(0.0f, 0.0f, 0.0f),
      flags(0) {}

loco_inode::~loco_inode() {
  // Storage inside the loaded data stays; only grown blocks are freed.
  path_points.release();
  goal_points.release();
}

// The reset comes last, so a loaded layer starts with default speed and radius and no failures,
// whatever working values were saved with it.
void loco_inode::post_unmash() {
  info_node::post_unmash();
  reset_state();
}

void loco_inode::release_members() {
  goal_points.release();
  path_points.release();
  info_node::release_members();
}

// The reads follow the layout of the saved data: base, then count and elements of the goal points,
// then the same for the path points. Changing the order would read one list's data as the other's.
void loco_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  info_node::unmash(info, owner_object, section);
  goal_points.unmash_count(info, owner_object, section);
  goal_points.unmash(info, owner_object, section);
  path_points.unmash_count(info, owner_object, section);
  path_points.unmash(info, owner_object, section);
}

bool loco_inode::wants_frame(uint32_t pass) const {
  return pass == 0 && owner != nullptr && owner->locomotion_layer == this;
}

// A change of owner clears every flag bit, including leaps_allowed, flight_allowed and the stuck
// snapshot, so bits meant for the new owner must be set after this call.
void loco_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  flags = 0;
}

resource_key loco_inode::get_machine_id() const {
  static const resource_key key(0, loco_graph_resource_type);
  return key;
}

// ---- settings ---------------------------------------------------------------------------------

void loco_inode::reset_state() {
  // A negative value asks the setters for the default. The point lists, repath_requested,
  // repath_forced and flatten_arrival are not touched, so a pending request outlives a reset.
  set_goto_speed(-1.0f);
  set_goto_radius(-1.0f);
  restart_repath_wait(false);
  failure_count = 0;
  allow_nonpath_fallback = 0;
  strafe = 0;
  direct_goto = 0;
  goto_requested = 0;
  pathed_goto_active = 0;
  turn_rate = 0.0f;
}

void loco_inode::set_goto_speed(float speed) {
  // Zero counts as an explicit speed. A negative speed takes default_goto_speed from the
  // parameters, or 1.0 when that is absent, and leaves the speed marked as not explicit.
  speed_explicit = speed >= 0.0f;
  if (speed < 0.0f) {
    bool found = false;
    const float d = params().get_float(default_goto_speed, default_speed, &found);
    speed = found ? d : default_speed;
  }
  goto_speed = speed;
}

float loco_inode::get_goto_speed() {
  // Without an explicit speed the default is looked up again on each call, so a changed parameter
  // takes effect without another set. This is why the getter is not const.
  if (!speed_explicit) set_goto_speed(-1.0f);
  return goto_speed;
}

void loco_inode::set_goto_radius(float radius) {
  radius_explicit = radius >= 0.0f;
  if (radius < 0.0f) {
    bool found = false;
    const float d = params().get_float(default_goto_radius, default_radius, &found);
    radius = found ? d : default_radius;
  }
  // The floor applies to explicit and default radii alike: a request for 0 or 0.1 yields 0.25.
  goto_radius = radius < least_radius ? least_radius : radius;
}

float loco_inode::get_goto_radius() {
  if (!radius_explicit) set_goto_radius(-1.0f);
  return goto_radius;
}

float loco_inode::get_horizontal_length(const vector3d& v) const { return std::sqrt(v.x * v.x + v.z * v.z); }

void loco_inode::get_up_vector(vector3d& out) const { out = actor_axis(this, 1, vector3d(0.0f, 1.0f, 0.0f)); }

void loco_inode::request_repath(bool repath, bool force) {
  repath_requested = repath;
  // A forced request sticks: a later call with force false does not take it back. The plain
  // request follows the latest call, so passing repath false withdraws it.
  if (!repath_forced) repath_forced = force;
}

void loco_inode::restart_repath_wait(bool with_base) {
  // With the base the wait is 0.2 by default plus a random share of 0.1, without it the random
  // share alone. The random part spreads out layers that restart their wait in the same frame.
  const float base = with_base ? params().get_float(base_repath_wait_time, 0.2f, nullptr) : 0.0f;
  params().write_float(current_repath_wait_timer, base + random_unit_float() * 0.1f);
}

vector3d loco_inode::get_final_destination() const {
  // The end of the path wins over the last goal point. With both lists empty the answer is the
  // origin.
  if (!path_points.empty()) return path_points[path_points.size() - 1];
  if (!goal_points.empty()) return goal_points[goal_points.size() - 1];
  return vector3d(0.0f, 0.0f, 0.0f);
}

bool loco_inode::can_use_leaps() const {
  // The capturing bit is a copy refreshed by sync_ai_flags, so a change of the AI flag shows here
  // after the next sync.
  return (flags & loco_flags::leaps_allowed) != 0 && (flags & loco_flags::capturing) == 0;
}
bool loco_inode::get_check_neighbors() const { return params().get_int(enable_check_neighbors, 1, nullptr) != 0; }
bool loco_inode::is_using_swift() const { return params().get_int(currently_using_swift, 0, nullptr) != 0; }
void loco_inode::set_allow_als_category_request(bool on) { params().set_int(allow_als_category_request, on ? 1 : 0); }
int32_t loco_inode::get_type() const { return params().get_int(loco_inode_type, 0, nullptr); }

float loco_inode::get_stuck_timer() const { return params().get_float(current_stuck_timer, 0.0f, nullptr); }
float loco_inode::get_last_desired_goto_speed() const {
  return params().get_float(last_desired_goto_speed, 0.0f, nullptr);
}
int32_t loco_inode::get_stuck_progression() const {
  // The default of -1 means no step has been taken yet, so the first increment in stuck_check
  // lands on step 0.
  return params().get_int(current_stuck_progression, -1, nullptr);
}
void loco_inode::set_stuck_progression(int32_t step) { params().set_int(current_stuck_progression, step); }

// ---- routes -----------------------------------------------------------------------------------

void loco_inode::set_destination(const vector3d& point) {
  // The old destination must be read before the lists are released. The comparison uses squared
  // distance: a move of (0.5, 0, 0.5) gives 0.5 and requests no repath, a move of 2 gives 4 and
  // does. Type 5 keeps its present route on a small move; other types replace the goal and drop
  // the path either way. The point must not refer into the layer's own lists, since they are
  // released before it is stored.
  const vector3d c = get_final_destination();
  const vector3d d(point.x - c.x, point.y - c.y, point.z - c.z);
  if (dot(d, d) > 1.0f)
    repath_requested = 1;
  else if (get_type() == 5)
    return;
  goal_points.release();
  path_points.release();
  goal_points.push_back(point);
}

void loco_inode::set_route(const vector3d* points, uint32_t count) {
  // The path goes first, so when one goal replaces another, set_destination measures from the old
  // goal and not from the end of the old path.
  path_points.release();
  if (count == 1 && goal_points.size() == 1) {
    set_destination(points[0]);
    return;
  }
  goal_points.release();
  goal_points.reserve(count);
  for (uint32_t i = 0; i < count; ++i) goal_points.push_back(points[i]);
  // Any route not handed to set_destination asks for a repath however little it differs. A count
  // of 0 leaves both lists empty and still asks.
  repath_requested = 1;
}

// ---- facing -----------------------------------------------------------------------------------

bool loco_inode::face_direction(const vector3d& direction, float rate) {
  // Unless strafing, a layer whose owner's locomotion_result is ai_no_exit_code refuses the
  // request and keeps its old turn rate. A layer without an owner is not refused.
  if (!strafe && owner != nullptr && owner->locomotion_result == ai_no_exit_code) return false;
  // A facing too short to trust keeps the actor's own forward.
  vector3d d = length(direction) < 0.0001f ? normalised(actor_axis(this, 2, vector3d(0.0f, 0.0f, 1.0f)))
                                           : normalised(direction);
  // Kept in the member because frame_advance sends it again every frame. The call succeeds even
  // when there is no animation to receive it.
  turn_rate = rate;
  if (als_inode* als = als_of(this)) {
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, d, 0);
    // The flight layer publishes its "turn_speed" in degrees per second
    // over this in its own frame.
    als->set_float_param(als_var::TURN_RATE, turn_rate, 0);
  }
  return true;
}

// ---- the frame --------------------------------------------------------------------------------

void loco_inode::frame_advance(float dt) {
  // The animation's base machine, found once for the turn rate written and
  // the state the stuck detector asks for.
  als_inode* als = als_of(this);
  als::state_machine* base = als != nullptr ? als->get_layer_machine(0) : nullptr;
  if (als != nullptr) als->set_float_param_on(base, als_var::TURN_RATE, turn_rate, 0);
  string_hash state;
  if (base != nullptr) base->get_state_name(&state);
  // The layer's parameters are read and written a dozen times below: one
  // hold of their lock covers them all (the nested holds cost no
  // interlocked step). Nothing in it reaches beyond the layer, its actor's
  // transform and the random draw, so no other lock is taken under it; the
  // animation is asked before and the AI flags are mirrored after.
  {
    param_list& p = params();
    recursive_lock_guard hold(&p.lock);
    stuck_check(dt, als != nullptr, state);
    // Repath pacing: the frame the wait runs out gives one bit, the next
    // frame the other with a fresh wait.
    const float t = p.get_float_held(current_repath_wait_timer, 0.0f);
    // With 0.05 left and frames of 0.033, the first frame leaves 0.017, the second reaches -0.016
    // and sets the expired bit, and the third starts at or below zero, sets the restarted bit and
    // draws a new wait. The new wait has to be written after the countdown, or the countdown would
    // overwrite it.
    const float next = t - dt;
    p.write_float_held(current_repath_wait_timer, next);
    if (next <= 0.0f) {
      if (t > 0.0f) {
        flags |= loco_flags::repath_wait_expired;
      } else {
        flags |= loco_flags::repath_wait_restarted;
        restart_repath_wait(true);
      }
    }
    // The countdown is not clamped: it runs on below zero for as long as the bit stays set.
    if (flags & loco_flags::hop_delay_running)
      p.write_float_held(hop_delay_timer, p.get_float_held(hop_delay_timer, 0.0f) - dt);
  }
  sync_ai_flags();
}

// Takes out the part along the actor's up axis, so rising or sinking does not count as progress.
// With up (0, 1, 0), a vector (3, 4, 0) loses 4 units of up and becomes (1, 0, 0). Flying layers
// keep all three axes.
vector3d loco_inode::project_for_stuck(const vector3d& v) const {
  if (flies()) return normalised(v);
  vector3d n;
  get_up_vector(n);
  const float k = dot(n, v);
  return normalised(vector3d(v.x - n.x * k, v.y - n.y * k, v.z - n.z * k));
}

// Opens a new measuring window from the present position and heading. It uses the held parameter
// calls, so the caller must already hold the parameter lock.
void loco_inode::take_stuck_snapshot(float wait) {
  flags |= loco_flags::stuck_snapshot;
  stuck_position = actor_pos(this);
  stuck_direction = project_for_stuck(desired_direction);
  params().write_float_held(current_stuck_timer, wait);
  params().write_float_held(last_desired_goto_speed, 0.0f);
}

void loco_inode::update_stuck_check(float dt) {
  als_inode* als = als_of(this);
  string_hash state;
  // The animation is asked before the parameter lock is taken, in the same order as in
  // frame_advance, so the two locks are not nested.
  if (als != nullptr) als->get_state_name(&state, 0);
  param_list& p = params();
  recursive_lock_guard hold(&p.lock);
  stuck_check(dt, als != nullptr, state);
}

// Judges progress over windows of base_stuck_wait_time, 0.4 by default. The first eligible call
// takes a snapshot, later calls count the timer down, and once it has run out the distance and
// direction covered since the snapshot decide. The caller must hold the parameter lock.
void loco_inode::stuck_check(float dt, bool animated, string_hash state) {
  param_list& p = params();
  if (p.get_int_held(disable_stuck_check, 0) != 0 || (flags & loco_flags::flight_allowed)) return;
  const float s = p.get_float_held(last_desired_goto_speed, 0.0f);
  const float w = p.get_float_held(base_stuck_wait_time, 0.4f);
  static const string_hash walking("idle_walk_run");
  // The last desired speed is set back to zero on every path past this point, so it has to be
  // written again between checks for the window to keep counting. A check without it refills the
  // timer but keeps the existing snapshot.
  if (!animated || state.value != walking.value || s <= 0.0f) {
    p.write_float_held(current_stuck_timer, w);
    p.write_float_held(last_desired_goto_speed, 0.0f);
    return;
  }
  const float t = p.get_float_held(current_stuck_timer, 0.0f);
  if ((flags & loco_flags::stuck_snapshot) == 0) {
    take_stuck_snapshot(w);
    return;
  }
  if (t > 0.0f) {
    // A desired direction that turned by more than about 66 degrees starts
    // a new window instead of counting against this one.
    if (dot(project_for_stuck(desired_direction), stuck_direction) < 0.4f) {
      take_stuck_snapshot(w);
      return;
    }
    p.write_float_held(current_stuck_timer, t - dt);
    p.write_float_held(last_desired_goto_speed, 0.0f);
    return;
  }
  const vector3d here = actor_pos(this);
  const vector3d m(here.x - stuck_position.x, here.y - stuck_position.y, here.z - stuck_position.z);
  const float override_distance = p.get_float_held(stuck_override_minimum_distance, 0.0f);
  // An override of zero or less means none is set, and 0.2 is the least distance that counts as
  // movement.
  const float limit = override_distance > 0.0f ? override_distance : 0.2f;
  // Distance alone is not enough: an actor pushed 0.5 sideways passes the limit, but its movement
  // has a dot product of 0 with the desired direction, so it still counts as stuck.
  const bool stuck = length(m) < limit || dot(project_for_stuck(m), project_for_stuck(desired_direction)) < 0.4f;
  if (stuck) {
    // Steps run from -1 to 0, 1, 2, 3, 4 and back to 0. Without leaps, 3 and 4 fall back to 0,
    // leaving the cycle 0, 1, 2. Off flat ground, or while force_ground_stuck_progression is 0,
    // the step stays 0.
    int32_t step = (p.get_int_held(current_stuck_progression, -1) + 1) % 5;
    if ((flags & loco_flags::leaps_allowed) == 0 && step > 2) step = 0;
    if (p.get_int_held(force_ground_stuck_progression, 0) == 0) step = 0;
    if (flags & loco_flags::off_flat_ground) step = 0;
    p.set_int(current_stuck_progression, step);
    // Step 0 answers with a new path; the higher steps raise stuck_step instead and request no
    // repath here.
    if (step != 0)
      flags |= loco_flags::stuck_step;
    else
      repath_requested = 1;
  }
  // A new window opens whether or not the actor was stuck, so each verdict covers only movement
  // since the last one.
  take_stuck_snapshot(w);
}

void loco_inode::sync_ai_flags() {
  actor* a = get_actor();
  // For an actor that is not slim the mirrored bits keep their last values and no AI flag is
  // written.
  if (a == nullptr || !ai_is_slim_actor(a)) return;
  set_bit(flags, loco_flags::nav_target_override, ai_get_ai_flag(a, allow_nav_target_override));
  set_bit(flags, loco_flags::capturing, ai_get_ai_flag(a, currently_capturing));
  set_bit(flags, loco_flags::pathing_disallowed, ai_get_ai_flag(a, disallow_pathing));
  // TODO(ai): which of the slim actor controller's settings are its two
  // locomotion debug settings is not known; the AI flags answer alone.
  set_bit(flags, loco_flags::debug_display, ai_get_ai_flag(a, display_debug_info));
  set_bit(flags, loco_flags::debug_display_special, ai_get_ai_flag(a, display_debug_special));
  // The core's own path request tells the behaviour whether its goal can
  // be reached, and where a replaced goal now lies (target slot 17).
  const ai_path* path = owner != nullptr ? owner->path : nullptr;
  // Written on every sync, so the flag also goes back to false once the path is gone or its goal
  // can be reached.
  ai_set_ai_flag(a, unable_to_reach_nav_target, path != nullptr && path->is_goal_unreachable());
  vector3d replacement;
  const bool overwritten = path != nullptr && path->is_goal_overwritten(&replacement);
  ai_set_ai_flag(a, nav_target_overwritten, overwritten);
  // The target slot is written only while the goal is replaced and keeps its old vector
  // afterwards, so a reader must check nav_target_overwritten first.
  if (overwritten) ai_set_target_vector(a, nav_target_slot, replacement);
}

// ---- the walking layers' activation -----------------------------------------------------------

void loco_inode::activate_walking_layer() {
  reset_state();
  // Set after the reset, which does not handle this member. The state name below is likewise
  // stored even when there is no actor.
  flatten_arrival = 1;
  locomotion_state_name = string_hash("Idle_Walk_Run");
  actor* a = get_actor();
  if (a == nullptr) return;
  if (standing_interface* si = find_standing_interface(a)) {
    // Both standing bits are set explicitly, so the result does not depend on what the previous
    // layer left. The standing and physical interfaces are looked up separately, and a missing one
    // does not stop the other from being set up.
    si->flags &= ~standing_interface::flag_adv_standing;
    si->flags |= standing_interface::flag_allow_manage;
  }
  // Turned on outright, so gravity switched off earlier does not carry over into walking.
  if (physical_interface* ph = find_physical_interface(a)) ph->set_gravity_enabled(true);
}

loco_inode* ai_core_loco_layer(const ai_core* core) { return core != nullptr ? core->locomotion_layer : nullptr; }
