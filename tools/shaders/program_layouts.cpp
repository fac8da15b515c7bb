// The registers here are the ones the drawing code uploads to: a row that
// moves a register moves what the body must write.
#include "shaders/program_layouts.h"

namespace shader_programs_layout {
namespace {

using d3d9_blob::float4;
using d3d9_blob::float4x4;
using d3d9_blob::sampler2d;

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
  };
}

}  // namespace

const std::vector<program_layout>& program_layouts() {
  static const std::vector<program_layout> layouts = make_layouts();
  return layouts;
}

}  // namespace shader_programs_layout
