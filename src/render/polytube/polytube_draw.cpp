/*
 * Draws tubes by sending one shared grid of parameters many times, each time with the cubic
 * coefficients of a window of four points. A draw enters at polytube_submit, which fades and
 * measures the tube; the strand code then builds normals, picks a step from the distance and
 * queues one mesh instance per window. The grid and strips exist once in memory and once on the
 * current device, under device_buffers_lock, and are rebuilt when the device changes. Each tube
 * owns just a small mesh pointing at them, and a released mesh waits in a list until the renderer
 * has finished with it.
 */
#include "render/polytube/polytube_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "core/memory/heap.h"
#include "d3d9/d3d9.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/polytube/polytube.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/dictionaries/ngl_statics.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/view/world_view.h"

// Each side count divides 16 and each segment count divides 64, so coarser strips can reuse the
// finest grid by stepping over whole columns and rows. A count that does not divide evenly would
// make the strip stop short of the grid's far edge.
const uint32_t polytube_side_counts[polytube_side_choices] = {1, 2, 4, 8, 16};
const uint32_t polytube_segment_counts[polytube_segment_choices] = {1, 2, 4, 8, 16, 32, 64};

namespace {

// The test against this is strict, so a colour alpha of 1 out of 255 at full fade is not drawn,
// while 2 is.
constexpr float min_visible_alpha = 0.003921569f;  // 1/255
constexpr float opaque_alpha = 0.9999f;
constexpr float scene_draw_distance = 20.0f;
constexpr float min_drawn_width = 0.0001f;
// The grid's vertices hold parameters and not positions, so no real bounds can be worked out from
// them. This radius stands in for the bounds of a tube of whatever length.
constexpr float infinite_radius = 1e32f;

// The Catmull-Rom basis with its factor 1/2, as rows: a row of four point
// values times it gives the cubic's coefficients (t³, t², t, 1).
constexpr float catmull_rom[4][4] = {
    {-0.5f, 1.0f, -0.5f, 0.0f},
    {1.5f, -2.5f, 0.0f, 1.0f},
    {-1.5f, 2.0f, 0.5f, 0.0f},
    {0.5f, -0.5f, 0.0f, 0.0f},
};

// Packs up to four characters with the first in the lowest byte: "MAT" becomes 0x0054414D. The
// cast through uint8_t keeps a character above 127 from spreading its sign into the higher bytes.
constexpr uint32_t tag_word(const char* t) {
  uint32_t w = 0;
  for (int i = 0; i < 4 && t[i]; ++i) w |= static_cast<uint32_t>(static_cast<uint8_t>(t[i])) << (8 * i);
  return w;
}

// ---- the shared grid ----

struct shared_resources {
  // Set once and not cleared when the device goes, so these tables are built a single time and
  // serve as the source for the buffers of later devices.
  bool made = false;
  std::vector<polytube_grid_vertex> vertices;
  // Indexed by the position in the count tables, not by the count: 4 sides and 8 segments are
  // strips[2][3].
  std::vector<uint16_t> strips[polytube_side_choices][polytube_segment_choices];
};
shared_resources shared;

// The grid and its strips as one device holds them (managed pool, so a reset
// keeps them): made on the device in force when a tube first needs them,
// released with the renderer's shut-down, and made again on the next device.
// Each buffer holds its device, so the device they were made on cannot go
// while they are kept.
const D3DVERTEXELEMENT9 grid_elements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};
struct device_buffers {
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexBuffer9* grid = nullptr;
  IDirect3DIndexBuffer9* strips[polytube_side_choices][polytube_segment_choices] = {};
};
device_buffers on_device;
polytube_draw_tally tally = {};
// Each section points at this one object, so replacing its declaration for a new device reaches
// the existing tubes without touching them.
nglVertexFormat grid_format = {sizeof(polytube_grid_vertex), grid_elements, nullptr};
recursive_lock device_buffers_lock = {};

// Takes the pointer by reference so that it is null afterwards, which lets a release run again, or
// run on something that was not made, without effect.
template <class T>
void release_handle(T*& handle) {
  if (handle != nullptr) handle->Release();
  handle = nullptr;
}

