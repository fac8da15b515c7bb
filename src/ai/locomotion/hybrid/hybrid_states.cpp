/*
 * Plans a route and carries it out one leg at a time, with the hybrid layer as the record the
 * states share. The calculation writes the plan, the facing and the jump kind there; the walks,
 * the launch and the flight read their target, jump kind and goto speed back from it. Control
 * passes through the exit codes of frame_advance: the calculation names the next leg, and a walk
 * that ends at a mere waypoint asks for the calculation again. A state binds its layer in activate
 * and checks it for null before use. The launch and the flight also own the airborne flag and
 * gravity, and restore both in deactivate.
 */
#include "ai/locomotion/hybrid/hybrid_states.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/hybrid/hybrid_layer_inode.h"
#include "ai/locomotion/walking/quad_path_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

constexpr uint32_t kind_hybrid_layer = 33;
constexpr uint32_t use_only_nodes = h("use_only_nodes");
const string_hash idle_walk_run("Idle_Walk_Run");
const string_hash wall_land("Wall_Land");

const vector3d zero(0.0f, 0.0f, 0.0f);
const vector3d world_up(0.0f, 1.0f, 0.0f);

// How far below a jump's target its landing ground is looked for.
constexpr float landing_reach = 2.0f;
// The animation update that lets a request show this frame.
constexpr float immediate_update_dt = 0.0001f;
// Below this |v x up|^2 a direction counts as vertical.
constexpr float vertical_epsilon = 0.01f;

// A missing actor counts as standing at the origin, so callers need no check of their own.
vector3d position_of(const actor* a) {
  vector3d p = zero;
  if (a != nullptr) a->get_abs_position(p);
  return p;
}

// A row of the actor's world transform (up 1, forward 2), or the fallback.
vector3d axis_of(const actor* a, int row, const vector3d& fallback) {
  return a != nullptr && a->world_po != nullptr ? po_axis(*a->world_po, row) : fallback;
}

// For a unit vector the limit is a sine of 0.1, about 5.7 degrees off the vertical. Straight down
// counts as well as straight up, since the cross product vanishes for both.
bool is_vertical(const vector3d& v) { return vector3d_nearly_parallel(v, world_up, vertical_epsilon); }

bool same_point(const vector3d& a, const vector3d& b) { return !vector3d_not_equal(a, b); }

// No layer reads as 0, which leaves the navigation mesh allowed.
int32_t layer_uses_only_nodes(const hybrid_layer_inode* layer) {
  return layer != nullptr ? layer->params().get_int(use_only_nodes, 0, nullptr) : 0;
}

// Publishes the facing to the layer and to the animation.
void publish_facing(hybrid_layer_inode* layer, als_inode* als, const vector3d& forward, const vector3d& up) {
  // The layer and the animation hold separate copies of the facing, so both are written here to
  // keep them in step. Either one may be missing without holding up the other.
  if (layer != nullptr) {
    layer->set_desired_forward(forward.x, forward.y, forward.z);
    layer->set_desired_up(up.x, up.y, up.z);
  }
  if (als != nullptr) {
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, forward, 0);
    als->set_vector_param(als_var::DESIRED_UP_VECTOR, up, 0);
  }
}

void set_gravity(actor* a, bool on) {
  if (physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr) ph->set_gravity_enabled(on);
}

hybrid_layer_inode* state_layer(enhanced_state& state) { return as_hybrid_layer(node_layer(state, kind_hybrid_layer)); }

// The end of a walked leg: an arrival anywhere but at the final destination
// finished only a leg.
uint32_t leg_result(hybrid_layer_inode* layer, uint32_t code) {
  if (code != EXIT_WITH_SUCCESS || layer == nullptr) return code;
  // With a current target of (0,0,10) and a final destination of (0,0,20), a success becomes
  // EXIT_WITH_RESET_GOTO; once both are the same point it stays a success.
  return same_point(layer->get_current_target(), layer->get_final_destination()) ? code : EXIT_WITH_RESET_GOTO;
}

}  // namespace

