/*
 * Turns one mesh instance's state into the values of an effect's node-level parameters, picking
 * each value by the parameter's semantic number. The three public setters share one path: fill
 * gathers the lighting that the filler kind calls for into a local object, and
 * fx_write_node_parameters then writes the values from it. Vectors and matrices reach the effect
 * through put, which cuts them to the block's size, so the switch cases hand over full values
 * without checking. Optional inputs are pointers looked up in the instance data by the ids in
 * fx_ids, and a missing one means a default or an untouched block. The wetness, the registered ids
 * and the flags for short blocks already reported are shared by all effects.
 */
#include "render/shaders/effect_node_parameter_setters.h"
#include "render/scene_nodes/building_lod_param.h"

#include <cstdint>
#include <cstring>

#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "render/city/passes/shadows.h"
#include "render/render_game_services.h"
#include "render/lights/object_lighting.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/fillers/constant_fillers.h"
#include "render/shaders/instance_light_selection.h"
#include "render/shaders/kinds/render_body_functions.h"

namespace {

// Each field needs its own registration here. One left out would stay 0 from the initialisation,
// and its lookups would then ask for id 0.
fx_instance_param_ids register_ids() {
  fx_instance_param_ids ids{};
  ids.fx_vectors = ngl_register_instance_param();
  ids.tint_colour = ngl_register_instance_param();
  ids.effect_matrix = ngl_register_instance_param();
  ids.effect_row_pair = ngl_register_instance_param();
  ids.entity_vector = ngl_register_instance_param();
  ids.conglomerate_vector = ngl_register_instance_param();
  ids.ui_vector = ngl_register_instance_param();
  ids.colour = ngl_register_instance_param();
  ids.building_lod = ngl_register_instance_param();
  ids.light_band = ngl_register_instance_param();
  ids.environment = ngl_register_instance_param();
  return ids;
}

// One value for the whole renderer, not per instance: an effect sees whatever was set last before
// its parameters were filled.
float wetness_value = 0.0f;

using filler = fx_filler;

// a × b, each element summed in double precision and rounded once; with
// `affine_a` a's fourth column counts as (0, 0, 0, 1) and is never read.
matrix4x4 product(const matrix4x4& a, const matrix4x4& b, bool affine_a) {
  // The result is built in a local, so a caller may assign it over either operand.
  matrix4x4 out;
  for (int r = 0; r < 4; ++r) {
    const double a0 = a.m[r][0], a1 = a.m[r][1], a2 = a.m[r][2];
    // With affine_a, rows 0-2 take 0 here, so b's last row drops out of them, and row 3 takes 1,
    // which adds b's translation. Two pure translations (5, 0, 0) and (1, 2, 3) give row 3 as (5 +
    // 1, 0 + 2, 0 + 3, 1) = (6, 2, 3, 1).
    const double a3 = affine_a ? (r == 3 ? 1.0 : 0.0) : static_cast<double>(a.m[r][3]);
    for (int c = 0; c < 4; ++c)
      out.m[r][c] = static_cast<float>(a0 * b.m[0][c] + a1 * b.m[1][c] + a2 * b.m[2][c] + a3 * b.m[3][c]);
  }
  return out;
}

// The rigid inverse of the instance matrix without its scale. Every form
// written from it reads only its first three columns or replaces the fourth,
// so the w column the fast inverse leaves is never seen.
matrix4x4 unscaled_inverse(const nglMeshInstance* instance) {
  matrix4x4 out;
  // Elements the inverse does not write would otherwise be indeterminate when the matrix is copied
  // out.
  std::memset(&out, 0, sizeof out);
  return mesh_instance_unscaled_inverse(instance, out);
}

matrix4x4 inverse(const matrix4x4& m) {
  matrix4x4 out;
  matrix4x4_orthonormal_inverse(out, m);
  return out;
}

// Does no null check: put and put_x test the value pointer before they call it.
float* values(nglFXParam* param) { return static_cast<float*>(param->value); }

// A block too short for its semantic's value: said once per semantic, so a
// damaged effect drawn every frame does not flood the log.
void report_short(const nglFXParam* param, uint32_t needed) {
  // Kept per semantic over all effects, so a second effect with the same short semantic stays
  // silent. The semantics that reach this point end at 124, which the 128 flags cover; a larger
  // number would be reported each time.
  static bool reported[128] = {};
  const uint32_t type = param->parameter_type;
  if (type < 128) {
    if (reported[type]) return;
    reported[type] = true;
  }
  // The needed size counts vectors from the start of the block, including any skipped before the
  // first one written, hence the factor 16 to get bytes.
  debug_printf("set_fx_parameters: parameter \"%s\" (semantic %u) holds %u bytes of the %u its value needs; "
               "only the whole vectors that fit are written\n",
               param->name_text != nullptr ? param->name_text : "", type, param->value_size, needed * 16u);
}

// Vectors first..first + count - 1 of the block from `from`: those that fit
// in value_size / 16, the others left out and reported.
void put(nglFXParam* param, uint32_t first, const vector4* from, uint32_t count) {
  if (param->value == nullptr) return;
  // The division drops a partial vector: 40 bytes give room for 2. Writing 8 vectors from vector 1
  // into a 64-byte block finds room 4, reports that 9 are needed and writes vectors 1 to 3.
  const uint32_t room = param->value_size / 16u;
  uint32_t n = count;
  if (first + count > room) {
    report_short(param, first + count);
    // The counts are unsigned, so the subtraction would wrap to a huge number if the block ended
    // before the first vector; the test turns that case into 0.
    n = room > first ? room - first : 0;
  }
  // Vector by vector: each copy of a known size is inlined, where one copy
  // of n vectors would be a library call for every parameter.
  float* to = values(param) + first * 4;
  for (uint32_t i = 0; i < n; ++i) std::memcpy(to + i * 4, &from[i], sizeof(vector4));
}

void put(nglFXParam* param, const vector4& v) { put(param, 0, &v, 1); }

// Rows go out in memory order, so a semantic that wants columns has to pass a transposed matrix.
// All four rows are always offered: a 48-byte block takes rows 0-2 and is reported as short.
void put(nglFXParam* param, const matrix4x4& m) {
  vector4 rows[4];
  std::memcpy(rows, &m, sizeof rows);
  put(param, 0, rows, 4);
}

// x alone; the rest of the vector keeps what it held.
void put_x(nglFXParam* param, float x) {
  if (param->value == nullptr) return;
  if (param->value_size < 4) {
    report_short(param, 1);
    return;
  }
  values(param)[0] = x;
}

// The block holds a pointer here and not vectors, so its size is measured against a pointer. A
// null texture is passed on as it is.
void put_texture(nglFXParam* param, nglTexture* texture) {
  if (param->value == nullptr) return;
  if (param->value_size < sizeof(nglTexture*)) {
    report_short(param, 1);
    return;
  }
  nglFXSetTextureParam(param, texture);
}

// Rows 0-2 the columns 0-2 of m (the fourth element from row 3), then
// (0, 0, 0, 1).
matrix4x4 t34(const matrix4x4& m) {
  // A transpose that discards m's fourth column. With no rotation and the translation (5, 6, 7) in
  // row 3, the rows become (1, 0, 0, 5), (0, 1, 0, 6), (0, 0, 1, 7) and (0, 0, 0, 1).
  matrix4x4 out;
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 4; ++r) out.m[i][r] = m.m[r][i];
  out.m[3][0] = 0.0f, out.m[3][1] = 0.0f, out.m[3][2] = 0.0f, out.m[3][3] = 1.0f;
  return out;
}

