#include "render/scene_nodes/facades.h"
#include "render/shaders/effect_node_parameter_setters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector4.h"
#include "physics/collision/static_world/lego_record.h"
#include "render/city/legos/render_legos.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_timer.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/scene_nodes/quad_set.h"

building_add_mesh_fn building_facade_add_mesh = nglListAddMesh;
building_facade_totals g_building_facade_totals = {};
const building_lod_horizon* (*building_region_lod_param)(region* r) = nullptr;

namespace {

struct vec3 {
  float x, y, z;
};
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(float s, vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 row(const matrix4x4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// Column, row and normal axes of the faces in the building's space: +x
// wall, +z wall, -x wall, -z wall, roof. Columns run so that the first-row
// tables list them from the face's far end.
struct face_frame {
  vec3 u, v, n;
};
constexpr face_frame face_frames[5] = {
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
};

// Each face's four of the unit box's corners, corner k being x = k & 4 ? 1
// : -1, y = k & 2 ? 1 : 0, z = k & 1 ? 1 : -1, and the same as bits.
constexpr int face_corners[5][4] = {{4, 5, 6, 7}, {1, 3, 5, 7}, {0, 1, 2, 3}, {0, 2, 4, 6}, {2, 3, 6, 7}};
constexpr uint32_t face_corner_bits[5] = {0xF0, 0xAA, 0x0F, 0x55, 0xCC};

const mesh_instance_record near_render_params = {0x00004000u, 0, nullptr, 0, {0, 0, 0, 0}, 0.0f, {0, 0, 0}};
const mesh_instance_record quad_render_params = {0x01000042u, 0, nullptr, 0, {5.0f, 5.0f, 5.0f, 0.0f}, 0.0f, {0, 0, 0}};

enum depth_class { depth_near, depth_behind, depth_far };
inline depth_class classify(float d) {
  if (d > -5.0f && d < 50.0f) return depth_near;
  return d <= -5.0f ? depth_behind : depth_far;
}

// A face-space point taken to world space by M (affine: the position row
// is added without a w factor), in double and rounded per element.
vec3 to_world(vec3 p, const matrix4x4& m) {
  double out[3];
  for (int j = 0; j < 3; ++j)
    out[j] = static_cast<double>(p.x) * m.m[0][j] + static_cast<double>(p.y) * m.m[1][j] +
             static_cast<double>(p.z) * m.m[2][j] + m.m[3][j];
  return {static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2])};
}

// (p × M - eye) · forward for a point (with M's position row) or the
// same without the eye and position row for a direction, in double.
double depth_term(vec3 p, const matrix4x4& m, bool point, vec3 eye, vec3 forward) {
  double out = 0.0;
  const double f[3] = {forward.x, forward.y, forward.z};
  const double e[3] = {eye.x, eye.y, eye.z};
  for (int j = 0; j < 3; ++j) {
    double w = static_cast<double>(p.x) * m.m[0][j] + static_cast<double>(p.y) * m.m[1][j] +
               static_cast<double>(p.z) * m.m[2][j];
    if (point) w += static_cast<double>(m.m[3][j]) - e[j];
    out += w * f[j];
  }
  return out;
}

// F (rows u, v, n) times M's 3 x 3 part: the rows every instance of a face
// shares. The position row is left for face_matrix.
matrix4x4 face_rotation(const face_frame& f, const matrix4x4& m) {
  matrix4x4 out;
  const vec3 rows[3] = {f.u, f.v, f.n};
  for (int r = 0; r < 3; ++r) {
    for (int j = 0; j < 3; ++j)
      out.m[r][j] = static_cast<float>(static_cast<double>(rows[r].x) * m.m[0][j] +
                                       static_cast<double>(rows[r].y) * m.m[1][j] +
                                       static_cast<double>(rows[r].z) * m.m[2][j]);
    out.m[r][3] = 0.0f;
  }
  return out;
}

// F (the face's rows and the given position row) times M.
matrix4x4 face_matrix(const matrix4x4& rotation, vec3 position, const matrix4x4& m) {
  matrix4x4 out = rotation;
  const vec3 p = to_world(position, m);
  out.m[3][0] = p.x, out.m[3][1] = p.y, out.m[3][2] = p.z, out.m[3][3] = 0.0f;
  return out;
}

template <typename T>
T read_at(const uint8_t* lego, uint32_t at) {
  T v;
  std::memcpy(&v, lego + at, sizeof v);
  return v;
}

template <typename T>
T* arena_take(uint32_t size, uint32_t alignment) {
  return static_cast<T*>(render_list_alloc(size, alignment));
}

}  // namespace