// Copies `bytes` into a new managed buffer; null (reported) when the device
// refuses it, and a draw of it then binds nothing.
IDirect3DVertexBuffer9* make_vertex_buffer(const void* data, uint32_t bytes) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  void* out = nullptr;
  // The order matters: the buffer is tested before it is locked, and a buffer that was created but
  // could not be locked is released below instead of being kept empty.
  if (nglDevice->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr) != D3D_OK || buffer == nullptr ||
      buffer->Lock(0, bytes, &out, 0) != D3D_OK || out == nullptr) {
    debug_printf("polytube: the device refused the grid's vertex buffer (%u bytes)\n", static_cast<unsigned>(bytes));
    release_handle(buffer);
    return nullptr;
  }
  std::memcpy(out, data, bytes);
  buffer->Unlock();
  return buffer;
}

IDirect3DIndexBuffer9* make_index_buffer(const std::vector<uint16_t>& indices) {
  // The length in bytes, not in indices: 2 sides by 4 segments are 24 indices and 48 bytes.
  const uint32_t bytes = static_cast<uint32_t>(indices.size() * sizeof(uint16_t));
  IDirect3DIndexBuffer9* buffer = nullptr;
  void* out = nullptr;
  if (nglDevice->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr) != D3D_OK ||
      buffer == nullptr || buffer->Lock(0, bytes, &out, 0) != D3D_OK || out == nullptr) {
    debug_printf("polytube: the device refused a strip's index buffer (%u bytes)\n", static_cast<unsigned>(bytes));
    release_handle(buffer);
    return nullptr;
  }
  std::memcpy(out, indices.data(), bytes);
  buffer->Unlock();
  return buffer;
}

// Clearing the device pointer is what makes the next make_device_buffers build again. The tables
// in memory are left alone.
void release_device_buffers() {
  release_handle(grid_format.declaration);
  release_handle(on_device.grid);
  for (auto& row : on_device.strips)
    for (IDirect3DIndexBuffer9*& strip : row) release_handle(strip);
  on_device.device = nullptr;
}

// Under device_buffers_lock, once the shared tables exist.
void make_device_buffers() {
  if (nglDevice == nullptr || on_device.device == nglDevice) return;
  release_device_buffers();
  // Recorded before the buffers are made, so one the device refuses stays null and is not tried
  // again on each draw until the buffers are released or the device changes.
  on_device.device = nglDevice;
  if (nglDevice->CreateVertexDeclaration(grid_elements, &grid_format.declaration) != D3D_OK)
    grid_format.declaration = nullptr;
  on_device.grid = make_vertex_buffer(shared.vertices.data(),
                                      static_cast<uint32_t>(shared.vertices.size() * sizeof(polytube_grid_vertex)));
  for (uint32_t s = 0; s < polytube_side_choices; ++s)
    for (uint32_t g = 0; g < polytube_segment_choices; ++g) on_device.strips[s][g] = make_index_buffer(shared.strips[s][g]);
  ++tally.device_builds;
}

// A tube's section draws from the buffers of the device in force: made for
// it when the device is new since, none without a device.
void bind_device_buffers(nglMeshSection* section, int32_t side_index, int32_t segment_index) {
  // The indices are signed because they come from the tube's own fields. Out of range, the section
  // keeps whatever buffers it had.
  if (section == nullptr || side_index < 0 || segment_index < 0 ||
      side_index >= static_cast<int32_t>(polytube_side_choices) ||
      segment_index >= static_cast<int32_t>(polytube_segment_choices))
    return;
  recursive_lock_guard guard(&device_buffers_lock);
  make_device_buffers();
  // make_device_buffers returns early without a device and may leave buffers of an earlier one in
  // place, so the match is checked again before they are handed out.
  const bool current = nglDevice != nullptr && on_device.device == nglDevice;
  section->vertex_buffer = current ? on_device.grid : nullptr;
  section->index_buffer = current ? on_device.strips[side_index][segment_index] : nullptr;
  section->vertex_format = &grid_format;
}

// The arguments count intervals, so there is one more vertex each way. Vertices go row by row,
// which puts column i of row j at j * (columns + 1) + i, the layout the strip indices rely on;
// both coordinates run from 0 to 1.
void make_grid_vertex_buffer(uint32_t columns, uint32_t rows) {
  shared.vertices.clear();
  shared.vertices.reserve((columns + 1) * (rows + 1));
  for (uint32_t j = 0; j <= rows; ++j)
    for (uint32_t i = 0; i <= columns; ++i)
      shared.vertices.push_back({static_cast<float>(i) / static_cast<float>(columns),
                                 static_cast<float>(j) / static_cast<float>(rows)});
}