matrix4x4 transposed(const matrix4x4& m) {
  matrix4x4 out;
  return matrix4x4_transposed(out, m);
}

// m with its fourth column (0, 0, 0, 1).
matrix4x4 affine(const matrix4x4& m) {
  matrix4x4 out;
  return matrix4x4_copy_affine(out, m);
}

// Used where the lighting's own w must not reach the effect.
vector4 xyz0(const vector4& v) { return vector4(v.x, v.y, v.z, 0.0f); }

// The instance data stores 32-bit values, so the address has to fit in 32 bits. A parameter the
// instance lacks and one stored as 0 both come back as null, and callers treat them alike. The
// data still belongs to whoever stored it and must stay alive while the parameters are filled.
const uint32_t* instance_value_ptr(const nglMeshInstance* instance, uint32_t id) {
  uint32_t value = 0;
  if (!ngl_instance_value(instance->instance_data, id, &value)) return nullptr;
  return reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(value));
}
// T has to be the type that was stored under this id; the cast checks nothing.
template <class T>
const T* instance_value(const nglMeshInstance* instance, uint32_t id) {
  return reinterpret_cast<const T*>(instance_value_ptr(instance, id));
}

// The decompression values of an effect with compressed positions: the
// position scale (type 122, w 0) from the mesh's reference point and the
// offset (123, w 1) from its sphere centre; effects without compressed
// positions keep what the file gave them.
void write_decompression(nglFXEffect* effect, const nglMesh* mesh) {
  // This goes over the effect's whole parameter array, not the node-level list. The later walk has
  // no case for 122 or 123, so what is written here stands.
  if ((effect->effect_flags & ngl_fx_compressed) == 0 || mesh == nullptr) return;
  for (uint32_t i = 0; i < effect->parameter_count; ++i) {
    nglFXParam* param = &effect->parameters[i];
    if (param->parameter_type == 122) {
      put(param, vector4(mesh->extents.x, mesh->extents.y, mesh->extents.z, 0.0f));
    } else if (param->parameter_type == 123) {
      put(param, vector4(mesh->sphere.x, mesh->sphere.y, mesh->sphere.z, 1.0f));
    }
  }
}

