/*
 * Steers an actor along its path, over floors and walls, by writing speed, direction and up vector
 * to the animation's base layer each frame. The work of a frame is gathered in a frame_work: the
 * target is chosen and measured, follow_path handles a point that was reached, and move writes the
 * outcome. What lasts longer sits in the swift surface layer's parameters and flags and in the
 * core's ai_path, which other states read as well. The exit code tells the state machine when a
 * leap, a surface transition or an obstacle must take over. The surface normal is refreshed before
 * any replan, and the target is measured before the path is followed.
 */
#include "ai/locomotion/swift/swift_locomotion_state.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/obstacle_reaction_probe.h"
#include "ai/locomotion/walking/quad_path_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/pathfinding/probes/surface_probes.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/debug/debug.h"
#include "core/math/scalar/random.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// Evaluated at compile time, so the names below become constant keys and no string is hashed while
// the state runs.
consteval uint32_t h(const char* name) { return mash_name_hash(name); }

constexpr uint32_t flag_stop_movement = h("flag_stop_movement");
constexpr uint32_t currently_using_swift = h("currently_using_swift");
constexpr uint32_t use_actor_surface_normal = h("use_actor_surface_normal");
constexpr uint32_t crawl_check_for_surface_timer = h("crawl_check_for_surface_timer");
constexpr uint32_t waiting_for_trans_facing_timer = h("waiting_for_trans_facing_timer");
constexpr uint32_t loco_leap_check_this_frame = h("loco_leap_check_this_frame");
constexpr uint32_t loco_leap_from_floor_chance = h("loco_leap_from_floor_chance");
constexpr uint32_t loco_leap_from_wall_chance = h("loco_leap_from_wall_chance");
constexpr uint32_t loco_leap_floor_min_distance = h("loco_leap_floor_min_distance");
constexpr uint32_t loco_leap_floor_max_distance = h("loco_leap_floor_max_distance");
constexpr uint32_t loco_reached_waypoint_distance = h("loco_reached_waypoint_distance");
constexpr uint32_t current_stuck_progression = h("current_stuck_progression");
constexpr uint32_t stuck_obstacle_sidestep_dir = h("stuck_obstacle_sidestep_dir");
constexpr uint32_t current_obstacle_avoid_type = h("current_obstacle_avoid_type");
constexpr uint32_t current_obstacle_avoid_flags = h("current_obstacle_avoid_flags");
constexpr uint32_t jump_forced = h("jump_forced");
constexpr uint32_t last_desired_goto_speed = h("last_desired_goto_speed");
constexpr uint32_t ground_turn_rate_multiplier_override = h("ground_turn_rate_multiplier_override");
constexpr uint32_t crawling_turn_rate_multiplier_override = h("crawling_turn_rate_multiplier_override");

constexpr int32_t base_layer = 0;
// The path point kind that marks a leap's take-off. Kind 0 is a plain point that is simply passed;
// other kinds are handled as surface transitions.
constexpr uint32_t leap_kind = 10;
// A surface or up vector this close to another is the same surface.
constexpr float same_surface_dot = 0.7f;
// About 25.8 degrees, stricter than the 45.6 degrees of same_surface_dot, because here agreement
// cancels a transition.
constexpr float same_point_surface_dot = 0.9f;
// Facing within about 25.8 degrees of a leap landing is facing it; the
// turn toward it is given at most this long.
constexpr float leap_facing_dot = 0.9f;
constexpr float leap_facing_wait = 1.0f;
constexpr float floor_like_y = 0.7f;
constexpr float tiny_length = 0.0001f;
// A fresh leg of a path the actor is not following is reached this near.
constexpr float fresh_leg_reach = 5.0f;
// A random leap toward a special point falls this much short of it.
constexpr float special_point_margin = 2.0f;
// The stuck reaction side-steps the other way this often.
constexpr float other_side_chance = 0.3f;
constexpr int32_t sidestep_avoid_type = 2;
constexpr int32_t sidestep_avoid_flags = 0x92;
// The escape leap: this far away and this high.
constexpr float escape_distance = 30.0f;
constexpr float escape_height = 20.0f;
constexpr float escape_min_direction = 0.01f;
// A leap starts at this goto speed.
constexpr float leap_goto_speed = 3.0f;

