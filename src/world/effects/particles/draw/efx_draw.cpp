#include "world/effects/particles/draw/efx_draw.h"

#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "core/strings/named_hash.h"
#include "core/strings/string_hash.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/simulation/efx_emission.h"
#include "world/effects/particles/draw/efx_marks.h"
#include "world/effects/particles/simulation/efx_random_table.h"

// The per-particle paths take their small helpers inline: called through
// the stack at -m32, they cost more than their work.
#define EFX_DRAW_FLAT __attribute__((flatten))

namespace {

using namespace fx_element_flags;

efx_render render_data = [] {
  efx_render r{};
  r.vertex_limit = efx_default_vertex_limit;
  r.index_limit = efx_default_index_limit;
  return r;
}();

const D3DVERTEXELEMENT9 vertex_elements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

constexpr float empty_bounds = 100000.0f;
constexpr uint32_t batch_node_hash = 0x9CEA1287u;
constexpr uint32_t shared_render_flags = 0x80000001u;
constexpr uint32_t layered_render_flags = 0x201u;
constexpr float layer_depth_offset = 0.05f;
// The smallest fade: min(a, b) + 1/510 keeps a faded particle's alpha from
// rounding to 0 one step before its fade does.
constexpr float fade_floor = 0.0019607844f;

// Render parameters of layer-0 batches, one block shared by all of them.
mesh_instance_record shared_render_params = {shared_render_flags, 0, nullptr, 0, {0, 0, 0, 0}, 0.0f, {0, 0, 0}};

// A particle's random index is below 479 and drawing reads at most 38
// entries after it, all inside the table's repeated tail: no wrap needed.
static_assert(efx_random_table_values - 1 + 38 < efx_random_table_size);
float rnd(uint32_t index) { return efx_random_table[index]; }

// efx_random_fraction, inline: the quad writer asks for it per particle.
uint32_t f16(uint32_t index) {
  uint32_t bits;
  std::memcpy(&bits, &efx_random_table[index], sizeof bits);
  return bits & 0xFFFFu;
}

float fractional(float x) { return x - std::trunc(x); }

// 2^-bits for bits 0..15, built from its exponent.
float power_of_two_reciprocal(uint32_t bits) {
  const uint32_t word = (127u - bits) << 23;
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

void store(float* out, float x, float y, float z, float w = 0.0f) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void unit3(float* v) {
  const float l = length3(v);
  if (l > 0.0f) {
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
  }
}

void cross3(const float* a, const float* b, float* out) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  store(out, x, y, z);
}

// v expressed in the frame's axes.
void in_frame(const matrix4x4& frame, const float* v, float* out) {
  float r[3];
  for (int k = 0; k < 3; ++k) r[k] = v[0] * frame.m[0][k] + v[1] * frame.m[1][k] + v[2] * frame.m[2][k];
  store(out, r[0], r[1], r[2]);
}

uint32_t sample_word(const float* sample, int word) {
  uint32_t w;
  std::memcpy(&w, &sample[word], 4);
  return w;
}

// A field pair of a sample: base word, range word and the random entry.
float sample_value(const float* sample, int base_word, uint32_t r) {
  return sample[base_word] + rnd(r) * sample[base_word + 6];
}

// Interpolated between sample i and i + 1; i + 1 is not read when its weight is 0.
float sample_pair(const float* sample, int base_word, uint32_t r, float fraction, float one_minus_fraction) {
  float v = one_minus_fraction * sample_value(sample, base_word, r);
  if (fraction != 0.0f) v += fraction * sample_value(sample + 12, base_word, r);
  return v;
}

void release_buffers(efx_render& rd) {
  for (IDirect3DIndexBuffer9*& b : rd.index_buffers) {
    if (b != nullptr) b->Release();
    b = nullptr;
  }
  for (IDirect3DVertexBuffer9*& b : rd.vertex_buffers) {
    if (b != nullptr) b->Release();
    b = nullptr;
  }
  if (rd.vertex_format.declaration != nullptr) rd.vertex_format.declaration->Release();
  rd.vertex_format.declaration = nullptr;
  rd.has_buffers = 0;
}

nglFXEffect* find_shader(const char* name) { return ngl_fx_find_effect(compute_string_hash(name)); }

nglFXParam* find_param(nglFXEffect* effect, const char* name) {
  if (effect == nullptr) return nullptr;
  return nglFXFindParam(effect, named_hash(name));
}

}  // namespace

efx_render& efx_render_data() { return render_data; }

void efx_create_vertex_declaration() {
  efx_render& rd = render_data;
  rd.vertex_format.stride = sizeof(efx_vertex);
  rd.vertex_format.elements = vertex_elements;
  rd.vertex_format.declaration = nullptr;
  if (nglDevice != nullptr) nglDevice->CreateVertexDeclaration(vertex_elements, &rd.vertex_format.declaration);
}

void efx_render_init() {
  efx_render& rd = render_data;
  if (rd.initialised) return;
  rd.has_buffers = 0;
  efx_register_decal_params();
  if (nglDevice == nullptr) {
    rd.initialised = 1;
    return;
  }
  efx_create_vertex_declaration();
  bool made = rd.vertex_format.declaration != nullptr;
  for (int i = 0; i < efx_buffer_slots; ++i) {
    rd.vertex_buffers[i] = nullptr;
    rd.vertex_buffer_bytes[i] = 0;
    if (nglDevice->CreateVertexBuffer(rd.vertex_format.stride * rd.vertex_limit, 0, 0, D3DPOOL_MANAGED,
                                      &rd.vertex_buffers[i], nullptr) == D3D_OK &&
        rd.vertex_buffers[i] != nullptr) {
      D3DVERTEXBUFFER_DESC desc{};
      rd.vertex_buffers[i]->GetDesc(&desc);
      rd.vertex_buffer_bytes[i] = desc.Size;
    } else {
      made = false;
    }
  }
  for (int i = 0; i < efx_buffer_slots; ++i) {
    rd.index_buffers[i] = nullptr;
    rd.index_buffer_bytes[i] = 0;
    if (nglDevice->CreateIndexBuffer(rd.index_limit * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &rd.index_buffers[i],
                                     nullptr) == D3D_OK &&
        rd.index_buffers[i] != nullptr) {
      D3DINDEXBUFFER_DESC desc{};
      rd.index_buffers[i]->GetDesc(&desc);
      rd.index_buffer_bytes[i] = desc.Size;
    } else {
      made = false;
    }
  }
  // A buffer the device refused leaves drawing off for the process: a frame
  // would otherwise lock a missing buffer.
  if (made) {
    rd.has_buffers = 1;
  } else {
    release_buffers(rd);
  }
  rd.vertex_slot = rd.index_slot = 0;
  rd.vertices_used = rd.indices_used = 0;
  rd.vertex_data = nullptr;
  rd.index_data = nullptr;
  rd.default_shader = find_shader("efx_default_shader");
  rd.default_depth_param = find_param(rd.default_shader, "zbuffertexture");
  rd.default_feather_param = find_param(rd.default_shader, "zfeatherrange");
  rd.decal_shader = find_shader("efx_decal_shader");
  rd.decal_depth_param = find_param(rd.decal_shader, "zbuffertexture");
  rd.initialised = 1;
}

