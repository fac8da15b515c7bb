/*
 * Moves a flying actor and gives it its attitude and flight sounds. Two paths share desired_move,
 * flight_velocity and flight_speed. frame_advance adds running impulses to the velocity, then
 * derives bank, pitch and heading from the velocity and the wanted move. flight_mocomp_step cuts
 * desired_move down to one frame's displacement, passes it through the acceleration limits and
 * hands it to move_actor, which slides it along walls and holds it above floors. make_active
 * resets the layer and turns gravity off before flight begins. Tunables are looked up by name in
 * the layer's parameters and fall back to defaults when absent.
 */
#include "ai/locomotion/flight/flight_layer_inode.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/pathfinding/ai_path.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/movement/flight_mocomp.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision_geometry.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr int32_t flight_layer_type = 3;
constexpr int32_t swift_flight_layer_type = 7;
// The sweep's gather radius never exceeds the collision world's cap.
constexpr float gather_radius_cap = 28.867514f;  // 100 / sqrt(12)
// Frames shorter than this come from a forced animation update: they make
// no step, so no velocity is divided by them.
constexpr float shortest_step_dt = 1e-6f;

// Names hashed when the code is built: a step reads a dozen of them.
consteval uint32_t key(const char* name) { return mash_name_hash(name); }

// The sweep's filters: solid entities other than capsules (with
// "avoid_entities"), or no entities; static geometry by its sphere test.
constinit const local_collision::entfilter<
    local_collision::entfilter_AND<local_collision::entfilter_ENTITY, local_collision::entfilter_NO_CAPSULES>>
    solid_entities;
constinit const local_collision::entfilter_reject_all_t no_entities;
constinit const local_collision::static_colgeom_filter<
    local_collision::static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST>
    static_sphere_test;
constinit const local_collision::static_colgeom_filter<
    local_collision::static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST>
    static_line_test;

sound_interface* sound_of(actor* a) {
  return a != nullptr ? static_cast<sound_interface*>(entity_get_interface(a, interface_type_sound)) : nullptr;
}

// The horizontal part made unit length (zero stays zero).
vector3d flat_unit(vector3d v) {
  v.y = 0.0f;
  return vector3d_unit(v);
}

// Where the actor is now: its transform, which the animation moves within a
// frame (its motion record keeps where the frame began).
vector3d current_position(const actor* a) {
  if (a->world_po != nullptr) return po_axis(*a->world_po, 3);
  vector3d p;
  a->get_abs_position(p);
  return p;
}

// The rotation by angle about a unit axis, position row (0, 0, 0, 1).
matrix4x4 rotation_about(const vector3d& axis, float angle) {
  matrix4x4 m;
  return matrix4x4_from_axis_angle(m, axis, angle);
}

// The present heading of a flattened forward, without tilt.
matrix4x4 heading_of(const vector3d& flat_forward) {
  return rotation_about(vector3d(0.0f, -1.0f, 0.0f), std::atan2(-flat_forward.x, flat_forward.z));
}

// Moves value toward target by at most step.
float approach(float value, float target, float step) {
  return value + std::clamp(target - value, -step, step);
}

// The horizontal heading error from the flattened forward f to d.
float heading_error(const vector3d& d, const vector3d& f) {
  return fast_atan2(d.z * f.x - d.x * f.z, d.x * f.x + d.z * f.z);
}

}  // namespace

// The filters have static storage, so callers keep no ownership and must not delete what they get.
const local_collision::entfilter_base* flight_entity_filter(bool avoid_entities) {
  return avoid_entities ? static_cast<const local_collision::entfilter_base*>(&solid_entities) : &no_entities;
}
const local_collision::static_colgeom_filter_base* flight_static_sphere_filter() { return &static_sphere_test; }
const local_collision::static_colgeom_filter_base* flight_static_line_filter() { return &static_line_test; }

// ---- construction and life -----------------------------------------------------------------

flight_layer_inode::flight_layer_inode()
    : flight_velocity(),
      flight_speed(0.0f),
      steer_point(),
      start_position(),
      desired_move(),
      avoid_reference(),
      avoid_side(0.0f),
      avoid_vertical(0.0f),
      bank_sound_armed(1),
      pad_flight_a{},
      bank_angle(0.0f),
      target_bank(0.0f),
      bank_weight(1.0f),
      pitch_weight(1.0f),
      pitch_angle(0.0f),
      target_pitch(0.0f),
      flight_sound_playing(0),
      pad_flight_b{},
      turn_ramp(0.0f),
      last_turn_step(0.0f),
      impulse_decel(-1.0f),
      impulses_active(0),
      pad_flight_c{},
      impulses(new std::vector<flight_impulse>()) {}

swift_flight_layer_inode::swift_flight_layer_inode() = default;

flight_layer_inode::~flight_layer_inode() { stop(); }

