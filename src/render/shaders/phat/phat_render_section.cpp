/*
 * Chooses the pixel shader for a draw from two independent choices, a channel group and a lighting
 * variant, then binds everything that pair needs. phat_render_section drives it: it settles the
 * gobo flag, makes sure the variant index is built, selects a group if the material has none,
 * looks up the variant and hands the pair's record to phat_apply_variant before drawing. The group
 * is written back to the material's word and reused, while the variant is looked up again on each
 * draw. The last mip filter and environment clamp persist between draws, so the first draw of a
 * run must come with same_kind 0 to send the states that later draws rely on.
 */
#include "render/shaders/phat/phat_render_section.h"

#include "render/shaders/fillers/texture_binders.h"

#include "d3d9/d3d9.h"
#include "render/city/passes/shadows.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/ngl/textures/ngl_texture.h"

// 0 is also a real variant number, so an unfilled entry looks like a valid answer; only
// phat_variant_index_built tells whether the table has been filled.
uint8_t phat_variant_index[phat_variant_index_size] = {};
uint8_t phat_variant_index_built = 0;
uint32_t phat_last_mip_filter = 0;
// The masked clamp flag is 0 or 2, so -1 matches neither and forces the next environment map to
// send its addressing.
int32_t phat_last_environment_clamp = -1;

namespace {

constexpr uint32_t fourcc_dxt5 = 0x35545844u;  // "DXT5"
constexpr uint32_t texture_clamp_flag = 2;

// The words are 32 bits wide, so the texture pointers kept in them must fit in 32 bits. A word of
// 0 comes out as null.
nglTexture* set_texture(const phat_draw_params& params, int word) {
  return reinterpret_cast<nglTexture*>(static_cast<uintptr_t>(params.texture_set[word]));
}

// A NaN counts as set: only an exact zero leaves a channel out.
bool nonzero(float v) { return !(v == 0.0f); }

// Too small a texture is a placeholder, not a channel.
bool usable(const nglTexture* t) {
  // Widened to 64 bits so that the product cannot wrap. A 16 x 16 map just passes with 256 texels;
  // 15 x 17 gives 255 and fails.
  return t != nullptr && t != ngl_default_texture && uint64_t{t->width} * t->height >= 256;
}

vector4 xyz0(const vector4& v) { return {v.x, v.y, v.z, 0.0f}; }
vector4 splat(float v) { return {v, v, v, v}; }

// A negative register means the pair's shader lacks the constant, and the upload is skipped. With
// a count above 1 the device reads on past v, which must then be the first of that many adjacent
// vectors.
void upload(int32_t reg, const vector4& v, uint32_t count = 1) {
  if (reg >= 0 && nglDevice != nullptr) nglDevice->SetPixelShaderConstantF(static_cast<UINT>(reg), &v.x, count);
}
void upload_row(int32_t reg, const float* row) { upload(reg, {row[0], row[1], row[2], 0.0f}); }

// A null texture leaves the stage with whatever was bound before; it does not clear it.
void bind(uint32_t stage, nglTexture* texture) {
  if (texture != nullptr) nglSetTexture(stage, texture);
}

// The shadow maps' stage states, in the order the set's draw sends them.
void bind_shadow_stage(uint32_t stage, nglTexture* depth) {
  nglSetTexture(stage, depth);
  // With border addressing, a lookup outside the shadow map reads this white, 1.0 in each channel.
  nglSetSamplerStateCached(stage, D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu);
  nglSetSamplerAddress(stage, D3DTADDRESS_BORDER, D3DTADDRESS_BORDER);
  nglSetSamplerFilter(stage, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1);
}

}  // namespace

