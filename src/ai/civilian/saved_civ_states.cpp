/*
 * Runs the three fall states of a saved civilian on top of fall_state: each frame the inherited
 * fall goes first, and only while it reports NO_EXIT do gravity, drag, tilt or wall handling
 * follow. The free fall and the grind hand over to each other through exit codes: a confirmed wall
 * contact leaves for the grind, and a lost wall leaves for the skydive. saved_gravity, taken on
 * activation, is the base for the gravity filter and for the restore on deactivation, so activate
 * must run before the other two. The grind also depends on find_wall having filled the wall's
 * point and normal before the angle or the velocity is worked out.
 */
#include "ai/civilian/saved_civ_states.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/transitions/transition_bindings.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/mocomp_math.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "resources/classes/mash_name_hash.h"

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

// A contact or probe normal whose y part lies beyond this is a floor or a
// ceiling, not a wall.
constexpr float wall_normal_y = 0.7f;
constexpr float wall_probe_depth = 2.0f;
constexpr float wall_search_radius = 3.0f;
// Lean per unit of horizontal speed: at 10 per second the up vector tips by 0.1 against 1 upright,
// a little under 6 degrees.
constexpr float tilt_lean = 0.01f;
constexpr float landing_damage_share = 0.5f;

// The free fall's air drag.
constexpr float fall_drag = 0.005f;
constexpr float fall_drag_min_speed = 5.0f;

// The grind's held speeds and how fast it gets to them.
constexpr float grind_slide_speed = 5.0f;
constexpr float grind_slide_slowing = 10.0f;
// These are y velocities, so falling is negative and the least fall is the larger number.
constexpr float grind_least_fall = -5.0f;
constexpr float grind_fall_speeding = 10.0f;
constexpr float grind_greatest_fall = -10.0f;
constexpr float grind_fall_slowing = 20.0f;
// A velocity pointing into the wall faster than this is bent off it.
constexpr float grind_into_wall = -1.0f;
constexpr float grind_wall_gap = 0.5f;

physical_interface* physical_of(const enhanced_state& s) {
  actor* a = s.get_actor();
  return a != nullptr ? find_physical_interface(a) : nullptr;
}

// Without an actor the answer is the origin, so callers that move something check the actor
// themselves.
vector3d position_of(const actor* a) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (a != nullptr) a->entity_base::get_abs_position(p);
  return p;
}

// Rows of the actor's world matrix: 0 is the side axis, 1 up, 2 forward. Without a matrix, up and
// forward fall back to +y and +z, but row 0 gives a zero vector.
vector3d axis_of(const actor* a, int row) {
  if (a == nullptr || a->world_po == nullptr) return row == 1 ? world_up : vector3d(0.0f, 0.0f, row == 2 ? 1.0f : 0.0f);
  const float* r = a->world_po->m[row];
  return vector3d(r[0], r[1], r[2]);
}

bool ends(uint32_t code) { return code != NO_EXIT; }

}  // namespace

// ---- saved_civ_state ----

void saved_civ_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t arg) {
  // Must come before the gravity is read, because the fall changes it: a multiplier of 4.0 with a
  // ragdoll floor of 2.0 is saved here as 2.0.
  fall_state::activate(m, n, previous, arg);
  physical_interface* ph = physical_of(*this);
  saved_gravity = ph != nullptr ? ph->get_gravity() : 1.0f;
}

void saved_civ_state::deactivate(const state_graph_node* next) {
  // Undoes only this class's filter. The fall's own deactivation has to follow, since it brings
  // back the gravity from before the fall (4.0 in that example).
  if (physical_interface* ph = physical_of(*this)) ph->gravity_multiplier = saved_gravity;
  fall_state::deactivate(next);
}

uint32_t saved_civ_state::frame_advance(float dt) {
  const uint32_t code = fall_state::frame_advance(dt);
  if (!ends(code)) apply_gravity_filter(dt);
  return code;
}

uint32_t saved_civ_state::on_landed(float fall_speed, uint32_t code) {
  return jump_fall_landing(*this, fall_speed, code, landing_damage_share);
}