// The hour of the game clock, rounded to float, tested strictly.
float night_factor() {
  // The division takes the clock as seconds. 10799 s is just under hour 3 and counts as night,
  // while 10800 s is exactly 3.0 and does not; 86100 s is about 23.92 and is night again.
  const float h = static_cast<float>(static_cast<double>(render_game().game_time()) / 3600.0);
  return h < 3.0f || h > 23.9f ? 1.0f : 0.0f;
}

// Width and height, then their reciprocals: a map of 1024 by 512 gives (1024, 512, 1/1024, 1/512).
vector4 shadow_map_extent(uint32_t cascade) {
  const nglTexture* map = shadow_map_textures[cascade];
  // Without a map (shadows off) the size the maps are made at.
  const uint32_t w = map != nullptr ? map->width : shadow_map_size, h = map != nullptr ? map->height : shadow_map_size;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  return vector4(fw, fh, 1.0f / fw, 1.0f / fh);
}

// local_to_ambient, the ambient direction, the upper then the lower ramp,
// the nine irradiance vectors.
void put_ambient_block(nglFXParam* param, const object_lighting& l) {
  // Slots 0 and 1 hold the single vectors, 2-9 the upper ramp, 10-17 the lower ramp and 18-26 the
  // irradiance. The 18 passed to the copy is therefore tied to the two ramps of eight before it.
  vector4 block[27];
  block[0] = l.local_to_ambient;
  block[1] = xyz0(l.ambient_direction);
  for (int i = 0; i < 8; ++i) block[2 + i] = l.ambient_color_hi[i], block[10 + i] = l.ambient_color_lo[i];
  copy_diffuse_irradiance(l, block, 18);
  put(param, 0, block, 27);
}

