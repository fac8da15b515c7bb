/*
 * Supplies the lamp, blending, matrix and lane helpers that vehicles share with the traffic pool.
 * For a vehicle's lamps, the model's flags, the time of day and the lamp switches are summed into
 * one word, which goes to the entity's simple-variant interface. A turn signal is timed by its own
 * update, so its owner has to call that with the elapsed time for the lamp to blink and the signal
 * to end.
 */
#include "ai/traffic/pool/traffic_shared.h"

#include <cmath>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_lod_job_type.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"

void turn_signal::update(float dt) {
  if (on == 0) return;
  blink_timer += dt;
  total += dt;
  // Each toggle restarts the timer at 0 and drops the remainder, so steps of 0.3 s toggle the lamp
  // every 0.6 s.
  if (blink_timer >= 0.5f) {
    blink_timer = 0.0f;
    lit = lit != 0 ? 0 : 1;
  }
  if (total >= 10.0f) on = 0;
}

void turn_signal::signal(uint8_t which) {
  // A repeated call for the same side must not restart the blink or the 10 s; a change of side
  // starts both over.
  if (on != 0 && side == which) return;
  side = which;
  on = 1;
  lit = 1;
  blink_timer = 0.0f;
  total = 0.0f;
}

uint32_t traffic_model_light_word(const void* model) {
  uint32_t word = ai_world().model_light_flags(model);
  if (!ai_world().is_daytime()) word += 0x10;
  return word;
}

void vehicle_set_light_flags(entity_base* vehicle, const void* model, bool brake, bool reverse, bool signal1,
                             bool signal0) {
  if (vehicle == nullptr || !interface_table_has(vehicle, interface_type_simple_variant)) return;
  uint32_t word = 0;
  if (model != nullptr) {
    word = traffic_model_light_word(model);
    // The lamp bits are added, not or-ed, so the model's own flags must leave them clear or the
    // sum carries into other bits. Braking at night with model flags of 3 gives 0x113.
    if (brake) word += 0x100;
    if (reverse) word += 0x1000;
    if (signal1) word += 0x10000;
    if (signal0) word += 0x100000;
  }
  entity_interfaces().set_simple_variant(vehicle, word);
}

void cyclic_key_lerp4(vector4& out, const vector4* keys, int32_t n, float t) {
  if (n < 1) return;
  const float x = static_cast<float>(n) * t;
  // Rounded down, which is truncation for every t of 0 or more; a t below 0
  // then still walks the loop backwards with its fraction in [0, 1), and the
  // index is taken modulo n into 0..n-1 where a plain remainder would go
  // negative.
  const float whole = std::floor(x);
  const float f = x - whole;
  // With n = 4 and t = -0.1, x is -0.4, whole is -1 and f is 0.6. The index -1 becomes 3, so the
  // result is 0.4 of key 3 and 0.6 of key 0.
  int32_t i = static_cast<int32_t>(std::fmod(whole, static_cast<float>(n)));
  if (i < 0) i += n;
  const vector4& a = keys[i];
  const vector4& b = keys[(i + 1) % n];
  out.x = a.x * (1.0f - f) + b.x * f;
  out.y = a.y * (1.0f - f) + b.y * f;
  out.z = a.z * (1.0f - f) + b.z * f;
  out.w = a.w * (1.0f - f) + b.w * f;
}

float vector4_length_squared(const vector4& v) { return v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w; }

vector4 vector4_point_minus(const vector3d& point, const vector4& b) {
  return vector4(point.x - b.x, point.y - b.y, point.z - b.z, 1.0f - b.w);
}

vector4 vector4_minus_point(const vector4& a, const vector3d& point) {
  return vector4(a.x - point.x, a.y - point.y, a.z - point.z, a.w - 1.0f);
}

float vector3d_dot_f32(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

matrix4x4 matrix4x4_with_position(const matrix4x4& m, const vector4& position) {
  matrix4x4 out = m;
  out.m[3][0] = position.x;
  out.m[3][1] = position.y;
  out.m[3][2] = position.z;
  out.m[3][3] = position.w;
  return out;
}

bool road_segment_is_single_lane(const road_segment* s) {
  const road_profile* p = road_network_profile(s);
  return p != nullptr && (p->flags & road_profile::flag_single_lane) != 0;
}

bool road_segment_is_restricted(const road_segment* s) {
  const road_profile* p = road_network_profile(s);
  return p != nullptr && (p->flags & road_profile::flag_restricted) != 0;
}

bool traffic_lane_is_restricted(int32_t lane) {
  if (g_road_network == nullptr) return false;
  const traffic_lane* l = traffic_lane_at(lane);
  return l != nullptr && road_segment_is_restricted(l->segment);
}

void traffic_set_clear_mode(uint8_t mode) { traffic_manager_get().clear_mode = mode; }

entity_base* traffic_vehicle_light_entity(const traffic_vehicle* r) {
  // The pointer only tells that an entity was given; the result itself comes from the handle.
  if (r == nullptr || r->light_entity == nullptr) return nullptr;
  return entity_base_from_handle(r->light_entity_handle);
}

void traffic_unregister_job_type() { vehicle_lod_job_type.unregister_type(); }