void efx_render_release() {
  efx_render& rd = render_data;
  if (!rd.initialised) return;
  rd.default_shader = rd.decal_shader = nullptr;
  rd.default_depth_param = rd.default_feather_param = rd.decal_depth_param = nullptr;
  // The buffers hold their own references, so they go even when the
  // platform's shut-down has let go of the device first: kept, they would
  // keep the device alive past the end.
  release_buffers(rd);
  rd.vertex_data = nullptr;
  rd.index_data = nullptr;
  rd.initialised = 0;
}

// ---- allocation ----

namespace {

// Room in one of the frame's buffers: `extra` more than the count must fit.
template <typename T>
bool take_room(T* data, uint32_t& used, uint32_t limit, uint32_t count, uint32_t extra, T** out, uint16_t* first) {
  if (data == nullptr || uint64_t{used} + count + extra > limit) return false;
  *first = static_cast<uint16_t>(used);
  *out = data + used;
  used += count;
  return true;
}

void give_back(uint32_t& used, uint32_t count) {
  if (used >= count) used -= count;
}

}  // namespace

bool efx_alloc_vertices(uint32_t count, efx_vertex** vertices, uint16_t* first_vertex) {
  efx_render& rd = render_data;
  return take_room(rd.vertex_data, rd.vertices_used, rd.vertex_limit, count, 0, vertices, first_vertex);
}

void efx_free_vertices(uint32_t count) { give_back(render_data.vertices_used, count); }

bool efx_alloc_indices(uint32_t count, uint16_t** indices, uint16_t* first_index) {
  efx_render& rd = render_data;
  return take_room(rd.index_data, rd.indices_used, rd.index_limit, count, count & 1u, indices, first_index);
}

void efx_free_indices(uint32_t count) { give_back(render_data.indices_used, count); }

bool efx_alloc_geometry(uint32_t vertex_count, efx_vertex** vertices, uint16_t* first_vertex, uint32_t index_count,
                        uint16_t** indices, uint16_t* first_index) {
  if (!efx_alloc_vertices(vertex_count, vertices, first_vertex)) return false;
  if (!efx_alloc_indices(index_count, indices, first_index)) {
    efx_free_vertices(vertex_count);
    return false;
  }
  return true;
}

void efx_free_geometry(uint32_t vertex_count, uint32_t index_count) {
  efx_free_vertices(vertex_count);
  efx_free_indices(index_count);
}

// ---- batches ----

void efx_batch_reset(FxDrawBatch* batch) {
  for (int k = 0; k < 4; ++k) {
    batch->bounds_min[k] = empty_bounds;
    batch->bounds_max[k] = -empty_bounds;
  }
  batch->first_index_data = nullptr;
  batch->index_count = 0;
  batch->first_index = 0;
  batch->material = 0;
  batch->primitive = efx_triangle_list;
  batch->sort_layer = 0;
}

void efx_batch_flush(FxDrawBatch* batch, efx_state* state) {
  if (batch->index_count == 0) return;
  efx_submit_batch(state, batch, nullptr);
  batch->index_count = 0;
}

void efx_batch_add(FxDrawBatch* batch, efx_state* state, uint32_t material, uint16_t* first_index_data,
                   uint16_t first_index, uint32_t index_count) {
  if (batch->material != material || batch->primitive != efx_triangle_list) {
    efx_batch_flush(batch, state);
    for (int k = 0; k < 4; ++k) {
      batch->bounds_min[k] = empty_bounds;
      batch->bounds_max[k] = -empty_bounds;
    }
    batch->material = material;
    batch->first_index_data = first_index_data;
    batch->first_index = first_index;
    batch->primitive = efx_triangle_list;
  } else if (batch->index_count == 0) {
    // The same material after a submit: the batch starts again here.
    batch->first_index_data = first_index_data;
    batch->first_index = first_index;
  }
  batch->index_count += index_count;
}

void efx_batch_grow(FxDrawBatch* batch, const float* box_min, const float* box_max) {
  // Branch-free (minss, maxss): which side wins is as good as random.
  for (int k = 0; k < 3; ++k) {
    const float lo = batch->bounds_min[k], hi = batch->bounds_max[k];
    batch->bounds_min[k] = box_min[k] < lo ? box_min[k] : lo;
    batch->bounds_max[k] = box_max[k] > hi ? box_max[k] : hi;
  }
}

void efx_batch_grow_point(FxDrawBatch* batch, const float* point) { efx_batch_grow(batch, point, point); }

nglMeshInstance* efx_submit_batch(efx_state* state, FxDrawBatch* batch, uint32_t* parameter_set) {
  return efx_submit_batch_as(state, batch, parameter_set, batch_node_hash,
                             batch->sort_layer == 0 ? shared_render_flags : layered_render_flags);
}

