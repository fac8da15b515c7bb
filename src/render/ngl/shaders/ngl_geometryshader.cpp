/*
 * Draws morphed mesh sections by computing their vertices on the processor and feeding them to the
 * section's usual effect as a second vertex stream. create_node wraps the effect's node in a morph
 * node; when that renders, it splits the declaration, takes a range of the frame's buffer, fills
 * it through ngl_morph_compute, unlocks it, binds it as stream 1 and runs the inner node. The
 * ranges come from one allocator in g, which has to be created first and is restarted at each
 * frame begin. ngl_morph_declaration and ngl_morph_compute must lay out the moved elements in the
 * same order.
 */
#include "render/ngl/shaders/ngl_geometryshader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/meshes/ngl_morph.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "win32/win_kernel.h"

// The morphed sections of a frame share these bytes: 1,000 vertices at a stride of 8 take 8,000.
// Leave the value alone once the buffers exist, since frame begin takes the allocator's capacity
// from it again while the device buffers keep the size they were created with.
uint32_t ngl_geometry_buffer_size = 98304;
uint32_t ngl_geometry_range_count = 1024;

// ---- the geometry-shader vertex buffer --------------------------------------

namespace {

// The cursor, block and ring index restart every frame, and a block above 0 marks the frame's
// buffer as used up. Ring entries are handles recycled in turn, so a range pointer must not be
// kept past its frame.
struct geometry_buffer {
  nglVertexBuffer buffers[2] = {};
  uint32_t current = 0;
  // The allocator: block index, cursor, capacity.
  uint32_t block = 0;
  uint32_t cursor = 0;
  uint32_t capacity = 0;
  nglGeometryRange* ring = nullptr;
  uint32_t ring_count = 0;
  uint32_t next = 0;
  uint32_t bytes = 0;
  CRITICAL_SECTION lock = {};
  bool lock_made = false;
};
geometry_buffer g;

// Holds g.lock for a scope. The critical section must already be initialised, which is why callers
// test lock_made first. Copying is barred because a second destructor would leave the section
// twice.
class guard {
 public:
  guard() { EnterCriticalSection(&g.lock); }
  ~guard() { LeaveCriticalSection(&g.lock); }
  guard(const guard&) = delete;
  guard& operator=(const guard&) = delete;
};

// Clears locked along with the device lock, so a second call on the same range does nothing. That
// lets frame begin and release sweep the whole ring, including entries not handed out yet, which
// are zeroed at creation.
void unlock_range(nglGeometryRange* range) {
  if (range->locked == 0) return;
  if (range->buffer != nullptr && range->buffer->d3d_buffer != nullptr) range->buffer->d3d_buffer->Unlock();
  range->locked = 0;
  range->write = nullptr;
}

uint64_t aligned_start(uint64_t cursor, uint32_t alignment) { return (cursor + alignment + 1) / alignment * alignment; }

}  // namespace

void ngl_geometry_buffer_create() {
  // A start-up walk run again (tests without a device, then with one) keeps
  // what exists and makes what is missing.
  if (!g.lock_made) {
    InitializeCriticalSection(&g.lock);
    g.lock_made = true;
  }
  if (g.ring == nullptr) {
    g.ring_count = ngl_geometry_range_count;
    g.ring = static_cast<nglGeometryRange*>(aligned_alloc(g.ring_count * sizeof(nglGeometryRange), 128, 0));
    if (g.ring != nullptr) std::memset(g.ring, 0, g.ring_count * sizeof(nglGeometryRange));
  }
  if (nglDevice != nullptr)
    for (nglVertexBuffer& b : g.buffers)
      if (b.d3d_buffer == nullptr)
        nglDevice->CreateVertexBuffer(ngl_geometry_buffer_size, 0, 0, D3DPOOL_MANAGED, &b.d3d_buffer, nullptr);
  g.current = 0;
  g.block = 0;
  g.cursor = 0;
  g.capacity = ngl_geometry_buffer_size;
  g.next = 0;
  g.bytes = 0;
}

void ngl_geometry_buffer_release() {
  // Ranges are unlocked first, while their buffers still exist. Once lock_made is false, later
  // allocate and frame-begin calls return at once.
  if (g.ring != nullptr)
    for (uint32_t i = 0; i < g.ring_count; ++i) unlock_range(&g.ring[i]);
  for (nglVertexBuffer& b : g.buffers) {
    if (b.d3d_buffer != nullptr) b.d3d_buffer->Release();
    b.d3d_buffer = nullptr;
  }
  aligned_free(g.ring);
  g.ring = nullptr;
  g.ring_count = 0;
  if (g.lock_made) {
    DeleteCriticalSection(&g.lock);
    g.lock_made = false;
  }
}