// Works by making the zip direction the up axis of a frame and reading back its forward row, which
// is the facing with its part along the zip removed. For dir (0.707, 0.707, 0), world up loses
// (0.5, 0.5, 0), leaving (-0.5, 0.5, 0), which normalizes to (-0.707, 0.707, 0).
vector3d hybrid_zip_up_vector(const vector3d& dir, const vector3d& actor_forward, const vector3d& actor_up) {
  vector3d facing = world_up;
  // World up cannot be the facing of a nearly vertical zip: the two axes would coincide and span
  // no frame. The actor's own axes stand in, and his forward must pass the same test against dir
  // first.
  if (is_vertical(dir))
    facing = vector3d_nearly_parallel(actor_forward, dir, vertical_epsilon)
                 ? actor_up
                 : vector3d(-actor_forward.x, -actor_forward.y, -actor_forward.z);
  matrix4x4 frame;
  frame.set_from_facing_up(facing, dir, zero);
  const vector3d x(frame.m[0][0], frame.m[0][1], frame.m[0][2]);
  // A side axis without length means that facing and dir spanned no frame. The test is written
  // negated so that a NaN length also takes the fallback.
  if (!(x.length() > 0.0001f)) return world_up;
  return vector3d(frame.m[2][0], frame.m[2][1], frame.m[2][2]);
}

// ---- the base ---------------------------------------------------------------------------------

void hybrid_loco_state::post_unmash() {
  generic_loco_state::post_unmash();
  // A loaded state holds no layer until activate binds one.
  hybrid_layer = nullptr;
}

void hybrid_loco_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  // Calls attack_enabled_state by name, so an activation of generic_loco_state itself is passed
  // over.
  attack_enabled_state::activate(m, n, previous, arg);
  hybrid_layer = state_layer(*this);
}

void hybrid_loco_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_loco_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, hybrid_layer_inode::mash_class_hash);
}

loco_inode* hybrid_loco_state::get_loco_inode() { return node_layer(*this, kind_hybrid_layer); }

// ---- the calculation --------------------------------------------------------------------------

void hybrid_calculate_path_state::activate(state_machine* m, const state_graph_node* n,
                                           const state_graph_node* previous, uint32_t arg) {
  hybrid_loco_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  standing_interface* standing = a != nullptr ? find_standing_interface(a) : nullptr;
  // An actor off the ground gets no idle request and keeps the animation it has.
  if (standing != nullptr && standing->is_standing()) {
    if (als_inode* als = ai_core_als_of(get_ai_core())) als->request_state(idle_walk_run, 0, 0, false, false, 0);
  }
  hybrid_layer_inode* layer = hybrid_layer;
  // Without a plan request the existing route stays in force. This is how a return from a finished
  // leg carries on with the next one instead of starting over.
  if (layer == nullptr || layer->replan == 0) return;
  if (layer_uses_only_nodes(layer) == 0) {
    // A destination the navigation mesh reaches is walked, graph or not.
    quad_path_inode* quad = find_quad_path_module(get_ai_core());
    const ai_path* path = nullptr;
    if (quad != nullptr) {
      // The path stays on the module after this request; hybrid_pathed_goto_state picks it up from
      // there in on_repath_request.
      quad->request_path(position_of(a), layer->get_final_destination());
      path = quad->get_path();
    }
    layer->set_direct(path != nullptr && !path->has_failed());
  } else {
    layer->set_direct(false);
  }
  // Must follow set_direct, because the route computation can change that flag itself: with no
  // graph to be found the layer ends up direct again. frame_advance reads the final value.
  if (!layer->is_direct()) layer->compute_graph_route();
  layer->replan = 0;
}