// Sets the start values again for a layer that is loaded rather than freshly constructed. The
// impulse list is emptied here because reset_flight clears it only while impulses_active is set,
// and that was zeroed a few lines earlier. A list that stop() deleted is made anew.
void flight_layer_inode::init_flight(int32_t layer_type) {
  flight_velocity = vector3d();
  flight_speed = 0.0f;
  steer_point = vector3d();
  start_position = vector3d();
  desired_move = vector3d();
  avoid_reference = vector3d();
  avoid_side = avoid_vertical = 0.0f;
  bank_sound_armed = 1;
  bank_angle = target_bank = 0.0f;
  bank_weight = pitch_weight = 1.0f;
  pitch_angle = target_pitch = 0.0f;
  flight_sound_playing = 0;
  turn_ramp = last_turn_step = 0.0f;
  impulse_decel = -1.0f;
  impulses_active = 0;
  if (impulses == nullptr)
    impulses = new std::vector<flight_impulse>();
  else
    impulses->clear();
  params().set_int(key("loco_inode_type"), layer_type);
  reset_flight();
}

void flight_layer_inode::post_unmash() {
  loco_inode::post_unmash();
  init_flight(flight_layer_type);
}

// The base version writes its own type number first, so the swift number has to be written after
// it or it would be lost.
void swift_flight_layer_inode::post_unmash() {
  flight_layer_inode::post_unmash();
  params().set_int(key("loco_inode_type"), swift_flight_layer_type);
}

void flight_layer_inode::release_members() {
  stop();
  loco_inode::release_members();
}

// Can run twice, from release_members and again from the destructor: impulses is null after the
// first run, and deleting null does nothing. From here until init_flight makes a new list, users
// of impulses must test it for null, as reset_flight and integrate_impulses do.
void flight_layer_inode::stop() {
  if (sound_interface* s = sound_of(get_actor())) s->post_event(key("stop_flight_loop"), false);
  flight_sound_playing = 0;
  delete impulses;
  impulses = nullptr;
}

// An impulse_decel of -1 means no braking is under way. It is reset only together with active
// impulses; velocity and attitude angles are not touched by the lines here.
void flight_layer_inode::reset_flight() {
  reset_state();
  avoid_side = avoid_vertical = 0.0f;
  if (impulses_active != 0) {
    impulses_active = 0;
    impulse_decel = -1.0f;
    if (impulses != nullptr) impulses->clear();
  }
}

resource_key flight_layer_inode::get_machine_id() const {
  static const resource_key machine(mash_name_hash("flight_layer"), loco_graph_resource_type);
  return machine;
}

resource_key swift_flight_layer_inode::get_machine_id() const {
  static const resource_key machine(mash_name_hash("swift_flight_layer"), loco_graph_resource_type);
  return machine;
}

float flight_layer_inode::param_float(uint32_t name, float fallback) { return params().get_float(name, fallback, nullptr); }

int32_t flight_layer_inode::param_int(uint32_t name, int32_t fallback) { return params().get_int(name, fallback, nullptr); }

// Compares the exact class hash instead of asking for ancestry, so a further class derived from
// either layer would get null here until its hash is added. The static_cast rests on this test.
flight_layer_inode* active_flight_layer(const ai_core* core) {
  loco_inode* layer = core != nullptr ? core->locomotion_layer : nullptr;
  if (layer == nullptr) return nullptr;
  const uint32_t hash = layer->get_class_hash();
  return hash == flight_layer_inode::mash_class_hash || hash == swift_flight_layer_inode::mash_class_hash
             ? static_cast<flight_layer_inode*>(layer)
             : nullptr;
}

// ---- activation and the frame ----------------------------------------------------------------

void flight_layer_inode::make_active() {
  reset_flight();
  flatten_arrival = 0;
  locomotion_state_name = string_hash("Fly");
  actor* a = get_actor();
  if (standing_interface* st = find_standing_interface(a)) st->flags &= ~(1u | 8u);
  if (physical_interface* ph = find_physical_interface(a)) ph->set_gravity_enabled(false);
  start_position = vector3d();
  if (a != nullptr) a->get_abs_position(start_position);
  desired_move = vector3d();
  start_flight_sound();
}

// flight_sound_playing guards the loop against being started twice. If there is no sound interface
// yet the flag stays 0, and frame_advance tries again later.
void flight_layer_inode::start_flight_sound() {
  sound_interface* s = sound_of(get_actor());
  if (s == nullptr || flight_sound_playing != 0) return;
  s->post_event(key("start_flight_loop"), false);
  flight_sound_playing = 1;
}

