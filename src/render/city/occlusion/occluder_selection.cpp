#include "render/city/occlusion/occluder_selection.h"

#include <cmath>
#include <cstring>

#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/box_faces.h"
#include "render/city/occlusion/occlusion_grid.h"
#include "render/city/occlusion/occlusion_markers.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/occlusion/occluder_tree.h"
#include "render/city/render_data/render_data_descriptor.h"

namespace {

// Boxes and faces below these sizes give no occluder; both are 0, so none is
// refused by size.
constexpr float minimum_diagonal = 0.0f;
constexpr float minimum_face_size = 0.0f;
// Faces that cover less of the view than this are not worth their planes.
constexpr float minimum_score = 0.01f;

struct v3 {
  float x, y, z;
};
v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 operator*(float s, v3 a) { return {s * a.x, s * a.y, s * a.z}; }
float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
v3 xyz(const vector4& v) { return {v.x, v.y, v.z}; }

void select_box_faces(const occluder_box_record& box, const v3& eye) {
  const v3 c = xyz(box.centre);
  v3 axes[3] = {xyz(box.axis_a), xyz(box.axis_b), xyz(box.axis_c)};
  const float la = dot(axes[0], axes[0]), lb = dot(axes[1], axes[1]), lc = dot(axes[2], axes[2]);
  if (minimum_diagonal * minimum_diagonal > 4.0f * (la + lb + lc)) return;
  const float longest = std::sqrt(std::fmax(la, std::fmax(lb, lc)));
  if (!sphere_in_view(vector3d(c.x, c.y, c.z), 2.0f * longest)) return;
  // The middle axis becomes the most vertical one.
  const float ay = std::fabs(axes[0].y), by = std::fabs(axes[1].y), cy = std::fabs(axes[2].y);
  if (ay > by && ay > cy) {
    const v3 t = axes[0];
    axes[0] = axes[1];
    axes[1] = t;
  } else if (cy > by && cy > ay) {
    const v3 t = axes[2];
    axes[2] = axes[1];
    axes[1] = t;
  }
  v3 corners[8];
  for (int k = 0; k < 8; ++k) {
    const float sa = (k & 1) ? 1.0f : -1.0f, sb = (k & 2) ? 1.0f : -1.0f, sc = (k & 4) ? 1.0f : -1.0f;
    corners[k] = c + sa * axes[0] + sb * axes[1] + sc * axes[2];
  }
  for (const box_face& face : box_faces) {
    const v3 q0 = corners[face.corners[0]], q1 = corners[face.corners[1]], q2 = corners[face.corners[2]],
             q3 = corners[face.corners[3]];
    const v3 mean = 0.25f * (q0 + q1 + q2 + q3);
    const v3 d = mean - eye;
    const float facing = dot(axes[face.axis], d);
    if (!box_face_turned_to_eye(face, facing)) continue;
    const v3 n = cross(q2 - q0, q3 - q1);
    if (dot(n, n) * 0.25f < minimum_face_size * minimum_face_size) continue;
    const float distance_squared = dot(d, d) + 0.000001f;
    const float score = std::fabs(dot(n, d)) * 0.5f / (distance_squared * std::sqrt(distance_squared));
    if (score > minimum_score)
      add_occluder_quad(vector3d(q0.x, q0.y, q0.z), vector3d(q1.x, q1.y, q1.z), vector3d(q2.x, q2.y, q2.z),
                        vector3d(q3.x, q3.y, q3.z), -score);
  }
}

// The key's bits as an unsigned value that orders as the floats do.
uint32_t sort_value(float key) {
  uint32_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  const uint32_t negative = static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31);
  return bits ^ (negative | 0x80000000u);
}

}  // namespace

void add_occluder_quad(const vector3d& q0, const vector3d& q1, const vector3d& q2, const vector3d& q3, float key) {
  occluder_quad_store& store = g_occluder_quads;
  if (store.pending >= occluder_quad_capacity) return;
  vector4(&slot)[4] = store.quads[store.pending];
  slot[0] = vector4(q0.x, q0.y, q0.z, 1.0f);
  slot[1] = vector4(q1.x, q1.y, q1.z, 1.0f);
  slot[2] = vector4(q2.x, q2.y, q2.z, 1.0f);
  slot[3] = vector4(q3.x, q3.y, q3.z, 1.0f);
  if (!clip_occluder_quad(slot)) return;
  store.keys[store.pending] = key;
  ++store.pending;
  ++store.added;
}

