#include "interfaces/orbiters/tentacle_orbiter_manager.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/jobs/job_queue.h"
#include "core/math/geometry/spline.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/mstring.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "entity/polytube/polytube.h"
#include "entity/polytube/tube_layer.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr float fixed_step_seconds = 0.033333335f;
constexpr float strand_tube_radius = 0.05f;
constexpr int32_t max_point_limit = 10;

// A fresh draw r = rand() / 32767.
float draw() { return static_cast<float>(std::rand()) / 32767.0f; }
float pick(const Ise::orbiter_range& pair) { return pair.base + draw() * pair.range; }
float blend(const float pair[2], float p) { return pair[0] * (1.0f - p) + pair[1] * p; }

vector3d lerp(const vector3d& a, const vector3d& b, float t) {
  return vector3d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// Inline forms of the vector helpers: the frame pass runs them for every
// strand point.
inline float dot3(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length_squared(const vector3d& v) { return dot3(v, v); }
float length(const vector3d& v) { return std::sqrt(length_squared(v)); }

// v turned about a unit axis by an angle (Rodrigues).
vector3d rotate_about(const vector3d& v, const vector3d& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const vector3d k_cross_v = v3_cross(axis, v);
  const float k_dot_v = dot3(axis, v);
  return vector3d(v.x * c + k_cross_v.x * s + axis.x * k_dot_v * (1.0f - c),
                  v.y * c + k_cross_v.y * s + axis.y * k_dot_v * (1.0f - c),
                  v.z * c + k_cross_v.z * s + axis.z * k_dot_v * (1.0f - c));
}

// The unit vector along v, or `fallback` when v has no length.
vector3d unit_or(const vector3d& v, const vector3d& fallback) {
  const float l2 = length_squared(v);
  if (!(l2 > 1e-12f) || !std::isfinite(l2)) return fallback;
  return v3_scale(v, 1.0f / std::sqrt(l2));
}

// A point offset by rand() / 32767 - 0.5 on each axis.
vector3d jittered(const vector3d& p) {
  const float x = draw() - 0.5f;
  const float y = draw() - 0.5f;
  const float z = draw() - 0.5f;
  return vector3d(p.x + x, p.y + y, p.z + z);
}

polytube* as_polytube(entity_base* e) {
  return e != nullptr && e->get_flavor() == polytube_flavor ? static_cast<polytube*>(e) : nullptr;
}

// An entity's world po. Points and directions go through its axes and
// position rows only, so its fourth column (reset to 0, 0, 0, 1 for the
// purpose) is never read.
const matrix4x4& rigid_po(const entity_base* e) {
  static const matrix4x4 identity = [] {
    matrix4x4 m;
    m.set_identity();
    return m;
  }();
  return e->world_po != nullptr ? *e->world_po : identity;
}

// A polytube's end, in world space: its last control point when `last`,
// else its first.
vector3d tube_end(const polytube* tube, bool last) {
  const matrix4x4& m = rigid_po(tube);
  if (tube->geometry.points.empty()) return po_position(m);
  return po_transform_point(m, last ? tube->geometry.points.back() : tube->geometry.points.front());
}

// Whether a strand runs a polytube attach from its far end.
bool runs_backwards(const orbiter_record& record, const polytube* tube) {
  return (record.params.reverse != 0) != (tube->reversed != 0);
}

// An attach point: the offset through the entity's po, or for a polytube one
// of its ends (the source end first, the target end last).
vector3d attach_point(const orbiter_record& record, entity_base* e, const vector3d& offset, bool target_end) {
  if (polytube* tube = as_polytube(e)) return tube_end(tube, target_end != runs_backwards(record, tube));
  return po_transform_point(rigid_po(e), offset);
}

// The point at t along a polytube's spline, in world space. The spline's
// storage is kept between calls so the frame pass allocates nothing once it
// has run.
vector3d tube_spline_point(const polytube* tube, float t) {
  static thread_local spline curve;
  curve.control_points.assign(tube->geometry.points.begin(), tube->geometry.points.end());
  curve.mode = tube->geometry.mode;
  curve.table_dirty = true;
  vector3d local(0.0f, 0.0f, 0.0f);
  if (!curve.control_points.empty()) spline_get_point(curve, local, t, 0);
  return po_transform_point(rigid_po(tube), local);
}

// The frame a strand's travel direction is kept in: the target's parent's
// unless the record's frame byte says the target's own.
const matrix4x4& travel_frame(const orbiter_record& record, const entity_base* target) {
  if (target->parent != nullptr && record.params.frame_byte == 0) return rigid_po(target->parent);
  return rigid_po(target);
}

// The transpose of the axes turns a world direction into the frame.
vector3d to_frame(const matrix4x4& m, const vector3d& v) {
  return vector3d(dot3(v, po_axis(m, 0)), dot3(v, po_axis(m, 1)), dot3(v, po_axis(m, 2)));
}

struct reward_sound_names {
  const char* rtpc;
  const char* event;
};
constexpr reward_sound_names reward_sounds[orbiter_reward_kinds] = {
    {"", ""},
    {"", ""},
    {"", ""},
    {"orb_xp_proportional_award_amount", "orb_xp_proportional"},
    {"orb_xp_wall_award_amount", "orb_xp_wall"},
    {"orb_xp_air_award_amount", "orb_xp_air"},
    {"orb_xp_ground_award_amount", "orb_xp_ground"},
    {"orb_xp_momentum_award_amount", "orb_xp_momentum"},
};

// The hero's sound interface: the owner of his rpg interface, read under his
// interface table's lock.
sound_interface* hero_reward_voice() {
  entity_base* hero = game_hero();
  if (hero == nullptr || hero->interfaces == nullptr) return nullptr;
  recursive_lock_guard guard(&hero->interfaces->lock);
  rpg_interface* rpg = rpg_interface_of(hero);
  if (rpg == nullptr || rpg->get_owner() == nullptr) return nullptr;
  generic_interface* voice = entity_get_interface(rpg->get_owner(), interface_type_sound);
  return voice != nullptr && voice->is_a(sound_interface::mash_class_hash) ? static_cast<sound_interface*>(voice)
                                                                           : nullptr;
}

}  // namespace

const char* orbiter_reward_rtpc_name(int32_t kind) {
  return kind >= 0 && kind < orbiter_reward_kinds ? reward_sounds[kind].rtpc : "";
}
const char* orbiter_reward_event_name(int32_t kind) {
  return kind >= 0 && kind < orbiter_reward_kinds ? reward_sounds[kind].event : "";
}

Ise::ise_tentacle_orbiter_params Ise::default_tentacle_orbiter_params() {
  ise_tentacle_orbiter_params p;
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  p.up_axis = vector3d(0.0f, 1.0f, 0.0f);
  p.angle_max_deg = 180.0f;
  const float colours[16] = {0, 0, 0, 0, 0.7f, 0.7f, 0.7f, 2.0f, 0, 0, 0, 0, 0.7f, 0.7f, 0.7f, 2.0f};
  std::copy(std::begin(colours), std::end(colours), p.colour_ranges);
  const float steering[8] = {8.0f, 4.0f, 0.0f, 10.0f, 720.0f, 720.0f, 180.0f, 45.0f};
  for (int i = 0; i < 8; ++i) p.steering[i] = orbiter_range{steering[i], 0.0f};
  p.chase_start = 0.25f;
  p.travel_time = orbiter_range{1.0f, 0.0f};
  p.layer_count = 1;
  p.render_kind_a = 3;
  p.render_kind_b = 1;
  p.follow_end = orbiter_range{1.0f, 0.0f};
  p.point_budget = 10;
  p.start_width = orbiter_range{0.025f, 0.0f};
  p.orbit_rate = orbiter_range{5.0f, 5.0f};
  p.end_width = orbiter_range{0.025f, 0.0f};
  p.width_pass_1 = 1;
  p.width_pass_2 = 1;
  p.layer_width_scale = 1.0f;
  p.layer.pointed_tip = 1.0f;
  p.layer.radius_factor = 1.0f;
  p.layer_flags[0] = 1;
  p.strand_count = 1;
  return p;
}

// ---- the manager ----

tentacle_orbiter_manager& tentacle_orbiter_manager::instance() {
  static tentacle_orbiter_manager manager;
  return manager;
}

void tentacle_orbiter_manager::create_strand_pool(world_entity_list* list) {
  if (strands != nullptr) destroy_strand_pool();
  reset();
  pool_list = list;
  entity_id_family* family = entity_id_family_find_or_add(mString("tentacle_orbiter"));
  strands = new orbiter_strand[static_cast<uint32_t>(strand_capacity)]();
  for (int32_t i = 0; i < strand_capacity; ++i) {
    uint32_t id = 0;
    entity_id_family_next_id(&id, family, "");
    auto* tube = new polytube(string_hash(id), 0u);
    tube->set_material("mfx_tendril_thin");
    tube->set_tube_radius(strand_tube_radius);
    tube->set_render_color(0xFFFFFFFFu);
    // The tiles per metre, which tentacle tubes set to 5.0, stay at the
    // polytube's 1.0. TODO(entity): which polytube field holds the further
    // strand value 1.0 is not known, so it is not set.
    for (uint32_t k = 0; k < orbiter_tube_points; ++k) tube->add_control_pt(vector3d(0.0f, 0.0f, 0.0f));
    tube->geometry.set_segments(orbiter_tube_points, 2);
    tube->set_visible(false, false);
    if (list != nullptr) entity_release_to_world(list, tube);
    strands[i].tube = tube;
  }
}

void tentacle_orbiter_manager::destroy_strand_pool() {
  if (strands == nullptr) return;
  for (int32_t i = 0; i < strand_capacity; ++i) {
    polytube* tube = strands[i].tube;
    strands[i].tube = nullptr;
    if (tube == nullptr) continue;
    const uint32_t id = tube->id;
    // The pool made these tubes: they are deleted whatever the world's
    // destruction would do with a loaded entity.
    if (pool_list != nullptr) pool_list->remove(tube);
    delete tube;
    entity_id_registry_remove(&id);
  }
  delete[] strands;
  strands = nullptr;
  pool_list = nullptr;
  reset();
}

void tentacle_orbiter_manager::reset() {
  recursive_lock_guard guard(&lock);
  for (orbiter_record& r : orbiters) {
    r.in_use = 0;
    r.releasing = 0;
    r.strand_count = 0;
  }
  if (strands != nullptr)
    for (int32_t i = 0; i < strand_capacity; ++i) {
      strands[i].in_use = 0;
      if (strands[i].tube != nullptr) strands[i].tube->set_visible(false, false);
    }
  strand_cursor = strands_in_use = orbiters_in_use = orbiter_cursor = 0;
}

int32_t tentacle_orbiter_manager::alloc_orbiter() {
  recursive_lock_guard guard(&lock);
  if (orbiters_in_use >= orbiter_record_capacity) return -1;
  for (int32_t n = 0; n < orbiter_record_capacity; ++n) {
    const int32_t i = (orbiter_cursor + n) % orbiter_record_capacity;
    if (orbiters[i].in_use) continue;
    orbiters[i].in_use = 1;
    ++orbiters_in_use;
    orbiter_cursor = (i + 1) % orbiter_record_capacity;
    return i;
  }
  return -1;
}

int32_t tentacle_orbiter_manager::alloc_strand() {
  recursive_lock_guard guard(&lock);
  if (strands == nullptr || strands_in_use >= strand_capacity) return -1;
  for (int32_t n = 0; n < strand_capacity; ++n) {
    const int32_t i = (strand_cursor + n) % strand_capacity;
    if (strands[i].in_use) continue;
    strands[i].in_use = 1;
    ++strands_in_use;
    strand_cursor = (i + 1) % strand_capacity;
    return i;
  }
  return -1;
}

int32_t tentacle_orbiter_manager::create_orbiter(uint32_t attach_a, uint32_t attach_b, uint32_t attach_c,
                                                 const Ise::ise_tentacle_orbiter_params& params,
                                                 uint32_t owner_handle) {
  assert(!jq_on_worker_thread());
  int32_t index;
  {
    recursive_lock_guard guard(&lock);
    index = alloc_orbiter();
    if (index < 0) return -2;
    init_orbiter_record(orbiters[index], params, nullptr);
  }
  const int32_t result = add_strands(index, attach_a, attach_b, attach_c, static_cast<int32_t>(params.strand_count),
                                     nullptr, owner_handle);
  // A record that got no strand would never be visited by the frame pass's
  // freeing: it goes back now.
  if (result == -2 && orbiters[index].strand_count == 0) {
    recursive_lock_guard guard(&lock);
    orbiters[index].in_use = 0;
    --orbiters_in_use;
  }
  return result;
}

int32_t tentacle_orbiter_manager::create_orbiter(uint32_t attach_a, uint32_t attach_b, uint32_t attach_c,
                                                 const Ise::ise_tentacle_orbiter_params& params,
                                                 const orbiter_start_block& start) {
  assert(!jq_on_worker_thread());
  int32_t index;
  {
    recursive_lock_guard guard(&lock);
    index = alloc_orbiter();
    if (index < 0) return -2;
    init_orbiter_record(orbiters[index], params, &start);
  }
  const int32_t result =
      add_strands(index, attach_a, attach_b, attach_c, static_cast<int32_t>(params.strand_count), &start, 0);
  if (result == -2 && orbiters[index].strand_count == 0) {
    recursive_lock_guard guard(&lock);
    orbiters[index].in_use = 0;
    --orbiters_in_use;
  }
  return result;
}

void tentacle_orbiter_manager::init_orbiter_record(orbiter_record& record, const Ise::ise_tentacle_orbiter_params& params,
                                                   const orbiter_start_block* start) {
  record.releasing = 0;
  record.strand_count = 0;
  record.params = params;
  Ise::ise_tentacle_orbiter_params& p = record.params;
  p.angle_min_deg *= radians_per_degree;
  p.angle_max_deg *= radians_per_degree;
  p.angle2_min_deg *= radians_per_degree;
  p.angle2_max_deg *= radians_per_degree;
  if (start != nullptr) {
    std::copy(std::begin(start->colour_ranges), std::end(start->colour_ranges), p.colour_ranges);
    p.start_width.base = start->start_width;
  }
  record.budget_1 = std::max(1, static_cast<int32_t>(static_cast<float>(params.point_budget) * 0.7f));
  record.budget_2 = static_cast<int32_t>(static_cast<float>(params.point_budget_range) * 0.7f);
}

int32_t tentacle_orbiter_manager::add_strands(int32_t record_index, uint32_t attach_a, uint32_t attach_b,
                                              uint32_t attach_c, int32_t count, const orbiter_start_block* start,
                                              uint32_t owner_handle) {
  assert(!jq_on_worker_thread());
  if (record_index < 0 || record_index >= orbiter_record_capacity || !orbiters[record_index].in_use) return -2;
  orbiter_record& record = orbiters[record_index];
  const Ise::ise_tentacle_orbiter_params& p = record.params;

  vector3d a = start != nullptr ? start->position : p.attach_offset_a;
  if (attach_a != 0) {
    entity_base* e = entity_base_from_handle(attach_a);
    if (e == nullptr) return -2;
    a = attach_point(record, e, p.attach_offset_a, false);
  }
  entity_base* target = entity_base_from_handle(attach_b);
  if (target == nullptr || count < 1) return -2;
  const vector3d b = attach_point(record, target, p.attach_offset_b, true);

  // The orbit plane's axes about the line between the attach points.
  const vector3d along = unit_or(v3_sub(b, a), vector3d(0.0f, 1.0f, 0.0f));
  const vector3d hint = vector3d_length_squared(p.orbit_axis_hint) > 0.0f ? p.orbit_axis_hint : p.up_axis;
  vector3d side = v3_cross(along, hint);
  vector3d across;
  if (vector3d_length_squared(side) < 1e-4f) {
    side = vector3d(1.0f, 0.0f, 0.0f);
    across = vector3d(0.0f, 0.0f, 1.0f);
  } else {
    side = unit_or(side, vector3d(1.0f, 0.0f, 0.0f));
    across = v3_cross(side, along);
    if (vector3d_length_squared(across) < 1e-4f) {
      side = vector3d(1.0f, 0.0f, 0.0f);
      across = vector3d(0.0f, 0.0f, 1.0f);
    }
  }
  const matrix4x4& frame = travel_frame(record, target);

  for (int32_t n = 0; n < count; ++n) {
    const float tilt = p.angle_min_deg + draw() * (p.angle_max_deg - p.angle_min_deg);
    const float roll = p.angle2_min_deg + draw() * (p.angle2_max_deg - p.angle2_min_deg);
    // The plane's normal turns about the line by `roll`; the strand leaves
    // at `tilt` from the line within that plane.
    const vector3d normal = v3_add(v3_scale(side, std::cos(roll)), v3_scale(across, std::sin(roll)));
    const vector3d direction =
        unit_or(v3_add(v3_scale(along, std::cos(tilt)), v3_scale(v3_cross(normal, along), std::sin(tilt))), along);
    if (record.strand_count >= orbiter_max_strands) break;
    int32_t strand_index;
    {
      recursive_lock_guard guard(&lock);
      strand_index = alloc_strand();
      if (strand_index < 0) break;
      orbiter_strand& s = strands[strand_index];
      init_strand(s, a, direction, record, start);
      s.source = attach_a;
      s.target = attach_b;
      s.third = attach_c;
      s.owner = owner_handle;
      s.travel_dir = to_frame(frame, direction);
      record.strand_index[record.strand_count++] = static_cast<uint32_t>(strand_index);
    }
  }
  if (record.strand_count == 0) return -2;
  return record.persistent() ? record_index : -1;
}

void tentacle_orbiter_manager::init_strand(orbiter_strand& s, const vector3d& head, const vector3d& direction,
                                           const orbiter_record& record, const orbiter_start_block* start) {
  assert(!jq_on_worker_thread());
  const Ise::ise_tentacle_orbiter_params& p = record.params;
  s.finishing = 0;
  s.phase = draw() * two_pi;
  s.travel_time = pick(p.travel_time);
  s.start_delay = pick(p.start_delay);
  s.linger_time = pick(p.linger_time);
  s.time_left = s.start_delay + s.linger_time + s.travel_time;
  s.orbit_axis = vector3d(0.0f, 1.0f, 0.0f);
  s.orbit_rate = pick(p.orbit_rate);
  float* const steering[8] = {&s.straight_speed[0], &s.straight_speed[1], &s.straight_gain[0], &s.straight_gain[1],
                              &s.turn_rate[0],      &s.turn_rate[1],      &s.min_turn[0],      &s.min_turn[1]};
  for (int i = 0; i < 8; ++i) *steering[i] = pick(p.steering[i]);
  s.travel_speed[0] = pick(p.travel_speed_start);
  s.travel_speed[1] = pick(p.travel_speed_end);
  s.follow[0] = pick(p.follow_start);
  s.follow[1] = pick(p.follow_end);
  s.start_width = pick(p.start_width);
  s.end_width = pick(p.end_width);
  int32_t limit = record.budget_1;
  if (record.budget_2 > 0) limit += std::rand() % record.budget_2;
  // The ring holds ten samples and the tube ten trail points: a larger
  // budget would write past both.
  s.point_limit = std::clamp(limit, 1, max_point_limit);
  s.endless = p.endless;
  s.reward_amount = start != nullptr ? start->reward_amount : 0.0f;
  s.reward_kind = start != nullptr ? start->reward_kind : 3;
  s.live_count = 0;
  s.ring_index = 0;
  s.head = head;
  s.head_dir = direction;
  s.has_last_target = 0;
  s.last_step = 0.0f;
  for (vector3d& h : s.history) h = head;

  polytube* tube = s.tube;
  if (tube == nullptr) return;
  // Layers first, so every width below has a place to go.
  tube->set_render_kinds(p.render_kind_a, p.render_kind_b);
  tube->collide = p.collide;
  tube->set_strand_count(static_cast<int32_t>(p.layer_count));
  tube->fit_strands_to_points();
  for (uint32_t k = 0; k < orbiter_tube_points; ++k) s.set_point_width(k, 0.0f, p.layer_width_scale);
  if (p.tip) s.set_point_width(10, s.start_width, p.layer_width_scale);
  tube->set_tube_radius(p.start_width.base);
  // TODO(entity): which polytube fields keep the tube setting (byte 244) and
  // the render data word (448) is not known, so neither is set.
  const Ise::orbiter_layer_block& L = p.layer;
  const float R = tube->tube_radius;
  for (int32_t l = 0; l < tube->strands_used; ++l) {
    polytube_strand* layer = tube->strand_ptrs[l];
    if (layer == nullptr) continue;
    // The layer's width terms: its base twice, the share of the tube radius
    // and the share of the point width.
    layer->base_a = layer->base_b = L.width;
    layer->width_scale_a = L.radius_factor;
    layer->width_scale_b = L.width_factor;
    layer->taper_end = L.pointed_tip != 0.0f ? 1 : 0;
    float cu = draw() * two_pi;
    float cv = draw() * two_pi;
    // The drawn widths start as the layer's animation would make them with
    // a fresh draw in place of its noise; the point widths stay the pass's.
    const size_t n = std::min(layer->animated.size(), layer->offsets.size());
    for (size_t k = 0; k < n; ++k) {
      layer->offsets[k] = polytube_pair{cu, cv};
      const float wa = (L.width + draw() * L.width_range) * R;
      const float wb = (L.width + draw() * L.width_range) * R;
      layer->animated[k] = polytube_pair{wa, wb};
      cu = cu + L.coord_step + draw() * L.coord_step_range;
      cv = cv + L.coord_step + draw() * L.coord_step_range;
    }
    if (L.pointed_tip != 0.0f)
      for (size_t k = n >= 2 ? n - 2 : 0; k < n; ++k) layer->animated[k] = polytube_pair{0.0f, 0.0f};
    if (L.scale > 0.0001f) {
      // TODO(render): the 17 layer parameters as a texture transform scaled
      // by 1 / scale and offset by scale_offset (an identity transform
      // otherwise); how the renderer reads such a transform is not known, so
      // none is made.
      layer->layer_value = L.width_range;
      layer->seed_a = tube_layer_random_word();
      layer->seed_b = tube_layer_random_seed();
    }
    layer->animated_flag = p.layer_flags[0];
    layer->v_window_back = p.layer_flags[1];
    layer->v_flip = p.layer_flags[2];
  }
  // A layer with the first flag makes the tube one that animates.
  tube->refresh_strands_animated();
  tube->geometry.shape_changed = 1;
  tube->geometry.bounds_dirty = 1;
}

void tentacle_orbiter_manager::release_orbiter(int32_t record_index) {
  if (record_index < 0 || record_index >= orbiter_record_capacity) return;
  orbiter_record& record = orbiters[record_index];
  if (!record.in_use || strands == nullptr) return;
  record.releasing = 1;
  for (uint32_t i = 0; i < record.strand_count; ++i) {
    orbiter_strand& s = strands[record.strand_index[i]];
    s.finishing = 1;
    s.live_count = std::min(s.live_count, s.point_limit);
  }
}

void tentacle_orbiter_manager::frame_advance(float dt) {
  assert(!jq_on_worker_thread());
  if (strands == nullptr) return;
  float sums[orbiter_reward_kinds] = {};
  for (orbiter_record& record : orbiters) {
    if (!record.in_use) continue;
    for (uint32_t i = 0; i < record.strand_count;) {
      orbiter_strand& s = strands[record.strand_index[i]];
      entity_base* owner = entity_base_from_handle(s.owner);
      // Hidden is the second flag word's bit 12 (the entity model's
      // suspended bit).
      const bool owner_hidden = owner != nullptr && (owner->flags2 & entity_base::flags2_suspended) != 0;
      if (!(owner_hidden || s.update(dt, record))) {
        ++i;
        continue;
      }
      if (s.reward_kind >= 0 && s.reward_kind < orbiter_reward_kinds) sums[s.reward_kind] += s.reward_amount;
      s.in_use = 0;
      s.live_count = 0;
      s.ring_index = 0;
      if (s.tube != nullptr) s.tube->set_visible(false, false);
      record.strand_index[i] = record.strand_index[--record.strand_count];
      recursive_lock_guard guard(&lock);
      if (strands_in_use > 0) --strands_in_use;
    }
    if (record.strand_count == 0 && (!record.persistent() || record.releasing)) {
      recursive_lock_guard guard(&lock);
      record.in_use = 0;
      if (orbiters_in_use > 0) --orbiters_in_use;
    }
  }
  bool any = false;
  for (float sum : sums) any = any || sum > 0.0f;
  if (!any) return;
  sound_interface* voice = hero_reward_voice();
  if (voice == nullptr) return;
  for (int32_t kind = 0; kind < orbiter_reward_kinds; ++kind) {
    if (!(sums[kind] > 0.0f) || reward_sounds[kind].event[0] == '\0') continue;
    // A parameter set before the hero's sound object exists would be lost;
    // the event would register it only afterwards.
    if (!voice->registered) voice->register_game_object();
    voice->set_rtpc(string_hash(reward_sounds[kind].rtpc).value, sums[kind]);
    voice->post_event(string_hash(reward_sounds[kind].event).value, false);
  }
}

// ---- one strand ----

float orbiter_strand::progress(float step) const {
  // A strand without travel time has arrived from the start.
  if (!(travel_time > 0.0f)) return 1.0f;
  const float p = (linger_time + travel_time - time_left - step) / travel_time;
  return std::clamp(p, 0.0f, 1.0f);
}

void orbiter_strand::set_point_width(uint32_t point, float w, float layer_width_scale) {
  if (tube == nullptr) return;
  for (int32_t l = 0; l < tube->strands_used; ++l) {
    polytube_strand* layer = tube->strand_ptrs[l];
    if (layer == nullptr || point >= layer->widths.size()) continue;
    layer->widths[point] = polytube_pair{w, w * layer_width_scale};
  }
}

bool orbiter_strand::update(float dt, const orbiter_record& record) {
  const Ise::ise_tentacle_orbiter_params& p = record.params;
  const float step = p.fixed_step ? fixed_step_seconds : dt;
  const float t = progress(step);

  entity_base* target_entity = entity_base_from_handle(target);
  if (target == 0 || target_entity == nullptr || tube == nullptr) return true;
  entity_base* source_entity = entity_base_from_handle(source);

  vector3d source_point = head;
  bool have_source = false;
  if ((p.blend || p.entity_follow) && source_entity != nullptr) {
    source_point = attach_point(record, source_entity, p.attach_offset_a, false);
    have_source = true;
  }
  vector3d target_point;
  if (polytube* on_tube = as_polytube(target_entity)) {
    const bool backwards = runs_backwards(record, on_tube);
    if (p.blend)
      target_point = tube_spline_point(on_tube, backwards ? 1.0f - t : t);
    else
      target_point = tube_end(on_tube, !backwards);
  } else {
    target_point = po_transform_point(rigid_po(target_entity), p.attach_offset_b);
    if (p.blend && have_source) target_point = lerp(source_point, target_point, t);
  }

  // The head rides along with a moving target, and with its own travel.
  vector3d displacement(0.0f, 0.0f, 0.0f);
  if (has_last_target) displacement = v3_scale(v3_sub(target_point, last_target), blend(follow, t));
  const matrix4x4& frame = travel_frame(record, target_entity);
  displacement = v3_add(displacement, v3_scale(po_transform_direction(frame, travel_dir), blend(travel_speed, t) * step));
  const vector3d before = head;
  head = v3_add(head, displacement);
  if (p.trail == 0)
    for (vector3d& h : history) h = v3_add(h, displacement);
  last_target = target_point;
  has_last_target = 1;

  const bool arrived = steer_head(step, target_point, record);
  last_step = length(v3_sub(head, before));

  ring_index = (ring_index + 1) % static_cast<int32_t>(orbiter_history);
  history[ring_index] = head;
  if (finishing) {
    if (--live_count < 0) return true;
  } else if (live_count <= point_limit) {
    // Only point_limit samples are drawn; one more keeps every test of the
    // width pass as it would be with an unbounded count.
    ++live_count;
  }

  // The trail: points 9 down to 10 - limit from the ring, newest first.
  const int32_t drawn = std::min(live_count, point_limit);
  const vector3d oldest =
      drawn > 0 ? history[(ring_index + orbiter_history - static_cast<uint32_t>(drawn - 1)) % orbiter_history] : head;
  const vector3d filler = p.entity_follow && have_source ? source_point : oldest;
  std::vector<vector3d>& points = tube->geometry.points;
  if (points.size() >= orbiter_tube_points) {
    // Into the tube's own frame (the transpose of its axes), as
    // polytube::world_to_local does, with the frame read once.
    const matrix4x4& tube_po = rigid_po(tube);
    const vector3d origin = po_position(tube_po), x = po_axis(tube_po, 0), y = po_axis(tube_po, 1),
                   z = po_axis(tube_po, 2);
    const auto to_local = [&](const vector3d& w) {
      const vector3d d = v3_sub(w, origin);
      return vector3d(dot3(d, x), dot3(d, y), dot3(d, z));
    };
    for (int32_t j = 0; j < 10; ++j) {
      const vector3d& world_point =
          j < drawn ? history[(ring_index + orbiter_history - static_cast<uint32_t>(j)) % orbiter_history] : filler;
      points[static_cast<size_t>(9 - j)] = to_local(world_point);
    }
    vector3d tip_point;
    if (p.tip)
      tip_point = v3_add(head, v3_scale(head_dir, last_step * 0.5f));
    else
      tip_point = drawn > 1 ? history[(ring_index + orbiter_history - 1) % orbiter_history] : head;
    points[10] = points[11] = to_local(tip_point);
  }

  // Colours follow the progress and the trail's length.
  const float* c = p.colour_ranges;
  const float f = point_limit > 0 ? static_cast<float>(drawn) / static_cast<float>(point_limit) : 1.0f;
  const float u = 1.0f - t;
  const polytube_rgba first{c[0] * u + c[8] * t, c[1] * u + c[9] * t, c[2] * u + c[10] * t, c[3] * u + c[11] * t};
  const polytube_rgba second{c[4] * u + c[12] * t, c[5] * u + c[13] * t, c[6] * u + c[14] * t,
                             c[7] * u + c[15] * t};
  const int32_t layers = std::min(static_cast<int32_t>(p.layer_count), tube->strands_used);
  for (int32_t l = 0; l < layers; ++l) {
    polytube_strand* layer = tube->strand_ptrs[l];
    if (layer == nullptr) continue;
    layer->colour_end = polytube_rgba{first.r * (1.0f - f) + second.r * f, first.g * (1.0f - f) + second.g * f,
                                      first.b * (1.0f - f) + second.b * f,
                                      first.alpha * (1.0f - f) + second.alpha * f};
    layer->colour_start = first;
  }
  if ((tube->flags & entity_base::flag_visible) == 0) tube->set_visible(true, false);
  // The bounds are rebuilt by the first reader that needs them (the
  // polytube pass, the draw), once per frame however many steps ran.
  tube->geometry.shape_changed = 1;
  tube->geometry.bounds_dirty = 1;
  entity_mark_moved(tube->handle);

  apply_widths(record);

  if (!arrived) return false;
  if (p.chase) return true;
  if (!finishing) {
    finishing = 1;
    live_count = std::min(live_count, point_limit);
  }
  return false;
}

bool orbiter_strand::steer_head(float step, const vector3d& target_point, const orbiter_record& record) {
  const Ise::ise_tentacle_orbiter_params& p = record.params;
  const float t = progress(step);
  time_left -= step;
  const vector3d to_target = v3_sub(target_point, head);
  const float d = length(to_target);

  if (p.chase && !endless) {
    if (time_left < travel_time - p.chase_start && d * d < p.capture) return true;
    if (time_left <= -p.overtime) {
      head = jittered(target_point);
      return true;
    }
    if (time_left <= 0.0f) {
      const float move = (straight_gain[1] * d + straight_speed[1]) * step;
      if (move >= d) {
        time_left = -p.overtime;
        head = jittered(target_point);
        return true;
      }
      const vector3d towards = unit_or(to_target, head_dir);
      head = v3_add(head, v3_scale(towards, move));
      head_dir = towards;
      return false;
    }
  }

  const vector3d towards = unit_or(to_target, head_dir);
  // Rounding can put the dot product just outside [-1, 1].
  const float a = std::acos(std::clamp(dot3(head_dir, towards), -1.0f, 1.0f));
  const float min_turn_deg = std::max(blend(min_turn, t), 0.0001f);
  vector3d turned;
  if (a <= min_turn_deg * radians_per_degree) {
    turned = rotate_about(head_dir, orbit_axis, orbit_rate * step);
  } else {
    const float angle = std::min(blend(turn_rate, t) * radians_per_degree * step, a);
    vector3d axis = v3_cross(head_dir, towards);
    axis = length_squared(axis) < 0.0001f ? orbit_axis : unit_or(axis, orbit_axis);
    turned = rotate_about(head_dir, axis, angle);
  }
  // A direction that lost its length keeps the previous one.
  head_dir = unit_or(turned, head_dir);
  head = v3_add(head, v3_scale(head_dir, (blend(straight_gain, t) * d * a + blend(straight_speed, t)) * step));

  if (p.chase) return false;
  return t >= 1.0f && time_left < 0.0f && !p.endless;
}

void orbiter_strand::apply_widths(const orbiter_record& record) {
  const Ise::ise_tentacle_orbiter_params& p = record.params;
  const float scale = p.layer_width_scale;
  const int32_t L = live_count;
  const int32_t N = point_limit;
  const float g = p.width_growth ? std::min(static_cast<float>(L) / static_cast<float>(N), 1.0f) : 1.0f;
  const int32_t z = (p.tip == 0 && p.width_pass_2) ? 1 : 0;
  int32_t A = L, B = N, K = 10;
  if (p.width_pass_1 == 0) {
    A = L + 1;
    B = N + 1;
    K = 11;
  }
  int32_t e = 0;
  if (p.entity_follow && L > 1) {
    const int32_t m = std::min(L, N);
    e = m <= 8 ? 2 : (m == 9 ? 1 : 0);
    A += e;
    B += e;
  }
  float w = start_width * g;
  float width_step = 0.0f;
  if (p.taper) {
    const int32_t c = N - 1 + e + (p.tip ? 2 : 0);
    // No steps to spread over: the widths stay as they start.
    if (c != 0) width_step = (end_width * g - start_width * g) / static_cast<float>(c);
  }
  // The widths first, then one walk per layer; a point the pass does not
  // reach keeps what it had.
  float widths[orbiter_tube_points];
  bool written[orbiter_tube_points] = {};
  const auto put = [&](int32_t point, float width) {
    widths[point] = width;
    written[point] = true;
  };
  if (p.tip) {
    if (p.width_pass_2 == 0) put(11, w - width_step);
    put(10, w + width_step);
    w += 2.0f * width_step;
  } else if (p.width_pass_2 == 0) {
    put(10, w);
  }
  for (int32_t i = 1; i <= K - 1; ++i) {
    put(10 - i, (i < A && i < B && i > z) ? w : 0.0f);
    w += width_step;
  }
  if (tube == nullptr) return;
  for (int32_t l = 0; l < tube->strands_used; ++l) {
    polytube_strand* layer = tube->strand_ptrs[l];
    if (layer == nullptr) continue;
    const uint32_t n = std::min(static_cast<uint32_t>(layer->widths.size()), orbiter_tube_points);
    polytube_pair* out = layer->widths.data();
    for (uint32_t k = 0; k < n; ++k)
      if (written[k]) out[k] = polytube_pair{widths[k], widths[k] * scale};
  }
}

// ---- reward orbs ----

void reward_orb_params(float amount, int32_t kind, Ise::ise_tentacle_orbiter_params& params,
                       orbiter_start_block& start) {
  params = Ise::default_tentacle_orbiter_params();
  struct band {
    float min, max;
  };
  band colour[4];
  switch (kind) {
    case 4:
      colour[0] = {0.25f, 1.0f}, colour[1] = {0.25f, 1.0f}, colour[2] = {0.025f, 0.1f}, colour[3] = {0.5f, 2.0f};
      break;
    case 5:
    case 7:
      colour[0] = {0.175f, 0.7f}, colour[1] = {0.075f, 0.3f}, colour[2] = {0.025f, 0.1f}, colour[3] = {2.0f, 8.0f};
      break;
    case 6:
      colour[0] = {0.25f, 1.0f}, colour[1] = {0.025f, 0.1f}, colour[2] = {0.025f, 0.1f}, colour[3] = {0.75f, 3.0f};
      break;
    default:
      colour[0] = {0.175f, 0.7f}, colour[1] = {0.175f, 0.7f}, colour[2] = {0.175f, 0.7f}, colour[3] = {0.5f, 2.0f};
      break;
  }
  start.start_width = 0.025f;
  for (int group = 0; group < 2; ++group)
    for (int k = 0; k < 4; ++k) {
      start.colour_ranges[group * 8 + k] = colour[k].min;
      start.colour_ranges[group * 8 + 4 + k] = colour[k].max;
    }
  start.reward_amount = amount;
  start.reward_kind = kind;
  start.position = vector3d(0.0f, 0.0f, 0.0f);
}

bool spawn_reward_orbs(float amount, int32_t kind, const vector3d& position, uint32_t target) {
  assert(!jq_on_worker_thread());
  // The reward code's one shared block, written before each use.
  static Ise::ise_tentacle_orbiter_params params;
  orbiter_start_block start;
  reward_orb_params(amount, kind, params, start);
  start.position = position;
  return tentacle_orbiter_manager::instance().create_orbiter(0, target, 0, params, start) != -2;
}
