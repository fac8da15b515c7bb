/*
 * Computes what an environment looks like at one time of day and draws its sky. The day fraction
 * picks or blends keys from the environment's tables into the caller's environment_state; a
 * separate step builds the light records and their pointer lists in frame memory. Defaults are
 * written before a curve is sampled, because an empty table leaves the output as it was. The sky
 * path fetches the camera's record and hands it to outdoors_draw, which places bodies around the
 * camera.
 */
#include "render/environment_record.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "render/entity_draw/draw_common.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/light_record.h"
#include "render/lights/light_utilities.h"
#include "render/lights/view_culling.h"
#include "render/materials/environment_boxes.h"
#include "render/materials/key_curves.h"
#include "render/materials/outdoors.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/shaders/kinds/render_body_functions.h"

namespace {

// floor(n x) taken into [0, n): a negative time of day still picks a key.
int32_t wrapped_index(double x, int32_t n) {
  const double f = std::floor(x);
  // An infinite or NaN position picks key 0, as it has no integer to cast to.
  if (!std::isfinite(f)) return 0;
  // fmod comes before the cast so that a large value still fits an int32_t. With n = 4, a day of
  // -0.1 gives floor(-0.4) = -1, which wraps to key 3.
  int32_t i = static_cast<int32_t>(std::fmod(f, static_cast<double>(n)));
  if (i < 0) i += n;
  return i;
}

matrix4x4 key_matrix(const plain_bytes<48>& key) {
  float k[12];
  std::memcpy(k, key.bytes, sizeof k);
  matrix4x4 m;
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 3; ++c) m.m[row][c] = k[row * 3 + c];
    m.m[row][3] = row == 3 ? 1.0f : 0.0f;
  }
  return m;
}

// Affine product of row-vector transforms: X then A.
matrix4x4 affine_times(const matrix4x4& x, const matrix4x4& a) {
  matrix4x4 out;
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c) {
      // The translation row carries an implied 1 as its fourth element, so it alone adds a's
      // translation; the three axis rows carry 0.
      float v = i == 3 ? a.m[3][c] : 0.0f;
      for (int k = 0; k < 3; ++k) v += x.m[i][k] * a.m[k][c];
      out.m[i][c] = v;
    }
    out.m[i][3] = i == 3 ? 1.0f : 0.0f;
  }
  return out;
}

vector4 squared3(const vector4& c) { return vector4(c.x * c.x, c.y * c.y, c.z * c.z, 0.0f); }

// The step key of a table at the time of day; null for an empty table.
template <class T>
const T* step_key(const mash_vector<T>& table, float day) {
  const int32_t n = static_cast<int32_t>(table.count);
  if (n < 1 || table.data == nullptr) return nullptr;
  // The keys divide the day evenly and are not blended: of four keys, day 0.5 picks key 2 and
  // holds it until 0.75.
  return &table.data[wrapped_index(static_cast<double>(n) * day, n)];
}

// Blends the two colour records around the time of day, the last one running into the first. Two
// records at day 0.75 give x = 1.5: record 1 and record 0, half each.
void fill_colours(const Environment& e, environment_state& r, float day) {
  const int32_t n = static_cast<int32_t>(e.records.count);
  if (n < 1 || e.records.data == nullptr) {
    for (int c = 0; c < 8; ++c) r.ambient_lo[c] = r.ambient_hi[c] = vector4(1.0f, 1.0f, 1.0f, 1.0f);
    return;
  }
  const double x = static_cast<double>(n) * day;
  const int32_t i = wrapped_index(x, n);
  const int32_t j = (i + 1) % n;
  const float f = std::isfinite(x) ? static_cast<float>(x - std::floor(x)) : 0.0f;
  const plain_bytes<256>* a = e.records.data[i];
  const plain_bytes<256>* b = e.records.data[j];
  vector4 ca[16], cb[16];
  // A missing record blends as white.
  for (int c = 0; c < 16; ++c) ca[c] = cb[c] = vector4(1.0f, 1.0f, 1.0f, 1.0f);
  if (a != nullptr) std::memcpy(static_cast<void*>(ca), a->bytes, sizeof ca);
  if (b != nullptr) std::memcpy(static_cast<void*>(cb), b->bytes, sizeof cb);
  auto blend = [f](const vector4& p, const vector4& q) {
    return vector4(p.x * (1.0f - f) + q.x * f, p.y * (1.0f - f) + q.y * f, p.z * (1.0f - f) + q.z * f,
                   p.w * (1.0f - f) + q.w * f);
  };
  for (int c = 0; c < 8; ++c) {
    r.ambient_lo[c] = blend(ca[8 + c], cb[8 + c]);
    r.ambient_hi[c] = blend(ca[c], cb[c]);
  }
}