const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d zero(0.0f, 0.0f, 0.0f);

// Row 1 is the up axis, row 2 forward and row 3 the position. The fallback covers a missing actor
// or matrix, so callers need no check of their own.
vector3d axis_of(const actor* a, int row, const vector3d& fallback) {
  return a != nullptr && a->world_po != nullptr ? po_axis(*a->world_po, row) : fallback;
}

// Only a length of zero gives the fallback; a very short vector is still scaled to unit length, so
// callers that distrust tiny vectors test the length first.
vector3d unit_or(const vector3d& v, const vector3d& fallback) {
  const float l = v.length();
  return l > 0.0f ? vector3d_scale(v, 1.0f / l) : fallback;
}

// An exact comparison is enough because a stop is requested with the constant zero, not with a
// computed vector.
bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

ai_path* path_of(const enhanced_state& state) {
  const ai_core* core = state.get_ai_core();
  return core != nullptr ? core->path : nullptr;
}

int32_t get_int(const swift_surface_layer_inode& layer, uint32_t name, int32_t fallback) {
  return layer.params().get_int(name, fallback, nullptr);
}
float get_float(const swift_surface_layer_inode& layer, uint32_t name, float fallback) {
  return layer.params().get_float(name, fallback, nullptr);
}

}  // namespace

swift_surface_layer_inode* swift_locomotion_state::get_layer() const { return find_swift_surface_layer(get_ai_core()); }

// A point marked valid is used as stored; otherwise the path derives it from the given position.
// Both get_current_target and the frame's target go through here, so they agree.
vector3d swift_locomotion_state::path_point(ai_path& path, const vector3d& position) {
  return path.point_kind_valid != 0 ? path.current_point : path.get_current_point(position);
}

void swift_locomotion_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  swift_required_inodes(list);
}

void swift_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, ai_basic_inode::mash_class_hash);
  string_hash_list_add_unique(list, quad_path_inode::mash_class_hash);
  string_hash_list_add_unique(list, swift_surface_layer_inode::mash_class_hash);
}

// Without a layer this yields the world origin, which looks like a real destination; check the
// layer first where that matters.
vector3d swift_locomotion_state::get_final_destination() {
  const swift_surface_layer_inode* layer = get_layer();
  return layer != nullptr ? layer->get_final_destination() : zero;
}

// A missing path counts as finished, which sends get_current_target to the final destination.
bool swift_locomotion_state::is_path_finished() {
  const ai_path* path = path_of(*this);
  return path == nullptr || !path->has_more_points();
}

vector3d swift_locomotion_state::get_current_target() {
  ai_path* path = path_of(*this);
  if (path != nullptr && !is_path_finished()) return path_point(*path, axis_of(get_actor(), 3, zero));
  return get_final_destination();
}

// Compares the actor's up vector with the path cell's normal and with the normal stored in the
// layer. If either differs by more than about 45 degrees, the up vector becomes the stored normal
// and a new path is requested. From floor (0,1,0) to wall (1,0,0) the dot is 0 and triggers; a 30
// degree slope gives 0.87 and does not.
bool swift_locomotion_state::refresh_surface_normal() {
  swift_surface_layer_inode* layer = get_layer();
  if (layer == nullptr) return true;
  // Copied first, because the cell test below may replace the stored normal before the second test
  // needs the old one.
  const vector3d old = layer->surface_normal;
  vector3d up;
  layer->get_up_vector(up);
  const ai_path* path = path_of(*this);
  if (path != nullptr && path->current_cell != nullptr) {
    vector3d n;
    cell_surface_normal(path->current_cell, &n, false);
    if (vector3d_dot(up, n) < same_surface_dot) {
      layer->set_surface_normal(up, true);
      layer->request_repath(true, false);
    }
  }
  if (vector3d_dot(old, up) < same_surface_dot) {
    layer->set_surface_normal(up, true);
    layer->request_repath(true, false);
  }
  return true;
}