void make_strip_index_buffer(uint32_t side_index, uint32_t segment_index) {
  const uint32_t s = polytube_side_counts[side_index];
  const uint32_t g = polytube_segment_counts[segment_index];
  // Rows and columns skipped to reach this detail. With 2 sides and 4 segments a step is 16 grid
  // rows and 8 columns, so each band uses columns 0, 8 and 16.
  const uint32_t row_stride = polytube_grid_columns * (64 / g);
  const uint32_t column_step = 16 / s;
  std::vector<uint16_t>& out = shared.strips[side_index][segment_index];
  out.clear();
  out.reserve((s + 1) * g * 2);
  // Each band zigzags between its near and far row, giving (s + 1) * 2 indices, and the bands
  // follow one another with no separators. For 2 sides and 4 segments that is 3 * 2 * 4 = 24. The
  // largest index is 64 rows on, plus 16, and has to fit in 16 bits.
  for (uint32_t r = 0; r < g; ++r)
    for (uint32_t i = 0; i <= s; ++i) {
      out.push_back(static_cast<uint16_t>(r * row_stride + i * column_step));
      out.push_back(static_cast<uint16_t>((r + 1) * row_stride + i * column_step));
    }
}

// ---- meshes and their deferred release ----

struct released_mesh {
  nglMesh* mesh;
  // Compared for inequality and not by size, so the counter may wrap.
  uint32_t presents_at_release;
};
recursive_lock released_lock = {};
std::vector<released_mesh> released;

// A tube's mesh lives across frames: the mesh, its one slot and its section
// from the aligned allocator. The section's buffers are the shared ones and
// its slot does not own them, so the section itself is freed here and the
// buffers stay when the mesh goes.
void destroy_mesh(nglMesh* mesh) {
  for (uint32_t i = 0; i < mesh->section_count; ++i) {
    aligned_free(mesh->sections[i].section);
    // Cleared so that nglDestroyMesh does not meet a pointer to memory already freed.
    mesh->sections[i].section = nullptr;
  }
  nglDestroyMesh(mesh);
}

// Returns null for a choice out of range or when memory runs out. The previous mesh is only read,
// for its material, so it must still be allocated here and its release stays with the caller.
nglMesh* create_mesh(uint32_t side_index, uint32_t segment_index, nglMesh* previous) {
  if (side_index >= polytube_side_choices || segment_index >= polytube_segment_choices) return nullptr;
  // Has to come first: the index count below is read from the shared strips, which are empty until
  // they are built.
  polytube_create_shared_resources();
  auto* mesh = static_cast<nglMesh*>(aligned_alloc(sizeof(nglMesh), 16, 0));
  auto* slot = static_cast<nglMeshSectionSlot*>(aligned_alloc(sizeof(nglMeshSectionSlot), 16, 0));
  auto* section = static_cast<nglMeshSection*>(aligned_alloc(sizeof(nglMeshSection), 16, 0));
  // All three blocks or none: whatever was obtained is given back, so a failure leaves nothing
  // behind.
  if (mesh == nullptr || slot == nullptr || section == nullptr) {
    aligned_free(mesh);
    aligned_free(slot);
    aligned_free(section);
    return nullptr;
  }
  std::memset(static_cast<void*>(mesh), 0, sizeof *mesh);
  std::memset(static_cast<void*>(section), 0, sizeof *section);
  mesh->name.text = const_cast<char*>("polytube");
  mesh->name.hash = string_hash("polytube");
  mesh->flags = ngl_mesh_run_time;
  mesh->sphere = {0.0f, 0.0f, 0.0f, infinite_radius};
  mesh->extents = {infinite_radius, infinite_radius, infinite_radius, 0.0f};
  mesh->last_frame = -1;
  section->sphere = mesh->sphere;
  section->extents = mesh->extents;
  section->primitive_type = D3DPT_TRIANGLESTRIP;
  section->vertex_count = polytube_grid_columns * polytube_grid_rows;
  section->vertex_stride = sizeof(polytube_grid_vertex);
  uint32_t index_count = 0;
  polytube_strip_indices(side_index, segment_index, &index_count);
  section->index_count = index_count;
  section->index_size = 2;
  section->last_word = -1;
  bind_device_buffers(section, static_cast<int32_t>(side_index), static_cast<int32_t>(segment_index));
  nglMaterial* material = static_cast<nglMaterial*>(nglGetResource(string_hash("TentacleWeb").value, tag_word("MAT")));
  // The material of the mesh being replaced wins over the named one, so a tube that changes its
  // detail keeps the material it was given.
  if (previous != nullptr && previous->section_count > 0 && previous->sections[0].section != nullptr &&
      previous->sections[0].section->material != nullptr)
    material = previous->sections[0].section->material;
  *slot = {0, section};
  mesh->section_count = 1;
  mesh->sections = slot;
  section->material = material;
  return mesh;
}