bool clip_occluder_quad(const vector4 (&quad)[4]) {
  // Each plane at most doubles the vertices (a vertex just behind a plane is
  // kept beside the crossing point made before it).
  constexpr uint32_t capacity = 4u << 5;
  vector4 buffers[2][capacity];
  uint32_t count = 4;
  for (int i = 0; i < 4; ++i) buffers[0][i] = quad[i];
  int current = 0;
  for (int p = 0; p < 5; ++p) {
    const vector4& plane = g_occlusion_view.planes[p];
    const vector4* in = buffers[current];
    vector4* out = buffers[1 - current];
    uint32_t kept = 0;
    const vector4* previous = &in[count - 1];
    float dp = occlusion_dot(plane, *previous);
    for (uint32_t i = 0; i < count; ++i) {
      const float dc = occlusion_dot(plane, in[i]);
      if (dp * dc < -1e-20f) {
        const float t = -dp / (dc - dp);
        out[kept++] = vector4(previous->x + t * (in[i].x - previous->x), previous->y + t * (in[i].y - previous->y),
                              previous->z + t * (in[i].z - previous->z), previous->w + t * (in[i].w - previous->w));
      }
      if (dc > -1e-10f) out[kept++] = in[i];
      previous = &in[i];
      dp = dc;
    }
    if (kept < 3) return false;
    count = kept;
    current = 1 - current;
  }
  return true;
}

const uint16_t* sort_floats(const float* keys, uint32_t n) {
  occluder_quad_store& store = g_occluder_quads;
  if (n > occluder_quad_capacity) n = occluder_quad_capacity;
  if (n <= 1) {
    store.indices[0][0] = 0;
    return store.indices[0];
  }
  // Counts of bytes 1, 2 and 3; byte 0 takes no part.
  uint32_t counts[3][256];
  std::memset(counts, 0, sizeof counts);
  uint32_t values[occluder_quad_capacity];
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t value = sort_value(keys[i]);
    values[i] = value;
    store.indices[0][i] = static_cast<uint16_t>(i);
    ++counts[0][(value >> 8) & 0xFFu];
    ++counts[1][(value >> 16) & 0xFFu];
    ++counts[2][value >> 24];
  }
  // Each count becomes the place of the first value with that byte: the
  // exclusive running sums, made for the three bytes at once.
  uint32_t sums[3] = {0, 0, 0};
  for (int b = 0; b < 256; ++b) {
    const uint32_t c1 = counts[0][b], c2 = counts[1][b], c3 = counts[2][b];
    counts[0][b] = sums[0];
    counts[1][b] = sums[1];
    counts[2][b] = sums[2];
    sums[0] += c1;
    sums[1] += c2;
    sums[2] += c3;
  }
  int current = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const int shift = 8 * (pass + 1);
    const uint16_t* from = store.indices[current];
    // A pass is skipped when its byte is already in order. It is asked of
    // the sequence the pass would reorder: once an earlier pass has run,
    // the input order no longer tells.
    bool needed = false;
    uint32_t last = (values[from[0]] >> shift) & 0xFFu;
    for (uint32_t i = 1; i < n; ++i) {
      const uint32_t byte = (values[from[i]] >> shift) & 0xFFu;
      if (byte < last) {
        needed = true;
        break;
      }
      last = byte;
    }
    if (!needed) continue;
    uint32_t* place = counts[pass];
    uint16_t* to = store.indices[1 - current];
    for (uint32_t i = 0; i < n; ++i) {
      const uint16_t index = from[i];
      to[place[(values[index] >> shift) & 0xFFu]++] = index;
    }
    current = 1 - current;
  }
  return store.indices[current];
}

void build_render_data_occluders(render_data_descriptor& descriptor) {
  occlusion_marker("build_render_data_occluders");
  occlusion_context_reset();
  const vector4* planes = descriptor.view_planes;
  occlusion_view_setup(descriptor.camera, planes[0], planes[1], planes[2], planes[3], planes[4]);
  occlusion_frame_reset();
  // Later readers of the descriptor find the frame's planes and quads here.
  descriptor.occluder_planes = g_occluder_tree.planes;
  descriptor.occluder_quads = &g_occluder_quads.quads[0][0];
  const v3 eye = xyz(g_occlusion_view.eye);
  const auto* boxes = static_cast<const occluder_box_record*>(descriptor.occluder_boxes.data);
  for (uint32_t i = 0; boxes != nullptr && i < descriptor.occluder_boxes.count; ++i) select_box_faces(boxes[i], eye);
  build_tree();
  analyze_tree();
  build_grid();
}
