#pragma once
// Meshes: the renderer's unit of geometry, a named record of sections, each
// one draw call with its own material. Loaded meshes lie in pack data as the
// records below (pointers fixed up in place by the pack loader, device
// buffers made when the pack loads); run-time meshes are the same records
// built in the frame arena over the frame's dynamic buffers.
//
// Every layout here is a byte image of pack data: do not reorder.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/strings/named_hash.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/device/ngl_state_cache.h"

struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
class nglMaterial;
class nglGeometryShader;
struct nglFXEffect;

// Four floats without the 16-byte alignment of vector4: pack records are
// only 4-aligned.
struct ngl_float4 {
  float x, y, z, w;
};
static_assert(sizeof(ngl_float4) == 16 && alignof(ngl_float4) == 4);

// A section: one draw call.
struct nglMeshSection {
  ngl_float4 sphere;   // 0: centre x, y, z and radius, mesh space
  ngl_float4 extents;  // 16: 1e32, 1e32, 1e32, 0 in run-time sections
  nglMaterial* material;  // 32: null in the data = the default material
  const uint16_t* bones;  // 36: palette order
  uint32_t bone_count;    // 40
  union {                 // 44
    void* vertex_data;                     // in the data: the vertex bytes
    IDirect3DVertexBuffer9* vertex_buffer;  // after set-up, and run-time sections
  };
  uint32_t vertex_offset;  // 48: bytes into the buffer (0 loaded)
  uint32_t vertex_count;   // 52
  uint32_t vertex_stride;  // 56
  union {                  // 60
    void* index_data;                     // in the data: the index bytes, or null
    IDirect3DIndexBuffer9* index_buffer;  // after set-up, and run-time sections
  };
  uint32_t index_offset;  // 64: bytes
  uint32_t index_count;   // 68: 0 = drawn without indices
  uint32_t index_size;    // 72: 2 or 4
  nglVertexFormat* vertex_format;  // 76
  uint32_t primitive_type;         // 80: a Direct3D primitive type
  int32_t last_word;               // 84: -1 in run-time sections
  uint32_t spare[2];               // 88
};
static_assert(sizeof(nglMeshSection) == 96);
static_assert(offsetof(nglMeshSection, extents) == 16);
static_assert(offsetof(nglMeshSection, material) == 32);
static_assert(offsetof(nglMeshSection, bones) == 36);
static_assert(offsetof(nglMeshSection, bone_count) == 40);
static_assert(offsetof(nglMeshSection, vertex_buffer) == 44);
static_assert(offsetof(nglMeshSection, vertex_offset) == 48);
static_assert(offsetof(nglMeshSection, vertex_count) == 52);
static_assert(offsetof(nglMeshSection, vertex_stride) == 56);
static_assert(offsetof(nglMeshSection, index_buffer) == 60);
static_assert(offsetof(nglMeshSection, index_offset) == 64);
static_assert(offsetof(nglMeshSection, index_count) == 68);
static_assert(offsetof(nglMeshSection, index_size) == 72);
static_assert(offsetof(nglMeshSection, vertex_format) == 76);
static_assert(offsetof(nglMeshSection, primitive_type) == 80);
static_assert(offsetof(nglMeshSection, last_word) == 84);

// The vertex format record (its home is the state cache, which binds it).
static_assert(sizeof(nglVertexFormat) == 12);
static_assert(offsetof(nglVertexFormat, stride) == 0);
static_assert(offsetof(nglVertexFormat, elements) == 4);
static_assert(offsetof(nglVertexFormat, declaration) == 8);

// Bit 0 of slot_flags: the renderer made this section's device buffers and
// releases them when the mesh goes. A slot without a section is free.
constexpr uint32_t ngl_slot_owns_buffers = 0x1;
struct nglMeshSectionSlot {
  uint32_t slot_flags;
  nglMeshSection* section;
};
static_assert(sizeof(nglMeshSectionSlot) == 8);
static_assert(offsetof(nglMeshSectionSlot, section) == 4);

struct nglMesh;
// One level of detail: drawn from its switch distance on.
struct nglMeshLod {
  nglMesh* mesh;
  float switch_distance;
};
static_assert(sizeof(nglMeshLod) == 8);

// The skin: the rest data of each bone, 36 floats per bone; the palette
// reads the 4×4 matrix at float 16 of a bone's record.
struct nglMeshSkin {
  uint32_t bone_count;
  const float* rest;  // bone_count × 36 floats
};
static_assert(sizeof(nglMeshSkin) == 8);
constexpr uint32_t ngl_skin_rest_floats = 36;
constexpr uint32_t ngl_skin_rest_matrix = 16;

// Mesh flags the renderer sets; the other bits come from the data.
constexpr uint32_t ngl_mesh_on_device = 0x10000;
constexpr uint32_t ngl_mesh_run_time = 0x20000;
// Set by the entity drawing before a draw that carries instance data.
constexpr uint32_t ngl_mesh_instance_data_flag = 1u << 24;