// Plans only while repath_wait_restarted is set. Otherwise the request stays pending, and
// frame_advance tries again on the next frame that gets that far.
void swift_locomotion_state::replan_path() {
  swift_surface_layer_inode* layer = get_layer();
  if (layer == nullptr) return;
  // Dropped even if no plan follows, so a turn toward an earlier landing does not carry on.
  layer->clear_flags(swift_flags::facing_leap);
  if ((layer->flags & loco_flags::repath_wait_restarted) == 0) return;
  ai_path* path = path_of(*this);
  const actor* a = get_actor();
  if (path != nullptr)
    compute_path(*path, a != nullptr ? a->handle : 0, axis_of(a, 3, zero), get_final_destination(), 0,
                 layer->repath_forced);
  // Cleared even when there was no path to compute, so one raising of the flag answers one
  // request.
  layer->repath_forced = 0;
  layer->repath_requested = 0;
  layer->clear_flags(loco_flags::repath_wait_restarted);
}

// Writes one frame's wishes to the base animation machine. The turn reference matters only through
// the sign of its dot product with the direction. With no active machine nothing is written, and
// last_desired_goto_speed keeps its old value too.
void swift_locomotion_state::move(const vector3d& direction, float speed, const vector3d&,
                                  const vector3d& turn_reference, float distance, float, float, float) {
  swift_surface_layer_inode* layer = get_layer();
  als_inode* als = ai_core_als_of(get_ai_core());
  if (layer == nullptr || als == nullptr) return;
  als::state_machine* base = als->get_layer_machine(base_layer);
  if (base == nullptr || !base->is_active()) return;
  const actor* a = get_actor();
  als->set_float_param_on(base, als_var::DESIRED_SPEED, speed, base_layer);
  layer->params().set_float(last_desired_goto_speed, speed);

  const vector3d forward = axis_of(a, 2, vector3d(0.0f, 0.0f, 1.0f));
  const vector3d up = axis_of(a, 1, world_up);
  vector3d m;
  if (is_zero(direction)) {
    // A stop still needs a usable heading, so the actor's own forward is written.
    m = forward;
  } else if (layer->flies() || layer->strafe != 0) {
    // In flight or while strafing the direction is passed on as it is, neither projected nor
    // normalised.
    m = direction;
  } else {
    // On a surface the movement is flattened into the actor's plane: on a floor (0, 0.6, 0.8)
    // becomes (0, 0, 0.8) and then (0, 0, 1). A target straight overhead leaves nothing to scale,
    // and the forward axis is used.
    const vector3d across = plane_project(direction, unit_or(up, world_up));
    const float l = across.length();
    m = l > tiny_length ? vector3d_scale(across, 1.0f / l) : unit_or(forward, zero);
  }
  als->set_vector_param_on(base, als_var::DESIRED_MOVEMENT_DIR, m, base_layer);
  layer->desired_direction = m;

  // The facing receives the direction unprojected, unlike the movement above. A zero direction
  // skips this block, so a stopped actor keeps its last wanted facing.
  if (layer->strafe == 0 && direction.length() > 0.0f) {
    als->set_vector_param_on(base, als_var::DESIRED_FORWARD_VECTOR, direction, base_layer);
    if (vector3d_dot(direction, turn_reference) > 0.0f) {
      // On walls the default override turns the actor at once; on the
      // ground it turns faster the nearer its target is.
      const bool off_flat = (layer->flags & swift_flags::off_flat) != 0;
      float k = off_flat ? get_float(*layer, crawling_turn_rate_multiplier_override, 1000.0f)
                         : get_float(*layer, ground_turn_rate_multiplier_override, 0.0f);
      // The two branches meet at distance 1: 0.5 and 1 both give 5, 4 gives 2 and 40 gives 1.1. An
      // override of zero or less selects this formula on walls as well.
      if (k <= 0.0f) k = distance < 1.0f ? 5.0f : 4.0f / distance + 1.0f;
      als->set_float_param_on(base, als_var::TURN_RATE_MULTIPLIER, k, base_layer);
    }
  }
  // Up to about 45 degrees of slope the actor is kept upright; on anything steeper its own up
  // vector is held.
  als->set_vector_param_on(base, als_var::DESIRED_UP_VECTOR, up.y > floor_like_y ? world_up : up, base_layer);
}

