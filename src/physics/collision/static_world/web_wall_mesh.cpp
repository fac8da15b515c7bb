/*
 * Packs a vertex array and an index list into a single heap block, so one free gives back the
 * header, the vertices and the triangles together. The build counts the usable triangles first,
 * because the block's size depends on them, then takes the bounds, centre and radius from the
 * vertices and a normal from each kept triangle. The pointers in the header lead into the block
 * itself, so a mesh can't be moved by a plain byte copy.
 */
#include "physics/collision/static_world/web_wall_mesh.h"

#include <cmath>
#include <cstring>

#include "core/debug/debug.h"
#include "core/math/vector4.h"
#include "core/memory/heap.h"

namespace {
// Indices are kept in 16 bits.
constexpr uint32_t most_vertices = 65536;
}

bool web_wall_mesh_build(web_wall_mesh** owner, const vector3d* vertices, uint32_t vertex_count,
                         const uint32_t* triangles, uint32_t triangle_count) {
  *owner = nullptr;
  if (vertex_count == 0 || vertices == nullptr) return false;
  // Exactly 65536 vertices pass: the highest index is then 65535, which still fits a uint16_t.
  if (vertex_count > most_vertices) {
    debug_printf("web_wall_mesh_build: %u vertices, at most %u\n", vertex_count, most_vertices);
    return false;
  }
  uint32_t kept = 0;
  for (uint32_t t = 0; t < triangle_count; ++t) {
    const uint32_t* i = &triangles[t * 3];
    // The full 32-bit index is compared, before any narrowing: 0x10001 cut to 16 bits would pass
    // as vertex 1.
    if (i[0] < vertex_count && i[1] < vertex_count && i[2] < vertex_count) ++kept;
  }
  // For 4 vertices and 3 kept triangles this is 56 + 48 + 72 = 176 bytes.
  const size_t bytes = sizeof(web_wall_mesh) + sizeof(vector3d) * vertex_count + sizeof(web_wall_triangle) * kept;
  auto* block = static_cast<uint8_t*>(heap_alloc_aligned(bytes, 128));
  if (block == nullptr) return false;
  auto* mesh = reinterpret_cast<web_wall_mesh*>(block);
  mesh->vertices = reinterpret_cast<vector3d*>(block + sizeof(web_wall_mesh));
  mesh->vertex_count = vertex_count;
  mesh->triangles = reinterpret_cast<web_wall_triangle*>(block + sizeof(web_wall_mesh) + sizeof(vector3d) * vertex_count);
  mesh->triangle_count = kept;
  std::memcpy(mesh->vertices, vertices, sizeof(vector3d) * vertex_count);

  vector3d sum(0, 0, 0);
  mesh->min = mesh->max = vertices[0];
  for (uint32_t v = 0; v < vertex_count; ++v) {
    const vector3d& p = vertices[v];
    sum.x += p.x, sum.y += p.y, sum.z += p.z;
    mesh->min = vector3d(std::fmin(mesh->min.x, p.x), std::fmin(mesh->min.y, p.y), std::fmin(mesh->min.z, p.z));
    mesh->max = vector3d(std::fmax(mesh->max.x, p.x), std::fmax(mesh->max.y, p.y), std::fmax(mesh->max.z, p.z));
  }
  const float inverse = 1.0f / static_cast<float>(vertex_count);
  mesh->centre = vector3d(sum.x * inverse, sum.y * inverse, sum.z * inverse);
  // Needs the finished centre, hence a second pass. Squares are compared and the root is taken
  // once.
  float r2 = 0.0f;
  for (uint32_t v = 0; v < vertex_count; ++v) {
    const float dx = vertices[v].x - mesh->centre.x, dy = vertices[v].y - mesh->centre.y,
                dz = vertices[v].z - mesh->centre.z;
    r2 = std::fmax(r2, dx * dx + dy * dy + dz * dz);
  }
  mesh->radius = std::sqrt(r2);

  uint32_t out = 0;
  for (uint32_t t = 0; t < triangle_count; ++t) {
    const uint32_t* i = &triangles[t * 3];
    // Must stay the same test as in the counting pass; if it let more through, the writes would
    // run past the block.
    if (!(i[0] < vertex_count && i[1] < vertex_count && i[2] < vertex_count)) continue;
    web_wall_triangle& tri = mesh->triangles[out++];
    tri.index[0] = static_cast<uint16_t>(i[0]);
    tri.index[1] = static_cast<uint16_t>(i[1]);
    tri.index[2] = static_cast<uint16_t>(i[2]);
    tri.pad_6 = 0;
    const vector3d &a = vertices[i[0]], &b = vertices[i[1]], &c = vertices[i[2]];
    const vector4 ab(b.x - a.x, b.y - a.y, b.z - a.z, 0.0f), ac(c.x - a.x, c.y - a.y, c.z - a.z, 0.0f);
    // The cross product ab x ac, so the vertex order picks the side: (0,0,0), (2,0,0), (0,2,0)
    // gives (0,0,4) and the normal +z.
    const vector4 n = vector4_normalize3(
        vector4(ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x, 0.0f));
    tri.normal = vector3d(n.x, n.y, n.z);
    tri.zero = 0.0f;
  }
  *owner = mesh;
  return true;
}

void web_wall_mesh_release(web_wall_mesh** owner) {
  if (*owner != nullptr) heap_free(*owner);
  *owner = nullptr;
}