nglMeshInstance* efx_submit_batch_as(efx_state*, FxDrawBatch* batch, uint32_t* parameter_set, uint32_t node_hash,
                                     uint32_t render_flags) {
  efx_render& rd = render_data;
  if (!rd.has_buffers) return nullptr;
  nglSceneUpdateMatricesIfDirty(nglGetCurrentScene());
  uint32_t per_primitive = 3;
  switch (batch->primitive) {
    case 1:
      per_primitive = 1;
      break;
    case 2:
    case 3:
      per_primitive = 2;
      break;
    default:
      per_primitive = 3;
  }
  // The mesh, its one slot and its section in one block of the frame arena.
  struct block {
    nglMesh mesh;
    nglMeshSectionSlot slot;
    uint32_t pad[2];
    nglMeshSection section;
  };
  auto* b = static_cast<block*>(render_list_alloc(sizeof(block), 16));
  if (b == nullptr) return nullptr;
  std::memset(static_cast<void*>(b), 0, sizeof *b);
  float centre[3], half[3];
  for (int k = 0; k < 3; ++k) {
    centre[k] = (batch->bounds_min[k] + batch->bounds_max[k]) * 0.5f;
    half[k] = (batch->bounds_max[k] - batch->bounds_min[k]) * 0.5f;
  }
  const float radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
  nglMeshSection& s = b->section;
  s.sphere = {centre[0], centre[1], centre[2], radius};
  s.extents = {half[0], half[1], half[2], 0.0f};
  s.material = reinterpret_cast<nglMaterial*>(static_cast<uintptr_t>(batch->material));
  s.vertex_buffer = rd.vertex_buffers[rd.vertex_slot];
  s.vertex_offset = 0;
  s.vertex_count = rd.vertex_buffer_bytes[rd.vertex_slot] / sizeof(efx_vertex);
  s.vertex_stride = sizeof(efx_vertex);
  s.index_buffer = rd.index_buffers[rd.index_slot];
  s.index_offset = 2 * batch->first_index;
  s.index_count = batch->index_count;
  s.index_size = 2;
  s.vertex_format = &rd.vertex_format;
  s.primitive_type = batch->primitive;
  s.last_word = -1;
  nglMesh& m = b->mesh;
  m.name.text = nullptr;
  m.name.hash = string_hash(node_hash);
  m.flags = 0x40000;
  m.section_count = 1;
  m.sections = &b->slot;
  b->slot.slot_flags = 0;
  b->slot.section = &s;
  m.sphere = s.sphere;
  m.extents = s.extents;
  m.stat_count = batch->index_count / per_primitive;
  m.last_frame = -1;
  const mesh_instance_record* params = &shared_render_params;
  if (render_flags != shared_render_flags) {
    auto* own = static_cast<mesh_instance_record*>(render_list_alloc(sizeof(mesh_instance_record), 16));
    if (own == nullptr) return nullptr;
    std::memset(own, 0, sizeof *own);
    own->flags = render_flags;
    if (render_flags == layered_render_flags) own->depth_bias = static_cast<float>(batch->sort_layer) * layer_depth_offset;
    params = own;
  }
  matrix4x4 identity;
  identity.set_identity();
  uint32_t* set = parameter_set;
  return nglListAddMesh(&m, identity, params, set != nullptr ? &set : nullptr, 0);
}

// ---- the draw state ----

uint32_t efx_element_material(const FxElement* element, uint32_t random_index) {
  const uint8_t count = element->visual_count;
  if (count == 0) return 0;
  const FxReference* list = const_cast<FxElement*>(element)->visual_list();
  if (list == nullptr) return 0;
  uint32_t i = count == 1 ? 0 : (f16(random_index % efx_random_table_values + 21) * count) >> 16;
  if (i >= count) i = count - 1;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(list[i].pointer));
}

void efx_visual_sample_at(const FxElement* element, uint32_t random_index, float normalized_age,
                          efx_sample_cursor* cursor) {
  const uint32_t n = element->visual_interval_count != 0 ? element->visual_interval_count : 1;
  // Past the life (a particle not yet removed) or before it the cursor
  // stays on the samples there are: sample n is the last.
  float t = normalized_age;
  if (!(t > 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  const float f = static_cast<float>(n) * t;
  uint32_t i = static_cast<uint32_t>(f);  // f >= 0: truncation is the floor
  float fraction = f - static_cast<float>(i);
  if (i >= n) {
    i = n;
    fraction = 0.0f;
  }
  cursor->fraction = fraction;
  cursor->one_minus_fraction = 1.0f - fraction;
  cursor->element = element;
  cursor->sample = element->visual_samples != nullptr ? element->visual_samples + 12 * i : nullptr;
  // The draw state's index is already below the table's count.
  cursor->random_index = random_index < efx_random_table_values ? random_index : random_index % efx_random_table_values;
  cursor->fade = 1.0f;
}

void efx_visual_sizes(const efx_sample_cursor* cursor, efx_visual_state* visual) {
  if (cursor->sample == nullptr) {
    visual->width = visual->height = 0.0f;
    return;
  }
  const uint32_t r = cursor->random_index;
  visual->width = sample_pair(cursor->sample, 3, r + 26, cursor->fraction, cursor->one_minus_fraction);
  if (cursor->element->flags & separate_height)
    visual->height = sample_pair(cursor->sample, 4, r + 27, cursor->fraction, cursor->one_minus_fraction);
  else
    visual->height = visual->width;
}

float efx_sample_height(const float* sample, uint32_t random_index, float fraction, float one_minus_fraction) {
  if (sample == nullptr) return 0.0f;
  return sample_pair(sample, 4, random_index + 27, fraction, one_minus_fraction);
}

float efx_sample_depth(const float* sample, uint32_t random_index, float fraction, float one_minus_fraction) {
  if (sample == nullptr) return 0.0f;
  return sample_pair(sample, 5, random_index + 28, fraction, one_minus_fraction);
}

namespace {

// Each byte value as a fraction of 255, divided once here: the table holds
// the very quotients a division per channel would give.
struct byte_fractions {
  float of[256];
  byte_fractions() {
    for (int i = 0; i < 256; ++i) of[i] = static_cast<float>(i) / 255.0f;
  }
};
const byte_fractions fraction_of_byte;

// The four channels of a red-high colour word as fractions of 255, in the
// word's order (red, green, blue, alpha).
__m128 channels(uint32_t rgba) {
  const float* f = fraction_of_byte.of;
  return _mm_set_ps(f[rgba & 0xFF], f[(rgba >> 8) & 0xFF], f[(rgba >> 16) & 0xFF], f[rgba >> 24]);
}

// (1 - q) A + q B of one sample's two colours.
__m128 blend(const float* sample, float q) {
  const __m128 a = channels(sample_word(sample, 0));
  const __m128 b = channels(sample_word(sample, 6));
  return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - q), a), _mm_mul_ps(_mm_set1_ps(q), b));
}