// A name as loaded data holds it (the layout of named_hash, without its
// ownership of the text: loaded, arena and test meshes never free it).
struct ngl_mesh_name {
  char* text;  // null when only the hash is kept
  string_hash hash;
};
static_assert(sizeof(ngl_mesh_name) == sizeof(named_hash) && offsetof(ngl_mesh_name, hash) == 4);

struct nglMesh {
  ngl_mesh_name name;           // 0: text pointer, 4: hash (the registry key)
  uint32_t flags;               // 8
  uint32_t section_count;       // 12
  nglMeshSectionSlot* sections;  // 16
  const nglMeshSkin* skin;      // 20: null when not skinned
  uint32_t lod_count;           // 24
  const nglMeshLod* lods;       // 28: by increasing distance
  ngl_float4 sphere;            // 32: centre and radius, mesh space
  ngl_float4 extents;           // 48: scale of compressed positions
  void* pack;                   // 64: the package of a loaded mesh (run time)
  uint32_t stat_count;          // 68: added to the drawn-geometry statistic
  int32_t last_frame;           // 72: frame of the last add, -1 after loading (run time)
  uint8_t instance_byte;        // 76: cleared by the entity drawing before a draw
  uint8_t region_drawn;         // 77: set once the world's region mesh pass draws it
  uint8_t spare[2];
};
static_assert(sizeof(nglMesh) == 80);
static_assert(offsetof(nglMesh, flags) == 8);
static_assert(offsetof(nglMesh, section_count) == 12);
static_assert(offsetof(nglMesh, sections) == 16);
static_assert(offsetof(nglMesh, skin) == 20);
static_assert(offsetof(nglMesh, lod_count) == 24);
static_assert(offsetof(nglMesh, lods) == 28);
static_assert(offsetof(nglMesh, sphere) == 32);
static_assert(offsetof(nglMesh, extents) == 48);
static_assert(offsetof(nglMesh, pack) == 64);
static_assert(offsetof(nglMesh, stat_count) == 68);
static_assert(offsetof(nglMesh, last_frame) == 72);

// A mesh about to be drawn with instance data: the flag set, the instance
// byte cleared.
inline void ngl_mesh_mark_instance_data(nglMesh* mesh) {
  if (mesh == nullptr) return;
  mesh->flags |= ngl_mesh_instance_data_flag;
  mesh->instance_byte = 0;
}

// The instance parameter block: optional, 48 bytes, given by the caller of
// nglListAddMesh; the first word is flags.
struct mesh_instance_record {
  uint32_t flags;
  uint32_t matrix_count;     // read by the shader kinds (the skinning matrix count)
  const matrix4x4* bones;    // the bone matrix array of the palette modes
  uint32_t lod_index;        // forced LOD, 1-based; 0 = the mesh itself
  float scale[4];            // x, y, z under ngl_instance_scaled; the fourth a word
  float depth_bias;          // for sorting effect nodes
  uint32_t kind_words[3];    // read by the shader kinds
};
static_assert(sizeof(mesh_instance_record) == 48);
static_assert(offsetof(mesh_instance_record, bones) == 8);
static_assert(offsetof(mesh_instance_record, lod_index) == 12);
static_assert(offsetof(mesh_instance_record, scale) == 16);
static_assert(offsetof(mesh_instance_record, depth_bias) == 32);

enum : uint32_t {
  ngl_instance_world_space = 0x1,  // the clip transform is the view-projection alone
  ngl_instance_scaled = 0x2,       // scale the axis rows; radius × the largest |scale|
  ngl_instance_bones_world = 0x4,  // palette R × B × U⁻¹
  ngl_instance_bones_rest = 0x8,   // palette R × B
  ngl_instance_bones = 0x10,       // palette B
  ngl_instance_no_cull = 0x20,
  ngl_instance_always_visible = 0x40,
  ngl_instance_forced_lod = 0x80,
  ngl_instance_small_sections = 0x100,  // cull sections small on screen
  ngl_instance_kept = 0x80000000u,      // the block outlives the frame
  // Any of 0x4 to 0x20 turns the frustum test off.
  ngl_instance_no_frustum_test = 0x3C,
};

// The names the entity drawing knows its bits by.
enum : uint32_t {
  mesh_instance_scaled = ngl_instance_scaled,
  mesh_instance_skinned = ngl_instance_bones_rest,
  mesh_instance_card = ngl_instance_always_visible,
  mesh_instance_fixed_lod = ngl_instance_forced_lod,
  mesh_instance_static = ngl_instance_small_sections,
  mesh_instance_highlight = 0x400,
};

// ---- instances ----

// Where level-of-detail distances are measured from: the current camera's
// position, set each frame by the camera's render-data update.
extern float ngl_lod_eye_position[4];
// The small-section test (ngl_instance_small_sections): drawn while the
// zoom-corrected squared distance is below the first; else skipped beyond
// the second times the section's squared radius.
extern float ngl_small_section_near;  // 2025 (45²)
extern float ngl_small_section_far;   // 8100 (90²)

// Adds one instance to the current scene: culls it, picks the level of
// detail, makes the instance node and the sections' nodes. Null for a null
// or empty mesh or a culled instance. `instance_data` points to the
// caller's pointer to its instance data record (null: the empty record).
nglMeshInstance* nglListAddMesh(nglMesh* mesh, const matrix4x4& local_to_world, const mesh_instance_record* params,
                                uint32_t* const* instance_data, uint32_t draw_kind);
