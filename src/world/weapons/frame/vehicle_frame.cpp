#include "world/weapons/frame/vehicle_frame.h"

#include <cmath>
#include <unordered_map>

#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/pool/traffic_shared.h"
#include "ai/traffic/vehicle_ai.h"
#include "audio/sounds/vehicle_sound.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/services/entity_world_services.h"
#include "interfaces/base/interfaces_world.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "physics/collision_geometry.h"
#include "physics/engine/constraints/phys_vehicle.h"
#include "physics/engine/phys_world.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/game/phys_records.h"
#include "physics/game/props/rigid_body_event.h"
#include "resources/params/param_list.h"
#include "world/missions/quests/quest_manager.h"
#include "world/weapons/frame/collision_pairs.h"

namespace {

// Game event 5 tells the quests a thrown vehicle came to rest.
constexpr int32_t game_event_vehicle_landed = 5;
// A crash's damage arrives as reaction kind 8; the vehicle's own hurt is of
// kind 2, a character's of kind 1.
constexpr int32_t crash_reaction_kind = 8;
constexpr float crash_velocity_limit = 10.0f;
// A turned-over vehicle that may right itself is spun this hard about its
// length.
constexpr float self_right_spin = 2.0f;
// Faster than this the occupants are held to their seats.
constexpr float seat_snap_angular_speed = 2.0f;

std::unordered_map<const vehicle*, vehicle_runtime>& runtimes() {
  static std::unordered_map<const vehicle*, vehicle_runtime> table;
  return table;
}

double g_distance_driven = 0.0;
uint32_t g_engine_sounds_started = 0;
// At this brain speed (m/s) the engine pulls with its full load.
constexpr float vehicle_engine_full_load_speed = 30.0f;

// The render frame of the last explosion, and whether there was one.
struct {
  uint32_t frame = 0;
  bool any = false;
} g_last_explosion;

uint32_t collide_vehicle_hash() {
  static const uint32_t h = compute_string_hash("COLLIDE_VEHICLE");
  return h;
}

vector3d axis(const vehicle* v, int row, const vector3d& fallback) {
  if (v->world_po == nullptr) return fallback;
  const matrix4x4& m = *v->world_po;
  return vector3d(m.m[row][0], m.m[row][1], m.m[row][2]);
}

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const vector3d& a) { return std::sqrt(dot(a, a)); }

vector3d clamped(const vector3d& v, float limit) {
  const float l = length(v);
  if (!(l > limit)) return v;
  const float s = limit / l;
  return vector3d(v.x * s, v.y * s, v.z * s);
}

rigid_body* body_of(const vehicle* v) { return static_cast<rigid_body*>(v->rigid_body); }

vector3d linear_velocity(const rigid_body* b) { return vector3d(b->velocity.x, b->velocity.y, b->velocity.z); }
vector3d angular_velocity(const rigid_body* b) {
  return vector3d(b->angular_velocity.x, b->angular_velocity.y, b->angular_velocity.z);
}

// The drive record's "MANUAL_EXPLOSION": a script keeps the explosion for
// itself.
bool manual_explosion(const vehicle* v) {
  const vehicle_ai* ai = vehicle_ai_of(v);
  if (ai == nullptr || ai->record == nullptr) return false;
  static const uint32_t name = compute_string_hash("MANUAL_EXPLOSION");
  return ai->record->params.get_int(name, 0, nullptr) != 0;
}

void report_landed() {
  if (g_quest_manager != nullptr) g_quest_manager->on_game_event(game_event_vehicle_landed);
}

vehicle* vehicle_of(uint32_t handle) {
  keld_base* object = entity_from_handle(handle);
  return object != nullptr && object->is_vehicle() ? static_cast<vehicle*>(object) : nullptr;
}

entity_base* entity_of(uint32_t handle) {
  keld_base* object = entity_from_handle(handle);
  return object != nullptr && object->is_entity_base() ? static_cast<entity_base*>(object) : nullptr;
}

bool capsule_geometry(const entity_base* e) {
  const collision_geometry* g = e->get_colgeom();
  return g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule;
}

vector3d position_of(const vehicle* v) {
  vector3d p;
  v->get_abs_position(p);
  return p;
}

// ---- the frame's steps ----