// The colour word at a cursor: blend(0) and blend(1) give (1 - q) A + q B
// of sample i and i + 1, the second read only when its weight is not 0.
template <typename Blend>
inline __attribute__((always_inline)) uint32_t colour_word(Blend blend, float f, float g, float fade) {
  __m128 c = _mm_mul_ps(blend(0), _mm_set1_ps(g));
  if (f != 0.0f) c = _mm_add_ps(c, _mm_mul_ps(blend(1), _mm_set1_ps(f)));
  // Alpha alone takes the fade; then each channel x 255, truncated and
  // held to 0..255.
  c = _mm_mul_ps(c, _mm_set_ps(fade, 1.0f, 1.0f, 1.0f));
  c = _mm_mul_ps(c, _mm_set1_ps(255.0f));
  c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  alignas(16) int32_t packed[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(packed), _mm_cvttps_epi32(c));
  return (static_cast<uint32_t>(packed[3]) << 24) | (static_cast<uint32_t>(packed[0]) << 16) |
         (static_cast<uint32_t>(packed[1]) << 8) | static_cast<uint32_t>(packed[2]);
}

float rotation_start(const FxElement* e, uint32_t r) {
  return e->rotation_start + rnd(r + 24) * e->rotation_start_range;
}

// The angle at sample s for a life in ms, from its start.
float rotation_at(const float* s, uint32_t r, float f, float start, float life_ms) {
  const float speed_i = sample_value(s, 1, r + 25);
  const float accumulated_i = sample_value(s, 2, r + 25);
  float spin = speed_i * (f - f * f * 0.5f) + accumulated_i;
  if (f != 0.0f) spin += sample_value(s + 12, 1, r + 25) * (f * f * 0.5f);
  return start + life_ms * spin;
}

}  // namespace

void efx_visual_colour(const efx_sample_cursor* cursor, float life_ms, efx_visual_state* visual) {
  const FxElement* e = cursor->element;
  const uint32_t r = cursor->random_index;
  const float start = rotation_start(e, r);
  const float* s = cursor->sample;
  if (s == nullptr) {
    visual->colour = 0;
    visual->rotation = start;
    return;
  }
  const float f = cursor->fraction, g = cursor->one_minus_fraction;
  const float q = rnd(r + 23);
  visual->colour = colour_word([s, q](int k) { return blend(s + 12 * k, q); }, f, g, cursor->fade);
  visual->rotation = rotation_at(s, r, f, start, life_ms);
}

namespace {

bool has_distance_fade(const FxElement* e) { return e->near_fade_range != 0.0f || e->far_fade_range != 0.0f; }

// The fade of an element with one at a position, from the view's camera.
float distance_fade_at(const FxElement* e, const efx_view& view, const float* position) {
  const float* camera = view.camera.m[3];
  const float d[3] = {position[0] - camera[0], position[1] - camera[1], position[2] - camera[2]};
  const float distance = length3(d);
  float a = 1.0f;
  if (e->near_fade_range != 0.0f) {
    const float x = distance - e->near_fade_start;
    a = x < 0.0f ? 1.0f : x < e->near_fade_range ? 1.0f - x / e->near_fade_range : 0.0f;
  }
  float b = 1.0f;
  if (e->far_fade_range != 0.0f) {
    const float x = distance - e->far_fade_start;
    b = x < 0.0f ? 0.0f : x < e->far_fade_range ? x / e->far_fade_range : 1.0f;
  }
  return (a < b ? a : b) + fade_floor;
}

}  // namespace

void efx_distance_fade(FxDrawState* draw) {
  if (has_distance_fade(draw->element)) draw->cursor.fade = distance_fade_at(draw->element, *draw->view, draw->position);
}

EFX_DRAW_FLAT bool efx_particle_state(FxDrawState* draw, uint32_t emission, int32_t birth_ms, const float* local,
                        float* normalized_age) {
  const FxElement& e = *draw->element;
  const FxInstance* instance = draw->instance;
  efx_state* state = draw->state;
  const uint32_t r = efx_random_index(instance, e, emission, birth_ms);
  draw->random_index = r;
  draw->life = static_cast<float>(efx_element_life(e, r));
  draw->age = static_cast<float>(state->time_ms - birth_ms);
  draw->normalized_age = draw->age / draw->life;
  switch (e.flags & frame_mask) {
    case frame_transform:
      draw->frame = instance->transform;
      break;
    case frame_target:
      draw->frame = instance->target_transform;
      break;
    case frame_special:
      efx_particle_frame(e, instance->target_transform, nullptr, r, draw->frame);
      break;
    default:
      draw->frame.set_identity();
  }
  const matrix4x4& m = draw->frame;
  for (int k = 0; k < 3; ++k)
    draw->position[k] = local[0] * m.m[0][k] + local[1] * m.m[1][k] + local[2] * m.m[2][k] + m.m[3][k];
  draw->position[3] = 1.0f;
  efx_visual_sample_at(&e, r, draw->normalized_age, &draw->cursor);
  efx_visual_sizes(&draw->cursor, &draw->visual);
  draw->view = &state->pending_view;
  efx_distance_fade(draw);
  if (normalized_age != nullptr) *normalized_age = draw->normalized_age;
  return true;
}

