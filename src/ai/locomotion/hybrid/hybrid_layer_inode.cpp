/*
 * Plans and tracks the movement of an actor that mixes walking with jumps and zips, one leg at a
 * time. set_owner and set_destination raise replan; compute_graph_route clears it once the bound
 * graph yields a route. From then on frame_advance moves route->current along, and choose_next_leg
 * turns that index into an exit code for the layer's machine. The direct flag is shared by the
 * target and leg queries: while it is set they ignore the route and use the final destination or
 * their defaults.
 */
#include "ai/locomotion/hybrid/hybrid_layer_inode.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/hybrid/hybrid_states.h"
#include "ai/locomotion/walking/quad_path_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/graphs/path_object.h"
#include "ai/pathfinding/graphs/route_following.h"
#include "ai/paths/path_nuggets.h"
#include "anim/als/als_variable_names.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

constexpr uint32_t path_graph_name = h("path_graph_name");
constexpr uint32_t next_waypoint = h("next_waypoint");
constexpr uint32_t no_graph_name = h("none");
constexpr uint32_t kind_hybrid_layer = 33;

// A destination that moved less than this is still the one planned for,
// whatever the goto radius.
constexpr float least_replan_distance = 0.5f;
constexpr float most_replan_distance = 3.0f;
// A first hop this far above or below the actor is jumped even when the
// navigation mesh reaches it.
constexpr float first_hop_height = 1.0f;

const vector3d zero(0.0f, 0.0f, 0.0f);
const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d world_forward(0.0f, 0.0f, 1.0f);

// Answers the origin when the layer has no actor, so callers need no null check.
vector3d actor_position(const hybrid_layer_inode& layer) {
  vector3d p = zero;
  if (actor* a = layer.get_actor()) a->get_abs_position(p);
  return p;
}

}  // namespace

hybrid_layer_inode::hybrid_layer_inode()
    : waypoint_reached(0),
      replan(0),
      direct(0),
      airborne(0),
      jump_kind(0),
      graph(nullptr),
      route(new hybrid_layer_route()),
      desired_forward(world_forward),
      desired_up(world_up),
      last_position(zero),
      last_destination(zero),
      current_target(zero),
      current_nugget(nullptr) {}

hybrid_layer_inode::~hybrid_layer_inode() {
  delete route;
  route = nullptr;
}

// Runs after both construction and loading. The in-place constructor leaves route null, so one is
// made here; a layer built at run time already owns one, which is emptied and keeps its address.
void hybrid_layer_inode::post_unmash() {
  jump_layer_inode::post_unmash();
  waypoint_reached = replan = direct = airborne = 0;
  if (route == nullptr)
    route = new hybrid_layer_route();
  else
    route->route_reset();
  graph = nullptr;
  current_nugget = nullptr;
  jump_kind = 0;
  desired_forward = world_forward;
  desired_up = world_up;
  last_position = last_destination = current_target = zero;
}

// route is nulled after the delete because the destructor deletes it again, and deleting null does
// nothing.
void hybrid_layer_inode::release_members() {
  delete route;
  route = nullptr;
  jump_layer_inode::release_members();
}

void hybrid_layer_inode::set_owner(ai_core* core) {
  jump_layer_inode::set_owner(core);
  bind_path_graph();
  reset_route();
  // Starts the passed-since-last-frame test at the actor's real position; left at zero, the first
  // update would sweep from the origin.
  last_position = actor_position(*this);
  replan = 1;
}

resource_key hybrid_layer_inode::get_machine_id() const {
  static const resource_key key(h("hybrid_layer"), loco_graph_resource_type);
  return key;
}