// The same with draw kind 0 and the node's sort override set.
nglMeshInstance* nglListAddMeshSorted(nglMesh* mesh, const matrix4x4& local_to_world,
                                      const mesh_instance_record* params, uint32_t* const* instance_data,
                                      uint32_t sort_override);
// The instance node alone (culled, its level of detail chosen, counted as
// drawn): the caller makes the sections' nodes through their shaders'
// create_node. Null as nglListAddMesh.
nglMeshInstance* nglCreateMeshInstanceNode(nglMesh* mesh, const matrix4x4& local_to_world,
                                           const mesh_instance_record* params, uint32_t* const* instance_data);
// The same, but the geometry shader makes each section's node; no
// small-section test.
nglMeshInstance* nglListAddMeshGeometry(nglMesh* mesh, const matrix4x4& local_to_world,
                                        const mesh_instance_record* params, uint32_t* const* instance_data,
                                        nglGeometryShader* shader);

// ---- meshes ----

// nglGetMesh is with the other lookups by name (ngl_resources.h).
// Not added in this frame or the previous one.
bool nglMeshUnusedSincePreviousFrame(const nglMesh* mesh);

// Run-time meshes from the frame arena: flags get ngl_mesh_run_time, all
// slots free. Null on arena overflow.
nglMesh* nglCreateMesh(uint32_t flags, uint32_t section_count);
// A run-time section over the frame's dynamic buffers; null on arena
// overflow, without dynamic buffers, or for a request larger than a buffer.
nglMeshSection* nglCreateMeshSection(uint32_t primitive_type, uint32_t index_count, uint32_t vertex_count,
                                     nglVertexFormat* format);
// Into the first free slot; nothing when none is free.
void nglMeshAddSection(nglMesh* mesh, nglMeshSection* section, nglMaterial* material, uint32_t slot_flags);
void nglMeshSetSphere(nglMesh* mesh, const vector3d& centre, float radius);
void* nglMeshSectionLockIndices(nglMeshSection* section);
void* nglMeshSectionLockVertices(nglMeshSection* section);
void nglMeshSectionUnlockIndices(nglMeshSection* section);
void nglMeshSectionUnlockVertices(nglMeshSection* section);
// A mesh made with the aligned allocator: releases the buffers of owning
// slots, frees those sections, the slot array and the mesh.
void nglDestroyMesh(nglMesh* mesh);

// ---- loaded meshes ----

// The "MESH" (2) resource type of merged packages, registered with the
// renderer's other types: load checks the record against the package (a
// bad one is reported and not loaded), puts it on the device and registers
// it; unload undoes that.
void ngl_register_mesh_resource_type();
// Once per mesh (ngl_mesh_on_device): every slot owns its buffers, every
// section set up for its material's shader and put on the device.
void ngl_mesh_setup(nglMesh* mesh);
// The device buffers of the owning slots released; the flag cleared.
void ngl_mesh_release(nglMesh* mesh);
// A loaded section's device step: managed index and vertex buffers copied
// from the data replace the data pointers; the format's declaration.
void ngl_section_device_setup(nglMeshSection* section);

// ---- drawing ----

// Binds the vertex stream (the buffer field as the stream's object) and the
// index buffer through the state cache and issues the indexed draw; the
// index offset is in bytes of the index format.
void nglDrawIndexed(uint32_t primitive_type, uint32_t index_count, uint32_t index_offset,
                    IDirect3DIndexBuffer9* const* index_buffer, uint32_t index_format, uint32_t vertex_count,
                    uint32_t vertex_offset, IDirect3DVertexBuffer9* const* vertex_buffer, const nglVertexFormat* format);
// Indexed when the section has indices, else DrawPrimitive from start
// vertex 0 of its stream offset.
void nglRenderSection(nglMeshSection* section);
// The section's bone palette for the instance, from the start register,
// three registers per bone, at least one matrix; no more than `max_bones`
// (a skinned kind's palette registers end before its other constants).
void nglSetVertexShaderMatrix(uint32_t start_register, const nglMeshInstance* instance,
                              const nglMeshSection* section, uint32_t max_bones = ~0u);
// The palette of the effect parameter setters: the same modes into the
// effect bone-array storage, one 4×3 matrix (three registers) per bone; a
// section without bones writes local_to_world transposed twice and records
// 2. The storage holds what the 256 vertex-shader registers can.
constexpr uint32_t ngl_vs_register_count = 256;
constexpr uint32_t ngl_fx_bone_capacity = ngl_vs_register_count / 3;
// Sized as the whole vertex-shader register file, four floats a register,
// since effect bindings may read any register range of it.
extern float ngl_fx_bone_array[ngl_vs_register_count * 4];
extern uint32_t ngl_fx_bone_count;
void nglFXComputeBonePalette(const nglMeshInstance* instance, const nglMeshSection* section, nglFXEffect* effect);
// diag(1, -1, 1, 1).
void nglMakeYFlipMatrix(matrix4x4& out);
