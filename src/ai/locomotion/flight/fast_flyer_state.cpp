/*
 * Steers a fast flyer frame by frame. A frame settles a displacement toward the route's current
 * point, or toward the destination itself in the alternate mode, and finish passes it to the
 * flight layer as the wanted move and through move to the animation. The stop flag and the climb,
 * raycast and turn timers are kept in the layer's parameters rather than in this state, and so
 * carry over between frames. Holding still or climbing is decided first and keeps planning and
 * probing out of that frame; otherwise planning comes before the target is chosen.
 */
#include "ai/locomotion/flight/fast_flyer_state.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "ai/locomotion/obstacle_reaction_probe.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// consteval forces the hashing to compile time, so the parameter names below cost nothing at run
// time.
consteval uint32_t key(const char* name) { return mash_name_hash(name); }

constexpr uint32_t force_alternate_flight_pathing = key("force_alternate_flight_pathing");
constexpr uint32_t currently_using_swift = key("currently_using_swift");
constexpr uint32_t last_frame_tried_to_move = key("last_frame_tried_to_move");
constexpr uint32_t stationary_escape_timer = key("stationary_escape_timer");
constexpr uint32_t currently_escaping_timer = key("currently_escaping_timer");
constexpr uint32_t alternate_flight_raycast_timer = key("alternate_flight_raycast_timer");
constexpr uint32_t alternate_flight_raycast_duration = key("alternate_flight_raycast_duration");
constexpr uint32_t obstacle_avoidance_timer = key("obstacle_avoidance_timer");
constexpr uint32_t obstacle_avoidance_duration = key("obstacle_avoidance_duration");
constexpr uint32_t close_to_dest_timer = key("close_to_dest_timer");
constexpr uint32_t close_to_dest_duration = key("close_to_dest_duration");
constexpr uint32_t last_desired_goto_speed = key("last_desired_goto_speed");
constexpr uint32_t flag_stop_movement = key("flag_stop_movement");
constexpr uint32_t current_obstacle_avoid_type = key("current_obstacle_avoid_type");

constexpr uint32_t kind_swift_flight_layer = 40;
constexpr int32_t base_layer = 0;
// Within this of the destination the flyer holds still.
constexpr float arrival_distance = 0.5f;
// A climb away from an obstacle heads this far straight up.
const vector3d climb(0.0f, 20.0f, 0.0f);
// The turn rate multiplier: faster the nearer the target (inside 10 units,
// 5 inside 1), at once after a while within 6 units.
constexpr float near_target = 10.0f;
constexpr float very_near_target = 1.0f;
constexpr float close_to_target = 6.0f;
constexpr float instant_turn = 1000.0f;

const vector3d zero(0.0f, 0.0f, 0.0f);

vector3d position_of(const actor* a) {
  vector3d p = zero;
  if (a != nullptr) a->get_abs_position(p);
  return p;
}

// An exact comparison: the smallest displacement counts as motion. The alternate frame tells
// climbing from standing still by it.
bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

bool breaks_through(const swift_flight_layer_inode& layer) {
  // Both callers ask right after swift_obstacle_probe has reported a hit.
  const int32_t type = layer.params().get_int(current_obstacle_avoid_type, 0, nullptr);
  return type == static_cast<int32_t>(obstacle_reaction::break_through) ||
         type == static_cast<int32_t>(obstacle_reaction::break_vehicle);
}

// A climb away from an obstacle begins.
void start_climb(swift_flight_layer_inode& layer) {
  param_list& p = layer.params();
  // Only the timer is loaded here; hold_or_climb makes the climbing motion out of it from the next
  // frame on.
  p.set_float(obstacle_avoidance_timer, p.get_float(obstacle_avoidance_duration, 0.5f, nullptr));
  p.set_int(last_frame_tried_to_move, 1);
}

}  // namespace

swift_flight_layer_inode* find_swift_flight_layer(const ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(kind_swift_flight_layer) : nullptr;
  return module != nullptr && module->is_a(swift_flight_layer_inode::mash_class_hash)
             ? static_cast<swift_flight_layer_inode*>(module)
             : nullptr;
}

bool flight_line_clear(const vector3d& from, const vector3d& to) {
  line_info line(from, to);
  return !line.check_collision(flight_entity_filter(true), flight_static_line_filter());
}

// The positions are ignored and the write is the point of the call: the parameter stays 0 unless
// go or start_climb sets it to 1 later in the same frame.
bool swift_fly_is_stuck(swift_flight_layer_inode& layer, const vector3d&, const vector3d&) {
  layer.params().set_int(last_frame_tried_to_move, 0);
  return false;
}