namespace {

// A quad's texture terms before the atlas: scale and offset by the scroll,
// the flip's axes and shifts.
struct texture_terms {
  float us = 1.0f, vs = 1.0f, uo = 0.0f, vo = 0.0f;
  float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, su = 0.0f, sv = 0.0f;
};

texture_terms texture_terms_of(const FxElement& e, uint32_t r, float age) {
  texture_terms t;
  if (e.flags & texture_scrolling) {
    const float* s = e.texture_scroll;
    t.us = s[0] + rnd(r + 29) * s[1];
    t.uo = fractional((s[4] + rnd(r + 31) * s[5]) * age + (s[2] + rnd(r + 30) * s[3]));
    t.vs = s[6] + rnd(r + 32) * s[7];
    t.vo = fractional((s[10] + rnd(r + 34) * s[11]) * age + (s[8] + rnd(r + 33) * s[9]));
  }
  if (e.flags & texture_flip) {
    const uint32_t k = e.texture_flip_bits;
    auto bit = [k](int i) { return static_cast<float>((k >> i) & 1u); };
    t.a = bit(0) - bit(4);
    t.b = bit(1) - bit(5);
    t.c = bit(2) - bit(6);
    t.d = bit(3) - bit(7);
    t.su = (k & 0x50u) ? 1.0f : 0.0f;
    t.sv = (k & 0xA0u) ? 1.0f : 0.0f;
  }
  return t;
}

// The atlas frame of a particle (emission index) of an element with more
// than one frame.
inline __attribute__((always_inline)) uint32_t atlas_frame(const FxElement& e, uint32_t r, uint32_t emission,
                                                           float normalized_age, float age) {
  const uint32_t count = static_cast<uint32_t>(e.atlas_frame_count);
  uint32_t frame;
  switch (e.atlas_flags & 3u) {
    case 0:
      frame = e.atlas_start_frame;
      break;
    case 1:
      frame = (f16(r + 22) * count) >> 16;
      break;
    default:
      frame = emission & (count - 1);
  }
  if (e.atlas_flags & 4u) {
    frame += static_cast<uint32_t>(static_cast<int32_t>(normalized_age * static_cast<float>(count)));
  } else if (e.atlas_fps != 0) {
    frame += static_cast<uint32_t>(static_cast<int32_t>(age) * e.atlas_fps / 1000);
  }
  if ((e.atlas_flags & 8u) && frame >= static_cast<uint32_t>(e.atlas_loop_count) * count) frame = count - 1;
  return frame & (count - 1);
}

// A quad's texture origin and axes for an atlas frame. Times 2^-bits
// instead of over 2^bits: the reciprocal of a power of two is exact, so
// the product rounds as the quotient would.
struct atlas_cell {
  uint32_t column_bits, column_mask;
  float w, h, shift_u, shift_v, du[2], dv[2];
};

atlas_cell atlas_cell_of(const FxElement& e, const texture_terms& t) {
  atlas_cell a;
  a.column_bits = e.atlas_column_bits & 15u;
  a.column_mask = (1u << a.column_bits) - 1;
  a.w = t.us * power_of_two_reciprocal(a.column_bits);
  a.h = t.vs * power_of_two_reciprocal(e.atlas_row_bits & 15u);
  a.shift_u = t.su * a.w;
  a.shift_v = t.sv * a.h;
  a.du[0] = t.a * a.w;
  a.du[1] = t.b * a.w;
  a.dv[0] = t.c * a.h;
  a.dv[1] = t.d * a.h;
  return a;
}

}  // namespace

void efx_texture_coords(const FxDrawState* draw, float* ou, float du[2], float* ov, float dv[2]) {
  const FxElement& e = *draw->element;
  const texture_terms t = texture_terms_of(e, draw->random_index, draw->age);
  if (e.atlas_frame_count <= 1) {
    *ou = t.su * t.us + t.uo;
    *ov = t.sv * t.vs + t.vo;
    du[0] = t.a * t.us;
    du[1] = t.b * t.us;
    dv[0] = t.c * t.vs;
    dv[1] = t.d * t.vs;
    return;
  }
  const uint32_t frame = atlas_frame(e, draw->random_index, draw->particle != nullptr ? draw->particle->emission : 0u,
                                     draw->normalized_age, draw->age);
  const atlas_cell a = atlas_cell_of(e, t);
  *ou = static_cast<float>(frame & a.column_mask) * a.w + a.shift_u + t.uo;
  *ov = static_cast<float>(frame >> a.column_bits) * a.h + a.shift_v + t.vo;
  for (int k = 0; k < 2; ++k) {
    du[k] = a.du[k];
    dv[k] = a.dv[k];
  }
}

// ---- the quad writer and the sprite kinds ----

namespace {

// A quad's values once its colour and material are known: the sizes, the
// angle's cosine and sine, the pivot's element (null: none) and the
// texture origin and axes.
struct quad_values {
  uint32_t colour;
  uint32_t material;
  float width, height, c, s;
  const FxElement* pivot;
  float ou, ov;
  const float* du;
  const float* dv;
};

// The quad into its four vertices and six indices, its triangles into the
// batch and its box into the batch's bounds.
inline __attribute__((always_inline)) void put_quad(efx_state* state, efx_vertex* v, uint16_t* indices,
                                                    uint16_t first_vertex, uint16_t first_index,
                                                    const quad_values& qv, const float* position,
                                                    const float* axis_a, const float* axis_b) {
  FxDrawBatch* batch = &state->draw_batch;
  efx_batch_add(batch, state, qv.material, indices, first_index, 6);
  // Three word stores: built on the stack and copied, the indices would
  // wait for their own stores to land.
  const uint32_t f = first_vertex;
  const uint32_t words[3] = {f | (f + 1) << 16, (f + 2) | (f + 2) << 16, (f + 3) | f << 16};
  for (int w = 0; w < 3; ++w) {
    std::memcpy(indices + 2 * w, &words[w], 4);
    asm volatile("" ::: "memory");  // kept apart: merged, they go through the stack
  }
  // Four lanes for x, y and z (the fourth is never kept), each lane doing
  // the scalar operations in the same order. The axes and the position are
  // 4-float vectors.
  const __m128 a = _mm_loadu_ps(axis_a), b = _mm_loadu_ps(axis_b);
  const __m128 c = _mm_set1_ps(qv.c), s = _mm_set1_ps(qv.s);
  const __m128 p = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, c), _mm_mul_ps(b, s)), _mm_set1_ps(qv.width));
  const __m128 q = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(a, s), _mm_mul_ps(b, c)), _mm_set1_ps(qv.height));
  __m128 centre = _mm_loadu_ps(position);
  if (qv.pivot != nullptr) {
    centre = _mm_add_ps(_mm_sub_ps(centre, _mm_mul_ps(p, _mm_set1_ps(qv.pivot->pivot_x))),
                        _mm_mul_ps(q, _mm_set1_ps(qv.pivot->pivot_y)));
  }
  // efx_batch_grow: minss and maxss keep the batch's side unless the box
  // is beyond it, the bounds' fourth word untouched.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 reach = _mm_add_ps(_mm_and_ps(p, magnitude), _mm_and_ps(q, magnitude));
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 old_lo = _mm_loadu_ps(batch->bounds_min), old_hi = _mm_loadu_ps(batch->bounds_max);
  const __m128 lo = _mm_min_ps(_mm_sub_ps(centre, reach), old_lo);
  const __m128 hi = _mm_max_ps(_mm_add_ps(centre, reach), old_hi);
  _mm_storeu_ps(batch->bounds_min, _mm_or_ps(_mm_and_ps(xyz, lo), _mm_andnot_ps(xyz, old_lo)));
  _mm_storeu_ps(batch->bounds_max, _mm_or_ps(_mm_and_ps(xyz, hi), _mm_andnot_ps(xyz, old_hi)));
  // Corners C - P + Q, C - P - Q, C + P - Q, C + P + Q at origin + dv,
  // origin, origin + du and origin + du + dv; each corner's position and
  // colour in one store, its u and v in another.
  const __m128 minus = _mm_sub_ps(centre, p), plus = _mm_add_ps(centre, p);
  const __m128 corners[4] = {_mm_add_ps(minus, q), _mm_sub_ps(minus, q), _mm_sub_ps(plus, q), _mm_add_ps(plus, q)};
  const __m128 colour = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(qv.colour)));
  const __m128 origin = _mm_setr_ps(qv.ou, qv.ov, 0.0f, 0.0f);
  const __m128 du = _mm_setr_ps(qv.du[0], qv.du[1], 0.0f, 0.0f);
  const __m128 dv = _mm_setr_ps(qv.dv[0], qv.dv[1], 0.0f, 0.0f);
  const __m128 along_u = _mm_add_ps(origin, du);
  const __m128 uv[4] = {_mm_add_ps(origin, dv), origin, along_u, _mm_add_ps(along_u, dv)};
  for (int j = 0; j < 4; ++j) {
    // (x, y, z, colour): z and the colour word side by side, then after x, y.
    const __m128 z_colour = _mm_unpackhi_ps(corners[j], colour);
    _mm_storeu_ps(v[j].position, _mm_shuffle_ps(corners[j], z_colour, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm_storel_pi(reinterpret_cast<__m64*>(&v[j].u), uv[j]);
  }
}

// Most sprites never turn: at an angle of exactly zero the cosine is 1
// and the sine the angle itself (keeping a negative zero's sign).
inline void angle_terms(float angle, float* c, float* s) {
  *c = 1.0f;
  *s = angle;
  if (angle != 0.0f) {
    *c = std::cos(angle);
    *s = std::sin(angle);
  }
}

}  // namespace

