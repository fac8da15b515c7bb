#pragma once
// The morph geometry shader and the geometry-shader vertex buffer.
//
// Morphing runs on the processor: for each morphed section of an instance
// the morph geometry shader makes a node that writes the morphed vertex
// elements into a range of a shared per-frame vertex buffer, binds it as
// stream 1 beside the section's own stream 0 and lets the section's effect
// node draw. The buffer is two managed vertex buffers used in turn, one per
// frame, so the one filled now is not the one the device may still read.

#include <cstdint>

#include "render/ngl/shaders/ngl_shader.h"

struct _D3DVERTEXELEMENT9;  // the tag of D3DVERTEXELEMENT9
struct IDirect3DVertexDeclaration9;
struct nglVertexBuffer;
struct nglMorphSet;
struct nglMorphWeights;
struct nglMorphGroup;

// ---- the geometry-shader vertex buffer --------------------------------------

// A range of the frame's buffer (80 bytes; the ring of them is 128-aligned).
struct nglGeometryRange {
  uint32_t block;     // 0: inside the frame's buffer
  uint32_t start;     // byte offset in the buffer
  uint32_t capacity;  // of the buffer
  nglVertexBuffer* buffer;  // the buffer the range lies in (null without a device)
  uint32_t locked;          // 1 while `write` is valid
  uint32_t buffer_size;
  uint8_t* write;  // the locked range, null for size 0 or without a device
  uint32_t size;
  uint32_t caller_a;  // the morph node asks with its own address
  uint32_t caller_b;  // and the section's index
  uint8_t cleared;
  uint8_t spare[39];
};
static_assert(sizeof(nglGeometryRange) == 80);

// Process-wide sizes, read when the buffers are made.
extern uint32_t ngl_geometry_buffer_size;   // 98,304
extern uint32_t ngl_geometry_range_count;   // 1,024

// A range of `size` bytes whose start is a multiple of `alignment`, locked
// for writing; null when the alignment is 0 or the frame's buffer is used
// up ("Ran out of geometry shader vertex buffer memory.  Increase size in
// ngl_geometryshader.cpp."; every later request of the frame fails too).
// The second argument is not read. Safe from any thread.
nglGeometryRange* nglGeometryBufferAllocate(uint32_t size, uint32_t unused, uint32_t alignment, uint32_t caller_a,
                                            uint32_t caller_b);
// Ends the range's write lock; a draw reads it only after this.
void nglGeometryBufferUnlock(nglGeometryRange* range);

// The start-up entry's work: the two buffers (when there is a device), the
// ring and its lock. The shut-down releases them.
void ngl_geometry_buffer_create();
void ngl_geometry_buffer_release();
// The frame start: the other buffer becomes current, allocator, ring index
// and byte count start again (ranges a caller left locked are unlocked).
void ngl_geometry_buffer_frame_begin();
// Bytes handed out in this frame.
uint32_t ngl_geometry_buffer_frame_bytes();
// The buffer of this frame (null before create or without a device).
nglVertexBuffer* ngl_geometry_buffer_current();

// The start-up list's entry of the morph code (ngl_shader_kinds.cpp links
// it after the morph geometry shader): the buffers, and the morph sets'
// resource type. The shut-down releases the buffers (the resource code's
// shut-down unregisters the type with the others).
extern tlInitListFunction ngl_geometry_buffer_entry;
void ngl_geometry_shader_shut_down();

// ---- vertex elements --------------------------------------------------------

// Bytes of one element of a declaration type; 0 for unknown types.
uint32_t nglDeclTypeSize(uint32_t type);
// Reads one element of the type at *read into out (only the components the
// type has; integer types as integers converted to float) and moves *read
// past it. An unknown type reads nothing.
void nglDecodeVertexElement(const uint8_t** read, float* out, uint32_t type);
// (value − centre) / extents × 32767 for x, y and z and w × 32767, each
// truncated towards zero and held to the 16-bit range.
void ngl_encode_short4n(int16_t out[4], const float value[4], const float centre[3], const float extents[3]);

// The morphing declaration of a section: its element list with every
// element that `morphed` names (usage and usage index) moved to stream 1 at
// running offsets: stream-0 elements first, then the stream-1 ones, then
// the end marker. `out` has room for 65 elements. Answers the stream-1
// stride (0 when nothing moved or the list has no end marker within 64
// elements).
uint32_t ngl_morph_declaration(const _D3DVERTEXELEMENT9* elements, const nglMorphGroup& morphed,
                               _D3DVERTEXELEMENT9* out);

// What the morph of one section reads and where it writes.
struct ngl_morph_job {
  const nglMorphSet* set;
  const nglMorphWeights* weights;
  uint32_t section_index;
  const uint8_t* vertices;  // the section's own vertices (null: not readable)
  uint32_t vertex_stride;
  uint32_t vertex_count;
  const _D3DVERTEXELEMENT9* elements;     // the section's element list
  const _D3DVERTEXELEMENT9* declaration;  // from ngl_morph_declaration
  uint32_t stride;                        // its stream-1 stride
  float centre[3];                        // the mesh's sphere centre
  float extents[3];                       // the mesh's extents
  uint8_t* out;                           // vertex_count × stride bytes
};
// Writes the stream-1 vertices. SHORT4N elements get the base (the
// section's values when the entry asks, else zero) plus each active
// target's deltas times its weight (sparse deltas × 0.001 more); elements
// stored otherwise get the section's own bytes unchanged.
void ngl_morph_compute(const ngl_morph_job& job);

// ---- the shader and its node ------------------------------------------------

class nglMorphGeometryShader final : public nglGeometryShader {
 public:
  void init() override;
  const named_hash* get_name() override;
  void create_node(nglMeshInstance* instance, nglMeshSection* section, uint32_t draw_kind) override;
};
extern nglMorphGeometryShader ngl_morph_geometry_shader;

// The node of one morphed section (36 bytes, frame arena).
class nglGeometryShaderNode : public nglRenderNode {};

class nglMorphGeometryShaderNode final : public nglGeometryShaderNode {
 public:
  void render() override;
  int describe(char* buffer, int size) override;  // "nglMorphGeometryShaderNode"
  void get_sort_key(nglSortInfo* out) override;   // the inner node's

  nglMeshInstance* instance = nullptr;
  nglRenderNode* inner_node = nullptr;  // the effect node drawing section_copy
  nglMeshSection* section_copy = nullptr;
  nglMeshSection* section = nullptr;  // as the mesh holds it
  uint32_t section_index = 0;
  nglGeometryRange* range = nullptr;  // this frame's
};
static_assert(sizeof(nglMorphGeometryShaderNode) == 36);