uint32_t hybrid_calculate_path_state::frame_advance(float dt) {
  const uint32_t r = attack_enabled_state::frame_advance(dt);
  hybrid_layer_inode* layer = hybrid_layer;
  // Cleared ahead of the early returns, so the requests are dropped even on a frame that chooses
  // no leg.
  if (layer != nullptr) layer->waypoint_reached = layer->replan = 0;
  ai_core* core = get_ai_core();
  // An exit of the base class wins over the next leg. A locomotion_result other than NO_EXIT means
  // no goto is running, and the state then simply waits.
  if (r != NO_EXIT || core == nullptr || core->locomotion_result != NO_EXIT) return r;
  if (layer == nullptr) return EXIT_WITH_FAILURE;  // no layer to plan with

  uint32_t code;
  // The parameter is tested again because a layer can be direct even though only nodes may be
  // used, after a graph route failed. Such a layer goes to choose_next_leg instead of a mesh walk.
  if (layer->is_direct() && layer_uses_only_nodes(layer) == 0)
    code = layer->direct_goto != 0 ? EXIT_WITH_NON_PATHED_GOTO : EXIT_WITH_PATHED_GOTO;
  else
    code = layer->choose_next_leg();

  actor* a = get_actor();
  // Taken after the leg is chosen, so that the facing and the exit code describe the same leg.
  // From the origin, a target at (30,0,0) gives (1,0,0).
  const vector3d dir = vector3d_unit(vector3d_sub(layer->get_current_target(), position_of(a)));
  als_inode* als = ai_core_als_of(core);
  publish_facing(layer, als, dir, world_up);
  if (code != EXIT_WITH_JUMP && code != EXIT_WITH_ZIP) return code;
  // The animation takes the kind as a float: 1.0 for a zip, 2.0 for a wall jump.
  if (als != nullptr) als->set_float_param(als_var::JUMP_TYPE, static_cast<float>(layer->get_jump_kind()), 0);
  if (code == EXIT_WITH_ZIP) {
    // Replaces the world up published above. For a zip straight up with the actor facing +z, the
    // result is (0,0,-1).
    const vector3d up = hybrid_zip_up_vector(dir, axis_of(a, 2, vector3d(0.0f, 0.0f, 1.0f)), axis_of(a, 1, world_up));
    layer->set_desired_up(up.x, up.y, up.z);
    if (als != nullptr) als->set_vector_param(als_var::DESIRED_UP_VECTOR, up, 0);
  }
  return code;
}

void hybrid_calculate_path_state::collect_required_inodes(std::vector<uint32_t>& list) {
  hybrid_loco_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, quad_path_inode::mash_class_hash);
}

// ---- the jump ---------------------------------------------------------------------------------

void hybrid_jump_launch_state::post_unmash() {
  jump_launch_state::post_unmash();
  reserved[0] = reserved[1] = 0;
}

loco_inode* hybrid_jump_launch_state::get_loco_inode() { return node_layer(*this, kind_hybrid_layer); }