bool swift_flight_layer_inode::plan_direct_route(const vector3d& from, const vector3d* to) {
  // Cleared before the first exit, so a failed attempt does not leave the flag of an earlier
  // direct route standing.
  flags &= ~direct_route;
  ai_core* core = get_owner();
  ai_path* path = core != nullptr ? core->path : nullptr;
  if (path == nullptr) return false;
  const vector3d goal = to != nullptr ? *to : path->goal;
  // Nothing in the path has been changed yet, so on a blocked line the caller still has the old
  // route and goal to search or advance with.
  if (!flight_line_clear(from, goal)) return false;
  // Without a given point the goal came from the path itself and needs no writing back.
  if (to != nullptr) path->set_goal_point(goal);
  path->clear_routes(true);
  path->surface_up = vector3d(0.0f, 1.0f, 0.0f);
  path->locate_endpoints(from);
  path->restart_leg();
  path->set_current_point(goal, from, false);
  flags |= direct_route;
  return true;
}

// ---- the state ----

swift_flight_layer_inode* swift_fly_locomotion_state::get_layer() const { return find_swift_flight_layer(get_ai_core()); }

void swift_fly_locomotion_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, swift_flight_layer_inode::mash_class_hash);
}

vector3d swift_fly_locomotion_state::get_final_destination() {
  const swift_flight_layer_inode* layer = get_layer();
  return layer != nullptr ? layer->get_final_destination() : zero;
}

bool swift_fly_locomotion_state::is_route_finished() {
  const ai_core* core = get_ai_core();
  // A missing core or path counts as finished, which is what lets get_current_target and the end
  // of frame_advance use the path without a test of their own.
  return core == nullptr || core->path == nullptr || !core->path->has_more_points();
}

vector3d swift_fly_locomotion_state::get_current_target() {
  if (is_route_finished()) return get_final_destination();
  return get_ai_core()->path->get_current_point(position_of(get_actor()));
}

void swift_fly_locomotion_state::plan_route() {
  swift_flight_layer_inode* layer = get_layer();
  if (layer == nullptr || layer->params().get_int(force_alternate_flight_pathing, 0, nullptr) != 0) return;
  // A request that arrives before the flag is set is not lost: repath_requested stays as it is,
  // and frame_advance calls again in its next frame that neither holds nor climbs.
  if ((layer->flags & loco_flags::repath_wait_restarted) == 0) return;
  const actor* a = get_actor();
  const vector3d from = position_of(a);
  const vector3d goal = get_final_destination();
  ai_path* path = get_ai_core()->path;
  // The straight route is tried first and the search runs only if it fails. Failure may also mean
  // that there is no path object, hence the second test.
  if (!layer->plan_direct_route(from, &goal) && path != nullptr)
    compute_path(*path, a != nullptr ? a->handle : 0, from, goal, 0, 0);
  // The request and its flag are dropped together whichever way the planning went, so another plan
  // needs a new request.
  layer->repath_requested = 0;
  layer->clear_flags(loco_flags::repath_wait_restarted);
}

void swift_fly_locomotion_state::activate(state_machine* m, const state_graph_node* n,
                                          const state_graph_node* previous, uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  start_position = position_of(get_actor());
  swift_flight_layer_inode* layer = get_layer();
  if (layer == nullptr) {
    debug_printf("swift_fly_locomotion_state: the actor has no swift flight layer; it stands still\n");
    return;
  }
  param_list& p = layer->params();
  p.set_int(currently_using_swift, 1);
  p.set_int(last_frame_tried_to_move, 0);
  p.set_float(stationary_escape_timer, 0.0f);
  p.set_float(currently_escaping_timer, 0.0f);
  // At 0 the alternate mode tests its line in the first frame that flies toward the destination,
  // instead of waiting out a full interval.
  p.set_float(alternate_flight_raycast_timer, 0.0f);
  layer->flags |= loco_flags::hop_delay_running;
  // A non-zero arg with no pending request keeps the route the path already holds. plan_route
  // still applies its own conditions.
  if (arg == 0 || layer->repath_requested != 0) plan_route();
}

void swift_fly_locomotion_state::deactivate(const state_graph_node* next) {
  if (swift_flight_layer_inode* layer = get_layer()) {
    // The displacement is kept in the layer, not in this state, so without this line the last one
    // would remain there after the state has ended.
    layer->desired_move = zero;
    layer->clear_flags(loco_flags::stuck_snapshot | loco_flags::hop_delay_running);
  }
  enhanced_state::deactivate(next);
}