// The horizon values as the lighting stores them, then light 0's direction
// and colour over the sun's.
void put_horizon_block(nglFXParam* param, const object_lighting& l) {
  vector4 block[11];
  block[0] = l.horizon_map_matrix_u;
  block[1] = l.horizon_map_matrix_v;
  block[2] = xyz0(l.sun_color);
  block[3] = l.sun_direction;
  block[4] = l.sun_angles;
  block[5] = xyz0(l.sky_color);
  block[6] = xyz0(l.bounce_direction);
  block[7] = l.bounce_angles;
  block[8] = vector4(l.bounce_ratio.x, l.bounce_ratio.x, l.bounce_ratio.x, l.bounce_ratio.x);
  block[9] = xyz0(l.night_color);
  block[10] = xyz0(l.sky_direction);
  // These two lines must stay after the sun's: slots 2 and 3 are written twice, and put sends only
  // the last write. The direction keeps its w, while the colour's is cleared.
  block[3] = l.light_direction[0];
  block[2] = xyz0(l.light_color[0]);
  put(param, 0, block, 11);
}

// All four lights whatever the gather found: positions, directions, colours,
// falloffs, in the layout the material kinds' light constants share.
void put_four_lights(nglFXParam* param, const object_lighting& l) {
  // The array is indexed as the shared light constants are, so the slots below
  // light_constants_first are never sent. Four lights of four vectors make the 16 that are, and
  // they must end no later than light_constants_top.
  vector4 image[light_constants_top + 1];
  copy_light_constants(l, image, 4);
  put(param, 0, image + light_constants_first, 16);
}

void put_fog_block(nglFXParam* param, const object_lighting& l, const nglMeshInstance* instance) {
  vector4 block[10];
  block[0] = l.fog_normal;
  // Both dot products use the same two fog positions that go out in slots 8 and 9, so a change to
  // the positions has to reach both places.
  block[1] = vector4(vector4_dot3(l.fog_normal, l.fog_position0), vector4_dot3(l.fog_normal, l.fog_position1), 0.0f,
                     0.0f);
  block[2] = l.fogs_per_meter;
  block[3] = l.fog_color;
  block[4] = l.depthfog_color;
  block[5] = l.depthfog_control;
  const auto* environment = instance_value<environment_state>(instance, fx_instance_params().environment);
  const float s = environment != nullptr ? environment->fog_block_scalar : -2.0f;
  block[6] = vector4(s, s, s, s);
  block[7] = l.fog_eye_to_local;
  block[8] = l.fog_position0;
  block[9] = l.fog_position1;
  put(param, 0, block, 10);
}

// From the block's second vector: light k's position and 1 / r for each of
// the instance's point lights.
void put_point_light_positions(nglFXParam* param, const nglMeshInstance* instance) {
  vector4 elements[instance_light_limit];
  // Clamped to the size of the local array. Only this many vectors are written: three lights fill
  // vectors 1 to 3, and vector 0 and those from 4 on keep what they held.
  const uint32_t count = instance->point_light_count < instance_light_limit ? instance->point_light_count
                                                                            : instance_light_limit;
  for (uint32_t k = 0; k < count; ++k) {
    const vector4& p = ngl_point_lights[instance->point_light_index[k]].position;
    elements[k] = vector4(p.x, p.y, p.z, 1.0f / p.w);
  }
  put(param, 1, elements, count);
}

// From the second vector, eight colours: the instance's lights', then zero.
void put_point_light_colours(nglFXParam* param, const nglMeshInstance* instance) {
  vector4 elements[instance_light_limit];
  // Unlike the positions, every slot is sent, so colours of an earlier instance cannot remain
  // behind the last light in use.
  for (uint32_t k = 0; k < instance_light_limit; ++k) {
    elements[k] = k < instance->point_light_count ? xyz0(ngl_point_lights[instance->point_light_index[k]].colour)
                                                  : vector4(0.0f, 0.0f, 0.0f, 0.0f);
  }
  put(param, 1, elements, instance_light_limit);
}

