/*
 * Carries a leap through three states that hand values on in the layer's parameter list and in the
 * physics body. The take-off turns start and destination into a launch velocity, stores it, and
 * pushes the body with it when the animation reaches its action moment. The flight checks the
 * standing flag first and a surface contact second, and its exit code says whether the actor lands
 * or falls. A wall he may hold is only marked in that frame; placing him on it waits for
 * deactivate. Each state calls its base class first, and an exit code from the base step is passed
 * on unchanged.
 */
#include "ai/locomotion/swift/swift_jump_states.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/jump/fall_state.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/pathfinding/pathfinder_obstacle_manager.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t slim_actor_module_kind = 36;
constexpr uint32_t path_location_module_kind = 41;
constexpr int32_t base_layer = 0;

// The leap is flown at one and a half times normal gravity, and its arc is
// aimed for that.
constexpr float leap_gravity_scale = 1.5f;
// Both are heights above the start, not world heights. swift_launch_apex applies the lower bound
// last, so its result stays within 10 to 20 whatever the data says.
constexpr float highest_apex = 20.0f;
constexpr float lowest_apex = 10.0f;
// A throw at no speed takes this long: very slow and very high.
constexpr float fallback_flight_time = 28.0f;
// Contact normals steeper than this are floors or ceilings; the rest walls.
constexpr float floor_normal_y = 0.7f;
// A step close to zero: a forced update makes a state request or parameter change take effect
// while hardly advancing the animation.
constexpr float als_update_dt = 0.0001f;

// How fast the apex grows with the leap's horizontal reach; the behaviour
// data knows it by its hash alone.
constexpr uint32_t p_height_per_range = 0x14A204E8u;

// Hashes at compile time. A misspelt name still compiles and simply keys another parameter, so the
// spelling has to match the one used by whoever writes or reads the value.
consteval uint32_t param(const char* name) { return mash_name_hash(name); }
constexpr uint32_t p_flight_based = param("is_state_flight_based");
constexpr uint32_t p_launch_force = param("launch_force_vector");
constexpr uint32_t p_superleap = param("current_leap_is_superleap");
constexpr uint32_t p_force_non_height = param("force_non_height_jump_for_loco");
constexpr uint32_t p_superleap_speed = param("superleap_speed");
constexpr uint32_t p_dest_is_ground = param("superleap_dest_is_ground");
constexpr uint32_t p_min_height = param("height_based_jump_min_height");
constexpr uint32_t p_jump_peak = param("jump_peak_pos");

const uint32_t take_off_state = mash_name_hash("jump");
const uint32_t landing_state = mash_name_hash("Jump_Land");
const uint32_t wall_idle_state = mash_name_hash("Idle_Walk_Run");

const vector3d zero(0.0f, 0.0f, 0.0f);
const vector3d world_up(0.0f, 1.0f, 0.0f);

// Null without an actor, so callers test the result before each use. The interface is looked up
// anew on each call and not kept in the state.
physical_interface* physics_of(const enhanced_state* s) {
  actor* a = s->get_actor();
  return a != nullptr ? find_physical_interface(a) : nullptr;
}

standing_interface* standing_of(const enhanced_state* s) {
  actor* a = s->get_actor();
  return a != nullptr ? find_standing_interface(a) : nullptr;
}

void request_on_base(als_inode* als, uint32_t state) {
  if (als != nullptr) als->request_state(string_hash(state), base_layer, 0, false, false, 0);
}

bool playing(const als_inode* als, uint32_t state) {
  if (als == nullptr) return false;
  string_hash name;
  als->get_state_name(&name, base_layer);
  return name.value == state;
}

// The action moment of layer 0's state lies at most dt ahead (a state
// without the signal is at its moment at once).
bool action_moment_due(const als_inode* als, float dt) {
  // The flag is filled in but not read: a missing signal yields the 0.0 passed in, which counts as
  // due for any dt that is not negative.
  bool found = false;
  return als->get_state_event_time(event_id::ANIM_ACTION, base_layer, 0.0f, &found, 0) <= dt;
}