// Walks the 60 flag combinations that can occur (2 x 5 x 2 x 3) out of 128 codes. The rest, such
// as five lights or three shadow maps, are never written and stay 0.
void phat_build_variant_index() {
  for (uint8_t h = 0; h <= 1; ++h)
    for (uint8_t n = 0; n <= 4; ++n)
      for (uint8_t b = 0; b <= 1; ++b)
        for (uint8_t s = 0; s <= 2; ++s) {
          // The variants carry 2 or 4 lights without horizon lighting, none
          // or 4 with it: a draw takes the smallest set that holds its lights.
          const uint8_t capacity = h == 0 ? (n <= 2 ? 2 : 4) : (n == 0 ? 0 : 4);
          for (int v = 0; v < phat_lighting_variants; ++v) {
            const phat_variant_key& k = phat_variant_keys[v];
            if (k.horizon == h && k.light_count == capacity && k.gobo == b && k.shadow_maps == s) {
              // Flags {0, 2, 1, 1} give code 4 + 16 + 32 = 52, which receives the 2-light gobo
              // variant with one shadow map.
              phat_variant_index[phat_variant_code({h, n, b, s})] = static_cast<uint8_t>(v);
              break;
            }
          }
          // No variant lights by the horizon alone with a gobo: that code
          // keeps its 0.
        }
  phat_variant_index_built = 1;
}

// Rates the draw on seven channels, then searches the groups for one that reaches each rating with
// the least surplus. The result depends on the lighting's effect factors as well as on the
// material's textures, as they stand at the time of the call.
void phat_select_group(uint32_t* group_word, const phat_draw_params& params, const object_lighting& lighting,
                       const material_animation_context& context) {
  if (phat_variant_index_built == 0) phat_build_variant_index();
  namespace w = qn_words::phat;
  const vector4* e = lighting.special_effects_matrix;
  const matrix4x4& d = context.diffuse_colour_matrix;
  // Only the upper 3 x 3 counts: a matrix with nothing but an offset in row 3 leaves the diffuse
  // map out.
  bool tinted = false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) tinted = tinted || nonzero(d.m[r][c]);
  const nglTexture* normal = set_texture(params, w::normal_texture);
  const float decode_x = normal != nullptr && normal->format == fourcc_dxt5 ? context.normal_decode.x : 0.0f;
  uint8_t environment = 0;
  // Level 2 needs both a usable map and a nonzero scale in e[2].z; a scale without a map, or an
  // offset in e[3].z alone, gives level 1.
  if (nonzero(e[2].z) || nonzero(e[3].z))
    environment = usable(set_texture(params, w::reflectivity_texture)) && nonzero(e[2].z) ? 2 : 1;
  // The order must match that of caps below, since the two arrays are compared index by index.
  const uint8_t features[7] = {
      uint8_t(usable(context.diffuse_texture) && tinted),
      uint8_t(usable(set_texture(params, w::opacity_texture)) && nonzero(e[2].x)),
      uint8_t(usable(set_texture(params, w::specularity_texture)) && nonzero(e[2].y)),
      uint8_t(usable(set_texture(params, w::specular_exponent_texture)) && nonzero(e[0].w)),
      uint8_t(usable(set_texture(params, w::emissiveness_texture)) && nonzero(e[0].y)),
      uint8_t(usable(normal) && nonzero(decode_x)),
      environment};
  int feature_sum = 0;
  for (uint8_t f : features) feature_sum += f;
  int best = 9999;
  uint32_t chosen = phat_group_count;  // every channel: covers any draw
  for (int g = 0; g < phat_group_count; ++g) {
    const phat_group_caps_row& row = phat_group_caps[g];
    const uint8_t caps[7] = {row.diffuse,      row.opacity, row.specularity, row.specular_exponent,
                             row.emissiveness, row.normal,  row.environment};
    bool covers = true;
    int cap_sum = 0;
    for (int i = 0; i < 7; ++i) {
      covers = covers && caps[i] >= features[i];
      cap_sum += caps[i];
    }
    // Strictly better only: a tie keeps the lower group.
    if (covers && cap_sum - feature_sum < best) {
      best = cap_sum - feature_sum;
      // Groups are numbered from 1, which leaves 0 in the material's word free to mean not yet
      // chosen.
      chosen = static_cast<uint32_t>(g + 1);
    }
  }
  *group_word = chosen;
}

void phat_set_fog_constants(const object_lighting& lighting, const phat_variant_record& record) {
  upload(record.registers[phat_fog_color], lighting.fog_color);
  upload(record.registers[phat_depthfog_color], lighting.depthfog_color);
  upload(record.registers[phat_depthfog_control], lighting.depthfog_control);
}

void phat_set_irradiance_constants(const object_lighting& lighting, const phat_variant_record& record) {
  const int32_t first = record.registers[phat_diffuse_irradiance];
  // Without this, -1 + 1 would turn the missing constant into register 0 and overwrite other
  // constants.
  if (first < 0) return;
  for (int i = 0; i < 9; ++i) upload(first + i, xyz0(lighting.diffuse_irradiance[i]));
}

