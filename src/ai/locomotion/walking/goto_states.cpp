/*
 * Walks an actor to the destination held by its locomotion layer by writing animation parameters,
 * not by setting his position. Each frame the engine picks a target, steers around obstacles,
 * tests for arrival or a stall, and passes the heading to move. The straight goto adds the stall
 * timer and the pathed goto replaces the target and arrival steps to follow a planned path. They
 * share the layer's request flags, route points and failure count, and hand over to each other
 * through exit codes. Activation must come first, since it looks up the layer that the frames use.
 */
#include "ai/locomotion/walking/goto_states.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/walking/ai_avoidance.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_goto_states.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/locomotion/walking/quad_path_inode.h"
#include "ai/names/module_kinds.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/data/state_graph.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/math/geometry/segment_geometry.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

constexpr uint32_t loco_inode_param = h("loco_inode");
constexpr uint32_t allow_als_category_request = h("allow_als_category_request");
constexpr uint32_t default_allow_nonpath_goto = h("default_allow_nonpath_goto");
constexpr uint32_t last_desired_goto_speed = h("last_desired_goto_speed");
// Graph nodes that resolve_exit jumps to after a failed pathed goto.
constexpr uint32_t pathed_goto_node = h("pathed_goto");
constexpr uint32_t nonpathed_goto_node = h("nonpathed_goto");

constexpr uint32_t kind_avoidance = 11;
constexpr uint32_t kind_biped_layer = 12;

// Intermediate path points are passed within this, whatever the radius.
constexpr float path_point_tolerance = 0.5f;
// A path whose goal moved farther than this from the final target is
// planned again.
constexpr float path_goal_drift = 5.0f;
// Vectors shorter than this are not divided by their length; a fallback direction is used.
constexpr float tiny_length = 0.0001f;

// Zero for a zero vector.
vector3d normalised(const vector3d& v) { return vector3d_unit_or_zero(v, 0.0f); }

vector3d position_of(const actor* a) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (a != nullptr) a->get_abs_position(p);
  return p;
}

// A row of the actor's world transform (x 0, up 1, forward 2), or the
// fallback without one.
vector3d axis_of(const actor* a, int row, const vector3d& fallback) {
  if (a == nullptr || a->world_po == nullptr) return fallback;
  const matrix4x4& m = *a->world_po;
  return vector3d(m.m[row][0], m.m[row][1], m.m[row][2]);
}

// The class check guards the static_cast: a module of another class gives null, as a missing one
// does.
loco_inode* as_layer(info_node* module) {
  return module != nullptr && module->is_a(loco_inode::mash_class_hash) ? static_cast<loco_inode*>(module) : nullptr;
}

}  // namespace

// The node's loco_inode parameter names the module to drive and wins over the fallback kind, so
// the same state class can drive different layers.
loco_inode* node_layer(const enhanced_state& state, uint32_t fallback_kind) {
  ai_core* core = state.get_ai_core();
  if (core == nullptr) return nullptr;
  const uint32_t name = node_hash(state.get_node(), loco_inode_param);
  uint32_t kind = fallback_kind;
  if (name != 0) kind = module_kind_from_name(string_hash(name));
  // generic_loco_state passes module_kind_count as its fallback, so a node without the parameter
  // ends here with null instead of indexing past the last kind.
  if (kind >= module_kind_count) return nullptr;
  return as_layer(core->get_inode(kind));
}

namespace {

bool default_allows_straight_goto(const loco_inode* layer) {
  return layer->params().get_int(default_allow_nonpath_goto, 0, nullptr) != 0;
}

}  // namespace

// ---- the locomotion base ----------------------------------------------------------------------

loco_inode* generic_loco_state::get_loco_inode() { return node_layer(*this, module_kind_count); }

// ---- the goto engine --------------------------------------------------------------------------