void flight_layer_inode::frame_advance(float dt) {
  loco_inode::frame_advance(dt);
  actor* a = get_actor();
  als_inode* als = ai_core_als_of(get_owner());
  // The parameter is held in radians per second and the animation variable takes degrees: the
  // default 1.0471976 arrives as 60.
  if (als != nullptr) als->set_float_param(als_var::TURN_RATE, param_float(key("turn_speed"), 1.0471976f) * degrees_per_radian, 0);

  sound_interface* s = sound_of(a);
  if (s != nullptr && a != nullptr) {
    // Follows the actor's life both ways: the loop stops once when it dies and starts again if it
    // is alive later. The flag makes each event go out on the change, not on every frame.
    if (flight_sound_playing == 0 && a->is_alive()) {
      s->post_event(key("start_flight_loop"), false);
      flight_sound_playing = 1;
    } else if (flight_sound_playing != 0 && !a->is_alive()) {
      s->post_event(key("stop_flight_loop"), false);
      flight_sound_playing = 0;
    }
  }

  // Nothing but the flight step moves a flyer: what the physics gathered
  // since the last frame is dropped, unless impulses or gravity drive it.
  physical_interface* ph = find_physical_interface(a);
  if (ph != nullptr && impulses_active == 0 && (ph->flags & physical_interface::flag_gravity) == 0)
    ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);

  // Has to come before update_attitude, which reads the flight_velocity and flight_speed that this
  // call brings up to date.
  integrate_impulses(dt);

  bool fighting = false;
  if (als != nullptr) {
    string_hash state;
    als->get_state_name(&state, 0);
    fighting = state.value == key("Combat");
  }
  // In the "Combat" state the bank and pitch angles stay frozen at their last values, and the
  // actor's orientation is left alone.
  if (!fighting) update_attitude(dt);
  if (s != nullptr && a != nullptr) {
    const vector3d p = current_position(a);
    s->set_rtpc(key("altitude"), p.y);
  }
}

void flight_layer_inode::integrate_impulses(float dt) {
  actor* a = get_actor();
  if (impulses_active != 0 && impulses != nullptr) {
    physical_interface* ph = find_physical_interface(a);
    for (size_t i = 0; i < impulses->size();) {
      flight_impulse& r = (*impulses)[i];
      // The last slice of an impulse counts only for the time it has left: a rate of 30 with 0.05
      // s remaining adds 1.5 in a frame of 0.1 s, not 3.
      const float k = r.rate * std::min(dt, r.remaining);
      flight_velocity = vector3d_add(flight_velocity, vector3d_scale(r.direction, k));
      if (ph != nullptr && (ph->flags & physical_interface::flag_gravity) != 0 && r.direction.y != 0.0f)
        ph->apply_force(vector3d(0.0f, r.rate * dt * r.direction.y, 0.0f), false);
      r.remaining = std::max(0.0f, r.remaining - dt);
      // std::max has clamped the time to exactly 0, so the equality test is reliable. After an
      // erase the index stays put, because the next impulse has moved into this slot.
      if (r.remaining == 0.0f)
        impulses->erase(impulses->begin() + static_cast<std::ptrdiff_t>(i));
      else
        ++i;
    }
  }
  flight_speed = flight_velocity.length();
  // Braking after impulses shortens the velocity without turning it and switches itself off at a
  // standstill. With a speed of 2, a deceleration of 30 and a frame of 0.1 s, the result is
  // clamped to 0 instead of running backwards.
  if (impulse_decel > 0.0f) {
    if (flight_speed > 0.0f) {
      const float slower = std::max(0.0f, flight_speed - impulse_decel * dt);
      flight_velocity = vector3d_scale(flight_velocity, slower / flight_speed);
      flight_speed = slower;
    }
    if (flight_speed <= 0.0f) impulse_decel = -1.0f;
  }
  limit_velocity();
  if (sound_interface* s = sound_of(a)) {
    const float max_velocity = param_float(key("max_velocity"), 10.0f);
    // The sound gets the speed as a share of max_velocity, so 5 of 10 is sent as 0.5; a maximum of
    // zero or less sends 0 and avoids the division.
    s->set_rtpc(key("speed"), max_velocity > 0.0f ? flight_speed / max_velocity : 0.0f);
  }
}

// ---- attitude --------------------------------------------------------------------------------