// An instance-parameter vector, or the default without it.
vector4 vector_or(const nglMeshInstance* instance, uint32_t id, const vector4& fallback) {
  const auto* v = instance_value<vector4>(instance, id);
  return v != nullptr ? *v : fallback;
}

// Squares the three colour elements and keeps w: (0.5, 0.2, 1, 0.8) becomes (0.25, 0.04, 1, 0.8).
// The default is squared too, about (0.0015, 0.0015, 0.0062, 1).
vector4 squared_tint(const nglMeshInstance* instance) {
  const auto* c = instance_value<vector4>(instance, fx_instance_params().tint_colour);
  if (c != nullptr) return vector4(c->x * c->x, c->y * c->y, c->z * c->z, c->w);
  const float a = 10.0f / 255.0f, b = 20.0f / 255.0f;
  return vector4(a * a, a * a, b * b, 1.0f);
}

// The kinds are listed in opposite ways. A new case in the walk reaches the general and subset
// fillers by itself, unless it is excluded for the subset here, but reaches the depth-only filler
// only once it is added to that list.
bool handled(filler kind, uint32_t type) {
  if (type < 16 || type > (kind == filler::depth_only ? 123u : 124u)) return false;
  switch (kind) {
    case filler::depth_only:
      // None of these semantics reads the lighting, which fill does not gather for this kind.
      // Anything added here must keep to that.
      return type == 16 || (type >= 31 && type <= 34) || (type >= 43 && type <= 46) || type == 51 || type == 53 ||
             type == 81 || type == 111;
    case filler::subset:
      return type != 17 && type != 52 && type != 54 && type != 61 && type != 62 && type != 64 && type != 75 &&
             type != 105;
    case filler::general:
      return true;
  }
  return false;
}

void fill(filler kind, nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section) {
  if (effect == nullptr || instance == nullptr) return;
  nglScene* scene = nglGetCurrentScene();
  object_lighting lighting;
  if (kind != filler::depth_only) {
    const lighting_options options = fx_lighting_options(instance);
    if (kind == filler::general) {
      // With no current scene the world gather still runs; only a scene marked as a prepass skips
      // it.
      if (scene == nullptr || scene->prepass == 0) lighting.gather_world(instance, section, 0, options, 1);
    } else {
      // The subset walk also reads the direct lights (82 to 84), so the lighting starts from
      // cleared values before the environment is gathered into it.
      lighting.clear();
      lighting.gather_environment(instance, section, options);
    }
  }
  fx_write_node_parameters(kind, effect, instance, section, lighting);
}

}  // namespace

