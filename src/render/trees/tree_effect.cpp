/*
 * Fills the tree effect's parameters for a species. Binding comes first, since the uploads write
 * through the handles it stores in the species. The lighting upload then turns the environment
 * into the species' lighting block, which the per-tree lighting later reads, so it must run before
 * any tree is lit from it. Parameters written straight into their value memory, the wind matrices
 * and billboard corners, are cut to the room the parameter has.
 */
#include "render/trees/tree_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug/debug.h"
#include "core/math/scalar/angles.h"
#include "core/strings/named_hash.h"
#include "render/city/view/world_view.h"
#include "render/lights/environment_daylight.h"
#include "render/lights/object_lighting.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/trees/tree_manager.h"
#include "render/trees/tree_wind.h"

// The position of a name is its handle number, so this order must match the tree_param_ values:
// entry 26 is g_amWindMatrices and tree_param_wind_matrices is 26. A name moved here alone would
// send values to the wrong parameter.
const char* const tree_effect_parameter_names[tree_effect_parameter_count] = {
    "g_Opacity",
    "g_mModelViewProj",
    "g_LocalToWorld",
    "modelview",
    "DOF",
    "g_tSelfShadowMap",
    "g_tBranchDiffuseMap",
    "g_tBranchNormalMap",
    "g_tBillboardDiffuseMap",
    "g_tBillboardNormalMap",
    "g_vTreePos",
    "g_fTreeScale",
    "g_vBillboardVertexTable",
    "g_fBillboardFade",
    "g_fSpecialAzimuth",
    "g_v360TexCoords",
    "g_v360Constants",
    "g_nNum360Images",
    "g_fBillboardLightAdjust",
    "g_fTreeAlphaTestValue",
    "g_tCompositeLeafMap",
    "g_mLeafUnitSquare",
    "g_avLeafAngles",
    "g_fLeafCardsActive",
    "g_vLeafAngleScalars",
    "g_vCameraAngles",
    "g_amWindMatrices",
    "g_fWindMatrixOffset",
    "g_vSelfShadowMotion",
    "g_vCameraPos",
    "g_vLightDir",
    "g_vDiffuse",
    "g_vAmbient",
    "exposure",
    "depthfog_color",
    "depthfog_control",
    "g_horizon_proj_u",
    "g_horizon_proj_v",
    "g_horizonmap",
};

// Multiplies the diffuse, ambient and third colours; direction, fog and exposure do not use it.
float tree_light_scale = 1.0f;

namespace {

// The horizon reference the sun's lit range is measured from: 125 degrees.
const float reference_angle = 2.181661605834961f;

void put4(float out[4], float x, float y, float z, float w) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

}  // namespace

// Replaces every handle, so nothing from an earlier effect remains.
void tree_effect_bind_parameters(tree_species& s, nglFXEffect* effect) {
  s.effect.effect = effect;
  for (uint32_t i = 0; i < tree_effect_parameter_count; ++i)
    s.effect.parameters[i] = nglFXFindParam(effect, named_hash(tree_effect_parameter_names[i]));
}