void flight_layer_inode::update_attitude(float dt) {
  actor* a = get_actor();
  if (a == nullptr || a->world_po == nullptr) return;
  const matrix4x4& world = *a->world_po;

  // 1. Directions.
  const vector3d n = vector3d_unit(flight_velocity);
  const vector3d s = flat_unit(po_axis(world, 0));
  const vector3d f = flat_unit(po_axis(world, 2));
  const vector3d d = flat_unit(desired_move);
  // acos gives an angle without a side, so the sign comes from the actor's own side axis: positive
  // when the target lies toward that axis. The clamp keeps rounding from pushing the cosine past
  // 1, where acos would return NaN.
  float error = std::acos(std::clamp(vector3d_dot(d, f), -1.0f, 1.0f));
  if (vector3d_dot(d, s) < 0.0f) error = -error;
  const float max_velocity = param_float(key("max_velocity"), 10.0f);
  const float speed_fraction = max_velocity > 0.0f ? flight_speed / max_velocity : 0.0f;

  // 2. Target bank.
  const float max_bank = param_float(key("max_bank"), 1.0471976f);
  const bool strafing = strafe != 0;
  if ((strafing && param_int(key("allow_bank_during_strafe"), 1) == 0) ||
      (!strafing && param_int(key("allow_bank_during_movement"), 1) == 0)) {
    target_bank = 0.0f;
  } else if (strafing) {
    // While strafing, the bank follows how much of the flight direction is sideways, not the turn
    // still to make. bank_weight is not refreshed here and keeps the value of the last ordinary
    // movement, or 1 from the start.
    target_bank = max_bank * vector3d_dot(n, s) * bank_weight;
  } else {
    const vector3d m = desired_move.length_squared() >= 0.0001f ? vector3d_unit(desired_move) : vector3d_unit(po_axis(world, 2));
    // Nearly vertical flight has hardly any heading to turn to, so an angle taken from its small
    // horizontal part would make the bank jump about.
    if (std::fabs(m.y) >= 0.9f) {
      target_bank = 0.0f;
    } else {
      bank_weight = std::clamp(speed_fraction, 0.0f, 1.0f);
      const float e = heading_error(m, f);
      const float min_angle = param_float(key("min_bank_angle"), 0.017453293f);
      const float max_angle = param_float(key("max_bank_angle"), 1.0471976f);
      if (std::fabs(e) <= min_angle) {
        target_bank = 0.0f;
      } else {
        const float magnitude = std::min(std::fabs(e), max_angle);
        // Maps the heading error from the dead zone's edge to max_angle onto 0 to max_bank. With
        // the defaults of 1, 60 and 60 degrees, an error of 30.5 degrees gives 60 * 29.5 / 59 = 30
        // degrees, before the speed weight. If the two limits coincide or are reversed, the full
        // bank is taken, which avoids dividing by zero.
        float bank = max_angle > min_angle ? max_bank * (magnitude - min_angle) / (max_angle - min_angle) : max_bank;
        bank *= bank_weight;
        // heading_error is negative for a target on the actor's side-axis side, so the sign is
        // flipped to lean the same way as a strafe toward that side.
        target_bank = e > 0.0f ? -bank : bank;
      }
    }
  }

  // 3. Pitch weight.
  pitch_weight = std::clamp(std::fabs(target_bank) > 0.0f ? 1.0f - bank_weight : speed_fraction, 0.0f, 1.0f);

  // 4. Target pitch.
  const float max_pitch = param_float(key("max_pitch"), 1.0471976f);
  const bool may_pitch = strafing ? param_int(key("allow_pitch_during_strafe"), 1) != 0
                                  : param_int(key("allow_pitch_during_movement"), 1) != 0;
  if (!may_pitch)
    target_pitch = 0.0f;
  else if (param_int(key("helicopter_style_pitch"), 0) != 0)
    target_pitch = -max_pitch * vector3d_dot(n, f) * pitch_weight;
  else
    target_pitch = (vector3d_dot(n, f) >= 0.0f ? 1.0f : -1.0f) * max_pitch * n.y * pitch_weight;

  // 5. Rate limits.
  pitch_angle = approach(pitch_angle, target_pitch, param_float(key("pitch_speed"), 0.5235988f) * dt);
  bank_angle = approach(bank_angle, target_bank, param_float(key("bank_speed"), 0.5235988f) * dt);

  // 6. The bank sound: once per roll, armed again once nearly level.
  if (std::fabs(bank_angle) <= 0.25f * std::fabs(max_bank)) {
    bank_sound_armed = 1;
  } else if (bank_sound_armed != 0 && std::fabs(target_bank) >= 0.65f * std::fabs(max_bank)) {
    if (sound_interface* snd = sound_of(a)) snd->post_event(key("flight"), false);
    bank_sound_armed = 0;
  }

  // 7. Orientation; an animation synchronised with another entity's keeps
  // its own.
  if (param_int(key("allow_po_alteration"), 1) == 0 || (a->flags2 & entity_base::flags2_animation_driven) != 0) return;
  matrix4x4 m;
  bool changed = false;
  if (param_int(key("brenk_simple_helicopter"), 0) != 0) {
    const float step = param_float(key("turn_speed"), 1.0471976f) * dt;
    // Without a horizontal wish the present heading is kept. Since changed stays false, the
    // actor's matrix is then written only if pitch or bank tilts it.
    if (d.length() <= 0.0001f) {
      m = heading_of(f);
      last_turn_step = step;
    } else {
      changed = true;
      // An error smaller than one step is closed by looking straight along d; turning a full step
      // would overshoot and swing back the next frame.
      if (std::fabs(error) <= step) {
        turn_ramp = 0.0f;
        m.set_identity();
        matrix4x4_look_at(m, d);
        last_turn_step = step;
      } else {
        float turn = step;
        if ((error < 0.0f) != (last_turn_step < 0.0f)) {
          turn_ramp = 0.0f;
        } else if (std::fabs(error) > std::fabs(last_turn_step)) {
          turn_ramp = std::clamp(turn_ramp, 0.0f, 1.0f);
          turn = step + (std::fabs(error) - step) * turn_ramp;
          turn_ramp += 0.01f;
        }
        // The rotation below is about the downward axis, where turning toward the positive error
        // side takes a negative angle, as in heading_of.
        if (error >= 0.0f) turn = -turn;
        matrix4x4 facing;
        facing.set_identity();
        matrix4x4_look_at(facing, f);
        matrix4x4_multiply(m, rotation_about(vector3d(0.0f, -1.0f, 0.0f), turn), facing);
        last_turn_step = turn;
      }
    }
  } else {
    m = heading_of(f);
  }
  bool tilted = false;
  // Pitch goes on before bank. Rotations do not commute, so swapping the two blocks would give
  // another attitude. m is operand and result at once in both products.
  if (param_int(key("code_pitching"), 1) != 0 && std::fabs(pitch_angle) > 0.0f) {
    matrix4x4 pitch;
    matrix4x4_set_rotation_about_neg_x(pitch, pitch_angle);
    matrix4x4_multiply(m, pitch, m);
    changed = tilted = true;
  }
  if (param_int(key("code_banking"), 1) != 0 && std::fabs(bank_angle) > 0.0f) {
    matrix4x4 bank;
    matrix4x4_set_rotation_about_neg_z(bank, bank_angle);
    matrix4x4_multiply(m, bank, m);
    tilted = true;
  }
  if (!tilted && !changed) return;
  matrix4x4_orthonormalize(m);
  // m was built from rotations alone, so the actor's place must be put back into its position row;
  // without it the actor would be sent to the origin.
  const vector3d p = current_position(a);
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  m.m[3][3] = 1.0f;
  a->set_abs_po(m);
}