void loco_goto_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t arg) {
  attack_enabled_state::activate(m, n, previous, arg);
  layer = get_loco_inode();
  if (layer != nullptr) {
    // A repath request left from before this activation must not affect the new goto.
    layer->repath_requested = 0;
    als_inode* als = ai_core_als_of(get_ai_core());
    // Asks the animation for the layer's locomotion state, unless the layer's parameters forbid it
    // or layer 0 is in "Wounded", which the request would otherwise replace.
    if (als != nullptr && layer->params().get_int(allow_als_category_request, 1, nullptr) != 0) {
      string_hash current;
      als->get_state_name(&current, 0);
      static const string_hash wounded("Wounded");
      if (current.value != wounded.value) als->request_state(layer->get_locomotion_state_name(), 0, 0, false, false, 0);
    }
  }
  // has_arrived sweeps from this point to the current position, so it has to start where the actor
  // stands now, not where an earlier goto ended.
  previous_position = position_of(get_actor());
}

void loco_goto_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_loco_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, h("als_inode"));
}

// A detour in path_points takes precedence over the goal points. Both lists are consumed from the
// back: dropping the last element exposes the next point to walk to. Null only without a layer.
mash_vector<vector3d>* loco_goto_state::active_points() const {
  if (layer == nullptr) return nullptr;
  return layer->path_points.empty() ? &layer->goal_points : &layer->path_points;
}

// Here the current and final targets are the same; the pathed goto overrides this one to return a
// point along its path.
vector3d loco_goto_state::get_current_target() {
  return layer != nullptr ? layer->get_final_destination() : vector3d(0.0f, 0.0f, 0.0f);
}

vector3d loco_goto_state::get_final_target() {
  return layer != nullptr ? layer->get_final_destination() : vector3d(0.0f, 0.0f, 0.0f);
}

void loco_goto_state::on_repath_request() {
  if (layer != nullptr) layer->repath_requested = 0;
}

// Runs the target, steer, arrival and move steps. Arriving at a point that is not the last one
// repeats the pass instead of ending the goto, so no frame is lost standing on it.
uint32_t loco_goto_state::frame_advance(float dt) {
  uint32_t code = attack_enabled_state::frame_advance(dt);
  actor* a = get_actor();
  if (code == NO_EXIT && layer == nullptr) code = EXIT_WITH_FAILURE;  // nothing to drive
  if (code == NO_EXIT) {
    // Each pass that reaches a point of a longer route drops it and heads
    // for the next within the same frame; the route shrinks every pass.
    for (;;) {
      // The override that runs here may plan a new path, so it has to come before the target is
      // read.
      if (layer->repath_requested) on_repath_request();
      const float speed = layer->get_goto_speed();
      const vector3d target = get_current_target();
      const vector3d to = vector3d_sub(target, position_of(a));
      const float distance = to.length();
      const float vertical = layer->get_vertical_component(to);
      const float horizontal = layer->get_horizontal_length(to);
      vector3d direction;
      // Standing on the target leaves no direction to normalise, so the actor's forward axis is
      // used.
      if (distance >= tiny_length)
        direction = vector3d_scale(to, 1.0f / distance);
      else
        direction = normalised(axis_of(a, 2, vector3d(0.0f, 0.0f, 0.0f)));
      const vector3d heading = steer(target, direction, distance, horizontal, vertical, dt, layer->strafe != 0);
      code = evaluate_arrival(target, distance, horizontal, vertical, dt);
      // Read after steer, which may just have filled path_points with a detour.
      mash_vector<vector3d>* points = active_points();
      if (code == EXIT_WITH_SUCCESS && points->size() > 1) {
        // Lowering the count drops the last point. With three goal points all within reach, two
        // passes leave one point and the third pass returns success.
        --points->count;
        layer->repath_requested = 1;
        continue;
      }
      // The end of a detour is not the end of the route: the goal points
      // are walked again from here.
      if (code == EXIT_WITH_SUCCESS && points == &layer->path_points && !layer->goal_points.empty()) {
        // Emptying the detour makes active_points fall back to the goal points. This can happen
        // only once per detour, so the loop still ends.
        layer->path_points.release();
        layer->repath_requested = 1;
        continue;
      }
      // An exit writes speed 0, so the animation does not keep the last desired speed. The heading
      // is also the reference, so the dot test in move holds for a non-zero heading.
      move(heading, code == NO_EXIT ? speed : 0.0f, target, heading, distance, horizontal, vertical, dt);
      break;
    }
  }
  // Stored on exits too; it becomes the start of the next frame's arrival sweep.
  previous_position = position_of(a);
  return code;
}