void hybrid_layer_inode::frame_advance(float dt) {
  // NO_EXIT as the locomotion result means that a goto is still running; with any other value
  // nothing is published and last_position stays put.
  if (owner == nullptr || owner->locomotion_result != NO_EXIT) return;
  // Progress comes first so that the target published below is already the new waypoint, and
  // last_position is stored last because this call needs the previous frame's value.
  update_path_progress(dt);
  if (als_inode* als = ai_core_als_of(owner)) {
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, desired_forward, 0);
    als->set_vector_param(als_var::DESIRED_UP_VECTOR, desired_up, 0);
  }
  owner->params.set_vector3d(next_waypoint, get_current_target());
  last_position = actor_position(*this);
}

void hybrid_layer_inode::set_destination(const vector3d& point) {
  const float r = std::clamp(get_goto_radius() * 0.5f, least_replan_distance, most_replan_distance);
  // The comparison is strict: a goto radius of 4 gives r = 2, so a move of 2.0 keeps the plan and
  // 2.1 asks for a new one. A radius of 20 gives 10, cut to 3.
  if (vector3d_distance(point, last_destination) > r) replan = 1;
  last_destination = point;
  jump_layer_inode::set_destination(point);
}

void hybrid_layer_inode::update_path_progress(float) {
  if (route == nullptr) return;
  const uint32_t before = route->current;
  path_graph_node* waypoint = nullptr;
  uint32_t data = 0;
  const bool has_waypoint = route->route_advance_if_reached(actor_position(*this), last_position, get_goto_radius(),
                                                            &waypoint, &data, false);
  // Stepping past the last waypoint changes the index too, but has_waypoint is then false and the
  // flag stays down. This method never lowers the flag.
  if (has_waypoint && route->current != before) waypoint_reached = 1;
}

void hybrid_layer_inode::bind_path_graph() {
  uint32_t name = 0;
  params().get_hash(&name, path_graph_name, 0, nullptr);
  if (name == 0 || name == no_graph_name) {
    graph = nullptr;
    return;
  }
  const resource_key key(name, path_graph_resource_type);
  if (graph != nullptr && graph->identity.key == key) return;
  // A graph that is not loaded (yet) leaves the binding as it was.
  if (path_graph* loaded = path_graph_registry_find(key)) graph = loaded;
}

// The waypoints themselves stay in the route; setting direct is what makes get_current_target pass
// over them.
int32_t hybrid_layer_inode::reset_route() {
  current_target = zero;
  current_nugget = nullptr;
  jump_kind = 0;
  direct = 1;
  return 0;
}

bool hybrid_layer_inode::compute_graph_route() {
  // Bound again for each plan, so a changed "path_graph_name" takes effect here. Every failure
  // below leaves direct set and replan as it was, so a pending plan stays pending.
  bind_path_graph();
  reset_route();
  if (graph == nullptr || route == nullptr) return false;
  route->route_reset();
  const vector3d goal = get_final_destination();
  // The route follows the links the graph's multi-mode nuggets name, the
  // hops that choose_next_leg knows how to make.
  if (!graph->find_route(actor_position(*this), goal, &route->waypoints, path_graph_any_name, path_search_link_mode))
    return false;
  replan = 0;
  direct = 0;
  return true;
}

bool hybrid_layer_inode::follows_graph_route() const { return direct == 0 && route != nullptr; }

// Not const, because current_target is refreshed on the way. A route walked past its end has no
// current point and falls back to the final destination.
vector3d hybrid_layer_inode::get_current_target() {
  vector3d waypoint;
  uint32_t data = 0;
  if (follows_graph_route() && route->route_current_point(&waypoint, &data))
    current_target = waypoint;
  else
    current_target = get_final_destination();
  return current_target;
}

uint32_t hybrid_layer_inode::straight_leg() const {
  return direct_goto != 0 ? EXIT_WITH_NON_PATHED_GOTO : EXIT_WITH_PATHED_GOTO;
}