void ngl_geometry_buffer_frame_begin() {
  if (!g.lock_made) return;
  guard held;
  if (g.ring != nullptr)
    for (uint32_t i = 0; i < g.ring_count; ++i) unlock_range(&g.ring[i]);
  // Creation leaves current at 0, so the first frame begun writes buffer 1, the next buffer 0.
  g.current ^= 1u;
  g.block = 0;
  g.cursor = 0;
  g.capacity = ngl_geometry_buffer_size;
  g.next = 0;
  g.bytes = 0;
}

uint32_t ngl_geometry_buffer_frame_bytes() { return g.bytes; }

nglVertexBuffer* ngl_geometry_buffer_current() {
  return g.buffers[g.current].d3d_buffer != nullptr ? &g.buffers[g.current] : nullptr;
}

nglGeometryRange* nglGeometryBufferAllocate(uint32_t size, uint32_t, uint32_t alignment, uint32_t caller_a,
                                            uint32_t caller_b) {
  if (alignment == 0) {
    // Callers pass the vertex stride; 0 would divide by zero.
    debug_printf("nglGeometryBufferAllocate: alignment 0 refused.\n");
    return nullptr;
  }
  if (!g.lock_made) return nullptr;
  nglGeometryRange* range = nullptr;
  {
    guard held;
    if (g.ring == nullptr) return nullptr;
    uint32_t index = g.next;
    range = &g.ring[index];
    g.next = index + 1 < g.ring_count ? index + 1 : 0;
    // Computed in 64 bits so that a huge size cannot wrap around and pass the capacity test.
    uint64_t start = aligned_start(g.cursor, alignment);
    uint64_t end = start + size;
    // A request that does not fit leaves block above 0 until the next frame begin, so later
    // requests are refused even if they are small enough for the bytes left.
    if (end > g.capacity) {
      ++g.block;
      start = aligned_start(0, alignment);
      end = start + size;
    }
    g.cursor = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
    if (g.block > 0) {
      // Hands the ring slot back, since no range was made from it.
      g.next = index;
      range = nullptr;
    } else {
      range->block = g.block;
      range->start = static_cast<uint32_t>(start);
      range->capacity = g.capacity;
      range->buffer = ngl_geometry_buffer_current();
      range->locked = 0;
      range->buffer_size = ngl_geometry_buffer_size;
      range->size = size;
      range->write = nullptr;
      // A range of size 0, or one without a device buffer, is still returned, with locked 0 and
      // write null. A non-null result therefore does not mean that there is memory to write to.
      if (size != 0 && range->buffer != nullptr) {
        void* at = nullptr;
        if (range->buffer->d3d_buffer->Lock(range->start, size, &at, 0) == D3D_OK && at != nullptr) {
          range->write = static_cast<uint8_t*>(at);
          range->locked = 1;
        }
      }
      g.bytes += size;
      range->caller_a = caller_a;
      range->caller_b = caller_b;
      range->cleared = 0;
    }
  }
  if (range == nullptr)
    debug_printf("Ran out of geometry shader vertex buffer memory.  Increase size in ngl_geometryshader.cpp.");
  return range;
}

void nglGeometryBufferUnlock(nglGeometryRange* range) {
  if (range == nullptr || !g.lock_made) return;
  guard held;
  unlock_range(range);
}

namespace {
void geometry_shader_start_up() {
  ngl_geometry_buffer_create();
  ngl_morph_register_type();
}
}  // namespace

constinit tlInitListFunction ngl_geometry_buffer_entry(geometry_shader_start_up);

void ngl_geometry_shader_shut_down() { ngl_geometry_buffer_release(); }

// ---- vertex elements --------------------------------------------------------