EFX_DRAW_FLAT void efx_write_quad(FxDrawState* draw, const float* axis_a, const float* axis_b) {
  efx_vertex* v;
  uint16_t first_vertex, first_index;
  uint16_t* indices;
  if (!efx_alloc_geometry(4, &v, &first_vertex, 6, &indices, &first_index)) return;
  efx_visual_colour(&draw->cursor, draw->life, &draw->visual);
  const uint32_t colour = draw->visual.colour;
  if ((colour >> 24) == 0) {
    efx_free_geometry(4, 6);
    return;
  }
  float du[2], dv[2];
  quad_values qv;
  qv.colour = colour;
  qv.material = efx_element_material(draw->element, draw->random_index);
  qv.width = draw->visual.width;
  qv.height = draw->visual.height;
  angle_terms(draw->visual.rotation, &qv.c, &qv.s);
  qv.pivot = (draw->element->flags & quad_pivot) ? draw->element : nullptr;
  efx_texture_coords(draw, &qv.ou, du, &qv.ov, dv);
  qv.du = du;
  qv.dv = dv;
  put_quad(draw->state, v, indices, first_vertex, first_index, qv, draw->position, axis_a, axis_b);
}

bool efx_particle_culled(const FxDrawState* draw) {
  const float w = draw->visual.width, h = draw->visual.height;
  const float sphere[4] = {draw->position[0], draw->position[1], draw->position[2],
                           (w > h ? w : h) + (w < h ? w : h) * 0.5f};
  return efx_view_sphere_culled_by_planes(*draw->view, sphere);
}

bool efx_streak_culled(const FxDrawState* draw) {
  const float* u = draw->direction;
  const float two_h = 2.0f * draw->visual.height;
  const vector4 a(draw->position[0], draw->position[1], draw->position[2], 1.0f);
  const vector4 b(draw->position[0] - u[0] * two_h, draw->position[1] - u[1] * two_h, draw->position[2] - u[2] * two_h,
                  1.0f);
  return efx_view_segment_culled(*draw->view, a, false, b, draw->visual.width);
}

void efx_draw_billboard(FxDrawState* draw) {
  const matrix4x4& camera = draw->view->camera;
  efx_write_quad(draw, camera.m[0], camera.m[1]);
}

EFX_DRAW_FLAT void efx_draw_billboard_culled(FxDrawState* draw) {
  if (!efx_particle_culled(draw)) efx_draw_billboard(draw);
}

// ---- the sprite list's camera-facing path ----

namespace {

const matrix4x4 identity_frame = [] {
  matrix4x4 m;
  m.set_identity();
  return m;
}();

bool zero_bits(float x) {
  uint32_t w;
  std::memcpy(&w, &x, 4);
  return w == 0;
}

}  // namespace

bool efx_sprite_setup_make(efx_sprite_setup* setup, efx_state* state, const FxInstance* instance,
                           const FxElement* element, const efx_draw_fn* table) {
  const FxElement& e = *element;
  setup->element = element;
  setup->usable = false;
  // Only what the path reproduces exactly: a billboard of either table,
  // with samples, no particle frame of its own and no scrolling; the rest
  // goes the dispatch.
  if (table != efx_draw_table_boxed && table != efx_draw_table_culled) return false;
  if (e.type != 0 || e.visual_count == 0 || e.visual_samples == nullptr) return false;
  if ((e.flags & frame_mask) == frame_special || (e.flags & texture_scrolling)) return false;
  const uint32_t n = e.visual_interval_count != 0 ? e.visual_interval_count : 1;
  if (n + 1 > efx_sprite_setup_samples) return false;
  const efx_view& view = state->pending_view;
  setup->view_test = table == efx_draw_table_culled && view.valid && view.plane_count != 0;
  // The six planes by component, the last two lanes repeating the first
  // plane.
  for (int lane = 0; lane < 8; ++lane) {
    const float* plane = view.planes[lane < 6 ? lane : 0];
    for (int k = 0; k < 4; ++k) setup->planes[lane / 4][k][lane % 4] = plane[k];
  }
  setup->fade = has_distance_fade(element);
  setup->fixed_life = efx_element_int(e, fx_element_field::life_range) == 0;
  setup->life = static_cast<float>(efx_element_int(e, fx_element_field::life_min));
  setup->single_material = e.visual_count == 1;
  setup->material = setup->single_material ? efx_element_material(element, 0) : 0;
  setup->pivot = (e.flags & quad_pivot) != 0;
  setup->separate_height = (e.flags & separate_height) != 0;
  switch (e.flags & frame_mask) {
    case frame_transform:
      setup->frame = &instance->transform;
      break;
    case frame_target:
      setup->frame = &instance->target_transform;
      break;
    default:
      setup->frame = &identity_frame;
  }
  setup->samples = e.visual_samples;
  setup->intervals = n;
  // With every rotation term +0 the angle is +0 whatever the random
  // entries, the fraction and the life: each product is a signed zero that
  // adds to +0.
  bool still = zero_bits(e.rotation_start) && zero_bits(e.rotation_start_range);
  for (uint32_t i = 0; i <= n; ++i) {
    const float* sample = e.visual_samples + 12 * i;
    for (int word : {0, 6}) {
      const __m128 c = channels(sample_word(sample, word));
      _mm_store_ps(setup->channels[i][word == 0 ? 0 : 1], c);
    }
    for (int word : {1, 2, 7, 8}) still = still && zero_bits(sample[word]);
  }
  setup->no_rotation = still;
  const texture_terms t = texture_terms_of(e, 0, 0.0f);
  setup->atlas_count = e.atlas_frame_count > 1 ? static_cast<uint32_t>(e.atlas_frame_count) : 0u;
  if (setup->atlas_count == 0) {
    setup->ou = t.su * t.us + t.uo;
    setup->ov = t.sv * t.vs + t.vo;
    setup->du[0] = t.a * t.us;
    setup->du[1] = t.b * t.us;
    setup->dv[0] = t.c * t.vs;
    setup->dv[1] = t.d * t.vs;
  } else {
    const atlas_cell a = atlas_cell_of(e, t);
    setup->column_bits = a.column_bits;
    setup->column_mask = a.column_mask;
    setup->cell_w = a.w;
    setup->cell_h = a.h;
    setup->shift_u = a.shift_u;
    setup->shift_v = a.shift_v;
    setup->ou = t.uo;
    setup->ov = t.vo;
    for (int k = 0; k < 2; ++k) {
      setup->du[k] = a.du[k];
      setup->dv[k] = a.dv[k];
    }
  }
  setup->usable = true;
  return true;
}