void recover_below_world(vehicle* v, vehicle_runtime& rt, float dt) {
  if (v->world_po == nullptr) return;
  const matrix4x4& po = *v->world_po;
  if (!(po.m[3][1] < vehicle_below_world_height)) {
    rt.below_world_timer = 0.0f;
    return;
  }
  rt.below_world_timer += dt;
  if (!(rt.below_world_timer > vehicle_below_world_time)) return;
  rt.below_world_timer = 0.0f;
  matrix4x4 back = po;
  back.m[3][1] = vehicle_recovery_height;
  vehicle_teleport(v, back);
}

// The drive state's input bit of the car physics: coast, forward, reverse,
// foot brake, handbrake.
constexpr uint32_t drive_inputs[5] = {phys_vehicle_input_coast_brake, phys_vehicle_input_forward,
                                      phys_vehicle_input_reverse, phys_vehicle_input_foot_brake,
                                      phys_vehicle_input_handbrake};
constexpr uint32_t all_drive_inputs = 0x1Fu;
// Below this speed the brakes count as coasting: a car at rest is not held.
constexpr float brake_rest_speed = 0.0001f;

float clamp01(float x) { return x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f); }

void drive_step(vehicle* v, vehicle_runtime& rt, vehicle_ai* ai, float dt) {
  auto* car = static_cast<phys_vehicle*>(v->wheel_controller);
  if (car == nullptr || ai == nullptr || ai->record == nullptr) return;
  uint32_t state = ai->get_drive_mode();
  if (state > vehicle_drive_power_brake) state = vehicle_drive_coast;
  if ((state == vehicle_drive_brake || state == vehicle_drive_power_brake) && ai->record->speed < brake_rest_speed)
    state = vehicle_drive_coast;
  if (state == vehicle_drive_forward) rt.forward = 1;
  if (state == vehicle_drive_reverse) rt.forward = 0;
  car->inputs = (car->inputs & ~all_drive_inputs) | drive_inputs[state];
  // The pedals scale the vehicle's own drive and brake factors by its mass;
  // the steering goes to the controller as it is (its sign turns towards
  // the vehicle's +x side, as the brain's does).
  const float gas = clamp01(ai->get_gas_pedal());
  const float brake = clamp01(ai->get_brake_pedal());
  car->drive_strength = gas * v->tuning[0] * v->mass;
  car->foot_brake_strength = brake * v->tuning[1] * v->mass;
  car->handbrake_strength = brake * v->tuning[2] * v->mass;
  car->steering_input[0] = ai->get_steering();
  car->steering_input[1] = 0.0f;
  car->update_steering(dt);
  car->apply_inputs();
}

// The engine sound starts with the vehicle's first driven frame and follows
// its body's speed; the load is the brain's speed over 30 m/s (at most 1),
// pulling backwards in reverse.
void engine_sound_step(vehicle* v, const vehicle_runtime& rt, const vehicle_ai* ai) {
  vehicle_sound& sound = vehicle_sound_of(v);
  if (sound.playing == 0) {
    sound.play(v->handle);
    if (sound.playing != 0) ++g_engine_sounds_started;
  }
  const float record_speed = ai != nullptr && ai->record != nullptr ? ai->record->speed : 0.0f;
  float load = clamp01(record_speed / vehicle_engine_full_load_speed);
  if (rt.forward == 0) load = -load;
  rigid_body* body = body_of(v);
  sound.update(load, body != nullptr ? length(linear_velocity(body)) : 0.0f, position_of(v));
}

// A chassis from the engine's pool has no body record, so the physics' prop
// stage casts no wheel probes for it: the vehicle casts each wheel's probe
// segment against the static world itself, and the contact found (or none)
// stands for the next physics step.
void wheel_ground_step(vehicle* v) {
  auto* car = static_cast<phys_vehicle*>(v->wheel_controller);
  rigid_body* body = body_of(v);
  if (car == nullptr || body == nullptr || !vehicle_chassis_pooled(v)) return;
  const int32_t n = car->wheel_count < phys_vehicle_max_wheels ? car->wheel_count : phys_vehicle_max_wheels;
  for (int32_t i = 0; i < n; ++i) {
    rbc_wheel* w = car->slots[i];
    if (w == nullptr) continue;
    vector4 start, end;
    rbc_wheel_probe_segment(w, body->pose, start, end);
    // An upturned wheel looks up, not for the ground.
    if (end.y - start.y >= 0.0001f) {
      rbc_wheel_clear_contact(w);
      continue;
    }
    line_info line;
    line.start = vector3d(start.x, start.y, start.z);
    line.end = vector3d(end.x, end.y, end.z);
    if (!line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_reject_all),
                              local_collision::shared_static_filter(
                                  local_collision::shared_static_filter_line_segment_test))) {
      rbc_wheel_clear_contact(w);
      continue;
    }
    const vector3d& p = line.hit_position;
    const vector3d& q = line.hit_normal;
    rbc_wheel_set_contact(w, phys_world_body(), vector4(p.x, p.y, p.z, 1.0f), vector4(q.x, q.y, q.z, 0.0f));
  }
}

