/*
 * Builds run-time meshes in the frame arena, with geometry in ranges cut from two shared dynamic
 * buffers, and destroys meshes made with the aligned allocator. A caller makes a mesh with empty
 * slots, makes a section, fills its ranges between lock and unlock, and puts it into a slot. Two
 * file-wide cursors record how far each buffer is handed out; they move under render_list_lock.
 * Arena meshes must not go to nglDestroyMesh, which frees each block.
 */
#include "render/ngl/meshes/ngl_mesh.h"

#include <cstring>

#include "core/memory/heap.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache.h"

namespace {

constexpr float infinite = 1e32f;

// The frame's write positions in the two dynamic buffers: they wrap to 0
// when a request does not fit the rest, and are never reset otherwise.
uint32_t index_cursor = 0;   // bytes
// Counted in bytes, not vertices, because sections with different strides share the buffer.
uint32_t vertex_cursor = 0;  // bytes

void set_infinite_bounds(ngl_float4& sphere, ngl_float4& extents) {
  sphere = {0.0f, 0.0f, 0.0f, infinite};
  extents = {infinite, infinite, infinite, 0.0f};
}

}  // namespace

bool nglMeshUnusedSincePreviousFrame(const nglMesh* mesh) {
  // With last_frame 10 the answer is false at counter 11 and true at 12. The 64-bit sum keeps the
  // + 1 from overflowing.
  return static_cast<int64_t>(mesh->last_frame) + 1 < static_cast<int64_t>(ngl_present_counter());
}

nglMesh* nglCreateMesh(uint32_t flags, uint32_t section_count) {
  // Held over both allocations and the set-up; the arena is shared.
  recursive_lock_guard guard(&render_list_lock);
  auto* mesh = static_cast<nglMesh*>(render_list_alloc(sizeof(nglMesh), 16));
  if (mesh == nullptr) return nullptr;
  nglMeshSectionSlot* slots = nullptr;
  if (section_count != 0) {
    slots = static_cast<nglMeshSectionSlot*>(render_list_alloc(section_count * sizeof(nglMeshSectionSlot), 4));
    // The mesh's bytes simply stay in the arena until its reset; there is nothing to free.
    if (slots == nullptr) return nullptr;
    std::memset(slots, 0, section_count * sizeof(nglMeshSectionSlot));
  }
  std::memset(static_cast<void*>(mesh), 0, sizeof *mesh);
  mesh->flags = flags | ngl_mesh_run_time;
  mesh->section_count = section_count;
  mesh->sections = slots;
  set_infinite_bounds(mesh->sphere, mesh->extents);
  // Marks a mesh not yet added to any scene.
  mesh->last_frame = -1;
  return mesh;
}

nglMeshSection* nglCreateMeshSection(uint32_t primitive_type, uint32_t index_count, uint32_t vertex_count,
                                     nglVertexFormat* format) {
  IDirect3DIndexBuffer9* indices = ngl_dynamic_index_buffer();
  IDirect3DVertexBuffer9* vertices = ngl_dynamic_vertex_buffer();
  // Capacities in bytes; the index heap's size counts 16-bit indices.
  const uint64_t index_capacity = static_cast<uint64_t>(nglGetHeapSize(1)) * 2;
  const uint64_t vertex_capacity = nglGetHeapSize(2);
  // Without a format the section takes no vertex bytes, and the rounding below must skip the
  // division by zero.
  const uint32_t stride = format != nullptr ? format->stride : 0;
  // In 32 bits, 0x80000000 indices times 2 would wrap to 0 and pass the capacity check.
  const uint64_t index_bytes = static_cast<uint64_t>(index_count) * 2;
  const uint64_t vertex_bytes = static_cast<uint64_t>(vertex_count) * stride;
  // A request no buffer could hold would overrun it whatever the cursor.
  if (indices == nullptr || vertices == nullptr || index_capacity == 0 || vertex_capacity == 0 ||
      index_bytes > index_capacity || vertex_bytes > vertex_capacity)
    return nullptr;
  recursive_lock_guard guard(&render_list_lock);
  auto* section = static_cast<nglMeshSection*>(render_list_alloc(sizeof(nglMeshSection), 16));
  // Leaves before the cursors move, so a failed request uses up no buffer space.
  if (section == nullptr) return nullptr;
  std::memset(static_cast<void*>(section), 0, sizeof *section);
  set_infinite_bounds(section->sphere, section->extents);
  section->index_size = 2;
  section->last_word = -1;

  uint64_t index_offset = index_cursor;
  // With capacity 1000 and cursor 900, a request for 200 bytes starts at 0 and leaves the cursor
  // at 200. The size check above guarantees that it fits there.
  if (index_offset + index_bytes > index_capacity) index_offset = 0;
  index_cursor = static_cast<uint32_t>(index_offset + index_bytes);

  uint64_t vertex_offset = vertex_cursor;
  // Rounds up to a whole number of vertices: cursor 100 with stride 32 becomes 128. The fit is
  // tested after this, since rounding may push the request past the end; offset 0 is aligned for
  // any stride.
  if (stride != 0) vertex_offset = (vertex_offset + stride - 1) / stride * stride;
  if (vertex_offset + vertex_bytes > vertex_capacity) vertex_offset = 0;
  vertex_cursor = static_cast<uint32_t>(vertex_offset + vertex_bytes);

  section->index_buffer = indices;
  section->index_offset = static_cast<uint32_t>(index_offset);
  section->index_count = index_count;
  section->vertex_buffer = vertices;
  section->vertex_offset = static_cast<uint32_t>(vertex_offset);
  section->vertex_count = vertex_count;
  section->vertex_stride = stride;
  section->vertex_format = format;
  section->primitive_type = primitive_type;
  return section;
}