// ---- the swift variant's destination ---------------------------------------------------------

void swift_flight_layer_inode::set_destination(const vector3d& point) {
  if (param_int(key("force_alternate_flight_pathing"), 0) == 0 && (flags & loco_flags::repath_wait_expired) != 0) {
    ai_core* core = get_owner();
    actor* a = get_actor();
    if (core != nullptr && core->path != nullptr) {
      vector3d from;
      if (a != nullptr) a->get_abs_position(from);
      vector3d replacement = point;
      if (core->path->retarget(point, from, &replacement) != 2) repath_requested = 1;
      core->path->set_goal(point, from);
    }
    flags &= ~loco_flags::repath_wait_expired;
  }
  goal_points.release();
  path_points.release();
  goal_points.push_back(point);
}

// ---- the flight step -------------------------------------------------------------------------

flight_layer_inode::step_tunables flight_layer_inode::read_step_tunables() {
  step_tunables t;
  t.walk_speed = 5.0f;
  t.run_speed = 10.0f;
  t.sprint_speed = 15.0f;
  t.flee_speed = 15.0f;
  t.speed_modifier = 1.0f;
  t.max_velocity = 10.0f;
  // A negative value means no limit: the steps apply acceleration and deceleration only when they
  // are above zero. These defaults must match the fallbacks given to param_float elsewhere, such
  // as 10 for max_velocity.
  t.acceleration = -1.0f;
  t.deceleration = -1.0f;
  t.simple_helicopter = false;
  t.slow_in_turns = true;
  t.reverse = false;
  t.force_checks = false;
  t.avoid_entities = false;
  // A layer names few of its tunables: one pass over what it has, under one
  // hold of the list's lock, beats a search for each name.
  const param_list& list = params();
  // A layer without a parameter table gets the defaults without taking the lock.
  if (__atomic_load_n(&list.entries, __ATOMIC_ACQUIRE) == nullptr) return t;
  recursive_lock_guard hold(&list.lock);
  for (uint32_t i = 0; i < list.entries->count; ++i) {
    const param_base* value = list.entries->data[i];
    if (value == nullptr) continue;
    const param_base& p = *value;
    // The keys are hashed at compile time, so they can serve as case labels, and two names with
    // the same hash would fail to compile. If a name occurs twice in the list, the later entry
    // wins.
    switch (p.name) {
      case key("walk_speed"): t.walk_speed = p.get_float(); break;
      case key("run_speed"): t.run_speed = p.get_float(); break;
      case key("sprint_speed"): t.sprint_speed = p.get_float(); break;
      case key("flee_speed"): t.flee_speed = p.get_float(); break;
      case key("speed_modifier"): t.speed_modifier = p.get_float(); break;
      case key("max_velocity"): t.max_velocity = p.get_float(); break;
      case key("acceleration"): t.acceleration = p.get_float(); break;
      case key("deceleration"): t.deceleration = p.get_float(); break;
      case key("brenk_simple_helicopter"): t.simple_helicopter = p.get_int() != 0; break;
      case key("allow_speed_alteration_during_turns"): t.slow_in_turns = p.get_int() != 0; break;
      case key("reverse_mode"): t.reverse = p.get_int() != 0; break;
      case key("force_col_checks"): t.force_checks = p.get_int() != 0; break;
      case key("avoid_entities"): t.avoid_entities = p.get_int() != 0; break;
      default: break;
    }
  }
  return t;
}