// Chooses the heading in three steps: the avoidance module's steer if avoid takes over, a zero
// vector if it has a detour ready, otherwise the direct line to the target. Without an avoidance
// module the direct line is used.
vector3d loco_goto_state::steer(const vector3d& target, const vector3d& direction, float distance, float horizontal,
                                float vertical, float dt, bool strafe) {
  ai_core* core = get_ai_core();
  info_node* module = core != nullptr ? core->get_inode(kind_avoidance) : nullptr;
  if (module == nullptr || !module->is_a(avoidance_inode::mash_class_hash) || layer == nullptr) return direction;
  avoidance_inode* avoidance = static_cast<avoidance_inode*>(module);
  const float speed = layer->get_goto_speed();
  if (avoidance->avoid(direction, distance, horizontal, vertical, get_current_target(), is_on_final_leg(),
                      layer->flatten_arrival != 0, layer->is_surface_based(), layer->get_goto_radius(), speed, dt,
                      strafe))
    return avoidance->steer;
  if ((avoidance->flags & avoidance_inode::flag_detour_ready) != 0) {
    // The detour becomes the route walked first; this frame stands still.
    layer->path_points.release();
    layer->path_points.reserve(avoidance->detour.size());
    for (const vector3d& p : avoidance->detour) layer->path_points.push_back(p);
    return vector3d(0.0f, 0.0f, 0.0f);
  }
  return direction;
}

// Translates heading and speed into parameters of the base animation layer, and does nothing while
// that layer is missing or inactive.
void loco_goto_state::move(const vector3d& direction, float speed, const vector3d&, const vector3d& reference,
                           float distance, float, float, float) {
  als_inode* als = ai_core_als_of(get_ai_core());
  if (als == nullptr || layer == nullptr) return;
  als::state_machine* base = als->get_layer_machine(0);
  if (base == nullptr || !base->is_active()) return;
  const actor* a = get_actor();
  als->set_float_param_on(base, als_var::DESIRED_SPEED, speed, 0);
  layer->params().write_float(last_desired_goto_speed, speed);

  const vector3d forward = axis_of(a, 2, vector3d(0.0f, 0.0f, 1.0f));
  const vector3d up = axis_of(a, 1, vector3d(0.0f, 1.0f, 0.0f));
  vector3d m;
  // A zero heading, as steer returns when it installs a detour, has no direction to write, so the
  // forward axis stands in.
  if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f) {
    m = forward;
  } else if (layer->flies() || layer->strafe) {
    // Flying and strafing movement keeps its vertical part.
    m = direction;
  } else {
    // Ground movement is flattened onto the plane across the actor's up axis and brought back to
    // unit length. With up (0, 1, 0), a direction of (0.6, 0.8, 0) flattens to (0.6, 0, 0) and
    // becomes (1, 0, 0). A target straight overhead leaves nothing, so forward is used.
    const vector3d flat = plane_project(direction, normalised(up));
    const float l = flat.length();
    m = l > tiny_length ? vector3d_scale(flat, 1.0f / l) : normalised(forward);
  }
  als->set_vector_param_on(base, als_var::DESIRED_MOVEMENT_DIR, m, 0);

  // While strafing, the facing and turn rate are left untouched, so the actor can move one way and
  // look another.
  if (!layer->strafe) {
    // A facing too short to turn to keeps the actor's own forward: the
    // animation builds the actor's frame from it.
    const vector3d facing = direction.length() < tiny_length ? normalised(forward) : direction;
    als->set_vector_param_on(base, als_var::DESIRED_FORWARD_VECTOR, facing, 0);
    if (vector3d_dot(direction, reference) > 0.0f) {
      // Turning speeds up near the target: 5 below 1 unit, then 4 / distance + 1, which gives 5 at
      // 1 unit, 2 at 4 units and 1.4 just under 10. The two formulas meet at 1 unit, so there is
      // no jump.
      if (distance < 1.0f)
        als->set_float_param_on(base, als_var::TURN_RATE_MULTIPLIER, 5.0f, 0);
      else if (distance < 10.0f)
        als->set_float_param_on(base, als_var::TURN_RATE_MULTIPLIER, 4.0f / distance + 1.0f, 0);
      // Beyond 10 units the multiplier keeps whatever was written last.
    }
  }
  // An up axis with y above 0.7, for a unit axis within about 45 degrees of vertical, is written
  // as exactly vertical; a steeper one is kept.
  als->set_vector_param_on(base, als_var::DESIRED_UP_VECTOR, up.y > 0.7f ? vector3d(0.0f, 1.0f, 0.0f) : up, 0);
}