// The lamps: the indicator blinks on, and the brake lamps show while the
// brain brakes now or did the frame before, the reversing lamps while it
// reversed both frames, an indicator while it is on and lit for its side.
void lights_step(vehicle* v, vehicle_ai* ai, float dt) {
  if (ai == nullptr || ai->record == nullptr) return;
  turn_signal& s = ai->record->signal;
  s.update(dt);
  const uint32_t now = ai->get_drive_mode();
  const uint32_t before = ai->last_drive_mode;
  const auto braking = [](uint32_t m) { return m == vehicle_drive_brake || m == vehicle_drive_power_brake; };
  const bool lit = s.on != 0 && s.lit != 0;
  vehicle_set_light_flags(v, v->model, braking(now) || braking(before),
                          now == vehicle_drive_reverse && before == vehicle_drive_reverse, lit && s.side != 0,
                          lit && s.side == 0);
}

void explode(vehicle* v, damage_interface* d) {
  g_last_explosion.frame = entity_regions().render_frame_number();
  g_last_explosion.any = true;
  static const uint32_t exploding = compute_string_hash("VEHICLE_EXPLODING");
  v->raise_event(exploding);
  d->set_flags(damage_interface::flag_death_immune_a, false);
  entity_base* attacker = v->last_attacker != 0 ? entity_of(v->last_attacker) : nullptr;
  // The last hit point goes; the damage interface's destruction makes the
  // explosion.
  d->apply_damage(attacker, nullptr, 1, crash_reaction_kind, 2, nullptr, nullptr, position_of(v),
                  vector3d(0.0f, 1.0f, 0.0f), 0, string_hash(), vector3d(0.0f, 0.0f, 0.0f), damage_zone_none, 0,
                  nullptr, 0);
  interfaces_game().sound_stop(v);
}

