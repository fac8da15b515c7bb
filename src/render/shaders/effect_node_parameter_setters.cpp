#include "render/shaders/effect_node_parameter_setters.h"

#include <cstring>

#include "core/math/matrix4x4.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {

enum class filler { general, subset, depth_only };

// a × b, each element summed in double precision and rounded once; with
// `affine_a` a's fourth column counts as (0, 0, 0, 1) and is never read.
matrix4x4 product(const matrix4x4& a, const matrix4x4& b, bool affine_a) {
  matrix4x4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        const double ark = affine_a && k == 3 ? (r == 3 ? 1.0 : 0.0) : static_cast<double>(a.m[r][k]);
        sum += ark * static_cast<double>(b.m[k][c]);
      }
      out.m[r][c] = static_cast<float>(sum);
    }
  }
  return out;
}

// The rigid inverse of the instance matrix without its scale. Every form
// written from it reads only its first three columns or replaces the fourth,
// so the w column the fast inverse leaves is never seen.
matrix4x4 unscaled_inverse(const nglMeshInstance* instance) {
  matrix4x4 out;
  std::memset(&out, 0, sizeof out);
  return mesh_instance_unscaled_inverse(instance, out);
}

matrix4x4 inverse(const matrix4x4& m) {
  matrix4x4 out;
  matrix4x4_orthonormal_inverse(out, m);
  return out;
}

float* values(nglFXParam* param) { return static_cast<float*>(param->value); }

// Rows 0-2 the columns 0-2 of m (the fourth element from row 3), then
// (0, 0, 0, 1).
void write_t34(nglFXParam* param, const matrix4x4& m) {
  float* out = values(param);
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 4; ++r) out[i * 4 + r] = m.m[r][i];
  out[12] = 0.0f, out[13] = 0.0f, out[14] = 0.0f, out[15] = 1.0f;
}

void write_transposed(nglFXParam* param, const matrix4x4& m) {
  float* out = values(param);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m.m[r][c];
}

// m with its fourth column (0, 0, 0, 1).
void write_affine(nglFXParam* param, const matrix4x4& m) {
  float* out = values(param);
  std::memcpy(out, &m, sizeof m);
  out[3] = 0.0f, out[7] = 0.0f, out[11] = 0.0f, out[15] = 1.0f;
}

void write_copy(nglFXParam* param, const matrix4x4& m) { std::memcpy(values(param), &m, sizeof m); }

void write_vector(nglFXParam* param, float x, float y, float z, float w) {
  float* out = values(param);
  out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

// The decompression values of an effect with compressed positions: the
// position scale (type 122, w 0) and offset (123, w 1), the mesh's extents
// and sphere centre. These types lie outside the node-level list, so they
// are found among all the effect's parameters.
void write_decompression(nglFXEffect* effect, const nglMesh* mesh) {
  if ((effect->effect_flags & ngl_fx_compressed) == 0 || mesh == nullptr) return;
  for (uint32_t i = 0; i < effect->parameter_count; ++i) {
    nglFXParam* param = &effect->parameters[i];
    if (param->value == nullptr || ngl_fx_value_room(param->value_size) < 16) continue;
    if (param->parameter_type == 122) {
      write_vector(param, mesh->extents.x, mesh->extents.y, mesh->extents.z, 0.0f);
    } else if (param->parameter_type == 123) {
      write_vector(param, mesh->sphere.x, mesh->sphere.y, mesh->sphere.z, 1.0f);
    }
  }
}

void fill(filler kind, nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section) {
  if (effect == nullptr || instance == nullptr) return;
  write_decompression(effect, instance->mesh);
  nglScene* scene = nglGetCurrentScene();
  const matrix4x4& w = instance->local_to_world;
  for (nglFXParam* param = effect->node_params; param != nullptr; param = param->level_link) {
    const uint32_t type = param->parameter_type;
    if (type == 16) {
      if (section != nullptr) nglFXComputeBonePalette(instance, section, effect);
      continue;
    }
    // Matrices take a whole 64-byte value; the load gives every node-level
    // parameter its room.
    if (param->value == nullptr || ngl_fx_value_room(param->value_size) < (type == 17 ? 16u : 64u)) continue;
    switch (type) {
      case 17:
        if (kind == filler::general) values(param)[0] = section != nullptr && section->bone_count >= 1 ? 4.0f : 1.0f;
        break;
      case 31:
        write_t34(param, w);
        break;
      case 32:
        write_t34(param, unscaled_inverse(instance));
        break;
      case 33:
        write_affine(param, w);
        break;
      case 34:
        write_affine(param, unscaled_inverse(instance));
        break;
      case 43:
      case 44:
      case 45:
      case 46: {
        if (scene == nullptr) break;
        const matrix4x4 wv = product(w, scene->view, true);
        const matrix4x4 m = type == 44 || type == 46 ? inverse(wv) : wv;
        if (type <= 44) {
          write_t34(param, m);
        } else {
          write_affine(param, m);
        }
        break;
      }
      case 51:
      case 53: {
        if (scene == nullptr) break;
        const matrix4x4 wvp = product(w, scene->world_to_target, true);
        if (type == 51) {
          write_transposed(param, wvp);
        } else {
          write_copy(param, wvp);
        }
        break;
      }
      case 52:
      case 54:
        if (kind == filler::general) {
          matrix4x4 identity;
          identity.set_identity();
          write_copy(param, identity);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

void set_fx_parameters(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section) {
  fill(filler::general, effect, instance, section);
}
void set_fx_parameters_subset(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section) {
  fill(filler::subset, effect, instance, section);
}
void set_fx_parameters_depth_only(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section) {
  fill(filler::depth_only, effect, instance, section);
}