void swift_fly_locomotion_state::move(const vector3d& direction, float speed, const vector3d&,
                                      const vector3d& reference, float distance, float, float, float dt) {
  swift_flight_layer_inode* layer = get_layer();
  if (layer == nullptr) return;
  param_list& p = layer->params();
  // Stays 0 wherever time near the target is not counted, such as with an inactive machine or
  // while strafing, so the write at the end restarts the timer.
  float close_timer = 0.0f;
  als_inode* als = ai_core_als_of(get_ai_core());
  als::state_machine* base = als != nullptr ? als->get_layer_machine(base_layer) : nullptr;
  if (base != nullptr && base->is_active()) {
    const actor* a = get_actor();
    als->set_float_param_on(base, als_var::DESIRED_SPEED, speed, base_layer);
    p.set_float(last_desired_goto_speed, speed);
    const vector3d forward = a != nullptr && a->world_po != nullptr ? po_axis(*a->world_po, 2) : vector3d(0, 0, 1);
    const vector3d up = a != nullptr && a->world_po != nullptr ? po_axis(*a->world_po, 1) : vector3d(0, 1, 0);
    // A flyer moves in space: the direction is not laid onto the ground.
    const vector3d m = is_zero(direction) ? forward : direction;
    // Standing still gives a zero direction; the actor's own forward axis then takes its place, so
    // the animation still gets a usable movement direction.
    als->set_vector_param_on(base, als_var::DESIRED_MOVEMENT_DIR, m, base_layer);
    layer->desired_direction = m;
    if (layer->strafe == 0) {
      als->set_vector_param_on(base, als_var::DESIRED_FORWARD_VECTOR, direction, base_layer);
      // finish passes the same displacement as direction and reference, so from there the product
      // is its squared length and the block is skipped only when there is no displacement.
      if (vector3d_dot(direction, reference) > 0.0f) {
        const float t = p.get_float(close_to_dest_timer, 0.0f, nullptr);
        close_timer = distance < close_to_target ? t + dt : 0.0f;
        float k = 0.0f;
        // The timer is compared as it stood before this frame: with a duration of 0.5 and dt 0.25,
        // the third frame within 6 units gets 1000. Until then the multiplier is about 1.4 just
        // inside 10 units, 2 at 4 units and 5 at 1, where it joins the fixed 5. That fixed branch
        // also keeps a distance of 0 out of the division.
        if (t >= p.get_float(close_to_dest_duration, 0.5f, nullptr))
          k = instant_turn;
        else if (distance < very_near_target)
          k = 5.0f;
        else if (distance < near_target)
          k = 4.0f / distance + 1.0f;
        // From 10 units outward k stays 0 while the timer is not up, and no multiplier is written
        // in that frame.
        if (k > 0.0f) als->set_float_param(als_var::TURN_RATE_MULTIPLIER, k, base_layer);
      }
    }
    // An up axis within about 45 degrees of vertical is straightened to vertical; a steeper tilt
    // is kept.
    als->set_vector_param_on(base, als_var::DESIRED_UP_VECTOR, up.y > 0.7f ? vector3d(0, 1, 0) : up, base_layer);
  }
  p.set_float(close_to_dest_timer, close_timer);
}

// What a frame hands the layer and the animation: the displacement toward
// the target, its measures and the speed (all zero while holding still).
struct swift_fly_locomotion_state::frame_motion {
  vector3d d = zero;
  // Has no default; both frame functions set it to the actor's position before anything reads it.
  vector3d target;
  float distance = 0.0f, horizontal = 0.0f, vertical = 0.0f, speed = 0.0f;

  // Toward the target at the goto speed; the frame asked to move.
  void go(swift_flight_layer_inode& layer) {
    // Needs d to be final, since both measures are taken from it; distance is left to the caller.
    vertical = layer.get_vertical_component(d);
    horizontal = layer.get_horizontal_length(d);
    speed = layer.get_goto_speed();
    layer.params().set_int(last_frame_tried_to_move, 1);
  }
};

bool swift_fly_locomotion_state::hold_or_climb(swift_flight_layer_inode& layer, frame_motion& m, float dt) {
  param_list& params = layer.params();
  // The stop outranks a running climb, whose timer then stands still. m stays as it came in: no
  // displacement and the target at the actor.
  if (params.get_int(flag_stop_movement, 0, nullptr) != 0) return true;
  const float climbing = params.get_float(obstacle_avoidance_timer, 0.0f, nullptr);
  if (climbing <= 0.0f) return false;
  // With 0.5 on the timer and dt 0.125, four frames climb; the fifth finds 0 and returns false.
  params.set_float(obstacle_avoidance_timer, climbing - dt);
  // go is not called for a climb, so the layer gets 20 up as its wanted move while the speed and
  // the measures stay 0.
  m.d = climb;
  m.target = vector3d_add(m.target, climb);
  return true;
}

uint32_t swift_fly_locomotion_state::finish(swift_flight_layer_inode& layer, const frame_motion& m, float dt) {
  layer.desired_move = m.d;
  move(m.d, m.speed, m.target, m.d, m.distance, m.horizontal, m.vertical, dt);
  return NO_EXIT;
}