// Can be called directly with lighting gathered elsewhere, hence the repeated null checks. The fx
// vectors are written for every kind, depth-only included, because apply_fx_vectors does not ask
// handled. Their semantics have no case in the switch, so nothing overwrites them.
void fx_write_node_parameters(fx_filler kind, nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section,
                              const object_lighting& l) {
  if (effect == nullptr || instance == nullptr) return;
  nglScene* scene = nglGetCurrentScene();
  if (instance_value_ptr(instance, fx_instance_params().fx_vectors) != nullptr)
    apply_fx_vectors(effect, instance, section);
  write_decompression(effect, instance->mesh);
  const matrix4x4& w = instance->local_to_world;
  // The products several semantics share, formed once per call on first
  // need (an effect takes the world-view matrix in up to four forms).
  matrix4x4 u_inv, wv, wvp;
  // The three matrices are unset until their flag is true, so they must be read through the
  // lambdas. world_view and world_clip dereference the scene, which may be null, so a case has to
  // test it before calling them.
  bool have_u_inv = false, have_wv = false, have_wvp = false;
  auto unscaled_inv = [&]() -> const matrix4x4& {
    if (!have_u_inv) u_inv = unscaled_inverse(instance), have_u_inv = true;
    return u_inv;
  };
  auto world_view = [&]() -> const matrix4x4& {
    if (!have_wv) wv = product(w, scene->view, true), have_wv = true;
    return wv;
  };
  auto world_clip = [&]() -> const matrix4x4& {
    if (!have_wvp) wvp = product(w, scene->world_to_target, true), have_wvp = true;
    return wvp;
  };
  for (nglFXParam* param = effect->node_params; param != nullptr; param = param->level_link) {
    const uint32_t type = param->parameter_type;
    if (!handled(kind, type)) continue;
    switch (type) {
      case 16:
        if (section != nullptr) nglFXComputeBonePalette(instance, section, effect);
        break;
      case 17:
        put_x(param, section != nullptr && section->bone_count >= 1 ? 4.0f : 1.0f);
        break;
      case 31:
        put(param, t34(w));
        break;
      case 32:
        put(param, t34(unscaled_inv()));
        break;
      case 33:
        put(param, affine(w));
        break;
      case 34:
        put(param, affine(unscaled_inv()));
        break;
      case 43:
      case 44:
      case 45:
      case 46: {
        if (scene == nullptr) break;
        // The even numbers take the inverse; 43 and 44 are written in the t34 form, 45 and 46 with
        // rows as stored. The world-view product is shared among them, but the inverse is formed
        // anew for each parameter.
        const matrix4x4 m = type == 44 || type == 46 ? inverse(world_view()) : world_view();
        put(param, type <= 44 ? t34(m) : affine(m));
        break;
      }
      case 51:
      case 53: {
        if (scene == nullptr) break;
        // The projection makes the fourth column meaningful, so 51 needs the full transpose where
        // t34 would discard that column.
        put(param, type == 51 ? transposed(world_clip()) : world_clip());
        break;
      }
      case 52:
      case 54: {
        // One value serves both semantics, since transposing an identity changes nothing.
        matrix4x4 identity;
        identity.set_identity();
        put(param, identity);
        break;
      }
      case 55:
        put(param, l.horizon_map_matrix_u);
        break;
      case 56:
        put(param, l.horizon_map_matrix_v);
        break;
      case 57: {
        // By day the factor is 0 and this gives (0, 0, 0, 1); at night it is (0.6, 0.5, 0.4, 1).
        // Semantic 58 instead keeps its colour constant and carries the factor in w.
        const float n = night_factor();
        put(param, vector4(0.6f * n, 0.5f * n, 0.4f * n, 1.0f));
        break;
      }
      case 58:
        put(param, vector4(1.3f, 1.2f, 0.8f, night_factor()));
        break;
      case 59:
        put(param, l.depthfog_color);
        break;
      case 60:
        put(param, l.depthfog_control);
        break;
      case 61:
        put_ambient_block(param, l);
        break;
      case 62:
        put_horizon_block(param, l);
        break;
      case 63:
        // The region's horizon map; white without the LOD parameters.
        {
          const auto* h = instance_value<building_lod_horizon>(instance, fx_instance_params().building_lod);
          put_texture(param, building_lod_param_texture(h != nullptr ? h->param : nullptr));
        }
        break;
      case 64:
        put_four_lights(param, l);
        break;
      case 65:
        put(param, g_shadow_fade.factors);
        break;
      case 66:
      case 67:
      case 68:
        // The first two semantics share map 0 and the third takes map 1. The matrices (69 to 71)
        // and textures (72 to 74) below split the same way, so the three groups must change
        // together for size, matrix and map to match.
        put(param, shadow_map_extent(type == 68 ? 1 : 0));
        break;
      case 69:
      case 70:
      case 71:
        put(param, transposed(shadow_matrices[type == 71 ? 1 : 0]));
        break;
      case 72:
      case 73:
      case 74:
        put_texture(param, shadow_map_textures[type == 74 ? 1 : 0]);
        break;
      case 75:
        put_fog_block(param, l, instance);
        break;
      case 76:
        put_texture(param, nglGetMainDepthBuffer());
        break;
      case 77: {
        const vector4& t = building_lod_day_tints[0];
        put(param, vector4(2.0f * t.x, 2.0f * t.y, 2.0f * t.z, 2.0f * t.w));
        break;
      }
      case 78: {
        static const vector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
        put(param, zero);
        break;
      }
      case 79:
        put(param, vector4(wetness_value, wetness_value, wetness_value, wetness_value));
        break;
      case 80:
        put(param, vector4(1.0f, 1.0f, 0.0f, 0.0f));
        break;
      case 81:
        put(param, vector4(50.0f, 0.02f, 0.0f, 0.0f));
        break;
      case 82:
        put_x(param, static_cast<float>(l.direct_light_count));
        break;
      case 83:
      case 84: {
        vector4 elements[1];
        // At most one direct light is sent, into the block's second vector. With none the count is
        // 0 and the block keeps what it held.
        const uint32_t count = l.direct_light_count < 1 ? l.direct_light_count : 1;
        for (uint32_t k = 0; k < count; ++k)
          elements[k] = xyz0(type == 83 ? l.direct_lights[k].direction : l.direct_lights[k].colour);
        put(param, 1, elements, count);
        break;
      }
      case 85:
        put_x(param, static_cast<float>(instance->point_light_count));
        break;
      case 86:
        put_point_light_positions(param, instance);
        break;
      case 87:
        put_point_light_colours(param, instance);
        break;
      case 92:
        put(param, l.environment_vector);
        break;
      case 93:
        put(param, vector_or(instance, fx_instance_params().entity_vector, vector4(1.0f, 1.0f, 1.0f, 0.0f)));
        break;
      case 104:
        // Only the general and subset fillers get here, because the depth-only list leaves 104
        // out.
        put_texture(param, kind == filler::general ? ngl_back_buffer_hdr2() : nglGetBackBuffer());
        break;
      case 105: {
        nglTexture* act = render_game().act_texture();
        // The game may have no such texture at the moment; the built-in one then takes its place,
        // so null is not what gets bound in that case.
        put_texture(param, act != nullptr ? act : ngl_builtin_texture(1));
        break;
      }
      case 107:
        put(param, squared_tint(instance));
        break;
      case 108: {
        const auto* m = instance_value<matrix4x4>(instance, fx_instance_params().effect_matrix);
        matrix4x4 identity;
        identity.set_identity();
        put(param, m != nullptr ? transposed(*m) : identity);
        break;
      }
      case 109:
        if (scene != nullptr) put(param, transposed(product(w, scene->target_to_world, true)));
        break;
      case 110:
        if (scene != nullptr) {
          // Built apart from the shared products: these locals hide the outer names, and neither
          // read nor fill the cached matrices. The view's fourth column is forced to (0, 0, 0, 1)
          // first. The viewport step must pass false, because the projection has put real values
          // in the fourth column by then.
          const matrix4x4 wv = product(w, affine(scene->view), true);
          const matrix4x4 wvp = product(product(wv, scene->projection, false), scene->viewport_matrix, false);
          put(param, transposed(wvp));
        }
        break;
      case 111:
        put(param, vector_or(instance, fx_instance_params().ui_vector, vector4(0.0f, 0.0f, 0.0f, 0.0f)));
        break;
      case 112:
        put(param, vector_or(instance, fx_instance_params().colour, vector4(1.0f, 1.0f, 1.0f, 1.0f)));
        break;
      case 115: {
        static const vector4 identity_rows[2] = {vector4(1.0f, 0.0f, 0.0f, 0.0f), vector4(0.0f, 1.0f, 0.0f, 0.0f)};
        const auto* rows = instance_value<vector4>(instance, fx_instance_params().effect_row_pair);
        // The pointer must address two consecutive vectors. They go into vectors 1 and 2, and
        // vector 0 is left alone.
        put(param, 1, rows != nullptr ? rows : identity_rows, 2);
        break;
      }
      case 124:
        // Has no default, unlike 93, 111 and 112: without the instance's vector the block keeps
        // its old value.
        if (const auto* v = instance_value<vector4>(instance, fx_instance_params().conglomerate_vector)) put(param, *v);
        break;
      default:
        // Reached by numbers that handled lets through but that have no case, among them the fx
        // vectors and 122 and 123, which were written before the walk.
        break;
    }
  }
}

