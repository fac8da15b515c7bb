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
  };
}

}  // namespace

const std::vector<program_layout>& program_layouts() {
  static const std::vector<program_layout> layouts = make_layouts();
  return layouts;
}

}  // namespace shader_programs_layout