void damage_step(vehicle* v, vehicle_runtime& rt, damage_interface* d, float dt) {
  const vector3d up(0.0f, 1.0f, 0.0f);
  const vector3d u = axis(v, 1, up);
  const bool upright = dot(u, up) >= 0.5f;
  rigid_body* body = body_of(v);
  const float speed = body != nullptr ? length(linear_velocity(body)) : 0.0f;
  const bool slow = body != nullptr && speed < vehicle_rest_speed;

  if (!upright && slow) {
    if (rt.condition == vehicle_condition_thrown) {
      if (!manual_explosion(v))
        d->set_hit_points(0, true, nullptr, nullptr);
      else
        report_landed();
    } else if (rt.can_self_right == 0) {
      d->set_hit_points(0, true, nullptr, nullptr);
    } else {
      vector3d z = axis(v, 2, vector3d(0.0f, 0.0f, 1.0f));
      const vector3d w = angular_velocity(body);
      if (dot(z, w) < 0.0f) z = vector3d(-z.x, -z.y, -z.z);
      body->angular_velocity = vector4(w.x + self_right_spin * z.x, w.y + self_right_spin * z.y,
                                       w.z + self_right_spin * z.z, 0.0f);
    }
  } else if (rt.condition == vehicle_condition_thrown && slow) {
    report_landed();
    rt.condition = vehicle_condition_normal;
    if (occupant_interface* seats = occupant_interface_of(v)) seats->align_occupants();
  }

  occupant_interface* seats = occupant_interface_of(v);
  if (seats != nullptr &&
      (rt.condition == vehicle_condition_thrown ||
       (body != nullptr && length(angular_velocity(body)) > seat_snap_angular_speed)))
    seats->align_occupants();

  const int32_t hp = d->hit_points.current;
  const int32_t max_hp = d->hit_points.maximum;
  const float lost = max_hp > 0 ? 1.0f - float(hp) / float(max_hp) : 0.0f;
  const bool occupied = seats != nullptr && seats->occupant_count > 0;
  const bool just_critical = rt.last_hit_points > 1 && hp == 1;
  if (just_critical || (occupied && lost >= seats->damage_tolerance)) {
    if (rt.condition != vehicle_condition_thrown) {
      vehicle_set_condition(v, vehicle_condition_critical);
    } else if (hp == 1) {
      vehicle_set_condition(v, vehicle_condition_critical);
      rt.condition = vehicle_condition_thrown;
    }
  }
  if (manual_explosion(v)) {
    d->set_flags(damage_interface::flag_immune_takes_overkill, true);
    if (occupied) seats->make_occupants_run_away(true);
  } else if (upright && rt.condition == vehicle_condition_critical && occupied) {
    d->set_flags(damage_interface::flag_immune_takes_overkill, seats->make_occupants_run_away(true));
  } else {
    d->set_flags(damage_interface::flag_immune_takes_overkill, false);
  }
  rt.last_hit_points = hp;

  if (hp != 1) return;
  rt.burn_time += dt;
  const bool held = (d->flags & damage_interface::flag_immune_takes_overkill) != 0 && d->overkill.current > 0;
  // TODO(interfaces): the destruction record's burn duration: where the
  // record keeps it is not known, so the burn ends at once.
  const float burn_duration = 0.0f;
  const bool burnt = burn_duration == 0.0f || rt.burn_time >= burn_duration;
  // A vehicle waiting for its animation explodes once the animation runs.
  // TODO(anim): the animation's enabled answer; until then a waiting vehicle
  // waits.
  const bool animation_ready = (v->flags2 & entity_base::flags2_animation_driven) == 0;
  if (held || !burnt || !animation_ready) return;
  if (!vehicle_explosion_frame_free() || !vehicle_explosion_pools_free()) return;
  explode(v, d);
}

// B's damage root: its conglomerate owner when it is a member.
entity_base* crash_victim(entity_base* b) {
  if (b->is_member()) {
    if (entity_base* owner = b->get_conglom_owner()) return owner;
  }
  return b;
}

}  // namespace

vehicle_runtime* vehicle_runtime_of(const vehicle* v) {
  auto it = runtimes().find(v);
  return it != runtimes().end() ? &it->second : nullptr;
}

void vehicle_init_runtime(vehicle* v, bool physics) {
  if (v == nullptr) return;
  vehicle_set_self_damage(v, 1.0f, 10.0f, 1.0f, 50.0f);
  vehicle_set_other_damage(v, 10.0f, 50.0f, 1.0f, 20.0f);
  vehicle_runtime& rt = runtimes()[v];
  const uint32_t callback = rt.collide_callback;
  rt = vehicle_runtime{};
  rt.collide_callback = callback;
  if (!physics) {
    create_occupant_interface_on_demand(v);
  } else {
    if (rt.collide_callback == 0)
      rt.collide_callback = v->add_callback(collide_vehicle_hash(), vehicle_on_collide_vehicle, 0, false);
    if (damage_interface* d = damage_interface_of(v)) {
      rt.last_hit_points = d->hit_points.current;
      d->set_flags(damage_interface::flag_death_immune_a, true);
    }
  }
  // In both cases: bit 15 of the second flag word goes on, and a
  // manipulated-object interface loses its second-shape flag.
  v->set_flags2(entity_base::flags2_15, true);
  if (interface_table_has_manip_obj(v))
    static_cast<manip_obj_interface*>(entity_get_interface(v, interface_type_manip_obj))->manip_flags &=
        ~manip_obj_interface::flag_second_shape;
}

void vehicle_release_runtime(vehicle* v) {
  if (v == nullptr) return;
  // The physics record names the vehicle as its owner: the body goes
  // before the vehicle does (a vehicle switched off keeps its physics on
  // with its body already gone).
  vehicle_enable_physics(v, false);
  auto it = runtimes().find(v);
  if (it == runtimes().end()) return;
  const uint32_t callback = it->second.collide_callback;
  runtimes().erase(it);
  if (callback != 0) v->remove_callback(callback, collide_vehicle_hash());
}