const building_facade_param_numbers& building_facade_params() {
  static const building_facade_param_numbers numbers = [] {
    ngl_shader_modules_init();
    mesh_params_register();
    building_facade_param_numbers n;
    n.draw_ranges = ngl_shader_instance_slot.draw_ranges;
    // The instance record and the LOD parameters are the effect fillers'
    // own parameters (the record's first two words are the light band).
    n.instance_record = fx_instance_params().light_band;
    n.instance_sphere = ngl_register_instance_param();
    n.building_lod = fx_instance_params().building_lod;
    n.environment = mesh_param.lights;
    return n;
  }();
  return numbers;
}

const building_style_slot* building_face_style(const building_style_slot* styles, uint8_t style, uint32_t ticks) {
  auto drawable = [&](uint32_t s) { return styles[s].top_mesh != nullptr && styles[s].mid_mesh != nullptr; };
  if (style < building_style_count && drawable(style)) return &styles[style];
  const uint32_t fallback = (ticks / 60) % 2;
  return drawable(fallback) ? &styles[fallback] : nullptr;
}

matrix4x4& building_lego_matrix(const void* lego, matrix4x4& out) {
  return lego_box_transform(out, box_lego_read(lego));
}

void building_lego_render(void* lego, region* r) {
  if (g_building_quad_set == nullptr) building_quad_set_create();
  auto* bytes = static_cast<uint8_t*>(lego);
  uint32_t flags = read_at<uint32_t>(bytes, building_lego_flags_at);
  if ((flags & building_lego_radius_valid) == 0) {
    const double x = bytes[box_lego_sizes_at + 1] * 0.25, z = bytes[box_lego_sizes_at] * 0.25,
                 y = bytes[box_lego_sizes_at + 2] * 0.25;
    const float radius = std::sqrt(static_cast<float>(x * x + z * z + y * y));
    std::memcpy(bytes + building_lego_radius_at, &radius, 4);
    flags |= building_lego_radius_valid;
    std::memcpy(bytes + building_lego_flags_at, &flags, 4);
  }
  matrix4x4 m;
  building_lego_matrix(lego, m);
  building_lego_submit(lego, nglGetCurrentScene(), m, nullptr, r, 0);
}

