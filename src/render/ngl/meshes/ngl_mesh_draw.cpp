// Drawing a section and uploading its bone palette: what every shader's
// render body calls.
#include <algorithm>
#include <cstring>

#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/device/ngl_state_cache.h"

// Issues the Direct3D 9 draws for mesh sections and builds the bone matrices their vertex shaders
// read. nglRenderSection binds the vertex stream and then draws with or without indices, depending
// on the section's index count. Both palette entry points share compute_palette:
// nglSetVertexShaderMatrix uploads its result to the device at once, while nglFXComputeBonePalette
// leaves it in the two globals here, where the next call overwrites it. A palette entry is 12
// floats, or three shader registers. Draws and uploads are skipped while nglDevice is null.
float ngl_fx_bone_array[ngl_vs_register_count * 4] = {};
// Counts entries, not registers or floats: a count of 2 means the first 24 floats of the array are
// current.
uint32_t ngl_fx_bone_count = 0;

namespace {

// Leftover indices that do not fill a primitive are dropped: 7 indices make 2 triangles as a list
// and 5 as a strip. An unknown type gives 0.
uint32_t primitive_count(uint32_t type, uint32_t count) {
  switch (type) {
    case D3DPT_POINTLIST:
      return count;
    case D3DPT_LINELIST:
      return count / 2;
    case D3DPT_LINESTRIP:
      // The test keeps the unsigned subtraction from wrapping to a huge count when there are no
      // vertices.
      return count > 0 ? count - 1 : 0;
    case D3DPT_TRIANGLELIST:
      return count / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return count > 2 ? count - 2 : 0;
    default:
      return 0;
  }
}

// The section's buffer field as the object the stream binding takes: its
// first word is the device buffer.
const nglVertexBuffer* stream_object(const nglMeshSection* section) {
  return reinterpret_cast<const nglVertexBuffer*>(&section->vertex_buffer);
}

using matrix = float[4][4];

void identity(matrix& out) {
  std::memset(out, 0, sizeof(matrix));
  for (int i = 0; i < 4; ++i) out[i][i] = 1.0f;
}

void load(matrix& out, const float* m) { std::memcpy(out, m, sizeof(matrix)); }

// Row vectors: a point p becomes p × a × b.
void multiply(matrix& out, const matrix& a, const matrix& b) {
  // The product is built in a temporary because out may be one of the inputs, as in multiply(p, p,
  // inverse) below.
  matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  std::memcpy(out, r, sizeof(matrix));
}

// The instance transform without the scale of the parameter block, inverted
// as a rigid transform.
void unscaled_inverse(matrix& out, const nglMeshInstance* instance, const mesh_instance_record* params) {
  matrix u;
  load(u, &instance->local_to_world.m[0][0]);
  // add_instance multiplied these rows by the scale, so dividing them restores the original axes.
  // An axis with scale 0 is left undivided, since 0/0 would fill the row with NaN.
  if ((params->flags & ngl_instance_scaled) != 0)
    for (int axis = 0; axis < 3; ++axis)
      if (params->scale[axis] != 0.0f)
        for (int c = 0; c < 4; ++c) u[axis][c] /= params->scale[axis];
  identity(out);
  // The transpose is the inverse only while the three axes are perpendicular and of unit length,
  // which is why the scale has to go first.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = u[j][i];
  // The translation is carried back through the rotation: with no rotation, a position of (5, 0,
  // 0) becomes (-5, 0, 0).
  for (int j = 0; j < 3; ++j) out[3][j] = -(u[3][0] * u[j][0] + u[3][1] * u[j][1] + u[3][2] * u[j][2]);
}

// Register i of an entry holds column i of P.
void write_entry(float* out, const matrix& p) {
  // The fourth column is dropped, so P must be affine. A translation by (5, 6, 7) is written as 1
  // 0 0 5, 0 1 0 6, 0 0 1 7.
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 4; ++r) out[i * 4 + r] = p[r][i];
}

const mesh_instance_record* params_of(const nglMeshInstance* instance) {
  return reinterpret_cast<const mesh_instance_record*>(instance->params);
}