// The step of a state that waits for an animation's action moment.
uint32_t wait_for_action(const als_inode* als, uint32_t state, float dt) {
  // The name has to be checked before the moment. Another state on layer 0 may lack the signal and
  // would then count as due at once, turning an interrupted animation into a success. The check
  // also stops a null als from reaching the call below. With dt 0.033, a moment 0.02 ahead
  // succeeds and one 0.05 ahead waits.
  if (!playing(als, state)) return EXIT_WITH_FAILURE;
  return action_moment_due(als, dt) ? EXIT_WITH_SUCCESS : NO_EXIT;
}

bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Called by the take-off and again by the flight, so the start that remains is where the flight
// began. The zero peak re-arms the apex recording in the flight's frame_advance.
void record_leap_start(loco_inode* layer, const enhanced_state* s) {
  vector3d at;
  state_actor_position(s, at);
  layer->set_jump_start_pos(at.x, at.y, at.z);
  layer->set_jump_peak_pos(0.0f, 0.0f, 0.0f);
}

// Whether a contact with the wall n at p is one the actor may hold on to.
bool may_hold_wall(const loco_inode* layer, ai_core* core, physical_interface* ph, const vector3d& n) {
  // Three tests in turn, any of which refuses the wall: the layer must allow crawling, the entity
  // hit must be accepted by the obstacle manager, and the contact point must lie on the navmesh. A
  // null entity passes the second test.
  if (layer == nullptr || (layer->get_flags() & swift_flags::crawl_allowed) == 0) return false;
  entity_base* hit = ph->get_last_bounce_entity();
  // Without the manager no list can name the entity: only the static world
  // is held.
  if (hit != nullptr &&
      (g_pathfinder_obstacle_manager == nullptr || !g_pathfinder_obstacle_manager->accepts_surface_entity(hit)))
    return false;
  // A core without this module skips the navmesh test instead of refusing the wall.
  path_location_inode* location = as_path_location(core != nullptr ? core->get_inode(path_location_module_kind) : nullptr);
  if (location != nullptr && !path_location_point_on_navmesh(location, ph->held_contact_point, n, nullptr, 1))
    return false;
  return true;
}

}  // namespace

// ---- the launch computation ----

float swift_launch_apex(const swift_launch_inputs& in) {
  // Example with min_height 5 and height_per_range 40: a reach of 30 gives 30 / 40 * 15 = 11.25. A
  // landing 4 lower makes that 7.25, which the lower bound lifts to 10. At a rate of 20 the same
  // reach gives 22.5, cut to 20.
  const float dy = in.destination.y - in.start.y;
  const float horizontal = vector3d(in.destination.x - in.start.x, 0.0f, in.destination.z - in.start.z).length();
  float h = highest_apex;
  // A rate that is not positive would make the apex infinite or negative:
  // such data gets the highest apex.
  if (in.has_behaviour && in.height_per_range > 0.0f)
    h = std::min(highest_apex, horizontal / in.height_per_range * (highest_apex - in.min_height));
  // Only a lower landing changes the apex; a higher one adds nothing here.
  if (dy < 0.0f) h += dy;
  return std::max(h, lowest_apex);
}