void hybrid_jump_launch_state::activate(state_machine* m, const state_graph_node* n,
                                        const state_graph_node* previous, uint32_t arg) {
  jump_launch_state::activate(m, n, previous, arg);
  hybrid_layer = state_layer(*this);
  // Without a layer there is no target or flight time to solve for, so only the base activation
  // takes effect.
  if (hybrid_layer == nullptr) return;
  hybrid_layer->set_airborne(true);
  actor* a = get_actor();
  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  vector3d target = hybrid_layer->get_current_target();
  // Gravity is a multiple of 9.8 here, not an acceleration, so the fallback of 1 means normal
  // gravity.
  const float g = ph != nullptr ? ph->get_gravity() : 1.0f;
  vector3d down = ph != nullptr ? vector3d_unit(ph->gravity_direction) : zero;
  // The probe and the floor offset both run along this direction; a zero vector would give the
  // probe no length and cancel the offset.
  if (vector3d_length_squared(down) == 0.0f) down = vector3d(0.0f, -1.0f, 0.0f);
  // A wall jump keeps its target as it is, since the ground probe could pull it off the wall. For
  // the other kinds, a target at height 3 over a floor at 1.5 moves down to that floor, while a
  // floor at 0.5 is out of reach and leaves the target at 3.
  if (hybrid_layer->get_jump_kind() != hybrid_jump_kind::wall_jump) {
    // Landing on the ground under the target point, at the actor's floor
    // offset above it.
    line_info line;
    line.clear_collision();
    line.start = target;
    line.end = vector3d(target.x + down.x * landing_reach, target.y + down.y * landing_reach,
                        target.z + down.z * landing_reach);
    const bool hit = line.check_collision(
        local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
        local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
    line.remove_from_check_list();
    if (hit && a != nullptr) {
      // Subtracting along down raises the point: with down (0,-1,0), a hit at height 1.5 and an
      // offset of 1, the target height is 2.5.
      const float offset = a->get_floor_offset();
      target = vector3d(line.hit_position.x - down.x * offset, line.hit_position.y - down.y * offset,
                        line.hit_position.z - down.z * offset);
    }
  }
  // The goto speed is the flight's time in seconds.
  const float flight_time = hybrid_layer->get_goto_speed();
  vector3d launch;
  // Solves for the velocity that covers the distance in exactly the flight time. For a
  // displacement of (4,3,8) in 2 seconds under normal gravity it is (2, 11.3, 4): the climb of
  // 22.6 less a fall of 19.6 leaves 3.
  calc_velocity_for_time(launch, position_of(a), target, flight_time, g);
  hybrid_layer->set_launch_velocity(launch);
  // deactivate turns gravity on again, which the flight needs to follow the arc solved above.
  if (ph != nullptr) ph->set_gravity_enabled(false);
}

void hybrid_jump_launch_state::deactivate(const state_graph_node* next) {
  // Goes straight to attack_enabled_state, so a deactivate of jump_launch_state itself does not
  // run.
  attack_enabled_state::deactivate(next);
  if (hybrid_layer != nullptr) hybrid_layer->set_airborne(false);
  set_gravity(get_actor(), true);
}

loco_inode* hybrid_jump_fly_state::get_loco_inode() { return node_layer(*this, kind_hybrid_layer); }

void hybrid_jump_fly_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                     uint32_t arg) {
  jump_fly_state::activate(m, n, previous, arg);
  hybrid_layer = state_layer(*this);
  // The launch cleared this flag when it ended, so the flight has to raise it again.
  if (hybrid_layer != nullptr) hybrid_layer->set_airborne(true);
  // Reset for each flight; a value left over from an earlier one would skip start_wall_land and
  // wait on an animation nobody asked for.
  wall_landing = 0;
}

void hybrid_jump_fly_state::deactivate(const state_graph_node* next) {
  attack_enabled_state::deactivate(next);
  // Needed after a wall landing, which switches gravity off, and harmless to repeat after any
  // other flight.
  set_gravity(get_actor(), true);
  if (hybrid_layer != nullptr) hybrid_layer->set_airborne(false);
}

uint32_t hybrid_jump_fly_state::frame_advance(float dt) {
  const uint32_t r = jump_fly_state::frame_advance(dt);
  if (r != NO_EXIT || hybrid_layer == nullptr) return r;
  // wall_landing makes this a one-time step: waypoint_reached may stay set, and the landing must
  // not restart each frame. The end of the animation is first tested on the next frame.
  if (wall_landing == 0 && hybrid_layer->waypoint_reached != 0 &&
      hybrid_layer->get_jump_kind() == hybrid_jump_kind::wall_jump) {
    start_wall_land();
    wall_landing = 1;
    return NO_EXIT;
  }
  if (wall_landing != 0) {
    als_inode* als = ai_core_als_of(get_ai_core());
    // Without an animation to wait for, the landing ends at once instead of holding the actor on
    // the wall for good.
    if (als == nullptr || als->layer_leaving_state(wall_land, 0, false, false)) return EXIT_WITH_LAND;
  }
  return NO_EXIT;
}

void hybrid_jump_fly_state::start_wall_land() {
  actor* a = get_actor();
  vector3d normal = world_up;
  if (hybrid_layer != nullptr) hybrid_layer->get_leg_normal(normal);
  // The normal points out of the wall, so its negation faces into it: (1,0,0) gives (-1,0,0).
  vector3d facing(-normal.x, -normal.y, -normal.z);
  // The facing is published with world up beside it and so must not run along it. A normal of
  // (0,1,0) gives (0,-1,0), which is rejected in favor of the actor's forward.
  if (is_vertical(facing)) {
    facing = axis_of(a, 2, vector3d(0.0f, 0.0f, 1.0f));
    if (is_vertical(facing)) facing = axis_of(a, 1, world_up);
  }
  als_inode* als = ai_core_als_of(get_ai_core());
  // Comes before the forced update below, so that the first landing pose already has the new
  // facing.
  publish_facing(hybrid_layer, als, facing, world_up);
  if (als != nullptr) {
    als->request_state(wall_land, 0, 0, false, false, 0);
    als_force_update(als->get_system(), immediate_update_dt, true);
  }
  if (physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr) {
    // Held on the wall: stopped, without gravity, until the flight ends.
    ph->cancel_velocity(zero, true);
    ph->set_gravity_enabled(false);
  }
}