// Works from route->current. With waypoints A and B, index 1 looks up B among A's links, index 2
// is past the end and gives a straight leg, and index 0 has no previous waypoint, so the
// navigation mesh decides.
uint32_t hybrid_layer_inode::choose_next_leg() {
  current_nugget = nullptr;
  if (route == nullptr) return NO_EXIT;
  const uint32_t index = route->current;
  path_graph_node* waypoint = route->route_waypoint(index);
  if (waypoint != nullptr && route->waypoints.size() > 1 && index > 0) {
    // The hop into the current waypoint is the one the previous waypoint's
    // links name for it.
    const path_graph_node* previous = route->route_waypoint(index - 1);
    nugget* links = previous != nullptr ? previous->attached : nullptr;
    // The exact class is checked because the static_cast below relies on it.
    if (links == nullptr || links->get_class_hash() != multi_mode_nugget_class_hash) return NO_EXIT;
    loco_nugget* hop = static_cast<multi_mode_nugget*>(links)->find_connection_nugget(waypoint);
    if (hop == nullptr || !hop->is_a(loco_nugget::mash_class_hash)) return straight_leg();
    // Kept before the kind is examined, so a nugget of an unhandled kind still becomes the current
    // one although the answer is NO_EXIT.
    current_nugget = hop;
    const uint32_t kind = hop->get_class_hash();
    // Kinds are matched by exact class hash, so a class derived from one of these would fall
    // through to NO_EXIT.
    if (kind == jump_nugget::mash_class_hash || kind == edge_nugget::mash_class_hash) {
      set_jump_kind(hybrid_jump_kind::jump);
      return EXIT_WITH_JUMP;
    }
    if (kind == wall_jump_nugget::mash_class_hash) {
      set_jump_kind(hybrid_jump_kind::wall_jump);
      return EXIT_WITH_JUMP;
    }
    if (kind == zip_nugget::mash_class_hash) {
      set_jump_kind(hybrid_jump_kind::zip);
      return EXIT_WITH_ZIP;
    }
    return NO_EXIT;
  }
  if (index == 0) {
    // The first hop (or a straight walk with no route) is walked only when
    // the navigation mesh reaches it on the actor's level.
    quad_path_inode* quad = find_quad_path_module(owner);
    if (quad == nullptr) {
      set_jump_kind(hybrid_jump_kind::jump);
      return EXIT_WITH_JUMP;
    }
    const vector3d from = actor_position(*this);
    const vector3d target = get_current_target();
    // The module's path now leads to this target, and its outcome is read at once. The height test
    // is strict: 0.99 apart is walked, 1.0 is jumped.
    quad->request_path(from, target);
    const ai_path* path = quad->get_path();
    if (path != nullptr && !path->has_failed() && std::fabs(from.y - target.y) < first_hop_height)
      return straight_leg();
    set_jump_kind(hybrid_jump_kind::jump);
    return EXIT_WITH_JUMP;
  }
  // Walked past its last waypoint: on to the final destination.
  return straight_leg();
}

void hybrid_layer_inode::get_leg_normal(vector3d& out) const {
  // Set first, so the caller gets a usable normal when the layer is direct or the hop has no
  // nugget.
  out = world_up;
  if (follows_graph_route() && current_nugget != nullptr) current_nugget->get_normal(out);
}

bool hybrid_layer_inode::get_leg_nugget_flag() const {
  return follows_graph_route() && current_nugget != nullptr && current_nugget->get_flag();
}

hybrid_layer_inode* as_hybrid_layer(info_node* module) {
  return module != nullptr && module->is_a(hybrid_layer_inode::mash_class_hash)
             ? static_cast<hybrid_layer_inode*>(module)
             : nullptr;
}

// A missing core, a missing module and a module of another class all give null.
hybrid_layer_inode* find_hybrid_layer(ai_core* core) {
  return as_hybrid_layer(core != nullptr ? core->get_inode(kind_hybrid_layer) : nullptr);
}

void bind_hybrid_layer_classes() {
  mash_bind_class<hybrid_layer_inode>();
  bind_hybrid_state_classes();
}