vector3d swift_launch_velocity(const swift_launch_inputs& in) {
  const vector3d d(in.destination.x - in.start.x, in.destination.y - in.start.y, in.destination.z - in.start.z);
  bool speed_based;
  // An ordinary leap with the force flag set is thrown by speed whatever the height difference.
  // Otherwise, only a landing above the start that is not marked as ground is thrown by speed, and
  // the rest take the arc.
  if (in.current_leap_is_superleap == 0 && in.force_non_height_jump != 0)
    speed_based = true;
  else
    speed_based = d.y > 0.0f && in.dest_is_ground == 0;
  if (speed_based) {
    // A distance of 56 at speed 28 flies for 2 seconds. Testing for a positive speed also keeps
    // the division away from zero.
    const float t = in.superleap_speed > 0.0f ? d.length() / in.superleap_speed : fallback_flight_time;
    vector3d v;
    calc_velocity_for_time(v, in.start, in.destination, t, leap_gravity_scale);
    // A throw that would point downward is flown as an arc instead.
    if (v.y >= 0.0f) return v;
  }
  const float horizontal = vector3d(d.x, 0.0f, d.z).length();
  vector3d v;
  // The arc takes the horizontal offset and the height difference separately, so the offset is
  // passed with its y cleared and d.y goes in last.
  calc_jump_arc(v, vector3d(d.x, 0.0f, d.z), swift_launch_apex(in), horizontal, leap_gravity_scale,
                in.gravity_direction, in.drag, d.y);
  return v;
}

// ---- take-off ----

void swift_jump_launch_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                       uint32_t arg) {
  generic_loco_state::activate(m, n, previous, arg);
  // Both pointers must be bound before compute_launch, which returns without writing anything when
  // jump_layer is null.
  layer = jump_layer = get_loco_inode();
  start_animation();
  vector3d at;
  state_actor_position(this, at);
  if (layer != nullptr) {
    layer->params().set_int(p_flight_based, 1);
    record_leap_start(layer, this);
    ai_core* core = get_ai_core();
    // Without a path there is no landing to aim at: the actor only plays the
    // take-off rather than flying the last leap's velocity again.
    if (core != nullptr && core->path != nullptr)
      compute_launch(at, core->path->current_point);
    else
      layer->params().set_vector3d(p_launch_force, zero);
  }
  if (physical_interface* ph = physics_of(this)) ph->set_gravity_enabled(false);
}

void swift_jump_launch_state::deactivate(const state_graph_node* next) {
  generic_loco_state::deactivate(next);
  if (layer != nullptr) layer->params().set_int(p_flight_based, 0);
  if (physical_interface* ph = physics_of(this)) ph->set_gravity_enabled(true);
}

void swift_jump_launch_state::start_animation() {
  als_inode* als = ai_core_als_of(get_ai_core());
  if (als == nullptr) return;
  request_on_base(als, take_off_state);
  standing_interface* si = standing_of(this);
  if (si == nullptr) return;
  als_force_update(als->get_system(), als_update_dt, true);
  si->manage_standing(0.01f, false, -1.0f);
}

// Reads the leap's flags, computes and stores the velocity, then resets the flags. frame_advance
// fetches the velocity from the parameter list later, so anything that writes that parameter in
// between changes the take-off.
void swift_jump_launch_state::compute_launch(const vector3d& start, const vector3d& destination) {
  if (jump_layer == nullptr) return;
  param_list& p = jump_layer->params();
  swift_launch_inputs in;
  in.start = start;
  in.destination = destination;
  // Without physics the struct's defaults stand: gravity straight down and no drag.
  if (physical_interface* ph = physics_of(this)) {
    in.gravity_direction = ph->gravity_direction;
    in.drag = ph->drag_coefficient;
  }
  in.current_leap_is_superleap = p.get_int(p_superleap, 0, nullptr);
  in.force_non_height_jump = p.get_int(p_force_non_height, 1, nullptr);
  in.dest_is_ground = p.get_int(p_dest_is_ground, 0, nullptr);
  in.superleap_speed = p.get_float(p_superleap_speed, 28.0f, nullptr);
  in.min_height = p.get_float(p_min_height, 5.0f, nullptr);
  ai_core* core = get_ai_core();
  if (ai_root_inode* behaviour = as_root_inode(core != nullptr ? core->get_inode(slim_actor_module_kind) : nullptr)) {
    in.has_behaviour = true;
    in.height_per_range = behaviour->get_float_param(p_height_per_range);
  }
  p.set_vector3d(p_launch_force, swift_launch_velocity(in));
  // The flags hold for one leap. Unless they are written again, the next one counts as an ordinary
  // leap to ground and is thrown by speed only if the force flag is set, which is also its
  // default.
  p.set_int(p_dest_is_ground, 1);
  p.set_int(p_superleap, 0);
}

