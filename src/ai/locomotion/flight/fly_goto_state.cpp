/*
 * Steers a flying actor toward its layer's final destination, either straight or along a requested
 * path. Each frame picks a goal, bends it around obstacles through the flight layer, runs the base
 * state's frame and then hands the flight layer the offset still to fly. The goal and the
 * path-point flag set early in the frame are shared state: the flag later feeds the arrival test,
 * which advances the path, drops a finished point or ends the state.
 */
#include "ai/locomotion/flight/fly_goto_state.h"

#include <algorithm>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "ai/locomotion/walking/quad_path_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "core/math/geometry/geometry.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace {

consteval uint32_t key(const char* name) { return mash_name_hash(name); }

constexpr uint32_t kind_flight_layer = 21;
// A path whose goal lies farther than this from the flyer's destination is
// asked for again.
constexpr float path_goal_drift = 5.0f;

vector3d position_of(const actor* a) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (a != nullptr) a->get_abs_position(p);
  return p;
}

// Looks the module up by kind, then confirms its class before the downcast, so a different module
// under that kind yields null.
flight_layer_inode* flight_layer_of(const ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(kind_flight_layer) : nullptr;
  return module != nullptr && module->is_a(flight_layer_inode::mash_class_hash) ? static_cast<flight_layer_inode*>(module)
                                                                                 : nullptr;
}

// The path module's request while it has not failed, else null.
ai_path* live_path(quad_path_inode* module) {
  ai_path* path = module != nullptr ? module->get_path() : nullptr;
  return path != nullptr && !path->has_failed() ? path : nullptr;
}

}  // namespace

loco_inode* fly_goto_state::get_loco_inode() { return flight_layer_of(get_ai_core()); }

void fly_goto_state::collect_required_inodes(std::vector<uint32_t>& list) {
  loco_goto_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, key("als_inode"));
  string_hash_list_add_unique(list, flight_layer_inode::mash_class_hash);
  string_hash_list_add_unique(list, quad_path_inode::mash_class_hash);
}

void fly_goto_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                              uint32_t arg) {
  // The state reaches its core through the machine the base activation
  // stores.
  loco_goto_state::activate(m, n, previous, arg);
  flight_layer = flight_layer_of(get_ai_core());
  goal = layer != nullptr ? layer->get_final_destination() : vector3d(0.0f, 0.0f, 0.0f);
  // A direct goto asks for no path and flies straight at the destination.
  if (layer != nullptr && layer->direct_goto == 0) on_repath_request();
}

void fly_goto_state::deactivate(const state_graph_node* next) {
  // Without this the flight layer would keep the last frame's wanted move after the state has
  // ended.
  if (flight_layer != nullptr) flight_layer->desired_move = vector3d(0.0f, 0.0f, 0.0f);
  attack_enabled_state::deactivate(next);
}

void fly_goto_state::on_repath_request() {
  if (layer == nullptr) return;
  if (layer->direct_goto != 0) {
    layer->repath_requested = 0;
    return;
  }
  goal = layer->get_final_destination();
  layer->repath_requested = 0;
  if (quad_path_inode* module = find_quad_path_module(get_ai_core()))
    module->request_path(position_of(get_actor()), goal);
}

void fly_goto_state::update_goal(float dt) {
  // Cleared first, so an early return or a direct flight never leaves last frame's path point
  // flagged.
  following_path_point = 0;
  if (layer == nullptr || flight_layer == nullptr) return;
  goal = layer->get_final_destination();
  const vector3d p = position_of(get_actor());
  quad_path_inode* module = find_quad_path_module(get_ai_core());
  if (layer->direct_goto == 0 && flight_layer->param_int(key("use_non_path_goto"), 0) == 0 && live_path(module)) {
    ai_path* path = module->get_path();
    if (!path->goal_within(goal, path_goal_drift)) module->request_path(p, goal);
    // Failure is tested again because a new request may have just been made on this path.
    if (!path->has_failed() && path->has_more_points()) {
      // Above the path's point by the avoidance radius, but a point far
      // below the way to the destination does not pull the flyer down.
      const vector3d t = path->get_current_point(p);
      vector3d c;
      closest_point_on_segment(t, p, goal, &c);
      const float lift = flight_layer->param_float(key("avoidance_radius"), 5.0f);
      // With a lift of 5, a path point at height 2 and the straight way at height 20 there, the
      // flyer aims at 20; were the way at 4, it would aim at 7.
      goal = vector3d(t.x, std::max(c.y, t.y + lift), t.z);
      following_path_point = 1;
    }
  }
  // Steering comes last so that it bends whichever goal was chosen, path point or destination.
  goal = flight_layer->steer_around_obstacles(goal, dt);
}

uint32_t fly_goto_state::frame_advance(float dt) {
  update_goal(dt);
  const uint32_t code = loco_goto_state::frame_advance(dt);
  // The offset is not normalized: a goal 30 away gives a move of length 30. On an exit code the
  // earlier move stays.
  if (code == NO_EXIT && flight_layer != nullptr)
    flight_layer->desired_move = vector3d_sub(goal, position_of(get_actor()));
  return code;
}

uint32_t fly_goto_state::evaluate_arrival(const vector3d& target, float distance, float horizontal, float vertical,
                                          float dt) {
  quad_path_inode* module = find_quad_path_module(get_ai_core());
  ai_path* path = module != nullptr ? module->get_path() : nullptr;
  // Having no path counts as a finished one, so direct flights can arrive.
  const bool path_done = path == nullptr || !path->has_more_points();
  if (has_arrived(target, distance, horizontal, vertical, path_done, following_path_point != 0)) {
    layer->failure_count = 0;
    mash_vector<vector3d>* points = active_points();
    // With the path done, three active points take three arrivals: the count drops to 2, then 1,
    // and the third succeeds.
    if (path_done && points->size() <= 1) return EXIT_WITH_SUCCESS;
    if (!path_done)
      path->advance(position_of(get_actor()));
    else
      --points->count;
    return NO_EXIT;
  }
  // Reached only without an arrival; stalls add to the failure count, which the next arrival
  // resets.
  if (has_stalled(dt)) {
    ++layer->failure_count;
    return EXIT_WITH_FAILURE;
  }
  return NO_EXIT;
}

void bind_fly_goto_state_class() { bind_state_class<fly_goto_state>(); }