// The palette of the section for the instance into `out`, at most `capacity`
// entries; the number written. Without bones a single identity.
uint32_t compute_palette(float* out, uint32_t capacity, const nglMeshInstance* instance,
                         const nglMeshSection* section) {
  if (capacity == 0) return 0;
  matrix p;
  if (section->bone_count == 0 || section->bones == nullptr) {
    identity(p);
    write_entry(out, p);
    return 1;
  }
  const mesh_instance_record* params = params_of(instance);
  const uint32_t flags = params != nullptr ? params->flags : 0;
  // If several flags are set, the first in the list wins; 0 means none was set and every entry
  // becomes an identity.
  uint32_t mode = 0;  // checked in this order
  for (uint32_t bit : {uint32_t{ngl_instance_bones_world}, uint32_t{ngl_instance_bones_rest}, uint32_t{ngl_instance_bones}})
    if (mode == 0 && (flags & bit) != 0) mode = bit;
  matrix inverse;
  // Only the world case reads the inverse, so it is left unset otherwise. It is the same for all
  // bones and is computed once.
  if (mode == ngl_instance_bones_world) unscaled_inverse(inverse, instance, params);
  const nglMeshSkin* skin = instance->mesh != nullptr ? instance->mesh->skin : nullptr;
  const uint32_t count = section->bone_count < capacity ? section->bone_count : capacity;
  for (uint32_t k = 0; k < count; ++k) {
    // Entries follow the section's own numbering: with bones {4, 9}, entry 0 holds bone 4 and
    // entry 1 holds bone 9.
    const uint32_t bone = section->bones[k];
    matrix b, r;
    // A bone outside the caller's array or the skin stands still rather
    // than reading past either.
    if (params != nullptr && params->bones != nullptr && (params->matrix_count == 0 || bone < params->matrix_count))
      load(b, &params->bones[bone].m[0][0]);
    else
      identity(b);
    if (skin != nullptr && skin->rest != nullptr && bone < skin->bone_count)
      load(r, skin->rest + bone * ngl_skin_rest_floats + ngl_skin_rest_matrix);
    else
      identity(r);
    switch (mode) {
      case ngl_instance_bones_world:
        // A point goes through the rest matrix, then the bone into world space, then back into the
        // instance's unscaled local space.
        multiply(p, r, b);
        multiply(p, p, inverse);
        break;
      case ngl_instance_bones_rest:
        multiply(p, r, b);
        break;
      case ngl_instance_bones:
        // The caller's matrix is used as given, without the rest matrix.
        std::memcpy(p, b, sizeof(matrix));
        break;
      default:
        identity(p);
        break;
    }
    write_entry(out + k * 12, p);
  }
  return count;
}

}  // namespace

void nglDrawIndexed(uint32_t primitive_type, uint32_t index_count, uint32_t index_offset,
                    IDirect3DIndexBuffer9* const* index_buffer, uint32_t index_format, uint32_t vertex_count,
                    uint32_t vertex_offset, IDirect3DVertexBuffer9* const* vertex_buffer, const nglVertexFormat* format) {
  nglSetVertexStream(reinterpret_cast<const nglVertexBuffer*>(vertex_buffer), format, vertex_offset, 0);
  nglSetIndexBuffer(*index_buffer);
  // index_offset is in bytes while the draw wants a first index: offset 600 with 16-bit indices
  // starts at index 300. The base vertex stays 0 because vertex_offset already went into the
  // stream binding.
  const uint32_t index_bytes = index_format == D3DFMT_INDEX16 ? 2 : 4;
  if (nglDevice != nullptr)
    nglDevice->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(primitive_type), 0, 0, vertex_count,
                                    index_offset / index_bytes, primitive_count(primitive_type, index_count));
}

void nglRenderSection(nglMeshSection* section) {
  if (section->index_count != 0) {
    nglDrawIndexed(section->primitive_type, section->index_count, section->index_offset, &section->index_buffer,
                   section->index_size == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32, section->vertex_count,
                   section->vertex_offset, &section->vertex_buffer, section->vertex_format);
    return;
  }
  nglSetVertexStream(stream_object(section), section->vertex_format, section->vertex_offset, 0);
  if (nglDevice != nullptr)
    nglDevice->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(section->primitive_type), 0,
                             primitive_count(section->primitive_type, section->vertex_count));
}

void nglSetVertexShaderMatrix(uint32_t start_register, const nglMeshInstance* instance,
                              const nglMeshSection* section, uint32_t max_bones) {
  // Never past the last of the 256 constant registers.
  if (start_register >= ngl_vs_register_count) return;
  // Each entry takes three registers, so a start at register 16 leaves room for (256 - 16) / 3 =
  // 80 bones.
  const uint32_t capacity = std::min((ngl_vs_register_count - start_register) / 3, max_bones);
  // One buffer serves every call, so two threads must not be in here at once.
  static float palette[ngl_fx_bone_capacity * 12];
  const uint32_t count = compute_palette(palette, capacity, instance, section);
  // The device counts registers of four floats: 20 entries are uploaded as 60.
  if (count != 0 && nglDevice != nullptr) nglDevice->SetVertexShaderConstantF(start_register, palette, count * 3);
}

void nglFXComputeBonePalette(const nglMeshInstance* instance, const nglMeshSection* section, nglFXEffect* effect) {
  (void)effect;
  // Unlike compute_palette, which gives an identity here, a section without bones gets the
  // instance's full transform, scale included.
  if (section->bone_count == 0 || section->bones == nullptr) {
    // The instance transform, transposed to three rows, twice.
    matrix w;
    load(w, &instance->local_to_world.m[0][0]);
    write_entry(ngl_fx_bone_array, w);
    write_entry(ngl_fx_bone_array + 12, w);
    ngl_fx_bone_count = 2;
    return;
  }
  ngl_fx_bone_count = compute_palette(ngl_fx_bone_array, ngl_fx_bone_capacity, instance, section);
}