constexpr int32_t no_act_reported = INT32_MIN;
// Remembers the last act reported across calls and environments; the exchange lets one thread
// print when several meet the same act.
std::atomic<int32_t> g_reported_act{no_act_reported};

void fill_act(const Environment& e, environment_state& r, float day, int32_t act, bool zoom_map) {
  vector4 colour(0.0f, 0.0f, 0.0f, 0.0f);
  float near = 1000.0f, far = 2000.0f, third = 1.0f;
  r.day.steps[13] = r.day.steps[14] = r.day.steps[15] = 0.0f;
  r.day.step_17 = vector4(1.0f, 1.0f, 1.0f, 1.0f);
  r.day.step_18 = vector4(0.0f, 0.0f, 0.0f, 1.0f);
  if (act >= 0 && act < 3) {
    const environment_act_block& b = e.acts[act];
    // Tables count from 1 and the steps from 0, so table t fills slot t - 1.
    for (uint32_t t = 1; t <= 16; ++t)
      if (const float* v = step_key(b.table<float>(t), day)) r.day.steps[t - 1] = *v;
    if (const vector4* v = step_key(b.table<vector4>(17), day)) r.day.step_17 = *v;
    if (const vector4* v = step_key(b.table<vector4>(18), day)) r.day.step_18 = *v;
    if (const vector4* v = step_key(b.table<vector4>(19), day)) colour = *v;
    if (const float* v = step_key(b.table<float>(20), day)) near = *v;
    if (const float* v = step_key(b.table<float>(21), day)) far = *v;
    if (const float* v = step_key(b.table<float>(22), day)) third = *v > 1.0f ? *v : 1.0f;
    // A known act clears the memory, so an unknown one after it is reported again: acts 3, 3, 0, 3
    // print twice.
    g_reported_act.store(no_act_reported, std::memory_order_relaxed);
  } else if (g_reported_act.exchange(act, std::memory_order_relaxed) != act) {
    // Once per stretch of the same act, not once per environment a frame.
    debug_printf("environment: act %d has no step tables; their defaults are used\n", act);
  }
  // Comes after the tables, so the zoom map's distances win over the keys read above.
  if (zoom_map) {
    near = 8000.0f;
    far = 20000.0f;
  }
  // The first four steps are copied here, so this has to follow the table reads.
  for (int i = 0; i < 4; ++i) r.fog_values[i] = r.day.steps[i];
  r.fog_colour = squared3(colour);
  r.depthfog_colour = r.fog_colour;
  r.depthfog_start = near;
  r.depthfog_end = far;
  r.depthfog_third = third;
  r.fog_density = 0.0f;
}

}  // namespace