uint32_t swift_fly_locomotion_state::frame_advance(float dt) {
  swift_flight_layer_inode* layer = get_layer();
  if (layer == nullptr) return enhanced_state::frame_advance(dt);
  if (layer->params().get_int(force_alternate_flight_pathing, 0, nullptr) != 0) return alternate_frame(dt);

  enhanced_state::frame_advance(dt);
  const vector3d p = position_of(get_actor());
  frame_motion m;
  m.target = p;
  if (hold_or_climb(*layer, m, dt)) return finish(*layer, m, dt);
  swift_fly_is_stuck(*layer, p, start_position);
  ai_path* path = get_ai_core()->path;
  // A walker that can no longer be placed on its route's cells asks for a
  // new plan, as does anyone who moved the goal.
  if (path != nullptr && path->update_flying_walker(p) == 1) layer->repath_requested = 1;
  // Comes before the target is read below, so the same frame already follows the new route.
  if (layer->repath_requested != 0) plan_route();
  if (swift_obstacle_probe(*layer, false, true)) {
    if (breaks_through(*layer)) return EXIT_WITH_OBSTACLE_BREAK;
    start_climb(*layer);
    // m still holds no displacement here, so the flyer waits out this frame and the climb shows in
    // the next.
    return finish(*layer, m, dt);
  }
  m.target = get_current_target();
  m.d = vector3d_sub(m.target, p);
  m.distance = m.d.length();
  if (m.distance < arrival_distance) {
    if (is_route_finished()) {
      // The end of the way: the flyer stays put until it is sent on again
      // (a navigation command clears the stop).
      layer->params().set_int(flag_stop_movement, 1);
      // The braces fill d and target in field order and leave the distance, measures and speed at
      // 0, so the remaining gap of less than 0.5 is not closed.
      return finish(*layer, frame_motion{zero, p}, dt);
    }
    // A reached point gives way to a straight line to the goal when the air
    // is clear, else to the route's next point.
    if (!layer->plan_direct_route(p, nullptr)) path->advance(p);
    // The current point may have changed, so target, displacement and distance are worked out
    // anew. Arrival is not tested again; a next point that also lies within 0.5 is dealt with in
    // the next frame.
    m.target = get_current_target();
    m.d = vector3d_sub(m.target, p);
    m.distance = m.d.length();
  }
  m.go(*layer);
  return finish(*layer, m, dt);
}

uint32_t swift_fly_locomotion_state::alternate_frame(float dt) {
  swift_flight_layer_inode* layer = get_layer();
  if (layer == nullptr) return NO_EXIT;
  param_list& params = layer->params();
  enhanced_state::frame_advance(dt);
  const vector3d p = position_of(get_actor());
  frame_motion m;
  m.target = p;
  const float raycast = params.get_float(alternate_flight_raycast_timer, 0.0f, nullptr);
  // The countdown is only prepared here and stored at the end; the branches below overwrite it
  // when a climb runs or the line has just been tested.
  float raycast_next = raycast - dt;

  if (hold_or_climb(*layer, m, dt)) {
    if (!is_zero(m.d)) raycast_next = 0.0f;  // climbing: the line is tested once the climb is over
  } else if (!layer->goal_points.empty() || !layer->path_points.empty()) {
    // Reached only with at least one stored point. Without one the final destination would be
    // zero, and the flyer would head for the origin.
    m.target = layer->get_final_destination();
    m.d = vector3d_sub(m.target, p);
    m.distance = m.d.length();
    if (m.distance < arrival_distance) {
      // Unlike the standard frame, arrival sets no stop flag here, so a destination that moves
      // away is followed again in the next frame.
      m.d = zero;
      m.distance = 0.0f;
    } else if (swift_obstacle_probe(*layer, false, true)) {
      if (breaks_through(*layer)) return EXIT_WITH_OBSTACLE_BREAK;
      start_climb(*layer);
    } else {
      bool blocked = false;
      // Between tests the way counts as free. With a duration of 1.0 and dt 0.25, a test is
      // followed by four frames without one.
      if (raycast <= 0.0f) {
        blocked = !flight_line_clear(p, m.target);
        // Restarted even when the line is blocked; the climb then sets it to 0, which brings the
        // next test right after the climb.
        raycast_next = params.get_float(alternate_flight_raycast_duration, 1.0f, nullptr);
      }
      if (blocked)
        start_climb(*layer);
      else
        m.go(*layer);
    }
  }
  // The exit for breaking through an obstacle returns before this and leaves the stored timer as
  // it was.
  params.set_float(alternate_flight_raycast_timer, raycast_next);
  return finish(*layer, m, dt);
}

void bind_swift_fly_locomotion_state_class() { bind_state_class<swift_fly_locomotion_state>(); }