namespace {

// The packed types the stand-in's header leaves out.
constexpr uint32_t D3DDECLTYPE_USHORT2N = 11, D3DDECLTYPE_USHORT4N = 12, D3DDECLTYPE_UDEC3 = 13,
                   D3DDECLTYPE_DEC3N = 14;

// Rebuilds a 16-bit float from 1 sign, 5 exponent and 10 mantissa bits. 0x3C00 has exponent 15 and
// mantissa 0, so it gives 1024 × 2^(15 − 25) = 1.0. Exponent 0 has no hidden bit, so 0x0001 gives
// 2^-24; exponent 31 is infinity, or NaN when the mantissa is not 0.
float half_to_float(uint16_t h) {
  uint32_t sign = (h >> 15) & 1u;
  int32_t exponent = (h >> 10) & 0x1F;
  uint32_t mantissa = h & 0x3FFu;
  float value;
  if (exponent == 0)
    value = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31)
    value = mantissa == 0 ? INFINITY : NAN;
  else
    value = std::ldexp(static_cast<float>(mantissa | 0x400u), exponent - 25);
  return sign ? -value : value;
}

template <class T>
void read_ints(const uint8_t* at, float* out, int count) {
  for (int i = 0; i < count; ++i) {
    T v;
    std::memcpy(&v, at + i * sizeof(T), sizeof(T));
    out[i] = static_cast<float>(v);
  }
}

// Expects a value already masked to 10 bits: 0x1FF stays 511, 0x200 becomes -512 and 0x3FF becomes
// -1.
int32_t signed10(uint32_t bits) { return (bits & 0x200u) ? static_cast<int32_t>(bits) - 1024 : static_cast<int32_t>(bits); }

}  // namespace

uint32_t nglDeclTypeSize(uint32_t type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1:
      return 4;
    case D3DDECLTYPE_FLOAT2:
      return 8;
    case D3DDECLTYPE_FLOAT3:
      return 12;
    case D3DDECLTYPE_FLOAT4:
      return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2:
      return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4:
      return 8;
    default:
      return 0;
  }
}

// Normalised types are not divided down: 32767 in a SHORT4N comes out as 32767.0, and
// ngl_morph_compute does the division for the base itself. Components the type lacks keep what out
// held, so callers that use all four clear them first.
void nglDecodeVertexElement(const uint8_t** read, float* out, uint32_t type) {
  const uint8_t* at = *read;
  switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
      std::memcpy(out, at, nglDeclTypeSize(type));
      break;
    case D3DDECLTYPE_D3DCOLOR: {
      // Stored B, G, R, A; read as (R, G, B, A).
      out[0] = at[2];
      out[1] = at[1];
      out[2] = at[0];
      out[3] = at[3];
      break;
    }
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
      read_ints<uint8_t>(at, out, 4);
      break;
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
      read_ints<int16_t>(at, out, 2);
      break;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
      read_ints<int16_t>(at, out, 4);
      break;
    case D3DDECLTYPE_USHORT2N:
      read_ints<uint16_t>(at, out, 2);
      break;
    case D3DDECLTYPE_USHORT4N:
      read_ints<uint16_t>(at, out, 4);
      break;
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N: {
      uint32_t word;
      std::memcpy(&word, at, 4);
      for (int i = 0; i < 3; ++i) {
        // x lies in bits 0 to 9, y in 10 to 19 and z in 20 to 29; the top two bits are dropped.
        // 0x00100401 decodes to 1, 1, 1.
        uint32_t bits = (word >> (10 * i)) & 0x3FFu;
        out[i] = static_cast<float>(type == D3DDECLTYPE_DEC3N ? signed10(bits) : static_cast<int32_t>(bits));
      }
      break;
    }
    case D3DDECLTYPE_FLOAT16_2:
    case D3DDECLTYPE_FLOAT16_4: {
      int count = type == D3DDECLTYPE_FLOAT16_2 ? 2 : 4;
      for (int i = 0; i < count; ++i) {
        uint16_t h;
        std::memcpy(&h, at + 2 * i, 2);
        out[i] = half_to_float(h);
      }
      break;
    }
    default:
      break;
  }
  *read = at + nglDeclTypeSize(type);
}