// Takes over the mesh: the caller must not use it again, but frames already queued may still draw
// it, so it is not freed here.
void release_mesh(nglMesh* mesh) {
  if (mesh == nullptr) return;
  recursive_lock_guard guard(&released_lock);
  released.push_back({mesh, ngl_current_settings().presents});
}

// A mesh is done with once a present has followed its release and the
// renderer reports it unused since the previous frame.
void free_released_meshes() {
  recursive_lock_guard guard(&released_lock);
  const uint32_t presents = ngl_current_settings().presents;
  // Packs the survivors toward the front in the same pass. The write position cannot overtake the
  // read position, so no entry is lost, and the resize cuts off the rest.
  size_t kept = 0;
  for (const released_mesh& r : released) {
    // A mesh released at present 100 stays while the count is 100, even if the renderer already
    // calls it unused, and may go from 101 on.
    if (presents != r.presents_at_release && nglMeshUnusedSincePreviousFrame(r.mesh))
      destroy_mesh(r.mesh);
    else
      released[kept++] = r;
  }
  released.resize(kept);
}

void* find_material(uint32_t name_hash) { return nglGetResource(name_hash, tag_word("MAT")); }

// The section belongs to this tube alone, so other tubes drawing the same grid keep their
// materials.
void set_mesh_material(nglMesh* mesh, void* material) {
  if (mesh != nullptr && mesh->section_count > 0 && mesh->sections[0].section != nullptr)
    mesh->sections[0].section->material = static_cast<nglMaterial*>(material);
}

// Draws at full fade, leaving fade_alpha as a gate at 128 rather than a factor. The previous scene
// is put back afterwards, since the submit adds to whichever scene is current.
void render_into_scene(polytube* p, nglScene* scene) {
  if (p->fade_alpha < 128 || !p->extra_scene || scene == nullptr) return;
  nglScene* previous = nglSetCurrentScene(scene);
  polytube_submit(p, 1.0f, true);
  nglSetCurrentScene(previous);
}

// ---- one window ----

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The cubic's coefficients of four values.
void spline_form(float out[4], float p0, float p1, float p2, float p3) {
  const float p[4] = {p0, p1, p2, p3};
  for (int c = 0; c < 4; ++c) out[c] = p[0] * catmull_rom[0][c] + p[1] * catmull_rom[1][c] +
                                       p[2] * catmull_rom[2][c] + p[3] * catmull_rom[3][c];
}

// The depth of a point in front of the camera the render data copied this
// frame: its z axis dotted with the offset from its position.
float view_depth(const vector3d& c) {
  const matrix4x4& m = g_world_view.camera;
  // This is the depth along the view axis, not the straight distance, and it is negative behind
  // the camera, where the detail step therefore stays at 1.
  return m.m[2][0] * (c.x - m.m[3][0]) + m.m[2][1] * (c.y - m.m[3][1]) + m.m[2][2] * (c.z - m.m[3][2]);
}

uint32_t pass_hash(const char* name) { return string_hash(name).value; }

struct window_point_data {
  vector3d position;
  vector3d normal;
  polytube_pair width;
  polytube_pair angle;
  polytube_pair offset;
  polytube_pair animated;
};

// Reads one point. Without a strand the tube has a constant radius and fixed angles. With one,
// scaled widths are held at 0 or above, and k must be inside the strand's arrays as well as the
// points, so the strands have to be fitted to the points beforehand.
window_point_data gather(const polytube* p, const polytube_strand* s, uint32_t k) {
  window_point_data d;
  d.position = p->geometry.points[k];
  d.normal = p->frame_normals[k];
  if (s != nullptr) {
    d.width = polytube_pair{std::fmax(0.0f, s->widths[k].a * p->width_scale),
                            std::fmax(0.0f, s->widths[k].b * p->width_scale)};
    d.angle = s->angles[k];
    d.offset = s->offsets[k];
    d.animated = s->animated[k];
  } else {
    d.width = polytube_pair{p->tube_radius, p->tube_radius};
    d.angle = polytube_pair{half_pi, half_pi};
    d.offset = polytube_pair{0.0f, 0.0f};
    d.animated = polytube_pair{0.0f, 0.0f};
  }
  return d;
}