void saved_civ_state::apply_gravity_filter(float) {
  physical_interface* ph = physical_of(*this);
  if (ph == nullptr) return;
  vector3d v;
  ph->get_velocity(v);
  float f = 1.0f;
  // Scales the saved value and not the current one, so the filter doesn't compound from frame to
  // frame: 2.0 saved with a filter of 0.5 gives 1.0 however often it runs.
  if (als_gravity_filter(ai_core_als_of(get_ai_core()), v.y, &f)) ph->gravity_multiplier = saved_gravity * f;
}

// ---- saved_fall_state ----

void saved_fall_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                uint32_t arg) {
  saved_civ_state::activate(m, n, previous, arg);
  tilt_up = world_up;
  recovering = 0;
  if (als_inode* als = ai_core_als_of(get_ai_core()))
    als->request_state(string_hash(mash_name_hash("SAVED_FALLING")), 0, 0, false, false, 0);
}

void saved_fall_state::deactivate(const state_graph_node* next) {
  saved_civ_state::deactivate(next);
  // Unlike gravity, the drag returns to fixed values and not to whatever was set on entry.
  if (physical_interface* ph = physical_of(*this)) {
    ph->drag_coefficient = 0.0f;
    ph->drag_min_speed = 0.0f;
    ph->drag_horz_scale = 1.0f;
    ph->drag_up_scale = 1.0f;
    ph->drag_down_scale = 1.0f;
  }
}

uint32_t saved_fall_state::frame_advance(float dt) {
  // Calls fall_state directly, skipping saved_civ_state, whose frame would run the gravity filter
  // a second time.
  uint32_t code = fall_state::frame_advance(dt);
  if (!ends(code)) {
    apply_gravity_filter(dt);
    update_tilt();
    apply_air_drag();
    code = check_wall();
  }
  // Tested again because the exit may come from the fall itself or from check_wall just above.
  if (ends(code)) {
    // Whatever comes next starts from an upright body.
    actor* a = get_actor();
    if (a != nullptr) {
      matrix4x4 upright;
      upright.set_from_facing_up(axis_of(a, 2), world_up, position_of(a));
      a->set_abs_po(upright);
    }
    // The layer would otherwise keep the last leaning up vector it was given.
    if (als_inode* als = ai_core_als_of(get_ai_core())) als->set_vector_param(als_var::DESIRED_UP_VECTOR, world_up, 0);
  }
  return code;
}

void saved_fall_state::apply_air_drag() {
  physical_interface* ph = physical_of(*this);
  if (ph == nullptr) return;
  ph->drag_coefficient = fall_drag;
  ph->drag_min_speed = fall_drag_min_speed;
  ph->drag_horz_scale = 1.0f;
  ph->drag_up_scale = 0.0f;
  ph->drag_down_scale = 0.0f;
}

void saved_fall_state::update_tilt() {
  physical_interface* ph = physical_of(*this);
  vector3d v(0.0f, 0.0f, 0.0f);
  if (ph != nullptr) ph->get_velocity(v);
  // The fixed y of 1 keeps the length above zero, so a motionless body normalises to plain up.
  tilt_up = vector3d_unit(vector3d(-tilt_lean * v.x, 1.0f, -tilt_lean * v.z));
}

uint32_t saved_fall_state::check_wall() {
  if (als_inode* als = ai_core_als_of(get_ai_core())) {
    // Either recovery sets a latch that only activate clears, so the wall test stays off even
    // after the parameters return to 0.
    if (als->get_int_param(mash_name_hash("roof_recovery"), 0, 0, nullptr) != 0 ||
        als->get_int_param(mash_name_hash("wall_recovery"), 0, 0, nullptr) != 0) {
      recovering = 1;
      return NO_EXIT;
    }
  }
  actor* a = get_actor();
  const standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr;
  if (si != nullptr && si->is_standing()) return NO_EXIT;
  physical_interface* ph = physical_of(*this);
  if (recovering != 0 || ph == nullptr || !ph->has_surface_contact()) return NO_EXIT;
  const vector3d n = ph->held_contact_normal;
  if (n.y < -wall_normal_y || n.y > wall_normal_y) return NO_EXIT;
  const vector3d from = position_of(a);
  line_info line;
  // The probe starts at the actor, not at the contact, and runs against the normal. An actor 1.0
  // from the face reaches it; one 5.0 away doesn't, and a stale contact is ignored.
  if (!line_check_hits(from, vector3d_add_scaled(from, n, -wall_probe_depth), &line)) return NO_EXIT;
  if (vector3d_points_down(line.hit_normal) || line.hit_normal.y > wall_normal_y) return NO_EXIT;
  return EXIT_WITH_WALL_GRIND;
}