// The dispatch, efx_particle_state, the view test and efx_write_quad for a
// billboard, in the same operations from the setup's terms.
EFX_DRAW_FLAT void efx_draw_sprite(const efx_sprite_setup& setup, efx_state* state, const FxInstance* instance,
                                   const FxParticle* particle) {
  const FxElement& e = *setup.element;
  const int32_t birth_ms = particle->birth_ms;
  if (birth_ms > state->time_ms) return;
  FxDrawBatch* batch = &state->draw_batch;
  if (e.sort_layer != batch->sort_layer) {
    efx_batch_flush(batch, state);
    efx_batch_reset(batch);
    batch->sort_layer = e.sort_layer;
  }
  const uint32_t r = efx_random_index(instance, e, particle->emission, birth_ms);
  const float life = setup.fixed_life ? setup.life : static_cast<float>(efx_element_life(e, r));
  const float age = static_cast<float>(state->time_ms - birth_ms);
  const float normalized_age = age / life;
  // The frame's rows a lane each of x, y and z, in efx_particle_state's
  // order.
  const matrix4x4& m = *setup.frame;
  const float* local = particle->position;
  alignas(16) float position[4];
  __m128 at_frame = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(local[0]), _mm_loadu_ps(m.m[0])),
                               _mm_mul_ps(_mm_set1_ps(local[1]), _mm_loadu_ps(m.m[1])));
  at_frame = _mm_add_ps(at_frame, _mm_mul_ps(_mm_set1_ps(local[2]), _mm_loadu_ps(m.m[2])));
  _mm_store_ps(position, _mm_add_ps(at_frame, _mm_loadu_ps(m.m[3])));
  // efx_visual_sample_at. n is below 16 and at in 0..n: the signed
  // conversions give what the unsigned ones would, and cost far less at -m32.
  const int32_t n = static_cast<int32_t>(setup.intervals);
  float t = normalized_age;
  if (!(t > 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  const float at = static_cast<float>(n) * t;
  int32_t i = static_cast<int32_t>(at);
  float f = at - static_cast<float>(i);
  if (i >= n) {
    i = n;
    f = 0.0f;
  }
  const float g = 1.0f - f;
  const float* s = setup.samples + 12 * i;
  const float width = sample_pair(s, 3, r + 26, f, g);
  const float height = setup.separate_height ? sample_pair(s, 4, r + 27, f, g) : width;
  const efx_view& view = state->pending_view;
  const float fade = setup.fade ? distance_fade_at(&e, view, position) : 1.0f;
  if (setup.view_test) {
    const float w = width, h = height;
    // efx_sphere_outside_planes, four planes a lane: each lane does the
    // same operations in the same order.
    const __m128 x = _mm_set1_ps(position[0]), y = _mm_set1_ps(position[1]), z = _mm_set1_ps(position[2]);
    const __m128 radius = _mm_set1_ps((w > h ? w : h) + (w < h ? w : h) * 0.5f);
    int outside = 0;
    for (int half = 0; half < 2; ++half) {
      const float(*p)[4] = setup.planes[half];
      __m128 d = _mm_add_ps(_mm_mul_ps(_mm_load_ps(p[0]), x), _mm_mul_ps(_mm_load_ps(p[1]), y));
      d = _mm_add_ps(d, _mm_mul_ps(_mm_load_ps(p[2]), z));
      d = _mm_add_ps(_mm_sub_ps(d, _mm_load_ps(p[3])), radius);
      outside |= _mm_movemask_ps(_mm_cmplt_ps(d, _mm_setzero_ps()));
    }
    if (outside != 0) return;
  }
  efx_render& rd = render_data;
  if (rd.vertex_data == nullptr || rd.index_data == nullptr || uint64_t{rd.vertices_used} + 4 > rd.vertex_limit ||
      uint64_t{rd.indices_used} + 6 > rd.index_limit)
    return;
  const float q = rnd(r + 23);
  const float(*ch)[2][4] = setup.channels + i;
  const uint32_t colour = colour_word(
      [ch, q](int k) {
        return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - q), _mm_load_ps(ch[k][0])),
                          _mm_mul_ps(_mm_set1_ps(q), _mm_load_ps(ch[k][1])));
      },
      f, g, fade);
  if ((colour >> 24) == 0) return;
  const uint16_t first_vertex = static_cast<uint16_t>(rd.vertices_used);
  const uint16_t first_index = static_cast<uint16_t>(rd.indices_used);
  efx_vertex* v = rd.vertex_data + rd.vertices_used;
  uint16_t* indices = rd.index_data + rd.indices_used;
  rd.vertices_used += 4;
  rd.indices_used += 6;
  quad_values qv;
  qv.colour = colour;
  qv.material = setup.single_material ? setup.material : efx_element_material(&e, r);
  qv.width = width;
  qv.height = height;
  if (setup.no_rotation) {
    qv.c = 1.0f;
    qv.s = 0.0f;
  } else {
    angle_terms(rotation_at(s, r, f, rotation_start(&e, r), life), &qv.c, &qv.s);
  }
  qv.pivot = setup.pivot ? &e : nullptr;
  qv.ou = setup.ou;
  qv.ov = setup.ov;
  if (setup.atlas_count != 0) {
    const uint32_t frame = atlas_frame(e, r, particle->emission, normalized_age, age);
    qv.ou = static_cast<float>(frame & setup.column_mask) * setup.cell_w + setup.shift_u + setup.ou;
    qv.ov = static_cast<float>(frame >> setup.column_bits) * setup.cell_h + setup.shift_v + setup.ov;
  }
  qv.du = setup.du;
  qv.dv = setup.dv;
  const matrix4x4& camera = view.camera;
  put_quad(state, v, indices, first_vertex, first_index, qv, position, camera.m[0], camera.m[1]);
}