// The bounds are inclusive: 1.0 still runs and 1.01 sprints. Anything at or below 0.55, negative
// values included, walks.
float flight_layer_inode::gait_speed(float s, const step_tunables& t) {
  if (s <= 0.55f) return t.walk_speed;
  if (s <= 1.0f) return t.run_speed;
  if (s <= 2.0f) return t.sprint_speed;
  return t.flee_speed;
}

void flight_layer_inode::limit_velocity() { limit_velocity(param_float(key("max_velocity"), 10.0f)); }

// The scale factor comes from the stored flight_speed, not from measuring the vector: with a
// stored speed of 20 and a maximum of 10, the velocity is halved.
void flight_layer_inode::limit_velocity(float max_velocity) {
  if (flight_speed > max_velocity && flight_speed > 0.0f) {
    flight_velocity = vector3d_scale(flight_velocity, max_velocity / flight_speed);
    flight_speed = max_velocity;
  }
}

void flight_layer_inode::apply_flight_step(const vector3d& move, float dt) {
  apply_flight_step(move, dt, read_step_tunables());
}

// Treats the move as a wanted speed and lets it differ from the last flight_speed by no more than
// the limits allow. Neither division can meet zero: speeding up requires a wanted speed above cur,
// so d is positive, and slowing down requires cur above the wanted speed, so cur is positive.
void flight_layer_inode::apply_flight_step(const vector3d& move, float dt, const step_tunables& t) {
  if (dt <= shortest_step_dt) return;
  const float d = move.length();
  const float wanted = d / dt;
  const float cur = flight_speed;
  vector3d displacement = move;
  if (wanted > cur) {
    if (t.acceleration > 0.0f) {
      const float n = cur + t.acceleration * dt;
      // From a speed of 4 with an acceleration of 20, a frame of 0.1 s reaches 6; a move that asks
      // for 10 is shortened to 0.6 in length.
      if (n < wanted) displacement = vector3d_scale(move, n * dt / d);
    }
  } else if (wanted < cur) {
    if (t.deceleration > 0.0f) {
      const float n = cur - t.deceleration * dt;
      if (wanted < n) {
        // A move near zero has no usable direction, so the flyer brakes along its old velocity.
        // From 10 with a deceleration of 30, a frame of 0.1 s leaves 7, and it still travels 0.7
        // although no move was asked for.
        displacement = d > 0.0001f ? vector3d_scale(move, n * dt / d) : vector3d_scale(flight_velocity, n * dt / cur);
      }
    }
  }
  flight_velocity = vector3d_scale(displacement, 1.0f / dt);
  limit_velocity(t.max_velocity);
  flight_speed = flight_velocity.length();
  if (flight_speed == 0.0f) return;
  move_actor(vector3d_scale(flight_velocity, dt), dt, t);
}

void flight_layer_inode::simple_helicopter_step(float dt) { simple_helicopter_step(dt, read_step_tunables()); }

// Takes only the direction from desired_move; the speed comes from the gait. With a zero
// desired_move, both c and q are zero, so the flyer stops at once, whatever the deceleration.
void flight_layer_inode::simple_helicopter_step(float dt, const step_tunables& t) {
  if (dt <= shortest_step_dt) return;
  // goto_speed is read on the next line, so a speed that was not set explicitly has to be renewed
  // first.
  if (speed_explicit == 0) set_goto_speed(-1.0f);
  const float target = gait_speed(goto_speed, t);
  const vector3d u = vector3d_unit(desired_move);
  const float cur = flight_speed;
  const vector3d c = vector3d_scale(u, target);
  const vector3d q = vector3d_unit(c);
  if (target > cur) {
    const float n = cur + t.acceleration * dt;
    flight_velocity = t.acceleration > 0.0f && n < target ? vector3d_scale(q, n) : c;
  } else if (target < cur) {
    if (t.deceleration > 0.0f) {
      const float n = cur - t.deceleration * dt;
      // Braking ends on the target speed: with a target of 10, a deceleration of 30 and a frame of
      // 0.1 s, 15 drops to 12, while 11 would drop to 8 and so takes 10.
      flight_velocity = target >= n ? c : (n >= 0.0f ? vector3d_scale(q, n) : vector3d());
    } else {
      flight_velocity = c;
    }
  } else {
    flight_velocity = c;
  }
  limit_velocity(t.max_velocity);
  flight_speed = flight_velocity.length();
  if (flight_speed == 0.0f) return;
  move_actor(vector3d_scale(flight_velocity, dt), dt, t);
}