void submit_window(polytube* p, const matrix4x4& transform, const window_point_data (&w)[4], const float v_pairs[4],
                   const polytube_rgba& colour, bool override_pass) {
  // Held for the whole function, so the two allocations and the mesh that refers to them go into
  // the list together.
  recursive_lock_guard guard(&render_list_lock);
  const uint32_t params_size = ngl_instance_params_size();
  auto* params = static_cast<uint8_t*>(render_list_alloc(params_size, 8));
  auto* constants = static_cast<polytube_window_constants*>(render_list_alloc(sizeof(polytube_window_constants), 16));
  // Without memory the window is left out silently and neither tally moves.
  if (params == nullptr || constants == nullptr) return;
  std::memset(params, 0, params_size);

  polytube_window_constants& c = *constants;
  spline_form(c.position[0], w[0].position.x, w[1].position.x, w[2].position.x, w[3].position.x);
  spline_form(c.position[1], w[0].position.y, w[1].position.y, w[2].position.y, w[3].position.y);
  spline_form(c.position[2], w[0].position.z, w[1].position.z, w[2].position.z, w[3].position.z);
  spline_form(c.normal[0], w[0].normal.x, w[1].normal.x, w[2].normal.x, w[3].normal.x);
  spline_form(c.normal[1], w[0].normal.y, w[1].normal.y, w[2].normal.y, w[3].normal.y);
  spline_form(c.normal[2], w[0].normal.z, w[1].normal.z, w[2].normal.z, w[3].normal.z);
  spline_form(c.width[0], w[0].width.a, w[1].width.a, w[2].width.a, w[3].width.a);
  spline_form(c.width[1], w[0].width.b, w[1].width.b, w[2].width.b, w[3].width.b);
  spline_form(c.angle[0], w[0].angle.a, w[1].angle.a, w[2].angle.a, w[3].angle.a);
  spline_form(c.angle[1], w[0].angle.b, w[1].angle.b, w[2].angle.b, w[3].angle.b);
  spline_form(c.offset[0], w[0].offset.a, w[1].offset.a, w[2].offset.a, w[3].offset.a);
  spline_form(c.offset[1], w[0].offset.b, w[1].offset.b, w[2].offset.b, w[3].offset.b);
  spline_form(c.animated[0], w[0].animated.a, w[1].animated.a, w[2].animated.a, w[3].animated.a);
  spline_form(c.animated[1], w[0].animated.b, w[1].animated.b, w[2].animated.b, w[3].animated.b);
  std::memcpy(c.v_pairs, v_pairs, sizeof c.v_pairs);
  c.colour[0] = colour.r;
  c.colour[1] = colour.g;
  c.colour[2] = colour.b;
  c.colour[3] = colour.alpha;
  std::memcpy(c.transform, transform.m, sizeof c.transform);

  // The block starts with a 64-bit mask of the parameters present, followed by one 32-bit word per
  // parameter id. Ids 3 and 5, for example, would set the mask to 0x28 and fill words[3] and
  // words[5]. A word without its bit set does not count as given.
  uint64_t present = 0;
  auto* words = reinterpret_cast<uint32_t*>(params + 8);
  if (override_pass) {
    static const uint32_t translucent = pass_hash("translucent");
    const uint32_t pass = polytube_pass_param();
    present |= uint64_t{1} << pass;
    words[pass] = translucent;
  }
  const uint32_t constants_param = polytube_constants_param();
  present |= uint64_t{1} << constants_param;
  // The word carries the address of the constants and not a copy, so that block has to outlive
  // this call; it comes from the render list's memory, not from the stack.
  words[constants_param] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(constants));
  std::memcpy(params, &present, sizeof present);
  auto* data = reinterpret_cast<uint32_t*>(params);
  nglListAddMesh(p->mesh, transform, nullptr, &data, 0);
  // The mesh is queued either way; the tally just records whether it had both buffers to draw
  // from.
  const nglMeshSection* section = p->mesh->section_count > 0 ? p->mesh->sections[0].section : nullptr;
  if (section != nullptr && section->vertex_buffer != nullptr && section->index_buffer != nullptr)
    ++tally.windows_on_device;
  else
    ++tally.windows_without_buffers;
}