void saved_fall_state::update_recovery_vectors(als_inode& layer) {
  const vector3d forward = axis_of(get_actor(), 2);
  // Takes out the part of forward that lies along the tilt, leaving the two at right angles.
  // Forward (0, 0, 1) with a tilt of about (0, 0.995, -0.0995) becomes about (0, 0.0995, 0.995).
  const vector3d facing = vector3d_unit(vector3d_add_scaled(forward, tilt_up, -vector3d_dot(forward, tilt_up)));
  layer.set_vector_param(als_var::DESIRED_FORWARD_VECTOR, facing, 0);
  layer.set_vector_param(als_var::DESIRED_UP_VECTOR, tilt_up, 0);
  saved_civ_state::update_recovery_vectors(layer);
}

// ---- saved_wall_grind_state ----

saved_wall_grind_state::saved_wall_grind_state()
    : wall_found(0),
      pad_grind_a_{},
      probe(),
      probe_start(0.0f, 0.0f, 0.0f),
      probe_end(0.0f, 0.0f, 0.0f),
      wall_point(0.0f, 0.0f, 0.0f),
      wall_normal(0.0f, 0.0f, 0.0f),
      wall_entity(0),
      probe_entity(0),
      contact(0),
      pad_grind_b_{} {}

// The probe is stored inside this state, so it must be off the check list before the memory goes.
saved_wall_grind_state::~saved_wall_grind_state() { probe.remove_from_check_list(); }

void saved_wall_grind_state::post_unmash() {
  saved_civ_state::post_unmash();
  probe.reset();
}

void saved_wall_grind_state::release_members() {
  probe.remove_from_check_list();
  saved_civ_state::release_members();
}

void saved_wall_grind_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                      uint32_t arg) {
  saved_civ_state::activate(m, n, previous, arg);
  // Cleared first so that find_wall searches around the actor and doesn't probe along a normal
  // left from an earlier grind.
  wall_found = 0;
  find_wall();
  // No animation is asked for here; unless a later search finds a wall, the next grind leaves with
  // EXIT_WITH_SKYDIVE.
  if (wall_found == 0) return;
  set_wall_angle();
  if (als_inode* als = ai_core_als_of(get_ai_core()))
    als->request_state(string_hash(mash_name_hash("SAVED_WALL_GRIND")), 0, 0, false, false, 0);
}

uint32_t saved_wall_grind_state::frame_advance(float dt) {
  uint32_t code = fall_state::frame_advance(dt);
  if (ends(code)) return code;
  apply_gravity_filter(dt);
  // Has to precede grind, which reads wall_found, wall_point and wall_normal.
  find_wall();
  return grind(dt);
}

void saved_wall_grind_state::update_recovery_vectors(als_inode& layer) {
  saved_civ_state::update_recovery_vectors(layer);
  set_wall_angle();
}

void saved_wall_grind_state::find_wall() {
  const vector3d at = position_of(get_actor());
  if (wall_found != 0) {
    probe_start = at;
    probe_end = vector3d_add_scaled(at, wall_normal, -wall_probe_depth);
    // A hit renews only the probe's entity. The point and normal stay those of the last sphere
    // search, so the grind keeps to that plane. A miss clears wall_found and falls through to a
    // new search in the same frame, so another wall nearby can take over without an exit.
    wall_found = line_check_hits(probe_start, probe_end, &probe) ? 1 : 0;
    if (wall_found != 0) {
      probe_entity = probe.hit_entity;
      return;
    }
  }
  vector3d point, normal;
  entity_base* hit = nullptr;
  contact = sphere_collision_check(at, wall_search_radius,
                                   local_collision::shared_entfilter(local_collision::shared_entfilter_reject_all),
                                   local_collision::shared_static_filter(local_collision::shared_static_filter_accept_all),
                                   point, normal, &hit)
                ? 1
                : 0;
  if (contact == 0 || normal.y > wall_normal_y) return;
  wall_point = point;
  wall_normal = normal;
  wall_entity = hit != nullptr ? hit->handle : 0;
  wall_found = 1;
}