// Only the horizontal distance decides; the overall and vertical distances and the kind are
// ignored. A negative waypoint distance is raised to 0, and a distance equal to the reach counts
// as reached.
bool swift_locomotion_state::is_within_reach(float, float, float horizontal, uint32_t, float* reach) {
  const swift_surface_layer_inode* layer = get_layer();
  float r = layer != nullptr ? std::max(0.0f, get_float(*layer, loco_reached_waypoint_distance, 0.5f)) : 0.5f;
  const ai_path* path = path_of(*this);
  if (path != nullptr && !path->is_following() && path->fresh_leg != 0) r = fresh_leg_reach;
  if (reach != nullptr) *reach = r;
  return r >= horizontal;
}

// May turn the current leg into a walk to a take-off point one unit ahead. Only the path changes
// here; the leap starts once follow_path finds that point reached on a later frame.
void swift_locomotion_state::consider_leap(const vector3d& position, const vector3d&, const vector3d& direction,
                                           float distance, float, float, uint32_t kind) {
  swift_surface_layer_inode* layer = get_layer();
  ai_path* path = path_of(*this);
  if (layer == nullptr || path == nullptr || (layer->flags & swift_flags::leap_allowed) == 0 || kind == leap_kind)
    return;
  const bool off_flat = (layer->flags & swift_flags::off_flat) != 0;
  const float chance = get_float(*layer, off_flat ? loco_leap_from_wall_chance : loco_leap_from_floor_chance, 0.0f);
  // Written as a negation so that a NaN chance is refused too; a chance of zero also draws no
  // random number.
  if (!(chance > 0.0f)) return;
  float d = kind != 0 ? distance - special_point_margin : distance;
  // The margin is already off: with the default minimum of 10, a special point 11.5 away leaves
  // 9.5 and is refused, while one 14 away leaves 12 and may leap. At the default maximum, 50 is
  // cut to 40.
  if (d < get_float(*layer, loco_leap_floor_min_distance, 10.0f) || !(random_unit_float() < chance)) return;
  d = std::min(d, get_float(*layer, loco_leap_floor_max_distance, 40.0f));
  const vector3d unit = unit_or(direction, zero);
  const vector3d landing = vector3d_add_scaled(position, unit, d);
  // The landing is measured from the actor and not from here, so the flight itself is one unit
  // shorter than d.
  const vector3d near = vector3d_add(position, unit);
  if (!is_leap_clear(near, landing)) return;
  path->point_kind = leap_kind;
  path->landing_point = landing;
  path->set_leg_start(near);
  path->set_current_point(near, position, true);
  // Left set, this would widen the reach to 5 while the path is not following, and the take-off
  // would count as reached too early.
  path->fresh_leg = 0;
  path->on_leg = 0;
}

// A non-zero argument keeps the path at hand unless a repath is pending; zero asks for a new plan.
void swift_locomotion_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                      uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  swift_surface_layer_inode* layer = get_layer();
  actor* a = get_actor();
  if (layer == nullptr) {
    debug_printf("swift_locomotion_state: the actor has no swift surface layer; it stands still\n");
    return;
  }
  const standing_interface* standing = a != nullptr ? find_standing_interface(a) : nullptr;
  // An actor that is not standing keeps the animation it is in.
  if (standing != nullptr && standing->is_standing()) {
    if (als_inode* als = ai_core_als_of(get_ai_core()))
      als->request_state(string_hash("Idle_Walk_Run"), base_layer, 0, false, false, 0);
  }
  param_list& p = layer->params();
  p.set_int(currently_using_swift, 1);
  p.set_float(waiting_for_trans_facing_timer, 0.0f);
  // The first periodic snap is due at once.
  p.set_float(crawl_check_for_surface_timer, 1000.0f);
  p.set_int(loco_leap_check_this_frame, 1);
  p.set_int(use_actor_surface_normal, 1);
  layer->clear_flags(loco_flags::stuck_step);
  layer->flags |= swift_flags::swift_state_running;
  // Done before the planning test, so a surface change found now can be answered in this same
  // call.
  refresh_surface_normal();
  if (arg == 0 || layer->repath_requested != 0) replan_path();
  layer->desired_direction = axis_of(a, 2, vector3d(0.0f, 0.0f, 1.0f));
}