void efx_draw_oriented(FxDrawState* draw) {
  const matrix4x4& frame = draw->frame;
  const FxElement& e = *draw->element;
  if (!(e.flags & facing_turn)) {
    efx_write_quad(draw, frame.m[0], frame.m[1]);
    return;
  }
  float n[4] = {e.facing_x, e.facing_y, e.facing_z, 0.0f};
  unit3(n);
  vector4 w;
  efx_perpendicular(vector4(n[0], n[1], n[2], 0.0f), w);
  const float wf[4] = {w.x, w.y, w.z, 0.0f};
  float nw[4], a[4], b[4];
  cross3(n, wf, nw);
  in_frame(frame, wf, a);
  in_frame(frame, nw, b);
  efx_write_quad(draw, a, b);
}

void efx_draw_oriented_culled(FxDrawState* draw) {
  if (!efx_particle_culled(draw)) efx_draw_oriented(draw);
}

namespace {

// The streak's direction: the particle's velocity at its age, started from
// its velocity change.
void streak_direction(FxDrawState* draw) {
  const FxParticle* p = draw->particle;
  const vector4 base(p->extra_velocity[0], p->extra_velocity[1], p->extra_velocity[2], 0.0f);
  vector4 velocity;
  efx_velocity_at(*draw->element, draw->random_index, draw->life, draw->age, draw->frame, base, velocity);
  store(draw->direction, velocity.x, velocity.y, velocity.z);
  unit3(draw->direction);
}

void write_streak(FxDrawState* draw) {
  const float* u = draw->direction;
  const float h = draw->visual.height;
  for (int k = 0; k < 3; ++k) draw->position[k] -= u[k] * h;
  const float* camera = draw->view->camera.m[3];
  const float to_camera[3] = {camera[0] - draw->position[0], camera[1] - draw->position[1],
                              camera[2] - draw->position[2]};
  float a[4];
  cross3(u, to_camera, a);
  unit3(a);
  efx_write_quad(draw, a, u);
}

}  // namespace

void efx_draw_streak(FxDrawState* draw) {
  streak_direction(draw);
  write_streak(draw);
}

void efx_draw_streak_culled(FxDrawState* draw) {
  streak_direction(draw);
  if (!efx_streak_culled(draw)) write_streak(draw);
}

void efx_update_mark_element(FxDrawState* draw) {
  const FxParticle* p = draw->particle;
  if (p == nullptr) return;
  const uint32_t handle = p->per_type & 0xFFFFu;
  if (!efx_mark_owned_by(handle, p)) return;
  efx_mark_visual visual;
  efx_visual_sizes(&draw->cursor, &draw->visual);
  const efx_sample_cursor& c = draw->cursor;
  visual.depth = efx_sample_depth(c.sample, c.random_index, c.fraction, c.one_minus_fraction);
  efx_visual_colour(&draw->cursor, draw->life, &draw->visual);
  visual.frame = draw->frame;
  for (int k = 0; k < 3; ++k) visual.frame.m[3][k] = draw->position[k];
  visual.rotation = draw->visual.rotation;
  visual.width = draw->visual.width;
  visual.height = draw->visual.height;
  visual.colour = draw->visual.colour;
  visual.element = draw->element;
  float ou, ov, du[2], dv[2];
  efx_texture_coords(draw, &ou, du, &ov, dv);
  const float texture[6] = {du[0], dv[0], ou, du[1], dv[1], ov};
  std::memcpy(visual.texture_transform, texture, sizeof texture);
  efx_mark_refresh(handle, p, visual);
}

// ---- dispatch ----

const efx_draw_fn efx_draw_table_boxed[efx_draw_table_size] = {
    efx_draw_billboard, efx_draw_oriented, nullptr, efx_draw_streak, nullptr, efx_draw_disc, efx_draw_tube,
    nullptr, efx_draw_mesh, efx_draw_point_light, efx_draw_directional_light, nullptr, efx_update_mark_element};
const efx_draw_fn efx_draw_table_culled[efx_draw_table_size] = {
    efx_draw_billboard_culled, efx_draw_oriented_culled, nullptr, efx_draw_streak_culled, nullptr,
    efx_draw_disc_culled, efx_draw_tube_culled, nullptr, efx_draw_mesh, efx_draw_point_light_culled,
    efx_draw_directional_light_culled, nullptr, efx_update_mark_element};

void efx_draw_particle(efx_state* state, FxDrawState* draw, const efx_draw_fn* table, FxParticle* particle,
                       bool other_list) {
  FxElement* element = &draw->instance->definition->elements[particle->element];
  if (element->visual_count == 0 || particle->birth_ms > state->time_ms || element->type >= efx_draw_table_size)
    return;
  const efx_draw_fn fn = table[element->type];
  if (fn == nullptr) return;
  draw->particle = particle;
  draw->element = element;
  FxDrawBatch* batch = &state->draw_batch;
  if (element->sort_layer != batch->sort_layer) {
    efx_batch_flush(batch, state);
    efx_batch_reset(batch);
    batch->sort_layer = element->sort_layer;
  }
  efx_particle_state(draw, particle->emission, particle->birth_ms, particle->position, nullptr);
  if (other_list) {
    const float w = std::fabs(draw->visual.width), h = std::fabs(draw->visual.height);
    if (draw->cursor.fade < 0.00390625f || (w > h ? w : h) < 0.005f) return;
  }
  fn(draw);
}