void vehicle_set_condition(vehicle* v, uint32_t c) {
  vehicle_runtime* rt = vehicle_runtime_of(v);
  if (rt == nullptr || rt->condition == c) return;
  if (c == vehicle_condition_critical) {
    if (vehicle_ai* ai = vehicle_ai_of(v)) ai->set_purpose_with_argument(vehicle_purpose_stop, 0);
    // TODO(traffic): traffic's abandoned-vehicle handling hears of it; what
    // that handling does with the report is not known.
  }
  rt->condition = c;
}

uint32_t vehicle_get_condition(const vehicle* v) {
  const vehicle_runtime* rt = vehicle_runtime_of(v);
  return rt != nullptr ? rt->condition : vehicle_condition_normal;
}

void vehicle_teleport(vehicle* v, const matrix4x4& po) {
  v->set_rel_po(po);
  if (vehicle_runtime* rt = vehicle_runtime_of(v)) rt->has_last_position = 0;
  if (rigid_body* body = body_of(v)) {
    // The car stops where it is put.
    body->pose = po;
    body->velocity = vector4(0.0f, 0.0f, 0.0f, 0.0f);
    body->angular_velocity = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  }
}

void vehicle_world_frame_advance(vehicle* v, float dt) {
  if (v == nullptr) return;
  vehicle_runtime& rt = runtimes()[v];
  recover_below_world(v, rt, dt);
  vehicle_ai* ai = vehicle_ai_of(v);
  // A vehicle in limbo, or filed in no region, goes on only while its brain
  // is in a state of kind 3. TODO(world): which of the model record's
  // values is copied into the body each frame, and into which of its
  // fields, is not known; nothing is copied.
  if ((v->flags & entity_base::flag_in_limbo) != 0 || v->get_primary_region() == nullptr) {
    const ai_vehicle_state* top = ai != nullptr && ai->brain != nullptr ? ai->top_state() : nullptr;
    if (top == nullptr || top->get_kind() != 3) {
      rt.has_last_position = 0;
      return;
    }
  }
  if (v->physics_on == 0) {
    rt.has_last_position = 0;
    // The indicator still blinks on.
    if (ai != nullptr && ai->record != nullptr) ai->record->signal.update(dt);
    return;
  }
  vehicle_follow_chassis(v);
  const vector3d here = position_of(v);
  if (rt.has_last_position != 0) {
    const vector3d step(here.x - rt.last_position.x, here.y - rt.last_position.y, here.z - rt.last_position.z);
    g_distance_driven += length(step);
  }
  rt.last_position = here;
  rt.has_last_position = 1;

  if (ai != nullptr && ai->record != nullptr && rt.condition == vehicle_condition_critical &&
      ai->record->held == 0 && ai->record->purpose != vehicle_purpose_stop)
    ai->set_purpose_with_argument(vehicle_purpose_stop, 0);
  interfaces_game().brain_frame(v, dt);
  drive_step(v, rt, ai, dt);
  wheel_ground_step(v);
  // TODO(anim): the wheels stay as the animation puts them when it answers
  // "ignore_wheel_sim"; the vehicle's animation answers no named value yet,
  // so the car physics always places them.
  vehicle_place_wheels(v);
  engine_sound_step(v, rt, ai);
  vehicle_advance_last_attacker(v, dt);
  if (damage_interface* d = damage_interface_of(v))
    damage_step(v, rt, d, dt);
  else if (occupant_interface* seats = occupant_interface_of(v))
    seats->align_occupants();
  lights_step(v, ai, dt);
}

float vehicle_closing_speed(const vector3d& velocity_a, const vector3d& velocity_b, const vector3d& normal) {
  const vector3d a = clamped(velocity_a, crash_velocity_limit);
  const vector3d b = clamped(velocity_b, crash_velocity_limit);
  const vector3d n(-normal.x, -normal.y, -normal.z);
  return dot(a, n) - dot(b, n);
}

vehicle_crash_damage vehicle_crash_damage_at(const vehicle* v, float closing) {
  return {vehicle_get_self_damage_scale(v, closing), vehicle_get_other_damage_scale(v, closing)};
}