// Undoes only part of activate: currently_using_swift stays at 1 and the timers keep their values.
void swift_locomotion_state::deactivate(const state_graph_node* next) {
  if (swift_surface_layer_inode* layer = get_layer()) {
    layer->params().set_int(use_actor_surface_normal, 0);
    layer->clear_flags(loco_flags::stuck_snapshot | swift_flags::swift_state_running);
  }
  enhanced_state::deactivate(next);
}

// What one frame carries from step to step.
struct swift_locomotion_state::frame_work {
  swift_surface_layer_inode& layer;
  // May be null; follow_path and escape_leap dereference it, so frame_advance checks it before
  // following.
  ai_path* path;
  vector3d position;
  vector3d forward;
  vector3d target;
  vector3d direction;
  float distance = 0.0f;
  float vertical = 0.0f;
  float horizontal = 0.0f;
  // 0 for none, 3 for a leap back the way the actor came, 4 for a leap in a random direction.
  int32_t escape = 0;
  uint32_t result = NO_EXIT;
  // When false, the frame ends with speed 0 and a zero direction.
  bool moving = true;
  // Collected here and turned into a single request by end_frame; repath_option is that request's
  // second argument.
  bool repath = false;
  bool repath_option = false;

  // Distance, vertical and horizontal toward the target; the direction unit
  // (the actor's forward for a target on top of it) or raw.
  void measure(bool normalise) {
    // Depends on target and position, so it must run again whenever the target changes. An offset
    // of (3, 0, 4) gives distance 5 and the direction (0.6, 0, 0.8), or (3, 0, 4) when raw.
    const vector3d d = vector3d_sub(target, position);
    distance = d.length();
    vertical = layer.get_vertical_component(d);
    horizontal = layer.get_horizontal_length(d);
    if (!normalise)
      direction = d;
    else
      direction = distance < tiny_length ? unit_or(forward, zero) : vector3d_scale(d, 1.0f / distance);
  }
};

void swift_locomotion_state::escape_leap(frame_work& f) {
  ai_path& path = *f.path;
  // Back along the way it came, or anywhere, far and high.
  vector3d e(-f.direction.x, 0.0f, -f.direction.z);
  // Step 3 reverses the direction, but if that was almost vertical its horizontal part is too
  // short to use, and a random heading replaces it. Heading (0, 0, 1) gives a landing 30 units
  // behind and 20 above.
  if ((f.escape == 3 && e.length() < escape_min_direction) || f.escape == 4)
    e = vector3d(random_range(-1.0f, 1.0f), 0.0f, random_range(-1.0f, 1.0f));
  e = unit_or(e, zero);
  path.landing_point =
      vector3d_add(vector3d_add_scaled(f.position, e, escape_distance), vector3d(0.0f, escape_height, 0.0f));
  // The take-off is the actor's own position, so there is no walk to it and no facing turn.
  path.set_leg_start(f.position);
  path.set_current_point(f.position, f.position, true);
  path.fresh_leg = 0;
  path.on_leg = 0;
  // With both values set, swift_launch_velocity takes the height-based arc even though the landing
  // is above the start.
  crawl_layer_set_superleap_dest_is_ground(&f.layer, 1);
  crawl_layer_set_current_leap_is_superleap(&f.layer, 1);
}