void cyclic_curve_sample_matrix(matrix4x4& out, const mash_vector<plain_bytes<48>>& keys, int32_t n, float t) {
  // Only n bounds the key index, so it must not exceed the number of keys.
  if (n < 1 || keys.data == nullptr) return;
  const double x = static_cast<double>(n) * t;
  const int32_t i = wrapped_index(x, n);
  const float f = std::isfinite(x) ? static_cast<float>(x - std::floor(x)) : 0.0f;
  // Adding n before the modulo keeps the index from going negative at key 0. With a single key all
  // four matrices are that key.
  const matrix4x4 m0 = key_matrix(keys.data[(i + n - 1) % n]);
  const matrix4x4 m1 = key_matrix(keys.data[i]);
  const matrix4x4 m2 = key_matrix(keys.data[(i + 1) % n]);
  const matrix4x4 m3 = key_matrix(keys.data[(i + 2) % n]);
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 4; ++c)
      out.m[row][c] = flicker_cubic(m0.m[row][c], m1.m[row][c], m2.m[row][c], m3.m[row][c], f);
}

void environment_evaluate_at(const Environment& e, environment_state& r, float day, int32_t act, bool zoom_map) {
  r.day.time_of_day = day;
  // Cleared on each evaluation, so whatever sets daylight has to run afterwards.
  r.daylight = nullptr;
  r.day.no_outdoors = e.outdoors.target == nullptr ? 1 : 0;

  // Tables 0 to 4: curves A, C, B, D, E.
  matrix4x4 m[5];
  for (int k = 0; k < 5; ++k) {
    m[k].set_identity();
    cyclic_curve_sample_matrix(m[k], e.tables[k], static_cast<int32_t>(e.tables[k].count), day);
  }
  // Curve A is applied last in both products. C scaling by 3 and A scaling by 2 with translation 1
  // give scale 6 and translation 1.
  r.ambient_colour_matrix = affine_times(m[1], m[0]);
  r.light_colour_matrix = affine_times(m[2], m[0]);
  r.surface_colour_matrix = m[3];
  r.day.colour_matrix_e = m[4];

  fill_colours(e, r, day);

  r.fog_block_scalar = -2.0f;
  float values[4];
  std::memcpy(values, e.plain24, sizeof values);
  r.ambient_gradient = vector4(values[0], values[1], values[2], values[3]);
  r.ambient_direction = vector4(0.0f, 1.0f, 0.0f, 0.0f);

  vector4 g(0.0f, 0.0f, 0.0f, 0.0f), h(1.0f, 1.0f, 1.0f, 1.0f);
  cyclic_curve_sample_vec3(g, e.curve_g, static_cast<int32_t>(e.curve_g.count), day);
  cyclic_curve_sample_vec3(h, e.curve_h, static_cast<int32_t>(e.curve_h.count), day);
  r.fog_positions[0] = g;
  r.fog_positions[1] = h;
  const float dx = h.x - g.x, dy = h.y - g.y, dz = h.z - g.z;
  const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
  // G = (1, 1, 1) and H = (1, 4, 5) differ by (0, 3, 4), length 5, giving (0, 0.6, 0.8). Equal
  // points give zero instead of a division by 0.
  r.fog_normal = l > 0.0f ? vector4(dx / l, dy / l, dz / l, 0.0f) : vector4(0.0f, 0.0f, 0.0f, 0.0f);

  r.day.curve_i = 0.0f;
  r.day.curve_j = 0.0f;
  cyclic_curve_sample_float(r.day.curve_i, e.curve_i, static_cast<int32_t>(e.curve_i.count), day);
  cyclic_curve_sample_float(r.day.curve_j, e.curve_j, static_cast<int32_t>(e.curve_j.count), day);
  if (r.day.curve_j > 1.0f) r.day.curve_j = 1.0f;
  r.day.curve_f = zoom_map ? 0.0f : 1.5f;
  // A period of zero would put the curve at infinity: it keeps its default.
  if (e.scale != 0.0f)
    cyclic_curve_sample_float(r.day.curve_f, e.words, static_cast<int32_t>(e.words.count), day / e.scale);

  fill_act(e, r, day, act, zoom_map);
}

void environment_evaluate(const Environment& e, environment_state& r) {
  environment_evaluate_at(e, r, outdoors_day_fraction(), outdoors_current_act(), zoom_map_showing());
}