void building_lego_submit(void* lego, nglScene* scene, const matrix4x4& m, environment_state* environment, region* r,
                          uint32_t /*reserved*/) {
  if (scene == nullptr || g_building_quad_set == nullptr) return;
  auto* bytes = static_cast<uint8_t*>(lego);
  const uint8_t zb = bytes[box_lego_sizes_at], xb = bytes[box_lego_sizes_at + 1], yb = bytes[box_lego_sizes_at + 2];
  const float hx = static_cast<float>(static_cast<float>(xb * 0.5f) * 5.0f) * 0.5f;
  const float hz = static_cast<float>(static_cast<float>(zb * 0.5f) * 5.0f) * 0.5f;
  const float h = static_cast<float>(yb * 0.5f) * 5.0f;
  const vec3 o = row(m, 3);

  const matrix4x4& camera = nglGetSceneCameraToWorld(scene);
  const vec3 eye = row(camera, 3), forward = row(camera, 2);
  const vec3 to_eye = o - eye;
  if (std::sqrt(dot(to_eye, to_eye)) - (o.y + h) > building_draw_distance) return;

  const uint8_t mask = bytes[building_lego_face_mask_at];
  // How far each corner W_k lies outside each plane, max(d - (a x + b y +
  // c z), 0). A face is in view when, for every plane, the product of its
  // four corners' distances is 0. Most boxes lie wholly on one side of a
  // plane by far more than the corners' rounding can move them: the box's
  // reach along the plane's normal from its centre settles those planes
  // without the corners (all inside: every distance 0; all outside, by more
  // than 1e-6 so no product rounds to 0: no face is in view). The others
  // take the corners' own distances.
  const vec3 axis[3] = {row(m, 0), row(m, 1), row(m, 2)};
  const vec3 centre = o + (0.5f * h) * axis[1];
  const float magnitude = std::fabs(centre.x) + std::fabs(centre.y) + std::fabs(centre.z) + hx + h + hz;
  alignas(16) float outside[5][8];
  uint32_t inside[5];
  bool straddles[5];
  bool any_straddles = false;
  for (int p = 0; p < 5; ++p) {
    const vector4& plane = scene->frustum[p];
    const vec3 normal = {plane.x, plane.y, plane.z};
    const float centre_out = plane.w - dot(normal, centre);
    const float reach = hx * std::fabs(dot(normal, axis[0])) + 0.5f * h * std::fabs(dot(normal, axis[1])) +
                        hz * std::fabs(dot(normal, axis[2]));
    const float slack =
        1e-5f * (std::fabs(plane.w) + (std::fabs(plane.x) + std::fabs(plane.y) + std::fabs(plane.z)) * magnitude);
    straddles[p] = false;
    if (centre_out - reach > slack + 1e-6f) return;
    if (centre_out + reach < -slack) {
      inside[p] = 0xFF;
      std::memset(outside[p], 0, sizeof outside[p]);
    } else {
      straddles[p] = any_straddles = true;
    }
  }
  if (any_straddles) {
    // The corners, four at a time (x -1 then +1; within each, (y, z) =
    // (0, -1), (0, 1), (1, -1), (1, 1)): W_k = (x_k hx) M0 + (y_k h) M1 +
    // (z_k hz) M2 + O, each lane the same float arithmetic as one corner.
    const __m128 zero = _mm_setzero_ps();
    const __m128 ys = _mm_setr_ps(0, 0, 1, 1), zs = _mm_setr_ps(-1, 1, -1, 1);
    __m128 cx[2], cy[2], cz[2];
    for (int half = 0; half < 2; ++half) {
      const __m128 a = _mm_set1_ps((half != 0 ? 1.0f : -1.0f) * hx);
      const __m128 b = _mm_mul_ps(ys, _mm_set1_ps(h)), c = _mm_mul_ps(zs, _mm_set1_ps(hz));
      __m128* out[3] = {&cx[half], &cy[half], &cz[half]};
      for (int j = 0; j < 3; ++j) {
        __m128 w = _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(m.m[0][j])), _mm_mul_ps(b, _mm_set1_ps(m.m[1][j])));
        w = _mm_add_ps(w, _mm_mul_ps(c, _mm_set1_ps(m.m[2][j])));
        *out[j] = _mm_add_ps(w, _mm_set1_ps(m.m[3][j]));
      }
    }
    for (int p = 0; p < 5; ++p) {
      if (!straddles[p]) continue;
      const vector4& plane = scene->frustum[p];
      const __m128 a = _mm_set1_ps(plane.x), b = _mm_set1_ps(plane.y), c = _mm_set1_ps(plane.z),
                   d = _mm_set1_ps(plane.w);
      uint32_t bits = 0;
      for (int half = 0; half < 2; ++half) {
        __m128 t = _mm_add_ps(_mm_mul_ps(a, cx[half]), _mm_mul_ps(b, cy[half]));
        t = _mm_sub_ps(d, _mm_add_ps(t, _mm_mul_ps(c, cz[half])));
        // std::max(t, 0): 0 only where t < 0 (a NaN stays).
        t = _mm_andnot_ps(_mm_cmplt_ps(t, zero), t);
        _mm_store_ps(&outside[p][4 * half], t);
        bits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpeq_ps(t, zero))) << (4 * half);
      }
      inside[p] = bits;
    }
  }
  float s[5];
  bool any = false;
  for (int f = 0; f < 5; ++f) {
    s[f] = (mask >> f) & 1u ? 0.0f : 1.0f;
    const uint32_t corners_of_face = face_corner_bits[f];
    for (int p = 0; p < 5; ++p) {
      if ((inside[p] & corners_of_face) != 0) continue;
      float product = 1.0f;
      for (int k : face_corners[f]) product *= outside[p][k];
      s[f] += product;
    }
    any = any || s[f] == 0.0f;
  }
  if (!any) return;

  // The eye in the building's space (M is rigid).
  const vec3 p = {dot(eye - o, row(m, 0)), dot(eye - o, row(m, 1)), dot(eye - o, row(m, 2))};
  const bool facing[5] = {p.x > hx, p.z > hz, p.x < -hx, p.z < -hz, p.y > h};

  const int a_cells = zb / 2, b_cells = xb / 2, c_cells = yb / 2;
  const int face_cols[5] = {a_cells, b_cells, a_cells, b_cells, b_cells};
  const int face_rows[5] = {c_cells, c_cells, c_cells, c_cells, a_cells};
  const float face_depth[5] = {xb * 0.25f, zb * 0.25f, xb * 0.25f, zb * 0.25f, yb * 0.25f};
  const vec3 origins[5] = {{hx, 0, hz}, {-hx, 0, hz}, {-hx, 0, -hz}, {hx, 0, -hz}, {-hx, h, hz}};

  const building_facade_param_numbers& ids = building_facade_params();
  const building_lod_horizon* lod_param = building_region_lod_param != nullptr ? building_region_lod_param(r) : nullptr;
  const int16_t lego_id = read_at<int16_t>(bytes, building_lego_id_at);
  const float radius = read_at<float>(bytes, building_lego_radius_at);
  const uint32_t ticks = ngl_timer_ticks();

  // Every allocation and add below is under one hold; a refused allocation
  // ends the building and the guard lets the lock go.
  recursive_lock_guard hold(&render_list_lock);
  for (int f = 0; f < 5; ++f) {
    if (((mask >> f) & 1u) == 0 || !facing[f] || !vector4_equal(vector4(s[f], s[f], s[f], s[f]), vector4(0, 0, 0, 0)))
      continue;
    int cols = face_cols[f], rows = face_rows[f];
    if (cols > building_grid_columns || rows > building_grid_rows) {
      uint32_t flags = read_at<uint32_t>(bytes, building_lego_flags_at);
      if ((flags & building_lego_size_reported) == 0) {
        debug_printf("Building lego %d: face %d has %d columns and %d rows; drawn as %d by %d.\n", lego_id, f, cols,
                     rows, std::min(cols, building_grid_columns), std::min(rows, building_grid_rows));
        flags |= building_lego_size_reported;
        std::memcpy(bytes + building_lego_flags_at, &flags, 4);
      }
      cols = std::min(cols, building_grid_columns);
      rows = std::min(rows, building_grid_rows);
    }
    const face_frame& frame = face_frames[f];
    const vec3 origin = origins[f];

    mesh_instance_params* quad_block = frame_ptr_list_alloc();
    if (quad_block == nullptr) return;
    if (lod_param != nullptr) mesh_params_set_ptr(quad_block, ids.building_lod, lod_param);
    auto* ranges = arena_take<int32_t>(static_cast<uint32_t>(cols) * 8 + 4, 16);
    if (ranges == nullptr) return;
    mesh_params_set_ptr(quad_block, ids.draw_ranges, ranges);
    if (environment != nullptr) mesh_params_set_ptr(quad_block, ids.environment, environment);

    const building_style_slot* slot =
        building_face_style(g_building_quad_set->styles, bytes[building_lego_styles_at + f], ticks);
    if (slot == nullptr) continue;

    // The depth of a cell's test point, origin + 5((c + 0.5)u + (r + 0.5)v)
    // - 0.5(u + v) taken through M, along the camera's forward axis: linear
    // in c and r, so the face's three terms are formed once (in double).
    const matrix4x4 rotation = face_rotation(frame, m);
    const vec3 test_base = origin + 2.0f * (frame.u + frame.v);
    const double depth_base = depth_term(test_base, m, true, eye, forward);
    const double depth_column = 5.0 * depth_term(frame.u, m, false, eye, forward);
    const double depth_row = 5.0 * depth_term(frame.v, m, false, eye, forward);
    auto cell_depth = [&](int c, int r) {
      return static_cast<float>(depth_base + c * depth_column + r * depth_row);
    };
    // Four corner samples: a near one, or samples on both sides of the
    // band, ask for the per-cell walk; otherwise the face is whole quads.
    bool per_cell = false, behind = false, far = false;
    for (int i = 0; i < 2 && !per_cell; ++i)
      for (int j = 0; j < 2 && !per_cell; ++j) {
        const depth_class k = classify(cell_depth(i * std::max(cols - 1, 0), j * std::max(rows - 1, 0)));
        if (k == depth_near) per_cell = true;
        behind = behind || k == depth_behind;
        far = far || k == depth_far;
      }
    per_cell = per_cell || (behind && far);

    building_instance_record* record = nullptr;
    auto make_record = [&]() -> bool {
      if (record != nullptr) return true;
      record = arena_take<building_instance_record>(sizeof(building_instance_record), 16);
      if (record == nullptr) return false;
      record->id = lego_id;
      record->face = static_cast<uint32_t>(f);
      return true;
    };
    mesh_instance_params** near_holder = nullptr;
    const uint8_t* first_rows = bytes + building_lego_first_rows_at + 20 * f;
    int range_count = 0;
    for (int c = 0; c < cols; ++c) {
      const int r0 = first_rows[cols - 1 - c];
      int min_row = 61, max_row = -1;
      if (per_cell) {
        if (r0 >= rows) continue;
        for (int r = r0; r < rows; ++r) {
          const depth_class k = classify(cell_depth(c, r));
          if (k == depth_far) {
            min_row = std::min(min_row, r);
            max_row = std::max(max_row, r + 1);
          } else if (k == depth_near) {
            if (near_holder == nullptr) {
              near_holder = arena_take<mesh_instance_params*>(4, 4);
              if (near_holder == nullptr) return;
              *near_holder = frame_ptr_list_alloc();
              if (*near_holder == nullptr || !make_record()) return;
              mesh_params_set_ptr(*near_holder, ids.instance_record, record);
              if (lod_param != nullptr) mesh_params_set_ptr(*near_holder, ids.building_lod, lod_param);
              if (environment != nullptr) mesh_params_set_ptr(*near_holder, ids.environment, environment);
            }
            const vec3 centre = origin + 5.0f * ((c + 0.5f) * frame.u + (r + 0.5f) * frame.v);
            const matrix4x4 cell = face_matrix(rotation, centre, m);
            building_facade_add_mesh(r == rows - 1 ? slot->top_mesh : slot->mid_mesh, cell, &near_render_params,
                                     reinterpret_cast<uint32_t* const*>(near_holder), 0);
            ++g_building_facade_totals.near_cells;
          }
        }
      } else {
        min_row = r0;
        max_row = rows;
      }
      if (max_row > 0 && max_row > min_row) {
        ranges[2 * range_count] = 6 * (61 * (c + 1) - rows + min_row);
        ranges[2 * range_count + 1] = 6 * (max_row - min_row);
        ++range_count;
      }
    }
    ranges[2 * range_count] = -1;
    if (range_count == 0) continue;

    if (!make_record()) return;
    mesh_params_set_ptr(quad_block, ids.instance_record, record);
    auto* sphere = arena_take<float>(16, 4);
    if (sphere == nullptr) return;
    const vec3 centre = (cols * 0.5f * 5.0f) * frame.u + ((122 - rows) * 0.5f * 5.0f) * frame.v -
                        (face_depth[f] * 5.0f) * frame.n;
    sphere[0] = centre.x, sphere[1] = centre.y, sphere[2] = centre.z, sphere[3] = radius;
    mesh_params_set_ptr(quad_block, ids.instance_sphere, sphere);
    auto** quad_holder = arena_take<mesh_instance_params*>(4, 4);
    if (quad_holder == nullptr) return;
    *quad_holder = quad_block;
    const matrix4x4 quad = face_matrix(rotation, origin - (5.0f * (61 - rows)) * frame.v, m);
    building_facade_add_mesh(slot->quad_mesh, quad, &quad_render_params,
                             reinterpret_cast<uint32_t* const*>(quad_holder), 0);
    ++g_building_facade_totals.quads;
  }
}