namespace {

// NaN is caught first because it would fail both range tests and reach the integer cast, which is
// undefined for it. -1.9 gives -1 and 40000 gives 32767.
int16_t to_short(float v) {
  // Truncation towards zero; a value past the range keeps the nearest end
  // rather than wrapping to the far side of the mesh.
  if (!(v == v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

}  // namespace

// Reverses the base decoding in ngl_morph_compute. With centre 10 and extent 10, the value 15
// becomes 0.5 × 32767 = 16383.5 and is stored as 16383. An extent of 0, as in a flat mesh, stores
// 0 instead of dividing by it, and 0 decodes to the centre again.
void ngl_encode_short4n(int16_t out[4], const float value[4], const float centre[3], const float extents[3]) {
  for (int i = 0; i < 3; ++i)
    out[i] = extents[i] != 0.0f ? to_short((value[i] - centre[i]) / extents[i] * 32767.0f) : 0;
  out[3] = to_short(value[3] * 32767.0f);
}

// ---- the morphing declaration -----------------------------------------------

namespace {

constexpr uint32_t max_elements = 64;

bool is_end(const D3DVERTEXELEMENT9& e) {
  static const D3DVERTEXELEMENT9 end = D3DDECL_END();
  return std::memcmp(&e, &end, sizeof end) == 0;
}

// Elements before the end marker, or -1 when there is none within 64.
int32_t element_count(const D3DVERTEXELEMENT9* elements) {
  if (elements == nullptr) return -1;
  // The bound is inclusive: 64 elements may be followed by the marker at index 64, hence the 65
  // entries of the array in render.
  for (uint32_t i = 0; i <= max_elements; ++i)
    if (is_end(elements[i])) return static_cast<int32_t>(i);
  return -1;
}

// The index of the entry's element that this section element is, or -1.
int32_t morphed_index(const D3DVERTEXELEMENT9& e, const nglMorphGroup& morphed) {
  // Only stream-0 elements can move. The index found here also picks the element in each target's
  // group, so those groups must list their elements in the entry's order.
  if (e.Stream != 0) return -1;
  for (uint32_t i = 0; i < morphed.element_count; ++i)
    if (morphed.elements[i].usage == e.Usage && morphed.elements[i].usage_index == e.UsageIndex)
      return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

uint32_t ngl_morph_declaration(const D3DVERTEXELEMENT9* elements, const nglMorphGroup& morphed,
                               D3DVERTEXELEMENT9* out) {
  int32_t count = element_count(elements);
  if (count < 0) return 0;
  uint32_t n = 0;
  // Elements that stay keep their stream-0 offsets, so the section's own buffer and stride still
  // fit the new declaration.
  for (int32_t i = 0; i < count; ++i)
    if (morphed_index(elements[i], morphed) < 0) out[n++] = elements[i];
  // Moved elements are packed in list order: a SHORT4N followed by a DEC3N gets offsets 0 and 8
  // and a stride of 12.
  uint32_t offset = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (morphed_index(elements[i], morphed) < 0) continue;
    D3DVERTEXELEMENT9 moved = elements[i];
    moved.Stream = 1;
    moved.Offset = static_cast<WORD>(offset);
    offset += nglDeclTypeSize(moved.Type);
    out[n++] = moved;
  }
  out[n] = D3DDECL_END();
  return offset;
}

// ---- computing the morphed values -------------------------------------------

namespace {

struct float4 {
  float v[4];
};

// Adds one target's deltas of one element into the values.
void add_deltas(float4* values, uint32_t vertex_count, const nglMorphElement& delta, bool sparse, float weight) {
  if (delta.stream == nullptr) return;
  uint32_t size = nglDeclTypeSize(delta.delta_type);
  if (size == 0) return;
  const uint8_t* at = delta.stream;
  const uint8_t* end = delta.stream + delta.stream_size;
  if (!sparse) {
    for (uint32_t v = 0; v < vertex_count && at + size <= end; ++v) {
      float d[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      nglDecodeVertexElement(&at, d, delta.delta_type);
      for (int c = 0; c < 4; ++c) values[v].v[c] += d[c] * weight;
    }
    return;
  }
  // A sparse stream repeats a header of two 16-bit counts, run and gap, followed by run deltas.
  // With run 2 and gap 3, vertices 0 and 1 get deltas and the next header applies from vertex 5. A
  // weight of 0.5 multiplies the stored deltas by 0.0005.
  float scaled = weight * 0.001f;
  uint32_t v = 0;
  while (v < vertex_count && at + 4 <= end) {
    uint16_t run, gap;
    std::memcpy(&run, at, 2);
    std::memcpy(&gap, at + 2, 2);
    at += 4;
    // A run that would pass the vertex count ends the walk.
    if (static_cast<uint64_t>(v) + run > vertex_count) return;
    // Two zero counts end the stream; without this test the bytes behind them would be read as
    // further headers.
    if (run == 0 && gap == 0) return;
    for (uint32_t k = 0; k < run; ++k, ++v) {
      if (at + size > end) return;
      float d[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      nglDecodeVertexElement(&at, d, delta.delta_type);
      for (int c = 0; c < 4; ++c) values[v].v[c] += d[c] * scaled;
    }
    v += gap;
  }
}

}  // namespace

void ngl_morph_compute(const ngl_morph_job& job) {
  const nglMorphGroup* entry = ngl_morph_section_entry(job.set, job.section_index);
  if (entry == nullptr || job.out == nullptr) return;
  int32_t count = element_count(job.elements);
  if (count < 0) return;
  // Only vertices that both the section and the entry have are morphed. Any others get zeros when
  // the values are packed, so no output vertex is left unwritten.
  uint32_t vertex_count = job.vertex_count;
  if (ngl_morph_group_vertex_count(entry->word) < vertex_count)
    vertex_count = ngl_morph_group_vertex_count(entry->word);
  bool base_flag = (entry->word & ngl_morph_base_from_section) != 0;

  uint32_t out_offset = 0;
  for (int32_t i = 0; i < count; ++i) {
    const D3DVERTEXELEMENT9& element = job.elements[i];
    int32_t e = morphed_index(element, *entry);
    if (e < 0) continue;
    uint32_t type_size = nglDeclTypeSize(element.Type);
    // The offset advances for every moved element, including those merely copied. It is worked out
    // again here instead of being read from job.declaration, so the order must match
    // ngl_morph_declaration.
    uint32_t offset = out_offset;
    out_offset += type_size;
    // The section's own bytes of the element, when they lie inside its vertex.
    bool readable = job.vertices != nullptr && element.Offset + type_size <= job.vertex_stride;

    ngl_frame_arena_scope scratch;
    float4* values = nullptr;
    if (element.Type == D3DDECLTYPE_SHORT4N && vertex_count != 0)
      values = static_cast<float4*>(render_list_alloc(vertex_count * sizeof(float4), 16));
    if (values == nullptr) {
      // Not a compressed position (or no room to morph it): drawn as the
      // section stores it.
      for (uint32_t v = 0; v < job.vertex_count; ++v) {
        uint8_t* to = job.out + v * job.stride + offset;
        if (readable)
          std::memcpy(to, job.vertices + v * job.vertex_stride + element.Offset, type_size);
        else
          std::memset(to, 0, type_size);
      }
      continue;
    }

    for (uint32_t v = 0; v < vertex_count; ++v) {
      float4& value = values[v];
      // The base is brought into mesh units before deltas are added: raw 16383 with extent 10 and
      // centre 10 gives about 15. Without the flag the sum starts at zero, so the targets have to
      // supply the whole position.
      if (base_flag && readable) {
        const uint8_t* at = job.vertices + v * job.vertex_stride + element.Offset;
        float raw[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        nglDecodeVertexElement(&at, raw, D3DDECLTYPE_SHORT4N);
        for (int c = 0; c < 3; ++c) value.v[c] = raw[c] / 32767.0f * job.extents[c] + job.centre[c];
        value.v[3] = 1.0f;
      } else {
        value = float4{{0.0f, 0.0f, 0.0f, 0.0f}};
      }
    }
    if (job.weights != nullptr && job.weights->indices != nullptr && job.weights->weights != nullptr)
      for (uint32_t p = 0; p < job.weights->count; ++p) {
        // An index past the set, or a target without this section or element, is skipped instead
        // of read out of range. A target listed twice is added twice.
        uint32_t t = job.weights->indices[p];
        if (t >= job.set->target_count) continue;
        const nglMorphTarget& target = job.set->targets[t];
        if (job.section_index >= target.group_count) continue;
        const nglMorphGroup& group = target.groups[job.section_index];
        if (static_cast<uint32_t>(e) >= group.element_count) continue;
        add_deltas(values, vertex_count, group.elements[e], (target.flags & ngl_morph_sparse) != 0,
                   job.weights->weights[p]);
      }
    for (uint32_t v = 0; v < job.vertex_count; ++v) {
      int16_t packed[4] = {0, 0, 0, 0};
      if (v < vertex_count) ngl_encode_short4n(packed, values[v].v, job.centre, job.extents);
      std::memcpy(job.out + v * job.stride + offset, packed, sizeof packed);
    }
  }
}

// ---- the shader and its node ------------------------------------------------

constinit nglMorphGeometryShader ngl_morph_geometry_shader;

void nglMorphGeometryShader::init() {
  id = nglNextGeometryShaderId();
  nglRegisterShader(ngl_geometry_shader_registry, this);
}

const named_hash* nglMorphGeometryShader::get_name() {
  static const named_hash name(string_hash("test"));
  return &name;
}

namespace {

// The instance's morph data, or null.
nglMorphWeights* morph_data_of(const nglMeshInstance* instance) {
  uint32_t value = 0;
  if (instance == nullptr || !ngl_instance_value(instance->instance_data, ngl_instance_ids().morph, &value)) return nullptr;
  // The instance value is 32 bits wide and holds a pointer's bits, so this relies on 4-byte
  // pointers, as the header's size asserts do.
  return reinterpret_cast<nglMorphWeights*>(static_cast<uintptr_t>(value));
}

int32_t slot_index(const nglMesh* mesh, const nglMeshSection* section) {
  if (mesh == nullptr || mesh->sections == nullptr) return -1;
  // Matches by address, so it needs the mesh's own section; a copy would give -1. The node stores
  // the index for use at draw time.
  for (uint32_t i = 0; i < mesh->section_count; ++i)
    if (mesh->sections[i].section == section) return static_cast<int32_t>(i);
  return -1;
}

// The set's section table entry when it morphs this section of the instance.
const nglMorphGroup* morph_entry(const nglMeshInstance* instance, const nglMeshSection* section, int32_t index) {
  if (index < 0) return nullptr;
  nglMorphWeights* data = morph_data_of(instance);
  if (data == nullptr) return nullptr;
  const nglMorphGroup* entry = ngl_morph_section_entry(data->targets, static_cast<uint32_t>(index));
  // A set made for other geometry would walk its streams past this section.
  if (entry == nullptr || ngl_morph_group_vertex_count(entry->word) != section->vertex_count) return nullptr;
  return entry;
}

ngl_node_list* list_of_type(nglScene* scene, uint32_t type) {
  switch (type) {
    case 0:
      return &scene->opaque;
    case 1:
      return &scene->transparent;
    case 2:
      return &scene->refract;
    case 4:
      return &scene->highlight;
    default:
      return nullptr;  // the batched list draws effect nodes only
  }
}

}  // namespace

void nglMorphGeometryShader::create_node(nglMeshInstance* instance, nglMeshSection* section, uint32_t) {
  if (instance == nullptr || section == nullptr) return;
  nglMaterial* material = section->material != nullptr ? section->material : &ngl_default_material;
  nglShader* shader = material->shader;
  if (shader == nullptr) return;
  int32_t index = slot_index(instance->mesh, section);
  // Without morph data that fits this section, the effect draws the original section directly and
  // no copy is made.
  if (morph_entry(instance, section, index) == nullptr) {
    shader->create_node(instance, section, material);
    return;
  }
  void* at = render_list_alloc(sizeof(nglMorphGeometryShaderNode), 16);
  if (at == nullptr) return;
  auto* copy = static_cast<nglMeshSection*>(render_list_alloc(sizeof(nglMeshSection), 16));
  if (copy == nullptr) return;
  // render swaps the vertex format of the section the inner node draws. Doing that on a copy
  // leaves the mesh's own section untouched for whatever else draws it. The copy is shallow and
  // refers to the same buffers.
  std::memcpy(copy, section, sizeof(nglMeshSection));
  nglRenderNode* inner = shader->create_morph_node(instance, copy, material);
  if (inner == nullptr) return;  // only effect materials draw morphed sections
  auto* node = new (at) nglMorphGeometryShaderNode();
  node->instance = instance;
  node->inner_node = inner;
  node->section_copy = copy;
  node->section = section;
  node->section_index = static_cast<uint32_t>(index);
  nglSortInfo sort = {0, inner->key};
  node->get_sort_key(&sort);
  node->key = sort.key;
  nglScene* scene = ngl_scene_for_add("nglMorphGeometryShader::create_node");
  if (scene == nullptr) return;
  // The inner node's type picks the list, so a morphed transparent section is drawn among the
  // transparent ones. A type without a list here drops the node.
  if (ngl_node_list* list = list_of_type(scene, static_cast<nglShaderNode*>(inner)->get_list_type()))
    ngl_node_list_push(*list, node);
}

void nglMorphGeometryShaderNode::render() {
  range = nullptr;
  if (nglDevice == nullptr || inner_node == nullptr || section_copy == nullptr) return;
  // The weights are looked up again at draw time, so changes made since create_node take effect.
  // Each early return leaves the section undrawn for this frame.
  nglMorphWeights* data = morph_data_of(instance);
  const nglMorphGroup* entry = morph_entry(instance, section, static_cast<int32_t>(section_index));
  const nglVertexFormat* own = section_copy->vertex_format;
  if (data == nullptr || entry == nullptr || own == nullptr) return;

  D3DVERTEXELEMENT9 elements[65];
  uint32_t stride = ngl_morph_declaration(own->elements, *entry, elements);
  if (stride == 0) return;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  if (nglDevice->CreateVertexDeclaration(elements, &declaration) != D3D_OK || declaration == nullptr) return;
  // Passing the stride as the alignment makes the range start a whole number of vertices into the
  // buffer.
  range = nglGeometryBufferAllocate(section->vertex_count * stride, 0, stride,
                                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)), section_index);
  if (range == nullptr || range->buffer == nullptr) {
    nglGeometryBufferUnlock(range);
    declaration->Release();
    return;
  }

  // The section's own vertices, for the base and the elements copied as
  // they are; stream 0 is unbound while the range is written.
  nglDevice->SetStreamSource(0, nullptr, 0, 0);
  // The call above goes past nglStateCache, so its stream entries are reset by hand to keep them
  // from describing an older binding.
  for (ngl_stream_binding& s : nglStateCache.streams) s = {nullptr, 0};
  // Stays null when the vertices cannot be locked. The base then starts at zero and elements that
  // would be copied are written as zeros.
  void* own_vertices = nullptr;
  IDirect3DVertexBuffer9* source = section->vertex_buffer;
  uint32_t own_bytes = section->vertex_count * section->vertex_stride;
  if (source != nullptr && own_bytes != 0 &&
      source->Lock(section->vertex_offset, own_bytes, &own_vertices, D3DLOCK_READONLY) != D3D_OK)
    own_vertices = nullptr;
  const nglMesh* mesh = instance->mesh;
  ngl_morph_job job{data->targets,
                    data,
                    section_index,
                    static_cast<const uint8_t*>(own_vertices),
                    section->vertex_stride,
                    section->vertex_count,
                    own->elements,
                    elements,
                    stride,
                    {mesh->sphere.x, mesh->sphere.y, mesh->sphere.z},
                    {mesh->extents.x, mesh->extents.y, mesh->extents.z},
                    range->write};
  ngl_morph_compute(job);
  if (own_vertices != nullptr) source->Unlock();
  // The values are written: the draw may read the range now.
  nglGeometryBufferUnlock(range);

  // Two formats share one declaration: this one carries the stride of stream 1, and both carries
  // the section's own stride for stream 0. They are locals, so section_copy must get its old
  // format back before this returns.
  nglVertexFormat morphed = {stride, elements, declaration};
  nglSetVertexStream(range->buffer, &morphed, range->start, 1);
  nglVertexFormat both = {own->stride, elements, declaration};
  section_copy->vertex_format = &both;
  inner_node->render();
  // Marks the cached streams and declaration as unknown so that the next draw sets its own. The
  // declaration is released below, and a later one could be created at the same address.
  for (ngl_stream_binding& s : nglStateCache.streams) s = {reinterpret_cast<const void*>(ngl_state_invalid), 0};
  nglStateCache.declaration = ngl_state_invalid;
  nglDevice->SetStreamSource(1, nullptr, 0, 0);
  section_copy->vertex_format = const_cast<nglVertexFormat*>(own);
  declaration->Release();
}

int nglMorphGeometryShaderNode::describe(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  int n = std::snprintf(buffer, static_cast<size_t>(size), "nglMorphGeometryShaderNode");
  // snprintf answers the full length even when it cuts the text. For size 10 it answers 26, and
  // this returns 9, the characters really written.
  return n < size ? n : size - 1;
}

void nglMorphGeometryShaderNode::get_sort_key(nglSortInfo* out) {
  // The morph node sorts exactly where its inner node would. Without one, out keeps the caller's
  // values, which create_node seeds from the inner key.
  if (inner_node != nullptr) inner_node->get_sort_key(out);
}