// Arrival is tested at the current position first, then along the stretch covered since the last
// frame.
bool loco_goto_state::has_arrived(const vector3d& target, float distance, float horizontal, float,
                                  bool use_layer_radius, bool flatten) {
  const float tolerance = use_layer_radius && layer != nullptr ? layer->get_goto_radius() : path_point_tolerance;
  // Flattened arrival ignores height: with a tolerance of 0.5, a horizontal gap of 0.3 and a
  // vertical gap of 4 count as arrived, while the full distance would not.
  if (flatten ? tolerance >= horizontal : tolerance >= distance) return true;
  // The actor may have passed through the target since the last frame.
  vector3d from = previous_position;
  // Moving from x = 0 to x = 2 past a target at x = 1, both ends are 1 unit away and would miss a
  // tolerance of 0.5, but the segment runs through the target.
  vector3d to = position_of(get_actor());
  // Putting both ends at the target's height keeps the sweep as flat as the test above.
  if (flatten && layer != nullptr && layer->keeps_to_ground()) from.y = to.y = target.y;
  return tolerance * tolerance >= segment_point_distance(target, from, to);
}

uint32_t loco_goto_state::evaluate_arrival(const vector3d& target, float distance, float horizontal, float vertical,
                                           float dt) {
  // Arrival is tested before the stall, so an actor who has stopped at his goal succeeds. Success
  // clears the failure count; a stall raises it.
  if (has_arrived(target, distance, horizontal, vertical, true, layer->flatten_arrival != 0)) {
    layer->failure_count = 0;
    return EXIT_WITH_SUCCESS;
  }
  if (has_stalled(dt)) {
    ++layer->failure_count;
    return EXIT_WITH_FAILURE;
  }
  return NO_EXIT;
}

// ---- the straight goto ------------------------------------------------------------------------

loco_inode* nonpathed_goto_state::get_loco_inode() { return node_layer(*this, kind_biped_layer); }

void nonpathed_goto_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  loco_goto_state::activate(m, n, previous, arg);
  if (layer != nullptr) layer->pathed_goto_active = 0;
  // The origin is only a starting value: an actor more than 1 unit from it moves the reference to
  // himself at the first has_stalled call, which also zeroes the timer.
  stall_reference = vector3d(0.0f, 0.0f, 0.0f);
  stall_timer = 0.0f;
}

void nonpathed_goto_state::collect_required_inodes(std::vector<uint32_t>& list) {
  loco_goto_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, h("biped_layer_inode"));
}