// ---- the walks --------------------------------------------------------------------------------

void hybrid_nonpathed_goto_state::post_unmash() {
  nonpathed_goto_state::post_unmash();
  hybrid_layer = nullptr;
}

void hybrid_nonpathed_goto_state::activate(state_machine* m, const state_graph_node* n,
                                           const state_graph_node* previous, uint32_t arg) {
  nonpathed_goto_state::activate(m, n, previous, arg);
  // Bound after the base activation; while the pointer is null, the target getters answer with the
  // base class's targets.
  hybrid_layer = state_layer(*this);
}

uint32_t hybrid_nonpathed_goto_state::frame_advance(float dt) {
  return leg_result(hybrid_layer, nonpathed_goto_state::frame_advance(dt));
}

vector3d hybrid_nonpathed_goto_state::get_current_target() {
  return hybrid_layer != nullptr ? hybrid_layer->get_current_target() : nonpathed_goto_state::get_current_target();
}

vector3d hybrid_nonpathed_goto_state::get_final_target() {
  // The leg's target, not the layer's final destination, is what the base goto takes as its end.
  // It therefore reports success at each waypoint, and leg_result tells the two apart.
  return hybrid_layer != nullptr ? hybrid_layer->get_current_target() : nonpathed_goto_state::get_final_target();
}

loco_inode* hybrid_nonpathed_goto_state::get_loco_inode() { return node_layer(*this, kind_hybrid_layer); }

void hybrid_pathed_goto_state::post_unmash() {
  pathed_goto_state::post_unmash();
  hybrid_layer = nullptr;
}

void hybrid_pathed_goto_state::activate(state_machine* m, const state_graph_node* n,
                                        const state_graph_node* previous, uint32_t arg) {
  pathed_goto_state::activate(m, n, previous, arg);
  hybrid_layer = state_layer(*this);
}

void hybrid_pathed_goto_state::on_repath_request() {
  // Only reads the module's present path. Without a module the path is null.
  quad_path_inode* quad = find_quad_path_module(get_ai_core());
  path = quad != nullptr ? quad->get_path() : nullptr;
}

vector3d hybrid_pathed_goto_state::get_current_target() {
  // Points along the way come from the mesh path, but the last stretch heads for the layer's own
  // target.
  if (is_on_final_leg())
    return hybrid_layer != nullptr ? hybrid_layer->get_current_target() : pathed_goto_state::get_current_target();
  return path->get_current_point(position_of(get_actor()));
}

vector3d hybrid_pathed_goto_state::get_final_target() {
  // As in the straight walk, the end of the leg stands for the final target, which leg_result
  // relies on.
  return hybrid_layer != nullptr ? hybrid_layer->get_current_target() : pathed_goto_state::get_final_target();
}

uint32_t hybrid_pathed_goto_state::frame_advance(float dt) {
  return leg_result(hybrid_layer, pathed_goto_state::frame_advance(dt));
}

loco_inode* hybrid_pathed_goto_state::get_loco_inode() { return node_layer(*this, kind_hybrid_layer); }

// A new state class of this machine needs a line here, or the factory cannot create it.
void bind_hybrid_state_classes() {
  bind_state_class<hybrid_loco_state>();
  bind_state_class<hybrid_calculate_path_state>();
  bind_state_class<hybrid_jump_launch_state>();
  bind_state_class<hybrid_jump_fly_state>();
  bind_state_class<hybrid_nonpathed_goto_state>();
  bind_state_class<hybrid_pathed_goto_state>();
}