void tree_upload_wind_matrices(tree_species& s) {
  float matrices[7 * 16];
  for (uint32_t i = 0; i < 7; ++i) {
    float* m = matrices + i * 16;
    const float* w = tree_wind().matrix(i);
    if (w != nullptr) {
      std::memcpy(m, w, 16 * sizeof(float));
    } else {
      // The identity leaves whatever follows this matrix unmoved; zeros would collapse it to the
      // origin.
      std::fill(m, m + 16, 0.0f);
      m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
  }
  nglFXParam* p = s.effect.parameters[tree_param_wind_matrices];
  // Matrices are 64 bytes each, 448 in all. A parameter with room for 256 bytes would receive the
  // first four.
  if (p != nullptr && p->value != nullptr)
    std::memcpy(p->value, matrices, std::min<uint32_t>(sizeof(matrices), ngl_fx_value_room(p->value_size)));
  nglFXSetFloatParam(s.effect.parameters[tree_param_self_shadow_motion], 0.0f);
}

void tree_lighting_from_environment(const environment_state& e, tree_lighting& l) {
  const environment_daylight* sun = e.daylight;
  // Returns before the fog is touched, so the block keeps the fog of its last call with a sun.
  if (sun == nullptr) {
    put4(l.direction, 0, 0, 0, 0);
    put4(l.diffuse, 0, 0, 0, 0);
    put4(l.ambient, 0, 0, 0, 0);
    put4(l.third, 0, 0, 0, 0);
    l.lit_start = l.lit_end = l.lit_scale = 0.0f;
    l.exposure = 1.0f;
    return;
  }
  const float k = tree_light_scale;
  put4(l.diffuse, sun->act_colour.x * k, sun->act_colour.y * k, sun->act_colour.z * k, 1.0f);
  const vector4& a = sun->day_colour2;
  // Ambient gets a quarter of the scale: at scale 1.0 a component of 0.8 becomes 0.2. Its w is
  // scaled too, while the diffuse w is fixed at 1.
  const float ak = k * 0.5f * 0.5f;
  put4(l.ambient, a.x * ak, a.y * ak, a.z * ak, a.w * ak);
  const vector4& t = sun->day_colour4;
  put4(l.third, t.x * k, t.y * k, t.z * k, t.w * k);
  const vector4& dir = sun->act_direction;
  // One minus the dot product with the unit vector at the reference angle in the xz plane. For a
  // unit direction this is 0 along the reference, 1 at right angles and 2 opposite, the same 0 to
  // 2 span that a far tree's light bytes cover.
  const float d = 1.0f - (dir.x * std::cos(reference_angle) + dir.z * std::sin(reference_angle));
  const float r = sun->sun_size;
  // The sun's size widens that point to a range: d = 1 and r = 0.1 give 0.9 to 1.1 and a scale of
  // 5.
  l.lit_start = d - r;
  l.lit_end = d + r;
  // A sun of no size lights no range; without the guard every far tree
  // would turn NaN.
  l.lit_scale = r > 0.0f ? 1.0f / (r * 2.0f) : 0.0f;
  put4(l.direction, dir.x, dir.y, dir.z, dir.w);
  l.exposure = e.exposure;
  put4(l.fog_colour, e.depthfog_colour.x, e.depthfog_colour.y, e.depthfog_colour.z, e.depthfog_colour.w);
  const float near = e.depthfog_start;
  const float range = depth_fog_end(near, e.depthfog_end) - near;
  // The first two make depth * x + y a ramp that is 0 at the fog start and 1 a range further on. A
  // start of 100 and a range of 400 give 0.0025 and -0.25, so depth 300 yields 0.5.
  put4(l.fog_control, 1.0f / range, -near / range, e.depthfog_third, e.fog_density);
}

// Diffuse and ambient are only stored in the block here; they reach the effect through
// tree_set_instance_lighting.
void tree_upload_lighting(tree_species& s, const environment_state& e) {
  tree_lighting& l = s.lighting;
  tree_lighting_from_environment(e, l);
  nglFXParam* const* p = s.effect.parameters;
  nglFXSetFloatParam(p[tree_param_exposure], l.exposure);
  nglFXSetVectorParam(p[tree_param_light_dir], l.direction[0], l.direction[1], l.direction[2], 0.0f);
  nglFXSetVectorParam(p[tree_param_depthfog_color], l.fog_colour[0], l.fog_colour[1], l.fog_colour[2],
                      l.fog_colour[3]);
  nglFXSetVectorParam(p[tree_param_depthfog_control], l.fog_control[0], l.fog_control[1], l.fog_control[2],
                      l.fog_control[3]);
  const matrix4x4& view = g_world_view.camera;
  nglFXSetVectorParam(p[tree_param_camera_pos], view.m[3][0], view.m[3][1], view.m[3][2], 1.0f);
}

// Finds how much of the sun's range falls inside the tree's own. With a sun from 0.9 to 1.1 and
// scale 5, bytes 0 and 0 give the range 0 to 2 and a lit share of 1; b0 = 255 starts it at 1,
// leaving (1.1 - 1.0) * 5 = 0.5.
void far_tree_colors(uint8_t b0, uint8_t b1, uint8_t b2, const tree_lighting& l, float lit_colour[4],
                     float shade[4]) {
  const float a = b0 / 255.0f;
  const float b = 2.0f - b1 / 255.0f;
  // The lower bound is at most 1 and the upper at least 1, so the bounds cannot cross; both bytes
  // at 255 leave an empty range and no sun.
  auto clamp = [&](float x) { return x < a ? a : std::min(x, b); };
  const float lit = (clamp(l.lit_end) - clamp(l.lit_start)) * l.lit_scale;
  const float o = b2 / 255.0f;
  for (int i = 0; i < 4; ++i) {
    shade[i] = l.ambient[i] * o;
    // The lit colour already contains the shade.
    lit_colour[i] = l.diffuse[i] * lit + shade[i];
  }
}

void tree_camera_angles_from_direction(const float direction[3], float& azimuth, float& pitch) {
  azimuth = std::atan2(direction[2], direction[0]) * degrees_per_radian;
  const float y = std::clamp(direction[1], -1.0f, 1.0f);
  // Looking down gives a positive pitch: y = -0.5 yields 30 degrees.
  pitch = std::clamp(-std::asin(y) * degrees_per_radian, -45.0f, 45.0f);
}

float tree_special_azimuth_radians(float azimuth_degrees) {
  float a = azimuth_degrees + 180.0f;
  // One subtraction is enough for azimuths up to 540, and atan2 gives at most 180. An azimuth of
  // 200 becomes 380, then 20.
  if (a > 360.0f) a -= 360.0f;
  return a * radians_per_degree;
}

// One component is spread over all three, so the light is grey, and the floors apply to sampled
// light too: a diffuse of 1.2 is raised to 2.0.
void tree_set_instance_lighting(tree_species& s, float diffuse_y, float ambient_y) {
  const float g = std::max(diffuse_y, 2.0f);
  const float h = std::max(ambient_y, 0.35f);
  nglFXSetVectorParam(s.effect.parameters[tree_param_diffuse], g, g, g, 1.0f);
  nglFXSetVectorParam(s.effect.parameters[tree_param_ambient], h, h, h, 0.0f);
}

// Reads the species' lighting block on both paths, so tree_upload_lighting must have filled it.
void tree_set_instance_lighting_from_sample(tree_species& s, const uint8_t* sample) {
  if (sample == nullptr) {
    tree_set_instance_lighting(s, s.lighting.diffuse[1], s.lighting.ambient[1]);
    return;
  }
  float lit[4], shade[4];
  far_tree_colors(sample[0], sample[1], sample[2], s.lighting, lit, shade);
  tree_set_instance_lighting(s, lit[1], shade[1]);
}

void tree_upload_billboard_images(tree_species& s, const float* corners, int32_t count) {
  // Checked before the cast to unsigned below, where a negative count would become a huge one.
  if (count < 0 || (count > 0 && corners == nullptr)) {
    debug_printf("tree billboards: %d images without corners, none used\n", static_cast<int>(count));
    count = 0;
  }
  if (count > tree_billboard_max_images) {
    debug_printf("tree billboards: %d images, only the first %d used\n", static_cast<int>(count),
                 static_cast<int>(tree_billboard_max_images));
    count = tree_billboard_max_images;
  }
  nglFXParam* coords = s.effect.parameters[tree_param_360_tex_coords];
  if (coords != nullptr && coords->value != nullptr && count > 0)
    std::memcpy(coords->value, corners,
                std::min<uint32_t>(static_cast<uint32_t>(count) * 32u, ngl_fx_value_room(coords->value_size)));
  nglFXSetIntParam(s.effect.parameters[tree_param_360_image_count], static_cast<uint32_t>(count));
  // The angle between neighbouring images: four images give about 1.5708, a quarter turn.
  const float step = count > 0 ? 6.2831853f / static_cast<float>(count) : 0.0f;
  nglFXSetVectorParam(s.effect.parameters[tree_param_360_constants], step, 0.0f, 0.0f, 0.0f);
  nglFXSetFloatParam(s.effect.parameters[tree_param_billboard_light_adjust], 1.0f);
}