// Records the reached point in the layer and picks the exit code. True means the route should go
// on past the point; `from` is changed only for a transition.
bool swift_locomotion_state::point_reached(frame_work& f, uint32_t kind, vector3d& from) {
  swift_surface_layer_inode& layer = f.layer;
  ai_path& path = *f.path;
  layer.current_point_kind = static_cast<int32_t>(kind);
  layer.point_surface_normal = path.surface_up;
  layer.point_up_vector = axis_of(get_actor(), 1, world_up);
  bool goes_on = true;
  if (kind == leap_kind) {
    // The launch state aims at the path's current point, so the landing has to be put there before
    // the exit.
    path.set_current_point(path.landing_point, f.position, false);
    f.result = EXIT_WITH_JUMP;
    layer.params().set_int(jump_forced, 1);
    f.repath_option = true;
    layer.set_goto_speed(leap_goto_speed);
    goes_on = false;
  } else {
    f.result = EXIT_WITH_TRANSITION;
    // If the point's surface seems to match the actor's up vector, the cell's normal is asked as a
    // second opinion. On a floor with a floor point the first dot is 1; a wall cell makes the
    // second 0, and the transition stands. Without a cell the first answer holds.
    if (vector3d_dot(layer.point_surface_normal, layer.point_up_vector) > same_point_surface_dot &&
        path.current_cell != nullptr)
      cell_surface_normal(path.current_cell, &layer.point_up_vector, false);
    if (vector3d_dot(layer.point_surface_normal, layer.point_up_vector) > same_point_surface_dot) {
      // The point lies on the surface the actor already stands on.
      f.result = NO_EXIT;
      f.repath = true;
      f.moving = false;
      goes_on = false;
    }
    layer.transition_attach_point = path.transition_point;
    from = layer.transition_attach_point;
  }
  layer.set_surface_normal(layer.point_surface_normal, true);
  layer.flags |= swift_layer_changing_surface;
  path.restart_leg();
  return goes_on;
}