void draw_strand(polytube* p, const polytube_strand* s, float distance, bool into_scene, float alpha) {
  if (p->mesh == nullptr) return;
  // Repeated on each draw, because the device may have changed since the mesh was made and its
  // section would still point at the old buffers.
  if (p->mesh->section_count > 0)
    bind_device_buffers(p->mesh->sections[0].section, p->mesh_sides_index, p->mesh_segments_index);
  matrix4x4 transform;
  matrix4x4_copy_affine(transform, p->world_po != nullptr ? *p->world_po : ngl_identity_matrix);
  if (into_scene && distance > scene_draw_distance) return;
  const int32_t n = static_cast<int32_t>(p->point_count());
  if (n == 0) return;
  int32_t first = 0;
  int32_t last = n - 1;
  if (s != nullptr) {
    if (n < 3) return;
    // Finds the first and last inner points with a positive width, then widens the range by one
    // point each way so the strand can taper out. With 10 points and widths at 3 to 6, the range
    // is 2 to 7. The end points' own widths are not consulted, which keeps the widened range
    // inside the points.
    int32_t lo = -1, hi = -1;
    for (int32_t i = 1; i <= n - 2; ++i)
      if (s->widths[i].a > 0.0f) {
        if (lo < 0) lo = i;
        hi = i;
      }
    if (lo < 0) return;
    first = lo - 1;
    last = hi + 1;
  }
  const int32_t step = polytube_lod_step(p->lod_enabled != 0, distance, last - first);
  // Chosen so that the loop below covers the range even when the step does not divide it. Over
  // points 0 to 9, step 1 gives an end of 10 and nine windows. Step 4 leaves a remainder, so the
  // end becomes 16 and the windows start at 0, 4 and 8, the last one being cut short at point 9.
  int32_t end;
  if (last <= first + step)
    end = first + 2 * step;
  else if ((last - first - step) % step == 0)
    end = last + step;
  else
    end = first + 2 * step + step * (1 + (last - first - step) / step);
  const float v_step = static_cast<float>(step) / static_cast<float>(end - first - 2 * step + 1);

  // The material's pass. TODO(render): where a material keeps its pass (the
  // opaque one a faded draw overrides) is not known, so every material counts
  // as opaque.
  const bool override_pass = alpha < opaque_alpha;

  float v = 0.0f;
  for (int32_t i = first; i + 2 * step <= end; i += step) {
    // Advanced before the width test, so a skipped window still uses up its share of the length
    // and the colours and coordinates after it do not shift.
    v += v_step;
    const int32_t k1 = i;
    const int32_t k2 = std::min(i + step, last);
    // A gap is left only where both ends of the window are thin; if either end has width, the
    // window is drawn and tapers.
    if (s != nullptr && s->widths[k1].a < min_drawn_width && s->widths[k2].a < min_drawn_width) continue;
    // At the ends the missing neighbour is replaced by the end point itself: the first window over
    // points 0, 1, 2 uses 0, 0, 1, 2.
    const int32_t k0 = std::max(i - step, first);
    const int32_t k3 = std::min(i + 2 * step, last);
    const window_point_data w[4] = {gather(p, s, k0), gather(p, s, k1), gather(p, s, k2), gather(p, s, k3)};

    polytube_rgba colour{1.0f, 1.0f, 1.0f, alpha};
    float v_pairs[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    if (s != nullptr) {
      const polytube_rgba& a = s->colour_start;
      const polytube_rgba& b = s->colour_end;
      // One colour serves the whole window, taken at its far end because v has already moved on.
      // The alphas of the strand are multiplied by the tube's.
      colour = polytube_rgba{a.r * (1.0f - v) + b.r * v, a.g * (1.0f - v) + b.g * v, a.b * (1.0f - v) + b.b * v,
                             a.alpha * alpha * (1.0f - v) + b.alpha * alpha * v};
      if (s->v_window_back) {
        v_pairs[0] = v - v_step;
        v_pairs[1] = v;
      }
      // Runs after the window choice so that it mirrors whichever range was picked: 0 to 0.25
      // becomes 1 to 0.75. The second pair is not flipped.
      if (s->v_flip) {
        v_pairs[0] = 1.0f - v_pairs[0];
        v_pairs[1] = 1.0f - v_pairs[1];
      }
      if (s->v_window_alt) {
        v_pairs[2] = v - v_step;
        v_pairs[3] = v;
      }
    }
    submit_window(p, transform, w, v_pairs, colour, override_pass);
  }
}

}  // namespace

namespace {
// Both ids stay 0 until polytube_params_register has run, so they are read through the two
// functions below and not directly.
struct polytube_param_ids {
  uint32_t pass;
  uint32_t constants;
};
polytube_param_ids polytube_ids{};
}  // namespace