void vehicle_on_collide_vehicle(event* e, uint32_t recipient, uint32_t) {
  if (e == nullptr || e->get_class_hash() != rigid_body_event::mash_class_hash) return;
  const auto* hit = static_cast<const rigid_body_event*>(e);
  vehicle* a = vehicle_of(recipient);
  entity_base* b = entity_of(hit->handle_a == recipient ? hit->handle_b : hit->handle_a);
  if (a == nullptr || b == nullptr || !b->is_actor()) return;
  const vector3d n(hit->normal[0], hit->normal[1], hit->normal[2]);
  const vector3d va(hit->velocity_a[0], hit->velocity_a[1], hit->velocity_a[2]);
  const vector3d vb(hit->velocity_b[0], hit->velocity_b[1], hit->velocity_b[2]);
  const float closing = vehicle_closing_speed(va, vb, n);
  const bool capsule = capsule_geometry(b);
  if (closing < vehicle_min_closing_speed || (capsule && b->parent == a)) return;
  if (collision_pair_find(a->handle, b->handle, nullptr)) return;
  collision_pair_add(a->handle, b->handle, 1, vehicle_crash_pair_time);

  const vehicle_crash_damage dmg = vehicle_crash_damage_at(a, closing);
  const vector3d point(hit->position[0], hit->position[1], hit->position[2]);
  const vector3d zero(0.0f, 0.0f, 0.0f);
  if (!capsule && dmg.self >= 1.0f) {
    if (damage_interface* d = damage_interface_of(a)) {
      d->apply_damage(a, nullptr, int32_t(dmg.self), crash_reaction_kind, 2, nullptr, nullptr, point, n, 0,
                      string_hash(), zero, damage_zone_none, 0, nullptr, 0);
      vehicle_damage_parts_in_radius(a, dmg.self, point);
      vehicle_sound_of(a).impact(a->handle, dmg.self);
    }
  }
  if (!(dmg.other >= 1.0f)) return;
  entity_base* victim = crash_victim(b);
  damage_interface* vd = victim->is_actor() ? damage_interface_of(victim) : nullptr;
  if (vd == nullptr) return;
  const vector3d away(-n.x, -n.y, -n.z);
  // TODO(physics): a running ragdoll also takes the body's path.
  // Bits 8 and 11 of the second flag word: the victim has physics bodies.
  const bool bodiless = !victim->is_vehicle() && (victim->flags2 & (0x100u | 0x800u)) == 0;
  if (bodiless) {
    const int32_t kind = closing > 10.0f ? 6 : closing > 4.0f ? 1 : closing > 0.0f ? 0 : -2;
    const quat3_record reaction(kind, 0.0f);
    const vector3d push(away.x * closing, away.y * closing, away.z * closing);
    vd->apply_damage(a, nullptr, int32_t(dmg.other), crash_reaction_kind, 1, &reaction, &reaction, point, away, 0,
                     string_hash(), push, damage_zone_none, 0, nullptr, 0);
  } else {
    vd->apply_damage(a, nullptr, int32_t(dmg.other), crash_reaction_kind, 2, nullptr, nullptr, point, away, 0,
                     string_hash(), zero, damage_zone_none, 0, nullptr, 0);
  }
  if (victim->is_vehicle()) vehicle_damage_parts_in_radius(static_cast<vehicle*>(victim), dmg.other, point);
}

bool vehicle_explosion_pools_free() {
  const int32_t records_free = g_phys_entity_records.capacity - g_phys_entity_records.count();
  // Without a physics world no body is in use.
  const int32_t bodies_free =
      g_phys_world != nullptr ? g_phys_world->bodies.capacity - g_phys_world->bodies.count : vehicle_explosion_free_bodies;
  return records_free >= vehicle_explosion_free_records && bodies_free >= vehicle_explosion_free_bodies;
}

bool vehicle_explosion_frame_free() {
  return !g_last_explosion.any || g_last_explosion.frame != entity_regions().render_frame_number();
}

void vehicle_explosion_frame_reset() { g_last_explosion.any = false; }

double vehicle_frame_distance_driven() { return g_distance_driven; }
uint32_t vehicle_frame_engine_sounds_started() { return g_engine_sounds_started; }

void vehicle_frame_answers(interfaces_world_services& s) { s.vehicle_frame = vehicle_world_frame_advance; }

void vehicle_frame_unregister() {
  runtimes().clear();
  vehicle_explosion_frame_reset();
}