// Actors without geometry, and capsules unless "force_col_checks" is set, skip the sweep and take
// the move as it is. The move is passed by value because the sweep rewrites it.
void flight_layer_inode::move_actor(vector3d m, float dt, const step_tunables& t) {
  actor* a = get_actor();
  if (a == nullptr) return;
  const collision_geometry* geometry = a->get_colgeom();
  if (geometry != nullptr && (geometry->get_geometry_kind() != colgeom_kind_capsule || t.force_checks)) {
    const float r = std::max(geometry->get_radius(), 0.1f);
    const bool collided = (a->flags & entity_base::flag_collisions) != 0;
    // Collisions stay off until the sweep is done and come back only if they were on before. A
    // return added between here and the end of the block would leave the actor without them.
    a->enable_collisions(0, 0);
    const vector3d p = current_position(a);
    // Without "avoid_entities" no entity can be a candidate: the shared
    // reject-all filter is the one the gather knows, and it then walks no
    // entity cells at all.
    const local_collision::entfilter_base* entities =
        t.avoid_entities ? flight_entity_filter(true) : local_collision::entfilter_reject_all();
    primitive_list_t pool;
    // The gather covers both tests' segments: the slide's reach past the
    // move and, going down, the floor probe below it. The actor's own
    // sphere alone would miss every wall and floor it is about to meet.
    const float floor_probe = m.y < 0.0f ? std::max(a->get_floor_offset(), 0.1f) - m.y : 0.0f;
    // With a radius of 0.5, a floor offset of 1 and a move of 0.3 straight down, the slide needs
    // 0.8 and the floor probe 1.3, so 1.3 is gathered.
    const float reach = std::max({r + 0.001f, m.length() + r, floor_probe});
    local_collision_primitive* candidates = local_collision_query_sphere(
        pool, p, std::min(reach, gather_radius_cap), entities, &static_sphere_test, local_collision_query{});
    limit_velocity(t.max_velocity);
    flight_speed = flight_velocity.length();
    resolve_flight_collision(m, r, candidates, t);
    // The velocity is taken back from the move that was really possible, so a flyer held by a wall
    // does not start its next step from the speed it had wished for. Both flight steps return
    // early on tiny frames, which keeps dt away from zero here.
    flight_velocity = vector3d_scale(m, 1.0f / dt);
    limit_velocity(t.max_velocity);
    flight_speed = flight_velocity.length();
    if (collided) a->enable_collisions(1, 0);
  }
  a->set_abs_position(vector3d_add(current_position(a), m));
  a->apply_relative_translation(m, dt);
}

void flight_layer_inode::resolve_flight_collision(vector3d& m, float r, local_collision_primitive* candidates) {
  resolve_flight_collision(m, r, candidates, read_step_tunables());
}

// Splits a descent in two: the horizontal part slides along walls first, then the drop is measured
// against the floor. A level or rising move goes through the slide alone, with its vertical part
// included.
void flight_layer_inode::resolve_flight_collision(vector3d& m, float r, local_collision_primitive* candidates,
                                                  const step_tunables& t) {
  actor* a = get_actor();
  if (a == nullptr) return;
  const collision_geometry* geometry = a->get_colgeom();
  if (!t.force_checks && geometry != nullptr && geometry->get_geometry_kind() == colgeom_kind_capsule) return;
  const vector3d p = current_position(a);
  const bool descending = m.y < 0.0f;
  const float y0 = m.y;
  if (descending) m.y = 0.0f;

  // The slide: a hit brings the swept end back onto the surface's plane.
  if (m.length_squared() > 0.0f) {
    const vector3d u = vector3d_unit(m);
    local_collision_segment seg{};
    seg.start = p;
    seg.end = vector3d_add(vector3d_add(p, m), vector3d_scale(u, r));
    const vector3d end = seg.end;
    if (local_collision_test_segment(candidates, seg, false) && seg.hit != 0) {
      const vector3d reach(end.x - seg.hit_point.x, end.y - seg.hit_point.y, end.z - seg.hit_point.z);
      // Removes the part of the overshoot that goes into the surface and keeps the part along it.
      // With a wall at z = 20 facing the actor, a start at 18.9, a move of 1 and a radius of 0.5,
      // the swept end is at 20.4; the 0.4 beyond the wall is taken off, and the actor stops at
      // 19.5, one radius away.
      m = vector3d_add(m, vector3d_scale(seg.hit_normal, vector3d_dot(reach, vector3d_scale(seg.hit_normal, -1.0f))));
    }
  }

  // A descent stops the floor offset above the floor.
  if (descending) {
    const float c = std::max(a->get_floor_offset(), 0.1f);
    local_collision_segment seg{};
    seg.start = p;
    seg.end = vector3d(p.x, p.y + y0 - c, p.z);
    const vector3d end = seg.end;
    if (local_collision_test_segment(candidates, seg, false) && seg.hit != 0) {
      const vector3d gap(end.x - seg.hit_point.x, end.y - seg.hit_point.y, end.z - seg.hit_point.z);
      // At height 1.5 with a drop of 1 and an offset of 1, the probe ends at -0.5. A level floor
      // at 0 leaves a gap of 0.5, so the drop becomes -0.5 and the actor ends 1 above the floor.
      m.y = y0 + seg.hit_normal.y * gap.length();
    } else {
      m.y = y0;
    }
  }
}