// Expects a path and a normalised measure. It may replace the target, stop the movement or set the
// exit code in the frame.
void swift_locomotion_state::follow_path(frame_work& f, float dt) {
  swift_surface_layer_inode& layer = f.layer;
  param_list& p = layer.params();
  ai_path& path = *f.path;
  uint32_t kind = path.get_point_kind();
  const bool reached = is_within_reach(f.distance, f.vertical, f.horizontal, kind, nullptr);
  // Read now because consider_leap and escape_leap clear it, while the test further down needs the
  // value from the start of the frame.
  const bool fresh = path.fresh_leg != 0;
  bool ready = reached;
  bool must_turn = false;

  if (kind == leap_kind) {
    // The leap waits until its point is reached, then turns the actor to
    // face the landing before it goes.
    const bool turning = (layer.flags & swift_flags::facing_leap) != 0;
    if (!turning && reached) path.set_current_point(path.landing_point, f.position, true);
    // Once the current point has become the landing, the take-off no longer counts as reached; the
    // facing_leap flag is what keeps the turn going on later frames.
    if (turning || reached) {
      vector3d up;
      layer.get_up_vector(up);
      // Flattened so that the landing's height does not count. A landing straight overhead
      // projects to zero and gives a dot of 0, so that leap waits for the timer.
      const vector3d to_landing =
          unit_or(plane_project(vector3d_sub(path.landing_point, f.position), unit_or(up, world_up)), zero);
      ready = vector3d_dot(f.forward, to_landing) >= leap_facing_dot;
      must_turn = !ready;
    }
  }

  // At most about one second of turning before the leap goes ahead.
  float w = get_float(layer, waiting_for_trans_facing_timer, 0.0f);
  if (must_turn) {
    // With a dt of 0.25 the timer reads 0.75, 0.5, 0.25 and 0, so the leap goes ahead on the
    // fourth frame.
    if (w <= 0.0f) w = leap_facing_wait;
    layer.flags |= swift_flags::facing_leap;
  } else {
    layer.clear_flags(swift_flags::facing_leap);
  }
  w -= dt;
  // The flag test matters: on ordinary legs the timer keeps falling below zero and would otherwise
  // make unreached points ready.
  if ((layer.flags & swift_flags::facing_leap) != 0 && w <= 0.0f) ready = true;
  p.set_float(waiting_for_trans_facing_timer, w);

  // One random draw at most per leg; the flag is raised again when the route advances or is
  // replanned.
  if (!ready && get_int(layer, loco_leap_check_this_frame, 0) != 0) {
    p.set_int(loco_leap_check_this_frame, 0);
    consider_leap(f.position, f.target, f.direction, f.distance, f.vertical, f.horizontal, kind);
  }

  vector3d from = f.target;
  if (f.escape != 0) {
    escape_leap(f);
    kind = leap_kind;
    // For a leap point_reached returns false, so an escape ends here with EXIT_WITH_JUMP, whether
    // or not the path's own point was reached.
    if (!point_reached(f, kind, from)) return;
  } else if (!ready) {
    return;
  } else if (kind != 0) {
    if (!point_reached(f, kind, from)) return;
  }

  // The route goes on past the point just handled.
  if (fresh) {
    // A leg that was fresh when the frame began is not advanced past; the actor stands for this
    // frame.
    f.moving = false;
    return;
  }
  // On 0 the route has a next point, and the actor heads for it in this same frame. On 1 a new
  // plan is requested. On 2 the actor stops, but only if its goto speed is negative.
  const int32_t advanced = path.advance_on_surface(from);
  p.set_int(loco_leap_check_this_frame, 1);
  if (advanced == 0) {
    f.target = path_point(path, f.position);
    f.measure(false);
  } else if (advanced == 1) {
    f.repath = f.repath_option = true;
    f.moving = false;
  } else if (advanced == 2 && layer.get_goto_speed() < 0.0f) {
    // This outlasts the frame: later frames return early until something outside this class clears
    // it.
    p.set_int(flag_stop_movement, 1);
    f.moving = false;
  }
}