namespace {

// The vector of the fx-vector block each semantic takes; -1: none.
int fx_vector_of(uint32_t type) {
  // The ranges skip entries: 94-96 give 0-2, 97-99 give 4-6 and 100-102 give 8-10, so 98 is 98 -
  // 93 = 5. Entry 7 comes from 103, and no semantic takes 3 or 15. The highest result is 19, which
  // is why the block must hold twenty vectors.
  if (type >= 94 && type <= 96) return static_cast<int>(type - 94);
  if (type >= 97 && type <= 99) return static_cast<int>(type - 93);
  if (type >= 100 && type <= 102) return static_cast<int>(type - 92);
  switch (type) {
    case 103: return 7;
    case 113: return 12;
    case 114: return 13;
    case 116: return 11;
    case 117: return 16;
    case 118: return 17;
    case 119: return 18;
    case 120: return 19;
    case 121: return 14;
    default: return -1;
  }
}

}  // namespace

namespace {
// All zero until fx_instance_params_register assigns it, so code should read the ids through
// fx_instance_params and not from here.
fx_instance_param_ids fx_ids{};
}  // namespace

void fx_instance_params_register() { fx_ids = register_ids(); }

const fx_instance_param_ids& fx_instance_params() {
  // Runs on every access, so that the fixed parameters are numbered before an id is handed out; it
  // therefore has to tolerate repeated calls.
  ngl_register_fixed_instance_params();
  return fx_ids;
}