namespace {

void* frame_alloc(uint32_t bytes) {
  if (bytes == 0) return nullptr;
  recursive_lock_guard guard(&render_list_lock);
  return render_list_alloc(bytes, 16);
}

// A light is outside when its whole sphere lies behind one plane: with the plane x >= 0 and range
// 1, x = -0.5 gives 0.5 and stays, x = -10 gives -9 and is out.
bool outside_view(const light_render_record& s) {
  const vector3d p(s.world.m[3][0], s.world.m[3][1], s.world.m[3][2]);
  const vector4* planes = current_view_planes();
  for (int i = 0; i < view_plane_count; ++i)
    if (plane_signed_distance(planes[i], p) + s.range[1] < 0.0f) return true;
  return false;
}

}  // namespace

// Works in two passes: the first counts lights so that one allocation can hold everything, the
// second builds the records and sorts them into lists. The block is sized before culling, so some
// of it may go unused. The lists are cleared first, so each early return leaves them empty.
void environment_lights_build(const Environment& e, environment_state& r, bool cull) {
  r.directional_lights = nullptr;
  r.directional_count = 0;
  for (int k = 0; k < 4; ++k) {
    r.local_lights[k] = nullptr;
    r.local_counts[k] = 0;
  }
  uint32_t local = 0, global = 0;
  for (uint32_t i = 0; i < e.lights.count; ++i)
    if (const qn3_light* l = e.lights.data[i]) (l->radius() > 0.0f ? local : global) += 1;
  if (local + global == 0) return;

  // One block: the records (locals first), then the pointer lists.
  const uint32_t records = (local + global) * static_cast<uint32_t>(sizeof(light_render_record));
  // A local light can be in all four lists, so each list has room for all of them.
  const uint32_t pointers = (4 * local + global) * static_cast<uint32_t>(sizeof(void*));
  auto* block = static_cast<uint8_t*>(frame_alloc(records + ((pointers + 15) & ~15u)));
  if (block == nullptr) return;  // the arena reported its overflow
  auto* states = reinterpret_cast<light_render_record*>(block);
  auto** lists = reinterpret_cast<const light_render_record**>(block + records);
  const light_render_record** local_list[4];
  // List k starts k * local pointers in, and the globals follow the fourth list. With 3 locals the
  // lists start at 0, 3, 6 and 9, and the globals at 12.
  for (int k = 0; k < 4; ++k) local_list[k] = lists + k * local;
  const light_render_record** globals = lists + 4 * local;

  // Globals fill the slots after the last local one, so the two kinds never overwrite each other.
  uint32_t next_local = 0, next_global = global > 0 ? local : 0;
  for (uint32_t i = 0; i < e.lights.count; ++i) {
    const qn3_light* l = e.lights.data[i];
    if (l == nullptr) continue;
    const bool is_local = l->radius() > 0.0f;
    // next_local moves on only once a light is kept, so a culled light's slot is built over by the
    // next local light.
    light_render_record& s = states[is_local ? next_local : next_global];
    // The build fills every field but these two and the tail, so nothing of
    // the state is left from whatever the arena held.
    constexpr size_t tail = offsetof(light_render_record, last_param) + sizeof(uint32_t);
    std::memset(reinterpret_cast<uint8_t*>(&s) + tail, 0, sizeof s - tail);
    s.argument = 0;
    s.sort_key = light_sort_key(l);
    light_record_build(s, *l);
    if (!is_local) {
      globals[r.directional_count++] = &s;
      ++next_global;
      continue;
    }
    // Both tests read the position and range from the built record, so they have to follow
    // light_record_build.
    if (outside_view(s)) continue;
    if (cull && is_sphere_culled(vector3d(s.world.m[3][0], s.world.m[3][1], s.world.m[3][2]), s.range[1], 0))
      continue;
    ++next_local;
    uint32_t projector_word;
    std::memcpy(&projector_word, reinterpret_cast<const uint8_t*>(l) + 16, sizeof projector_word);
    const bool flag_a = projector_word != 0;
    const bool flag_b = reinterpret_cast<const uint8_t*>(l)[40] != 0;
    // A light with A and not B lands in all four lists; one with B and not A lands in list 2
    // alone.
    local_list[2][r.local_counts[2]++] = &s;
    if (flag_a) local_list[3][r.local_counts[3]++] = &s;
    if (!flag_b) {
      local_list[0][r.local_counts[0]++] = &s;
      if (flag_a) local_list[1][r.local_counts[1]++] = &s;
    }
  }
  // The pointers are set even when culling left a list empty, so readers go by the counts.
  if (global > 0) r.directional_lights = globals;
  if (local > 0)
    for (int k = 0; k < 4; ++k) r.local_lights[k] = local_list[k];
}