uint32_t swift_jump_launch_state::frame_advance(float dt) {
  const uint32_t r = generic_loco_state::frame_advance(dt);
  if (r != NO_EXIT) return r;
  const als_inode* als = ai_core_als_of(get_ai_core());
  const uint32_t step = wait_for_action(als, take_off_state, dt);
  if (step != EXIT_WITH_SUCCESS) return step;
  vector3d launch = zero;
  if (jump_layer != nullptr) jump_layer->params().get_vector3d(&launch, p_launch_force, &zero, nullptr);
  if (physical_interface* ph = physics_of(this)) ph->apply_force(launch, false);
  // Standing must end with the push: the flight reports a landing as soon as it finds the standing
  // flag set, before it looks at any contact.
  if (standing_interface* si = standing_of(this)) si->clear_standing();
  return EXIT_WITH_SUCCESS;
}

// ---- flight ----

void swift_jump_fly_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  generic_loco_state::activate(m, n, previous, arg);
  layer = jump_layer = get_loco_inode();
  start_animation();
  if (layer != nullptr) {
    record_leap_start(layer, this);
    layer->params().set_int(p_flight_based, 1);
  }
  // Upright for the flight; a zero forward keeps the heading.
  entity_orient_to(get_actor(), zero, world_up, false);
  if (physical_interface* ph = physics_of(this)) {
    ph->set_gravity_vector(vector3d(0.0f, -1.0f, 0.0f));
    ph->set_gravity_enabled(true);
  }
  // deactivate decides by this flag whether to attach the actor, so a state entered again must not
  // keep the mark of an earlier wall.
  landed_on_wall = 0;
}

void swift_jump_fly_state::start_animation() { request_on_base(ai_core_als_of(get_ai_core()), take_off_state); }

void swift_jump_fly_state::update_gravity_filter(float) {
  physical_interface* ph = physics_of(this);
  if (ph == nullptr) return;
  // Set before the early returns, so the multiplier is the plain 1.5 when there is no animation
  // system or the playing state supplies no filter.
  ph->gravity_multiplier = leap_gravity_scale;
  const als_inode* als = ai_core_als_of(get_ai_core());
  if (als == nullptr) return;
  vector3d v;
  ph->get_velocity(v);
  float f = 1.0f;
  if (als_gravity_filter(als, v.y, &f)) ph->gravity_multiplier = ph->get_gravity() * f;
}

uint32_t swift_jump_fly_state::frame_advance(float dt) {
  uint32_t r = generic_loco_state::frame_advance(dt);
  update_gravity_filter(dt);
  physical_interface* ph = physics_of(this);
  if (r == NO_EXIT) {
    standing_interface* si = standing_of(this);
    if (si != nullptr && (si->flags & standing_interface::flag_standing) != 0) {
      r = EXIT_WITH_LAND;
    } else if (ph != nullptr && ph->has_surface_contact()) {
      const vector3d n = ph->held_contact_normal;
      // Stopped before the wall is judged, so a refused wall lets the actor drop from rest instead
      // of carrying the leap's speed into the fall.
      ph->set_velocity(zero);
      // A 45 degree slope has a normal y of about 0.707 and counts as floor; one of 50 degrees has
      // about 0.643 and goes on to the wall test.
      if (n.y > floor_normal_y || n.y < -floor_normal_y) {
        r = EXIT_WITH_LAND;
      } else if (!may_hold_wall(layer, get_ai_core(), ph, n)) {
        r = EXIT_WITH_FALL;
      } else {
        r = EXIT_WITH_LAND;
        landed_on_wall = 1;
        // Standing is not managed between this contact and the attach; attach_at_contact sets the
        // bit again once the actor is in place.
        if (si != nullptr) si->set_bit(standing_interface::flag_allow_manage, false);
      }
    }
  }
  // The apex: the first frame the actor comes down (the zero peak is the
  // mark that none is recorded yet).
  if (layer != nullptr && ph != nullptr) {
    vector3d v, peak;
    ph->get_velocity(v);
    layer->params().get_vector3d(&peak, p_jump_peak, &zero, nullptr);
    if (v.y < 0.0f && is_zero(peak)) {
      vector3d at;
      state_actor_position(this, at);
      layer->set_jump_peak_pos(at.x, at.y, at.z);
    }
  }
  return r;
}