// What the gathers are asked: the region's horizon map (none without it),
// flags 0 and 1, and the table entry of the instance's record; 0 and 4
// without one.
lighting_options fx_lighting_options(const nglMeshInstance* instance) {
  lighting_options options{};
  // The region's layer table, made into a horizon map when the region
  // loaded; the instance carries a pointer to it, so nothing is copied here.
  options.map = building_lod_horizon_map(
      instance_value<building_lod_horizon>(instance, fx_instance_params().building_lod));
  options.force_horizon = 0;
  options.night_fade = 1;
  const auto* band = instance_value<fx_light_band_record>(instance, fx_instance_params().light_band);
  options.band = band != nullptr ? band->base : 0;
  // The cast keeps the bits of a negative offset: the -1 of a retrofit becomes 4294967295. The 4
  // stands only for an instance without a record.
  options.layer_offset = band != nullptr ? static_cast<uint32_t>(band->offset) : 4u;
  return options;
}

void set_fx_wetness(float wetness) { wetness_value = wetness; }
float fx_wetness() { return wetness_value; }

// A missing block leaves the parameters as they were. The block carries no length, so a shorter
// one would be read past its end. The section is not used.
void apply_fx_vectors(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection*) {
  if (effect == nullptr || instance == nullptr) return;
  const auto* block = instance_value<vector4>(instance, fx_instance_params().fx_vectors);
  if (block == nullptr) return;
  for (nglFXParam* param = effect->node_params; param != nullptr; param = param->level_link) {
    const int k = fx_vector_of(param->parameter_type);
    if (k >= 0) put(param, block[k]);
  }
}

// Gathers the full world lighting, unless the current scene is a prepass, and handles the widest
// set of semantics.
void set_fx_parameters(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section) {
  fill(filler::general, effect, instance, section);
}
// Gathers only the environment part of the lighting, and leaves the semantics excluded in handled
// untouched.
void set_fx_parameters_subset(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section) {
  fill(filler::subset, effect, instance, section);
}
// Gathers no lighting at all, which makes it the cheapest of the three; it can serve only
// semantics that need none.
void set_fx_parameters_depth_only(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section) {
  fill(filler::depth_only, effect, instance, section);
}