void nglMeshAddSection(nglMesh* mesh, nglMeshSection* section, nglMaterial* material, uint32_t slot_flags) {
  if (mesh == nullptr || section == nullptr) return;
  for (uint32_t i = 0; i < mesh->section_count; ++i) {
    nglMeshSectionSlot& slot = mesh->sections[i];
    // A null section is what marks a slot as free. If none is, the section's material stays
    // unchanged too.
    if (slot.section != nullptr) continue;
    slot.section = section;
    slot.slot_flags = slot_flags;
    section->material = material;
    return;
  }
}

void nglMeshSetSphere(nglMesh* mesh, const vector3d& centre, float radius) {
  mesh->sphere = {centre.x, centre.y, centre.z, radius};
}

void* nglMeshSectionLockIndices(nglMeshSection* section) {
  // Starts null and the result of Lock is not read, so a null return is the caller's only sign of
  // failure.
  void* data = nullptr;
  section->index_buffer->Lock(section->index_offset, section->index_count * section->index_size, &data, 0);
  return data;
}

void* nglMeshSectionLockVertices(nglMeshSection* section) {
  void* data = nullptr;
  // Locks just this section's range; the rest of the shared buffer belongs to other sections.
  section->vertex_buffer->Lock(section->vertex_offset, section->vertex_count * section->vertex_stride, &data, 0);
  return data;
}

void nglMeshSectionUnlockIndices(nglMeshSection* section) { section->index_buffer->Unlock(); }
void nglMeshSectionUnlockVertices(nglMeshSection* section) { section->vertex_buffer->Unlock(); }

void nglDestroyMesh(nglMesh* mesh) {
  if (mesh == nullptr) return;
  // A first pass only looks for owned sections, so that the device is unbound once, before any
  // buffer is released.
  bool owns = false;
  for (uint32_t i = 0; i < mesh->section_count; ++i)
    if (mesh->sections[i].slot_flags != 0 && mesh->sections[i].section != nullptr) owns = true;
  // The device may still hold this frame's or the last frame's bindings.
  if (owns && !nglMeshUnusedSincePreviousFrame(mesh) && nglDevice != nullptr) nglUnbindDeviceState();
  for (uint32_t i = 0; i < mesh->section_count; ++i) {
    nglMeshSectionSlot& slot = mesh->sections[i];
    // A section with zero slot_flags is borrowed: neither its buffers nor its memory is touched.
    if (slot.slot_flags == 0 || slot.section == nullptr) continue;
    if (slot.section->index_buffer != nullptr) slot.section->index_buffer->Release();
    if (slot.section->vertex_buffer != nullptr) slot.section->vertex_buffer->Release();
    // Last for the section, since the buffer pointers released above are read from it.
    aligned_free(slot.section);
  }
  // Freed before the mesh, which holds the pointer to the array.
  aligned_free(mesh->sections);
  aligned_free(mesh);
}

void nglMakeYFlipMatrix(matrix4x4& out) {
  out.set_identity();
  // Turns (x, y, z) into (x, -y, z), which also reverses triangle winding.
  out.m[1][1] = -1.0f;
}