// The count is the variant's capacity, not the draw's number of lights: one light under a 2-light
// variant still sends entries 0 and 1, so the lighting's spare entries reach the shader too. The
// limit of 4 keeps the reads within the entries a variant can hold.
void phat_set_light_constants(const object_lighting& lighting, const phat_variant_record& record, int count) {
  const int32_t* r = record.registers;
  // Keeps a missing array at -1 for each i, so that upload skips it.
  auto entry = [](int32_t first, int i) { return first < 0 ? -1 : first + i; };
  for (int i = 0; i < count && i < 4; ++i) {
    upload(entry(r[phat_light_position], i), xyz0(lighting.light_position[i]));
    upload(entry(r[phat_light_direction], i), lighting.light_direction[i]);
    upload(entry(r[phat_light_color], i), xyz0(lighting.light_color[i]));
    upload(entry(r[phat_light_falloff], i), lighting.light_falloff[i]);
  }
}

void phat_set_horizon_constants(const object_lighting& lighting, const phat_variant_record& record) {
  // As the lighting stores them: the sky is not graded here.
  const int32_t* r = record.registers;
  upload(r[phat_horizon_sun_color], xyz0(lighting.sun_color));
  upload(r[phat_horizon_sun_angles], lighting.sun_angles);
  upload(r[phat_horizon_sun_direction], lighting.sun_direction);
  upload(r[phat_horizon_sky_color], xyz0(lighting.sky_color));
  upload(r[phat_horizon_sky_direction], xyz0(lighting.sky_direction));
  upload(r[phat_horizon_bounce_direction], xyz0(lighting.bounce_direction));
  upload(r[phat_horizon_bounce_angles], lighting.bounce_angles);
  // Only x of the ratio is used, repeated in all four components.
  upload(r[phat_horizon_bounce_ratio], splat(lighting.bounce_ratio.x));
  upload(r[phat_horizon_night_color], xyz0(lighting.night_color));
}