// Measures net progress: the reference follows only when the actor is more than 1 unit from it, so
// circling within that distance still counts as a stall. The time allowed is what 2 units take at
// the goto speed, for example 0.5 seconds at speed 4. A speed of 0 never reports a stall, though
// the timer keeps running.
bool nonpathed_goto_state::has_stalled(float dt) {
  const vector3d p = position_of(get_actor());
  const float speed = layer != nullptr ? layer->get_goto_speed() : 0.0f;
  const vector3d moved = vector3d_sub(stall_reference, p);
  if (vector3d_dot(moved, moved) > 1.0f) {
    stall_reference = p;
    stall_timer = 0.0f;
  } else {
    stall_timer += dt;
  }
  return speed > 0.0f && stall_timer > 2.0f / speed;
}

void nonpathed_goto_state::on_repath_request() {
  loco_goto_state::on_repath_request();
  // A new target gets the full stall allowance again.
  stall_reference = vector3d(0.0f, 0.0f, 0.0f);
  stall_timer = 0.0f;
}

uint32_t nonpathed_goto_state::frame_advance(float dt) {
  // Hands a fresh request to the pathed goto when straight walking is not the layer's default and
  // the graph handles the exit. pathed_goto_active matters because the pathed goto runs this same
  // method for its own frames and would otherwise exit towards itself.
  if (layer != nullptr && layer->goto_requested && !layer->direct_goto && !layer->pathed_goto_active &&
      !default_allows_straight_goto(layer) && handles_exit_code(EXIT_WITH_PATHED_GOTO, false)) {
    layer->goto_requested = 0;
    return EXIT_WITH_PATHED_GOTO;
  }
  const uint32_t code = loco_goto_state::frame_advance(dt);
  // The request counts as taken once a frame has run, so it cannot trigger the hand-over later.
  if (layer != nullptr) layer->goto_requested = 0;
  return code;
}

// ---- the pathed goto --------------------------------------------------------------------------

void pathed_goto_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  // Calls the engine's activation directly, skipping the straight goto's, which would clear
  // pathed_goto_active.
  loco_goto_state::activate(m, n, previous, arg);
  stall_reference = vector3d(0.0f, 0.0f, 0.0f);
  stall_timer = 0.0f;
  if (layer != nullptr) layer->pathed_goto_active = 1;
  path = nullptr;
  // Plans at once, because frame_advance fails the goto when it finds no path.
  on_repath_request();
}

void pathed_goto_state::collect_required_inodes(std::vector<uint32_t>& list) {
  nonpathed_goto_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, h("quad_path_inode"));
  string_hash_list_add_unique(list, h("avoidance_inode"));
}

// Replaces the path with one from the actor's position to the final target. The path stays null if
// there is no path module or the request is refused.
void pathed_goto_state::on_repath_request() {
  if (layer == nullptr || layer->direct_goto) return;  // the request stays for the straight goto
  nonpathed_goto_state::on_repath_request();
  path = nullptr;
  quad_path_inode* module = find_quad_path_module(get_ai_core());
  if (module == nullptr) return;
  const vector3d goal = get_final_target();
  if (module->request_path(position_of(get_actor()), goal)) path = module->get_path();
}

// Having no path counts as the final leg, so get_current_target then gives the layer's destination
// and never reads a null path.
bool pathed_goto_state::is_on_final_leg() { return path == nullptr || !path->has_more_points(); }

vector3d pathed_goto_state::get_current_target() {
  if (is_on_final_leg()) return loco_goto_state::get_current_target();
  return path->get_current_point(position_of(get_actor()));
}