const environment_state& environment_neutral_record() {
  // Built once on the first call, and the language makes other threads wait for it. Callers share
  // this one object.
  static const environment_state neutral = [] {
    environment_state r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    Environment none;
    std::memset(static_cast<void*>(&none), 0, sizeof none);
    none.scale = 1.0f;
    // Act 0 is in range, so its empty tables give the defaults without the report that an unknown
    // act prints.
    environment_evaluate_at(none, r, 0.0f, 0, false);
    return r;
  }();
  return neutral;
}

void outdoors_draw(const Outdoors& o, const environment_state* record) {
  const float day = outdoors_day_fraction();
  const nglScene* scene = nglGetCurrentScene();
  const vector4 camera = scene != nullptr ? scene->camera_position : vector4(0.0f, 0.0f, 0.0f, 1.0f);
  for (const outdoors_mesh_block& body : o.mesh_blocks) {
    auto* mesh = static_cast<nglMesh*>(body.mesh.target);
    if (mesh == nullptr) continue;
    mesh_instance_params* params = frame_ptr_list_alloc();
    // Without a params block the whole draw ends, the sky paths included.
    if (params == nullptr) return;
    mesh_params_set_ptr(params, mesh_param.lights, record);
    float size = 0.0f, distance;
    std::memcpy(&distance, body.plain40, sizeof distance);
    cyclic_curve_sample_float(size, body.day_intensity, static_cast<int32_t>(body.day_intensity.count), day);
    vector4 d(0.0f, 0.0f, 0.0f, 0.0f);
    cyclic_curve_sample_vec3(d, body.day_direction, static_cast<int32_t>(body.day_direction.count), day);
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A zero direction stays zero, which puts the body at the camera itself.
    if (l > 0.0f) d = vector4(d.x / l, d.y / l, d.z / l, 0.0f);
    else d = vector4(0.0f, 0.0f, 0.0f, 0.0f);
    matrix4x4 m;
    m.set_identity();
    // The body is placed relative to the camera, so it keeps its distance wherever the camera
    // goes. Direction (0, 3, 4) at distance 100 gives offsets 0, 60 and 80.
    m.m[3][0] = camera.x + d.x * distance;
    m.m[3][1] = camera.y + d.y * distance;
    m.m[3][2] = camera.z + d.z * distance;
    mesh_instance_record ir{};
    ir.flags = 66;
    ir.scale[0] = ir.scale[1] = ir.scale[2] = size;
    ir.scale[3] = 0.0f;
    nglListAddMesh(mesh, m, &ir, instance_holder(params), 0);
  }
  outdoors_sky_paths_draw(o, camera, record);
}

void environment_render_sky() {
  const nglScene* scene = nglGetCurrentScene();
  const vector4 c = scene != nullptr ? scene->camera_position : vector4(0.0f, 0.0f, 0.0f, 1.0f);
  const environment_state* record = environment_record_for_draw(vector3d(c.x, c.y, c.z), nullptr);
  if (record == nullptr) return;
  environment_sky_draw(record, outdoors_draw);
}