uint32_t swift_locomotion_state::frame_advance(float dt) {
  swift_surface_layer_inode* found = get_layer();
  const actor* a = get_actor();
  if (found == nullptr || a == nullptr || a->world_po == nullptr) return enhanced_state::frame_advance(dt);
  frame_work f{*found, path_of(*this), axis_of(a, 3, zero), axis_of(a, 2, vector3d(0.0f, 0.0f, 1.0f)), zero, zero};
  swift_surface_layer_inode& layer = f.layer;
  param_list& p = layer.params();
  f.target = f.position;

  // The periodic snap onto the surface under an off-flat actor.
  if ((layer.flags & swift_flags::off_flat) != 0 && (layer.flags & swift_flags::surface_search) == 0) {
    const float t = get_float(layer, crawl_check_for_surface_timer, 0.0f);
    // The timer holds the time since the last successful snap. It runs ahead of the stop test
    // below, so a stopped actor is still snapped.
    p.set_float(crawl_check_for_surface_timer, layer.snap_to_surface(t, false) ? 0.0f : t + dt);
  }

  // Returns without end_frame, so a pending jump_forced is kept for a later frame.
  if (get_int(layer, flag_stop_movement, 0) != 0) {
    layer.clear_flags(loco_flags::stuck_snapshot);
    move(zero, 0.0f, f.position, zero, 0.0f, 0.0f, 0.0f, dt);
    return NO_EXIT;
  }

  enhanced_state::frame_advance(dt);

  const ai_basic_inode* basic = ai_get_basic_inode(get_ai_core());
  if (basic == nullptr || basic->get_currently_controlling_ai() == 0) {
    // Not driven by its behaviour machine: the actor stands and keeps asking
    // for a path.
    refresh_surface_normal();
    f.repath = f.repath_option = true;
    return end_frame(f);
  }

  refresh_surface_normal();
  // The walker follows its route's cells (it may be put onto the new surface
  // of a change); one that can no longer be placed on them asks for a new
  // plan.
  if (f.path != nullptr && f.path->update_surface_walker(f.position) == 1) layer.repath_requested = 1;
  if (f.path != nullptr && f.path->has_error_status()) layer.repath_requested = 1;
  if (layer.repath_requested != 0) {
    replan_path();
    p.set_int(loco_leap_check_this_frame, 1);
  }
  f.target = layer.get_final_destination();
  // The final destination remains the target when there is no path or the goto is direct.
  if (f.path != nullptr && layer.direct_goto == 0) f.target = path_point(*f.path, f.position);
  p.set_int(stuck_obstacle_sidestep_dir, 0);

  // The stuck detector's report: side-steps first, then escape leaps.
  bool sidestep = false;
  if ((layer.flags & loco_flags::stuck_step) != 0) {
    const int32_t step = get_int(layer, current_stuck_progression, -1);
    if (step == 1 || step == 2) {
      p.set_int(current_obstacle_avoid_flags, sidestep_avoid_flags);
      p.set_int(current_obstacle_avoid_type, sidestep_avoid_type);
      int32_t side = step;
      // In three cases out of ten the side is swapped: step 1 with a draw of 0.2 becomes 2, and
      // the stored progression follows.
      if (random_unit_float() < other_side_chance) {
        side = side == 1 ? 2 : 1;
        p.set_int(current_stuck_progression, side);
      }
      p.set_int(stuck_obstacle_sidestep_dir, side);
      sidestep = true;
    } else if (step == 3 || step == 4) {
      // Acted on only in follow_path, so a direct goto, a missing path or one neither following
      // nor partial drops the escape.
      f.escape = step;
    }
    layer.clear_flags(loco_flags::stuck_step);
    // The replan test has already passed, so this is answered on the next frame.
    layer.repath_requested = 1;
  }

  // A side-step skips the probe and keeps the avoid type set above; being type 2, it leaves as a
  // hop.
  if (sidestep || swift_obstacle_probe(layer, (layer.flags & swift_flags::off_flat) != 0, false)) {
    move(zero, 0.0f, f.position, zero, 0.0f, 0.0f, 0.0f, dt);
    const int32_t type = get_int(layer, current_obstacle_avoid_type, 0);
    return type == 3 || type == 4 ? EXIT_WITH_OBSTACLE_BREAK : EXIT_WITH_OBSTACLE_HOP;
  }

  f.measure(true);
  if (layer.direct_goto == 0) {
    // A path that is neither followed nor partial holds the actor in place; with no path at all it
    // heads straight for the destination.
    if (f.path != nullptr && !f.path->is_following() && !f.path->has_partial_status()) f.moving = false;
    if (f.moving && f.path != nullptr) follow_path(f, dt);
  }
  // An exit skips move, so the animation keeps the values of the previous frame.
  if (f.result != NO_EXIT) return end_frame(f);

  float s = layer.get_goto_speed();
  if (!f.moving || s == 0.0f) {
    s = 0.0f;
    f.direction = zero;
    f.target = f.position;
    f.distance = f.horizontal = f.vertical = 0.0f;
  }
  move(f.direction, s, f.target, f.direction, f.distance, f.horizontal, f.vertical, dt);
  return end_frame(f);
}

uint32_t swift_locomotion_state::end_frame(frame_work& f) {
  param_list& p = f.layer.params();
  // Consumed once, and it overrides whatever result the frame had, a transition included.
  if (get_int(f.layer, jump_forced, 0) != 0) {
    p.set_int(jump_forced, 0);
    f.result = EXIT_WITH_JUMP;
  }
  // A jump leaves the current route behind, so it asks for a new plan even if no step set repath.
  if (f.result == EXIT_WITH_JUMP || f.repath) f.layer.request_repath(true, f.repath_option);
  // The mark set in point_reached lasts no longer than the frame.
  f.layer.clear_flags(swift_layer_changing_surface);
  return f.result;
}

void bind_swift_locomotion_state_class() { bind_state_class<swift_locomotion_state>(); }