void saved_wall_grind_state::set_wall_angle() {
  als_inode* als = ai_core_als_of(get_ai_core());
  if (als == nullptr) return;
  const actor* a = get_actor();
  float angle = signed_angle_degrees(axis_of(a, 2), axis_of(a, 0), vector3d_scale(wall_normal, -1.0f));
  als->set_float_param(als_var::TO_WALL_ANGLE, angle, 0);
  // The blend amount needs a turn from 0 to 1, so negative angles wrap: -90 becomes 270 and is
  // sent as 0.75, while 90 is sent as 0.25. TO_WALL_ANGLE above keeps its sign.
  if (angle < 0.0f) angle += 360.0f;
  als->set_float_param(als_var::META_LINEAR_BLEND_AMOUNT, angle / 360.0f, 0);
}

uint32_t saved_wall_grind_state::grind(float dt) {
  physical_interface* ph = physical_of(*this);
  if (ph == nullptr || wall_found == 0) return EXIT_WITH_SKYDIVE;
  vector3d v;
  ph->get_velocity(v);
  const vector3d level(v.x, 0.0f, v.z);
  float across = level.length();
  float down = v.y;
  // Slides at or below 5 are left alone. The max stops a long frame from overshooting: 6 with a dt
  // of 0.5 gives 5, not 1.
  if (across > grind_slide_speed) across = std::max(across - grind_slide_slowing * dt, grind_slide_speed);
  // A rising body counts as falling too slowly as well: with a dt of 0.1, +3 becomes 2 and -2
  // becomes -3.
  if (down > grind_least_fall)
    down = std::max(down - grind_fall_speeding * dt, grind_least_fall);
  else if (down < grind_greatest_fall)
    down = std::max(down + grind_fall_slowing * dt, grind_greatest_fall);

  // A purely vertical velocity has no heading to normalise; across is then 0 too.
  const vector3d heading = level.length_squared() > 0.0f ? vector3d_unit(level) : vector3d(0.0f, 0.0f, 0.0f);
  vector3d next = vector3d_scale(heading, across);
  next.y = down;
  // The normal points away from the wall, so a negative value means moving into it.
  const float into = vector3d_dot(next, wall_normal);
  if (into < grind_into_wall) {
    const float speed = next.length();
    // Raises the part into the wall to -1, then restores the speed. With normal (1, 0, 0), (-3,
    // -7, 0) bends to (-1, -7, 0) and is rescaled from length 7.07 to 7.62, about (-1.08, -7.54,
    // 0).
    const vector3d bent = vector3d_add_scaled(next, wall_normal, grind_into_wall - into);
    // A bend that cancels the whole velocity has no direction to rescale:
    // the velocity is kept as it was.
    const float bent_length = bent.length();
    if (bent_length > 0.0f) next = vector3d_scale(bent, speed / bent_length);
  }
  ph->set_velocity(next);

  actor* a = get_actor();
  if (a != nullptr) {
    const vector3d at = position_of(a);
    // Signed distance from the wall's plane. At 2.0 the actor is moved 1.5 towards the wall, at
    // 0.2 it is moved 0.3 away, both in a single frame.
    const float gap = vector3d_dot(vector3d_sub(at, wall_point), wall_normal);
    const vector3d held = vector3d_add_scaled(at, wall_normal, grind_wall_gap - gap);
    matrix4x4 po;
    po.set_from_facing_up(vector3d_scale(wall_normal, -1.0f), world_up, held);
    a->set_abs_po(po);
    if (als_inode* als = ai_core_als_of(get_ai_core())) {
      als->set_vector_param(als_var::DESIRED_DESTINATION, held, 0);
      // Forward and up are read back from the finished matrix, so the animation is told the axes
      // the actor really has, even on a sloping wall.
      als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, vector3d(po.m[2][0], po.m[2][1], po.m[2][2]), 0);
      als->set_vector_param(als_var::DESIRED_UP_VECTOR, vector3d(po.m[1][0], po.m[1][1], po.m[1][2]), 0);
    }
  }
  return NO_EXIT;
}

// Graphs name states by class and the factory creates them from the hash of that name, so a class
// added here needs its own line.
void bind_saved_civ_state_classes() {
  bind_state_class<saved_civ_state>();
  bind_state_class<saved_fall_state>();
  bind_state_class<saved_wall_grind_state>();
}
