// The registers here are the ones the drawing code uploads to: a row that
// moves a register moves what the body must write.
#include "shaders/program_layouts.h"

namespace shader_programs_layout {
namespace {

using d3d9_blob::float4;
using d3d9_blob::float4x4;
using d3d9_blob::sampler2d;

// The skinning palette: 64 bones of three rows, register 3 i + r giving
// output component r of bone i.
d3d9_blob::constant bone_palette(uint16_t first) {
  return {"world", d3d9_blob::set_float, first, 192, d3d9_blob::value_class::matrix_rows,
          d3d9_blob::value_type::floating, 3, 4, 64};
}

program_layout phat45_vertex_shader(const char* name) {
  return {name,
          false,
          name,
          {float4("ambient_color_lo", 0, 8), float4("ambient_color_hi", 8, 8), float4x4("local_to_gobo", 16),
           float4x4("lightWorldViewProj", 20), float4x4("lightWorldViewProj2", 24), float4x4("compressed_to_uv", 28),
           float4x4("compressed_to_screen", 32), float4("local_to_ambient", 36), float4("fog_eye_to_local", 37),
           float4("fog_normal", 38), float4("fog_position0", 39), float4("fog_position1", 40),
           float4("fogs_per_meter", 41), float4("horizon_map_matrix_u", 42), float4("horizon_map_matrix_v", 43),
           float4("compressed_to_local", 44)},
          {}};
}

std::vector<program_layout> make_layouts() {
  return {
      // The screen-quad and simple shaders.
      {"pcuv_vs", false, "pcuv_vs", {float4x4("local_to_screen", 0), float4("tint_color", 4)}, {}},
      {"pcuv_ps", true, "pcuv_ps", {float4("emissive_multiplier", 0), sampler2d("diffuseSampler", 0)}, {}},
      {"qntranslucent_vs", false, "qntranslucent_vs", {float4x4("local_to_screen", 0), float4("tint_color", 4)}, {}},
      {"qntranslucent_ps", true, "qntranslucent_ps", {sampler2d("diffuseSampler", 0)}, {}},
      {"qnsimple_vs",
       false,
       "qnsimple_vs",
       {float4x4("local_to_screen", 0), float4("tint_color", 4), float4("uv_scroll", 5)},
       {}},
      {"qnsimple_ps", true, "qnsimple_ps", {float4("alpha", 0), sampler2d("diffuseSampler", 0)}, {}},
      {"puv_vs", false, "puv_vs", {float4x4("LToS", 0)}, {}},
      {"puv_ps", true, "puv_ps", {}, {}},
      // The distant crowd.
      {"distant_crowd_vs", false, "distant_crowd_vs", {float4x4("local_to_screen", 0)}, {}},
      {"distant_crowd_ps", true, "distant_crowd_ps", {sampler2d("diffuse_sampler", 0)}, {}},
      // The shadow-depth draws: each kind's depth vertex shader, and the two
      // pixel shaders every caster draws with.
      {"shadow_compressed_vs",
       false,
       "shadow_compressed_vs",
       {float4x4("compressed_to_uv", 0), float4x4("compressed_to_screen", 4)},
       {}},
      {"shadow_skinned_512_vs", false, "shadow_skinned_512_vs", {bone_palette(0), float4x4("worldViewProj", 192)}, {}},
      {"shadow_skinned_vs",
       false,
       "shadow_skinned_vs",
       {bone_palette(0), float4x4("worldViewProj", 192), float4("UVScaleOffset", 196)},
       {}},
      {"shadow_rigid_vs",
       false,
       "shadow_rigid_vs",
       {float4x4("worldViewProj", 0), float4("UVScaleOffset", 4), float4("VertTrans", 5)},
       {}},
      {"shadow_rigid_zw_vs",
       false,
       "shadow_rigid_zw_vs",
       {float4x4("worldViewProj", 0), float4("UVScaleOffset", 4), float4("VertTrans", 5)},
       {}},
      {"shadow_rigid_texmatrix_vs",
       false,
       "shadow_rigid_texmatrix_vs",
       {float4x4("textureMatrix", 0), float4x4("worldViewProj", 4), float4("VertTrans", 8)},
       {}},
      {"shadow_decalchar_vs",
       false,
       "shadow_decalchar_vs",
       {bone_palette(0), float4x4("screenMatrix", 192), float4x4("localMatrix", 196), float4x4("texcoord0Matrix", 200)},
       {}},
      {"shadow_opaque_ps", true, "shadow_opaque_ps", {}, {}},
      {"shadow_opacity_ps", true, "shadow_opacity_ps", {sampler2d("opacitySampler", 0)}, {}},
      // The depth-shadow kind's vertex shader, made though nothing binds it.
      {"qn_depth_shadow_vs", false, "qn_depth_shadow_vs", {float4x4("worldViewProj", 0)}, {}},
      // The main vertex shaders of the normal and baby phat kinds: one
      // 45-row staging block uploaded from register 0.
      phat45_vertex_shader("qn_phatnormal_vs"),
      phat45_vertex_shader("qn_babyphat_vs"),
      phat45_vertex_shader("qn_babyphatnormal_vs"),
      // The decal kinds' main vertex shaders.
      {"qn_decal_vs",
       false,
       "qn_decal_vs",
       {float4("ambient_color_lo", 0, 8), float4("ambient_color_hi", 8, 8), float4x4("local_to_gobo", 16),
        float4x4("texcoord0Matrix", 20), float4x4("texcoord1Matrix", 24), float4x4("lightWorldViewProj", 28),
        float4x4("lightWorldViewProj2", 32), float4x4("compressed_to_screen", 36), float4("local_to_ambient", 40),
        float4("fog_eye_to_local", 41), float4("fog_normal", 42), float4("fog_position0", 43),
        float4("fog_position1", 44), float4("fogs_per_meter", 45), float4("horizon_map_matrix_u", 46),
        float4("horizon_map_matrix_v", 47), float4("compressed_to_local", 48)},
       {}},
      {"qn_decalchar_vs",
       false,
       "qn_decalchar_vs",
       {bone_palette(0), float4("ambient_color_lo", 192, 8), float4("ambient_color_hi", 200, 8),
        float4x4("local_to_gobo", 208), float4x4("screenMatrix", 212), float4x4("localMatrix", 216),
        float4x4("texcoord0Matrix", 220), float4x4("texcoord1Matrix", 224), float4x4("lightWorldViewProj", 228),
        float4x4("lightWorldViewProj2", 232), float4("local_to_ambient", 236), float4("fog_eye_to_local", 237),
        float4("fog_normal", 238), float4("fog_position0", 239), float4("fog_position1", 240),
        float4("fogs_per_meter", 241), float4("horizon_map_matrix_u", 242), float4("horizon_map_matrix_v", 243)},
       {}},
      // The retrofit kind: one vertex and one pixel shader (one shadow
      // cascade).
      {"qn_retrofit_vs",
       false,
       "qn_retrofit_vs",
       {float4("ambient_color_lo", 0, 8), float4("ambient_color_hi", 8, 8), float4x4("lightWorldViewProj", 16),
        float4x4("screenMatrix", 20), float4("local_to_ambient", 24), float4("lodcrossfade_control", 25),
        float4("fog_eye_to_local", 26), float4("fog_normal", 27), float4("fog_position0", 28),
        float4("fog_position1", 29), float4("fogs_per_meter", 30), float4("horizon_map_matrix_u", 31),
        float4("horizon_map_matrix_v", 32), float4("VertTrans", 33)},
       {}},
      {"qn_retrofit_ps",
       true,
       "qn_retrofit_ps",
       {float4("diffuseIrradiance", 0, 9), float4x4("special_effects_matrix", 9), float4x4("colorMatrix", 13),
        float4("local_to_world", 17, 3), float4("eye", 20), float4("ambient_direction", 21), float4("fresnel", 22),
        float4("translucentFlag", 23), float4("shadow_distance", 24), float4("depthfog_color", 25),
        float4("depthfog_control", 26), float4("fog_color", 27), float4("exposure", 28),
        float4("horizon_sky_color", 29), float4("horizon_sky_direction", 30), float4("horizon_sun_color", 31),
        float4("horizon_sun_direction", 32), float4("horizon_sun_angles", 33), float4("horizon_bounce_direction", 34),
        float4("horizon_bounce_angles", 35), float4("horizon_bounce_ratio", 36), float4("horizon_night_color", 37),
        sampler2d("horizon_sampler", 0), sampler2d("shadow_sampler0", 1), d3d9_blob::sampler_cube("environmentSampler", 3),
        sampler2d("diffuseSampler", 4), sampler2d("shininessSampler", 5), sampler2d("grungeSampler", 6),
        sampler2d("normalSampler", 7)},
       {}},
  };
}

}  // namespace

const std::vector<program_layout>& program_layouts() {
  static const std::vector<program_layout> layouts = make_layouts();
  return layouts;
}

}  // namespace shader_programs_layout