void polytube_params_register() {
  polytube_ids.pass = ngl_register_instance_param();
  polytube_ids.constants = ngl_register_instance_param();
}

uint32_t polytube_pass_param() {
  // Registration is requested before the id is read, so callers need not arrange it earlier.
  ngl_register_fixed_instance_params();
  return polytube_ids.pass;
}
uint32_t polytube_constants_param() {
  ngl_register_fixed_instance_params();
  return polytube_ids.constants;
}

// ---- shared resources ----

void polytube_create_shared_resources() {
  recursive_lock_guard guard(&device_buffers_lock);
  if (!shared.made) {
    // The tables are filled once, and before make_device_buffers, which copies from them. That
    // call stands outside the condition so that a new device gets its buffers even though the
    // tables already exist.
    shared.made = true;
    make_grid_vertex_buffer(polytube_grid_columns - 1, polytube_grid_rows - 1);
    for (uint32_t s = 0; s < polytube_side_choices; ++s)
      for (uint32_t g = 0; g < polytube_segment_choices; ++g) make_strip_index_buffer(s, g);
  }
  make_device_buffers();
}

// The next draw or mesh creation builds the buffers again from the tables in memory, if there is a
// device then.
void polytube_release_device_buffers() {
  recursive_lock_guard guard(&device_buffers_lock);
  release_device_buffers();
}

const polytube_draw_tally& polytube_draw_tally_get() { return tally; }

polytube_device_buffers_view polytube_device_buffers() {
  recursive_lock_guard guard(&device_buffers_lock);
  // The handles are lent without an added reference, and the lock covers just the copying. The
  // strips are passed as a flat array by side first, so side s and segment g are at s *
  // polytube_segment_choices + g.
  return {on_device.device, on_device.grid, grid_format.declaration, &on_device.strips[0][0]};
}

const polytube_grid_vertex* polytube_grid_vertices() { return shared.vertices.data(); }

// The count is written on each path, so it must not be null. Before the shared tables exist a
// valid choice answers a count of 0.
const uint16_t* polytube_strip_indices(uint32_t side_index, uint32_t segment_index, uint32_t* count) {
  if (side_index >= polytube_side_choices || segment_index >= polytube_segment_choices) {
    *count = 0;
    return nullptr;
  }
  const std::vector<uint16_t>& strip = shared.strips[side_index][segment_index];
  *count = static_cast<uint32_t>(strip.size());
  return strip.data();
}

// ---- frame normals and level of detail ----

namespace {

// A tentacle's tube: each point's frame is turned toward the next point
// from the previous point's frame (the first from the tube's own), and its
// y axis is the point's normal, so the normals follow the tube round its
// bends without flipping.
void build_tentacle_frame_normals(const std::vector<vector3d>& pt, std::vector<vector3d>& nn) {
  // Needs at least two points, which the caller has checked: n - 2 below would wrap round
  // otherwise.
  const size_t n = pt.size();
  matrix4x4 previous;
  previous.set_identity();
  for (size_t i = 0; i + 1 < n; ++i) {
    matrix4x4 frame = previous;
    frame.m[3][0] = pt[i].x;
    frame.m[3][1] = pt[i].y;
    frame.m[3][2] = pt[i].z;
    actor_ai().tentacle_face_point(frame, previous, pt[i + 1]);
    nn[i] = vector3d(frame.m[1][0], frame.m[1][1], frame.m[1][2]);
    previous = frame;
  }
  // The last point has no next one to face, so it shares the normal before it.
  nn[n - 1] = nn[n - 2];
}

}  // namespace