// ---- the motion compensator's frame -----------------------------------------------------------

void flight_mocomp_step(flight_mocomp& mocomp, float dt) {
  actor* a = mocomp.owner;
  // The layer is looked up only while the pointer is null and then kept for later frames. Until a
  // flight layer is active, the step does nothing.
  if (mocomp.flight_layer == nullptr) {
    mocomp.flight_layer = a != nullptr ? active_flight_layer(a->get_ai_core()) : nullptr;
    if (mocomp.flight_layer == nullptr) return;
  }
  flight_layer_inode& layer = *mocomp.flight_layer;
  // Read once and handed down, so the whole step works with one set of values and walks the
  // parameter list a single time.
  const flight_layer_inode::step_tunables t = layer.read_step_tunables();
  if (t.simple_helicopter) {
    layer.simple_helicopter_step(dt, t);
    return;
  }
  if (dt <= shortest_step_dt) return;
  if (physical_interface* ph = find_physical_interface(a)) ph->set_gravity_enabled(false);

  const vector3d v = layer.desired_move;
  const float len = v.length();
  vector3d move = v;
  if (len > 0.0001f) {
    const float s = layer.get_goto_speed();
    const bool walking = s <= 0.55f;
    float speed = flight_layer_inode::gait_speed(s, t) * t.speed_modifier;
    speed = speed < 0.0001f ? 0.0001f : std::min(speed, t.max_velocity);
    // The step is never longer than the way left: at speed 10 a frame of 0.1 s covers 1, but with
    // 0.4 to go it covers 0.4.
    const float step = std::min(speed * dt, len);

    const vector3d f = a != nullptr && a->world_po != nullptr ? flat_unit(po_axis(*a->world_po, 2)) : vector3d();
    float k = 1.0f;
    if (t.slow_in_turns) {
      // A move that is almost straight up or down counts as having no turn to make, so climbing is
      // not slowed by a meaningless heading.
      const float y = v.x * v.x + v.z * v.z <= 0.01f ? 0.0f : std::fabs(heading_error(flat_unit(v), f));
      const float w = walking ? 2.6179939f : 1.0471976f;
      // Close to the target, turns cost the most speed: at a distance of 12 and an error of 32.5
      // degrees, k is 1 - 22.5 / 45 = 0.5, and from 55 degrees on it is clamped to 0. At a
      // distance of 20 and an error of 45 degrees, a runner keeps half its speed and a walker 0.8,
      // through the wider w.
      if (len <= 15.0f && y > 0.17453293f)
        k = 1.0f - (y - 0.17453293f) / 0.78539819f;
      else if (len > 30.0f && y > 0.52359879f)
        k = 1.0f - (y - 0.52359879f) / w;
      else if (len > 10.0f && y > 0.26179940f)
        k = 1.0f - (y - 0.26179940f) / w;
      k = std::max(k, 0.0f);
    }
    // A strafing flyer goes straight along the wanted move, with no slowing in turns. Otherwise
    // the horizontal length is laid along the actor's forward, so the flyer moves where it faces
    // and curves toward the target as it turns; the climb is kept as wanted.
    if (layer.strafe != 0) {
      move = vector3d_scale(v, step / len);
    } else {
      move = vector3d_scale(v, step / len * k);
      const float h = std::sqrt(move.x * move.x + move.z * move.z);
      move = vector3d(f.x * h, move.y, f.z * h);
    }
  }
  // Reverses the vertical part as well, so a wanted climb becomes a descent.
  if (t.reverse) move = vector3d_scale(move, -1.0f);
  layer.apply_flight_step(move, dt, t);
}

// Turns gravity off as soon as the compensator is bound. This matters for the simple helicopter,
// whose branch in flight_mocomp_step returns before the call that does it there.
void flight_mocomp_bound(flight_mocomp& m) {
  if (physical_interface* ph = find_physical_interface(m.owner)) ph->set_gravity_enabled(false);
}

void bind_flight_layer_mash_classes() {
  mash_bind_class<flight_layer_inode>();
  mash_bind_class<swift_flight_layer_inode>();
}