uint32_t pathed_goto_state::evaluate_arrival(const vector3d& target, float distance, float horizontal, float vertical,
                                             float dt) {
  // Points along the path use the fixed tolerance; only the last leg uses the layer's goto radius.
  const bool onto_path = path != nullptr && path->has_more_points();
  if (has_arrived(target, distance, horizontal, vertical, !onto_path, layer->flatten_arrival != 0)) {
    // Reaching an intermediate point also clears the count, so only stalls without progress
    // between them add up.
    layer->failure_count = 0;
    if (!onto_path) return EXIT_WITH_SUCCESS;
    // The goto goes on: this frame still moves towards the old point, and the next frame reads the
    // new one.
    path->advance(position_of(get_actor()));
    return NO_EXIT;
  }
  if (has_stalled(dt)) {
    ++layer->failure_count;
    return EXIT_WITH_FAILURE;
  }
  return NO_EXIT;
}

uint32_t pathed_goto_state::frame_advance(float dt) {
  if (layer == nullptr) return nonpathed_goto_state::frame_advance(dt);
  // A direct request needs no path, so it leaves before any planning.
  if (layer->direct_goto && handles_exit_code(EXIT_WITH_NON_PATHED_GOTO, false)) {
    layer->goto_requested = 0;
    return EXIT_WITH_NON_PATHED_GOTO;
  }
  // Replans on request or when the final target has drifted from the path's goal, at most once at
  // this step.
  if (layer->repath_requested)
    on_repath_request();
  else if (path != nullptr && !path->goal_matches(get_final_target(), path_goal_drift))
    on_repath_request();
  // A direct request whose graph has no straight goto to hand over to has
  // no path to follow: the goto fails rather than walk a path it has not.
  if (path == nullptr || path->has_failed()) {
    layer->goto_requested = 0;
    // The straight goto is offered only when a path exists but has failed, and the layer or its
    // defaults allow it.
    const bool fallback = path != nullptr && (layer->allow_nonpath_fallback || default_allows_straight_goto(layer));
    if (fallback && handles_exit_code(EXIT_WITH_NON_PATHED_GOTO, false)) return EXIT_WITH_NON_PATHED_GOTO;
    return EXIT_WITH_FAILURE;
  }
  return nonpathed_goto_state::frame_advance(dt);
}

// Picks what follows success or failure; other codes keep the usual transitions. Success leaves
// the layer.
void pathed_goto_state::resolve_exit(state_exit_record& out, float dt, uint32_t code) {
  if (code != EXIT_WITH_SUCCESS && code != EXIT_WITH_FAILURE) {
    enhanced_state::resolve_exit(out, dt, code);
    return;
  }
  out = state_exit_record{};
  const auto leave = [&](uint32_t with) { out = {state_exit_record::kind_exit_layer, 0, with, hand_over}; };
  const auto go = [&](uint32_t to) { out = {state_exit_record::kind_goto, to, code, hand_over}; };
  if (code == EXIT_WITH_SUCCESS) return leave(EXIT_WITH_SUCCESS);
  // Failures are counted on the biped layer, whichever layer this goto
  // drives.
  ai_core* core = get_ai_core();
  const loco_inode* biped = core != nullptr ? as_layer(core->get_inode(kind_biped_layer)) : nullptr;
  // Stalls counted on the biped layer escalate: the first restarts the pathed goto, the second
  // tries the straight goto if allowed, and the third gives up. A count of 0, as when planning
  // fails before any stall, is treated like the second.
  const int32_t failures = biped != nullptr ? biped->failure_count : 0;
  if (failures == 1) return go(pathed_goto_node);
  if (failures >= 3) return leave(EXIT_WITH_FAILURE);
  if (biped != nullptr && (biped->allow_nonpath_fallback || default_allows_straight_goto(biped)))
    return go(nonpathed_goto_node);
  leave(EXIT_WITH_FAILURE);
}

void bind_goto_state_classes() {
  bind_state_class<loco_goto_state>();
  bind_state_class<nonpathed_goto_state>();
  bind_state_class<pathed_goto_state>();
  // The crawl gotos are bound along with these, so one call covers both groups.
  bind_crawl_goto_state_classes();
}