void polytube_build_frame_normals(polytube* p) {
  const std::vector<vector3d>& pt = p->geometry.points;
  std::vector<vector3d>& nn = p->frame_normals;
  const size_t n = pt.size();
  // Normals from the previous build are kept while the count is unchanged, and they matter: the
  // first inner point is compared with its old value below.
  if (nn.size() != n) nn.resize(n, vector3d(0.0f, 1.0f, 0.0f));
  if (n < 2) return;
  if (p->tentacle != nullptr) {
    build_tentacle_frame_normals(pt, nn);
    return;
  }
  for (size_t i = 1; i + 1 < n; ++i) {
    const vector3d a = sub(pt[i], pt[i - 1]);
    const vector3d b = sub(pt[i], pt[i + 1]);
    const vector3d c = cross(a, b);
    // The cross product is short when the two edges are nearly in line, and also when they are
    // merely short: a right angle between edges of 0.05 gives 0.00000625 and is treated as
    // straight.
    const float c2 = vector3d_dot(c, c);
    vector3d normal = nn[i];
    if (c2 >= 0.0001f) {
      normal = c;
      normal.normalize();
      // Turning the normal to agree with its predecessor keeps the tube from twisting half round
      // where the bend changes side. The first inner point has no predecessor, so it is matched
      // with its own normal from the last build, which keeps the sign steady over time.
      const vector3d& reference = nn[i > 1 ? i - 1 : 1];
      if (vector3d_dot(normal, reference) < 0.0f) normal = vector3d(-normal.x, -normal.y, -normal.z);
    } else if (i > 1) {
      normal = nn[i - 1];
    } else {
      // Straight at the first inner point, so the old normal is kept unless it lies almost along
      // the tube and could not serve. Then the y axis is taken, or the x axis when the tube itself
      // runs along y.
      vector3d t = a;
      t.normalize();
      if (std::fabs(vector3d_dot(nn[1], t)) > 0.999f)
        normal = std::fabs(t.y) > 0.999f ? vector3d(1.0f, 0.0f, 0.0f) : vector3d(0.0f, 1.0f, 0.0f);
    }
    nn[i] = normal;
  }
  // The end points have no two edges to cross, so they copy their neighbours. With two points the
  // loop does not run and both end up with the second one's normal.
  nn[0] = nn[1];
  nn[n - 1] = nn[n - 2];
}

// Each step needs both the distance and a span of at least twice the step plus one; a tube too
// short for one step falls through to the next. At distance 50 a span of 10 is too short for 16
// and 8 and gets 4.
int32_t polytube_lod_step(bool lod_enabled, float distance, int32_t span) {
  if (!lod_enabled) return 1;
  if (distance > 40.0f && span >= 33) return 16;
  if (distance > 30.0f && span >= 17) return 8;
  if (distance > 20.0f && span >= 9) return 4;
  if (distance > 10.0f && span >= 5) return 2;
  return 1;
}

// ---- the draws ----

void polytube_submit(polytube* p, float fade, bool into_scene) {
  const float alpha = static_cast<float>(p->render_color >> 24) / 255.0f * fade;
  // Written as a negated comparison, so an alpha that is not a number is turned away as well.
  if (!(alpha > min_visible_alpha)) return;
  vector3d centre;
  p->get_visual_centre(centre);
  const float distance = view_depth(centre);
  if (p->width_scale == 0.0f) return;
  p->draw(distance, fade, into_scene, alpha);
}

// The unnamed argument is the fade, which alpha already includes; applying it here would fade the
// tube twice.
void polytube_draw_strands(polytube* p, float distance, float, bool into_scene, float alpha) {
  polytube_build_frame_normals(p);
  // Strands follow the point count, whoever changed the points.
  p->fit_strands_to_points();
  if (p->strands_used == 0) {
    draw_strand(p, nullptr, distance, into_scene, alpha);
    return;
  }
  // The count is bounded by the array size too, and empty entries are passed over, so gaps between
  // strands are allowed.
  for (int32_t k = 0; k < p->strands_used && k < static_cast<int32_t>(polytube_max_strands); ++k)
    if (p->strand_ptrs[k] != nullptr) draw_strand(p, p->strand_ptrs[k], distance, into_scene, alpha);
}

// Makes the functions kept private above reachable for the entity code, which calls them through
// this table. It has to be filled before a tube is created or drawn that way.
void polytube_draw_answers(actor_render_services& s) {
  s.polytube_create_shared_resources = polytube_create_shared_resources;
  s.polytube_create_mesh = create_mesh;
  s.polytube_release_mesh = release_mesh;
  s.polytube_free_released_meshes = free_released_meshes;
  s.polytube_find_material = find_material;
  s.polytube_set_mesh_material = set_mesh_material;
  s.polytube_submit = polytube_submit;
  s.polytube_render_into_scene = render_into_scene;
  s.polytube_draw = polytube_draw_strands;
}

// Frees without asking whether a frame still uses the meshes, so call it only when the renderer
// has finished with them; free_released_meshes is the one that waits.
void polytube_free_all_released_meshes() {
  recursive_lock_guard guard(&released_lock);
  for (const released_mesh& r : released) destroy_mesh(r.mesh);
  released.clear();
}

uint32_t polytube_released_mesh_count() {
  recursive_lock_guard guard(&released_lock);
  return static_cast<uint32_t>(released.size());
}