// Expects the flags to be settled already, as the record fixes the light count and the registers.
// Textures and constants go out on each call, but most sampler states only at the start of a run
// or on a change.
void phat_apply_variant(const phat_variant_record& record, const phat_draw_params& params,
                        const object_lighting& lighting, const material_animation_context& context) {
  namespace w = qn_words::phat;
  const int32_t* r = record.registers;
  nglSetD3DPixelShader(record.shader != nullptr ? *record.shader : nullptr);
  bind(0, params.horizon_texture);
  bind(3, lighting.gobo_texture);
  nglSetSamplerStateCached(3, D3DSAMP_BORDERCOLOR, 0);
  // A new run resends the filters even if the value is the same, because other draws may have
  // changed these stages in between.
  if (params.same_kind == 0 || context.mip_filter != phat_last_mip_filter) {
    phat_last_mip_filter = context.mip_filter;
    for (uint32_t stage = 3; stage <= 10; ++stage)
      nglSetSamplerFilter(stage, D3DTEXF_LINEAR, D3DTEXF_LINEAR, context.mip_filter, 1);
  }
  // Stage 11 gets only its filter here; its addressing depends on the environment map and is set
  // further down.
  if (params.same_kind == 0) {
    for (uint32_t stage = 4; stage <= 10; ++stage) nglSetSamplerAddress(stage, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    nglSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    nglSetSamplerFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);
    nglSetSamplerAddress(3, D3DTADDRESS_BORDER, D3DTADDRESS_BORDER);
    nglSetSamplerFilter(11, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);
    bind_shadow_stage(1, g_shadow_targets.depth[0]);
    bind_shadow_stage(2, g_shadow_targets.depth[1]);
  }
  bind(4, context.diffuse_texture);
  bind(5, set_texture(params, w::opacity_texture));
  bind(6, set_texture(params, w::specularity_texture));
  bind(7, set_texture(params, w::specular_exponent_texture));
  bind(9, set_texture(params, w::emissiveness_texture));
  bind(8, set_texture(params, w::reflectivity_texture));
  // Forgets the last clamp flag at the start of a run, so the comparison below fails and the
  // addressing is sent again.
  if (params.same_kind == 0) phat_last_environment_clamp = -1;
  if (nglTexture* environment = set_texture(params, w::environment_texture)) {
    nglSetTexture(11, environment);
    const int32_t clamp = static_cast<int32_t>(environment->flags & texture_clamp_flag);
    if (clamp != phat_last_environment_clamp) {
      phat_last_environment_clamp = clamp;
      const uint32_t address = clamp != 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
      nglSetSamplerAddress(11, address, address);
    }
  }
  upload(r[phat_ambient_direction], xyz0(lighting.ambient_direction));
  phat_set_irradiance_constants(lighting, record);
  phat_set_light_constants(lighting, record, record.light_count);
  upload(r[phat_rim_lighting], context.rim_lighting);
  if (nglTexture* normal = set_texture(params, w::normal_texture)) {
    nglSetTexture(10, normal);
    // Only a DXT5 map stores the two components the decode vector unpacks.
    upload(r[phat_normal_mad], normal->format == fourcc_dxt5 ? context.normal_decode : vector4{0, 0, 0, 0});
  }
  const matrix4x4& m = *params.local_to_world;
  upload_row(r[phat_local_to_world_x], m.m[0]);
  upload_row(r[phat_local_to_world_y], m.m[1]);
  upload_row(r[phat_local_to_world_z], m.m[2]);
  if (r[phat_diffuse_matrix] >= 0) {
    const matrix4x4& d = context.diffuse_colour_matrix;
    // The matrix's own fourth column is replaced by 0, 0, 0, 1, and the rows are packed together
    // so that one call fills four registers.
    alignas(16) const float rows[16] = {d.m[0][0], d.m[0][1], d.m[0][2], 0.0f, d.m[1][0], d.m[1][1],
                                        d.m[1][2], 0.0f,      d.m[2][0], d.m[2][1], d.m[2][2], 0.0f,
                                        d.m[3][0], d.m[3][1], d.m[3][2], 1.0f};
    if (nglDevice != nullptr) nglDevice->SetPixelShaderConstantF(static_cast<UINT>(r[phat_diffuse_matrix]), rows, 4);
  }
  const vector4* e = lighting.special_effects_matrix;
  upload(r[phat_eye], xyz0(lighting.eye_position));
  // Both vectors run specularity, specular exponent, reflectivity, emissiveness. With the matrix
  // numbered 1 to 16 row by row, the scales are 10, 4, 11, 2 and the offsets 14, 8, 15, 6.
  upload(r[phat_effects_mul], {e[2].y, e[0].w, e[2].z, e[0].y});
  upload(r[phat_effects_add], {e[3].y, e[1].w, e[3].z, e[1].y});
  upload(r[phat_opacity_mad], {e[2].x, e[3].x, params.opacity_scale, 0.0f});
  upload(r[phat_fresnel], context.fresnel);
  upload(r[phat_forcecolor], {0.0f, 0.0f, 0.0f, 1.0f});
  phat_set_fog_constants(lighting, record);
  upload(r[phat_exposure], splat(params.exposure));
  phat_set_horizon_constants(lighting, record);
  // The binders' own constant: x where the cascades blend and the fade
  // begins, y where it ends.
  upload(r[phat_shadow_distance], shadow_distance());
}

void phat_render_section(uint32_t* group_word, const phat_draw_params& params, const object_lighting& lighting,
                         const material_animation_context& context, phat_variant_flags& flags,
                         nglMeshSection* section) {
  // Must come before the variant lookup. The flags are the caller's, so the cleared gobo remains
  // visible there after the call.
  if (lighting.gobo_light == -1) flags.gobo = 0;
  // A material that arrives with its group already set never runs the
  // selection that builds the index; its variants must not all read 0.
  if (phat_variant_index_built == 0) phat_build_variant_index();
  // A word that names no group (stale or damaged material data) is chosen
  // afresh rather than trusted as an index into the records.
  if (*group_word == 0 || *group_word > static_cast<uint32_t>(phat_group_count))
    phat_select_group(group_word, params, lighting, context);
  const uint8_t variant = phat_variant_index[phat_variant_code(flags)];
  phat_apply_variant(phat_variant_records[phat_pair_index(static_cast<int>(*group_word), variant)], params, lighting,
                     context);
  // A null section leaves the shader, textures and constants set without drawing.
  if (section != nullptr) nglRenderSection(section);
}