void swift_jump_fly_state::deactivate(const state_graph_node* next) {
  generic_loco_state::deactivate(next);
  if (layer != nullptr) {
    layer->request_repath(true, false);
    layer->params().set_int(p_flight_based, 0);
  }
  physical_interface* ph = physics_of(this);
  if (landed_on_wall != 0)
    attach_at_contact();
  else if (ph != nullptr)
    ph->set_gravity_enabled(true);
  // Drops the filter factor of the last flight frame, on wall landings as well.
  if (ph != nullptr) ph->gravity_multiplier = leap_gravity_scale;
}

void swift_jump_fly_state::attach_at_contact() {
  physical_interface* ph = physics_of(this);
  actor* a = get_actor();
  if (ph == nullptr || a == nullptr) return;
  const vector3d n = ph->held_contact_normal;
  const vector3d p = ph->held_contact_point;
  matrix4x4 m;
  // The facing and up vectors cannot be parallel here: the flight marks only contacts whose normal
  // y lies within 0.7 of zero, so world up is never the wall's normal.
  m.set_from_facing_up(world_up, n, p);
  a->set_abs_po(m);
  if (als_inode* als = ai_core_als_of(get_ai_core())) {
    // The animation gets the same facing, up and position as the matrix above; change them
    // together, or the two will disagree about the pose.
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, world_up, base_layer);
    als->set_vector_param(als_var::DESIRED_UP_VECTOR, n, base_layer);
    als->set_vector_param(als_var::DESIRED_DESTINATION, p, base_layer);
    request_on_base(als, wall_idle_state);
    als_force_update(als->get_system(), als_update_dt, true);
  }
  ph->cancel_velocity(zero, true);
  ph->set_gravity_enabled(false);
  if (standing_interface* si = standing_of(this)) {
    // Both bits go up before manage_standing runs, and only after the actor has been placed and
    // stopped.
    si->set_bit(standing_interface::flag_adv_standing, true);
    si->set_bit(standing_interface::flag_allow_manage, true);
    si->manage_standing(0.01f, false, -1.0f);
  }
}

// ---- landing ----

void swift_jump_land_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                     uint32_t arg) {
  generic_loco_state::activate(m, n, previous, arg);
  layer = get_loco_inode();
  if (als_inode* als = ai_core_als_of(get_ai_core())) {
    request_on_base(als, landing_state);
    // frame_advance fails as soon as layer 0 names another state, so the request is pushed through
    // at once instead of waiting for the next regular update.
    als_force_update(als->get_system(), als_update_dt, true);
  }
}

void swift_jump_land_state::deactivate(const state_graph_node* next) { generic_loco_state::deactivate(next); }

uint32_t swift_jump_land_state::frame_advance(float dt) {
  const uint32_t r = generic_loco_state::frame_advance(dt);
  if (r != NO_EXIT) return r;
  return wait_for_action(ai_core_als_of(get_ai_core()), landing_state, dt);
}

void bind_swift_jump_state_classes() {
  bind_state_class<swift_jump_launch_state>();
  bind_state_class<swift_jump_fly_state>();
  bind_state_class<swift_jump_land_state>();
}
