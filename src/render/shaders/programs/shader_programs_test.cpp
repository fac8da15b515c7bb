#include "render/shaders/programs/shader_programs.h"

#include <gtest/gtest.h>

#include <iterator>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_shader_blob.h"
#include "d3d9/d3d9_test_device.h"
// Written at build time into the build folder, not part of the tree.
#include <render/shaders/programs/shader_program_registers.h>

namespace {

// The registers the drawing code uploads to, written out from the shaders'
// descriptions, program by program: "name cN xCount" for floats, "name sN"
// for samplers. The set must declare exactly these, in this order.
const std::pair<const char*, const char*> pinned[] = {
    {"pcuv_vs", "local_to_screen c0 x4, tint_color c4 x1"},
    {"pcuv_ps", "emissive_multiplier c0 x1, diffuseSampler s0"},
    {"qntranslucent_vs", "local_to_screen c0 x4, tint_color c4 x1"},
    {"qntranslucent_ps", "diffuseSampler s0"},
    {"qnsimple_vs", "local_to_screen c0 x4, tint_color c4 x1, uv_scroll c5 x1"},
    {"qnsimple_ps", "alpha c0 x1, diffuseSampler s0"},
    {"puv_vs", "LToS c0 x4"},
    {"puv_ps", ""},
    {"distant_crowd_vs", "local_to_screen c0 x4"},
    {"distant_crowd_ps", "diffuse_sampler s0"},
    {"shadow_compressed_vs", "compressed_to_uv c0 x4, compressed_to_screen c4 x4"},
    {"shadow_skinned_512_vs", "world c0 x192, worldViewProj c192 x4"},
    {"shadow_skinned_vs", "world c0 x192, worldViewProj c192 x4, UVScaleOffset c196 x1"},
    {"shadow_rigid_vs", "worldViewProj c0 x4, UVScaleOffset c4 x1, VertTrans c5 x1"},
    {"shadow_rigid_zw_vs", "worldViewProj c0 x4, UVScaleOffset c4 x1, VertTrans c5 x1"},
    {"shadow_rigid_texmatrix_vs", "textureMatrix c0 x4, worldViewProj c4 x4, VertTrans c8 x1"},
    {"shadow_decalchar_vs", "world c0 x192, screenMatrix c192 x4, localMatrix c196 x4, texcoord0Matrix c200 x4"},
    {"shadow_opaque_ps", ""},
    {"shadow_opacity_ps", "opacitySampler s0"},
    {"qn_depth_shadow_vs", "worldViewProj c0 x4"},
    {"qn_phat_vs",
     "ambient_color_lo c0 x8, ambient_color_hi c8 x8, local_to_gobo c16 x4, lightWorldViewProj c20 x4, "
     "lightWorldViewProj2 c24 x4, compressed_to_uv c28 x4, compressed_to_screen c32 x4, compressed_to_local c36 x4, "
     "local_to_ambient c40 x1, fog_eye_to_local c41 x1, fog_normal c42 x1, fog_position0 c43 x1, "
     "fog_position1 c44 x1, fogs_per_meter c45 x1, horizon_map_matrix_u c46 x1, horizon_map_matrix_v c47 x1"},
    {"qn_phatnormal_vs", nullptr},  // the phat45 block below
    {"qn_babyphat_vs", nullptr},
    {"qn_babyphatnormal_vs", nullptr},
    {"qn_decal_vs",
     "ambient_color_lo c0 x8, ambient_color_hi c8 x8, local_to_gobo c16 x4, texcoord0Matrix c20 x4, "
     "texcoord1Matrix c24 x4, lightWorldViewProj c28 x4, lightWorldViewProj2 c32 x4, compressed_to_screen c36 x4, "
     "local_to_ambient c40 x1, fog_eye_to_local c41 x1, fog_normal c42 x1, fog_position0 c43 x1, "
     "fog_position1 c44 x1, fogs_per_meter c45 x1, horizon_map_matrix_u c46 x1, horizon_map_matrix_v c47 x1, "
     "compressed_to_local c48 x1"},
    {"qn_decalchar_vs",
     "world c0 x192, ambient_color_lo c192 x8, ambient_color_hi c200 x8, local_to_gobo c208 x4, "
     "screenMatrix c212 x4, localMatrix c216 x4, texcoord0Matrix c220 x4, texcoord1Matrix c224 x4, "
     "lightWorldViewProj c228 x4, lightWorldViewProj2 c232 x4, local_to_ambient c236 x1, fog_eye_to_local c237 x1, "
     "fog_normal c238 x1, fog_position0 c239 x1, fog_position1 c240 x1, fogs_per_meter c241 x1, "
     "horizon_map_matrix_u c242 x1, horizon_map_matrix_v c243 x1"},
    {"qn_retrofit_vs",
     "ambient_color_lo c0 x8, ambient_color_hi c8 x8, lightWorldViewProj c16 x4, screenMatrix c20 x4, "
     "local_to_ambient c24 x1, lodcrossfade_control c25 x1, fog_eye_to_local c26 x1, fog_normal c27 x1, "
     "fog_position0 c28 x1, fog_position1 c29 x1, fogs_per_meter c30 x1, horizon_map_matrix_u c31 x1, "
     "horizon_map_matrix_v c32 x1, VertTrans c33 x1"},
    {"qn_retrofit_ps",
     "diffuseIrradiance c0 x9, special_effects_matrix c9 x4, colorMatrix c13 x4, local_to_world c17 x3, eye c20 x1, "
     "ambient_direction c21 x1, fresnel c22 x1, translucentFlag c23 x1, shadow_distance c24 x1, "
     "depthfog_color c25 x1, depthfog_control c26 x1, fog_color c27 x1, exposure c28 x1, horizon_sky_color c29 x1, "
     "horizon_sky_direction c30 x1, horizon_sun_color c31 x1, horizon_sun_direction c32 x1, "
     "horizon_sun_angles c33 x1, horizon_bounce_direction c34 x1, horizon_bounce_angles c35 x1, "
     "horizon_bounce_ratio c36 x1, horizon_night_color c37 x1, horizon_sampler s0, shadow_sampler0 s1, "
     "environmentSampler s3, diffuseSampler s4, shininessSampler s5, grungeSampler s6, normalSampler s7"},
};
const char* const phat45 =
    "ambient_color_lo c0 x8, ambient_color_hi c8 x8, local_to_gobo c16 x4, lightWorldViewProj c20 x4, "
    "lightWorldViewProj2 c24 x4, compressed_to_uv c28 x4, compressed_to_screen c32 x4, local_to_ambient c36 x1, "
    "fog_eye_to_local c37 x1, fog_normal c38 x1, fog_position0 c39 x1, fog_position1 c40 x1, fogs_per_meter c41 x1, "
    "horizon_map_matrix_u c42 x1, horizon_map_matrix_v c43 x1, compressed_to_local c44 x1";

std::string text(const shader_register_row& r) {
  return std::string(r.constant) + (r.register_set == d3d9_blob::set_sampler
                                        ? " s" + std::to_string(r.first)
                                        : " c" + std::to_string(r.first) + " x" + std::to_string(r.count));
}

// The register table's rows of one program, as the pinned text.
std::string rows_of(const char* program) {
  std::string out;
  for (const shader_register_row& r : shader_program_registers())
    if (std::string(r.program) == program) out += (out.empty() ? "" : ", ") + text(r);
  return out;
}

TEST(shader_programs, the_register_table_holds_the_registers_the_bodies_upload_to) {
  // The programs written out above, then the 357 of the phat set.
  std::vector<std::string> programs, wanted_programs;
  for (const shader_program& p : shader_program_set()) programs.push_back(p.name);
  for (const auto& [program, rows] : pinned) {
    wanted_programs.push_back(program);
    EXPECT_EQ(rows_of(program), rows ? rows : phat45) << program;
  }
  char name[32];
  for (int group = 1; group <= 17; ++group)
    for (int variant = 0; variant <= 20; ++variant) {
      std::snprintf(name, sizeof name, "phat_ps_g%02d_v%02d", group, variant);
      wanted_programs.push_back(name);
    }
  EXPECT_EQ(programs, wanted_programs);
  // The staging blocks' constants are the same registers.
  namespace r = shader_registers;
  const uint16_t constants[][2] = {
      {r::pcuv_vs::local_to_screen, 0}, {r::pcuv_vs::tint_color, 4},     {r::pcuv_ps::emissive_multiplier, 0},
      {r::pcuv_ps::diffuseSampler, 0},  {r::qnsimple_vs::uv_scroll, 5},  {r::qnsimple_vs::tint_color, 4},
      {r::qnsimple_ps::alpha, 0},       {r::puv_vs::LToS, 0},            {r::distant_crowd_vs::local_to_screen, 0},
      {r::distant_crowd_ps::diffuse_sampler, 0}, {r::qntranslucent_vs::tint_color, 4},
      {r::shadow_skinned_vs::UVScaleOffset, 196}, {r::shadow_rigid_texmatrix_vs::VertTrans, 8},
      {r::shadow_decalchar_vs::texcoord0Matrix, 200}, {r::shadow_compressed_vs::compressed_to_screen, 4},
      {r::qn_babyphat_vs::compressed_to_local, 44}, {r::qn_decalchar_vs::horizon_map_matrix_v, 243},
      {r::qn_retrofit_vs::VertTrans, 33}, {r::qn_retrofit_ps::environmentSampler, 3},
      {r::qn_retrofit_ps::horizon_night_color, 37}, {r::qn_phat_vs::horizon_map_matrix_v, 47},
  };
  for (const auto& c : constants) EXPECT_EQ(c[0], c[1]);
}

// Each program is a whole blob of its stage whose table is its rows of the
// register table, its family the hash of its name.
TEST(shader_programs, every_program_is_a_blob_whose_table_is_its_register_rows) {
  ASSERT_EQ(shader_program_set().size(), std::size(pinned) + 357);
  uint32_t next = 0;
  for (const shader_program& p : shader_program_set()) {
    EXPECT_EQ(p.first_word, next) << p.name;
    next = p.first_word + p.word_count;
    const d3d9_blob::parsed blob = d3d9_blob::parse(shader_program_code(p), p.word_count);
    ASSERT_TRUE(blob.ok) << p.name;
    EXPECT_EQ(blob.words, p.word_count) << p.name;
    EXPECT_EQ(blob.version, p.pixel ? d3d9_blob::pixel_version : d3d9_blob::vertex_version) << p.name;
    EXPECT_EQ(blob.program_id, compute_string_hash(p.name)) << p.name;
    std::string declared;
    for (const d3d9_blob::constant& c : blob.constants) {
      declared += (declared.empty() ? "" : ", ") +
                  text({p.name, c.name.c_str(), c.register_set, c.register_index, c.register_count});
      // The environment map is a cube, other samplers 2-D; a float's
      // elements fill its registers, a row each.
      if (c.register_set == d3d9_blob::set_sampler) {
        const bool cube = c.name == "environmentSampler" || c.name == "environment_sampler";
        EXPECT_EQ(c.type, cube ? d3d9_blob::value_type::sampler_cube : d3d9_blob::value_type::sampler_2d)
            << p.name << " " << c.name;
      } else {
        EXPECT_EQ(c.type, d3d9_blob::value_type::floating) << p.name << " " << c.name;
        EXPECT_GE(c.register_count, 1) << p.name << " " << c.name;
        EXPECT_LE(c.register_count, c.rows * c.elements) << p.name << " " << c.name;
      }
    }
    EXPECT_EQ(declared, rows_of(p.name)) << p.name;
  }
  EXPECT_EQ(next, shader_programs_data::word_count);
  EXPECT_NE(shader_program_find("qnsimple_ps"), nullptr);
  EXPECT_TRUE(shader_program_find("qnsimple_ps")->pixel);
  EXPECT_EQ(shader_program_find("QNSimple_ps"), nullptr);
  EXPECT_EQ(shader_program_find(nullptr), nullptr);
}

// The samplers of one program, as "name sN" in stage order.
std::string samplers_of(const char* program) {
  std::string out;
  for (const shader_register_row& r : shader_program_registers())
    if (std::string(r.program) == program && r.register_set == d3d9_blob::set_sampler)
      out += (out.empty() ? "" : ", ") + text(r);
  return out;
}

// The phat set: each pair declares what its group and variant call for.
// Group 9 (no channels) lit by variant 12 (horizon only) samples only the
// horizon map; group 17 (every channel) in variant 20 (horizon, 4 lights,
// gobo, two shadow maps) samples all twelve stages; a 2-light variant's
// light arrays hold two registers of their four elements.
TEST(shader_programs, phat_pairs_declare_what_their_group_and_variant_call_for) {
  EXPECT_EQ(samplers_of("phat_ps_g09_v12"), "horizon_sampler s0");
  EXPECT_EQ(samplers_of("phat_ps_g17_v20"),
            "horizon_sampler s0, shadow_sampler0 s1, shadow_sampler1 s2, gobo_sampler s3, diffuse_sampler s4, "
            "opacity_sampler s5, specularity_sampler s6, specularexponent_sampler s7, reflectivity_sampler s8, "
            "emissiveness_sampler s9, normal_sampler s10, environment_sampler s11");
  EXPECT_EQ(samplers_of("phat_ps_g05_v04"), "shadow_sampler0 s1, gobo_sampler s3, diffuse_sampler s4");
  // The always-present rows, then the lights: registers in order from c0.
  EXPECT_EQ(rows_of("phat_ps_g09_v00"),
            "diffuseIrradiance c0 x9, diffuse_matrix c9 x4, ambient_direction c13 x1, eye c14 x1, "
            "effects_mul c15 x1, effects_add c16 x1, opacity_mad c17 x1, fresnel c18 x1, forcecolor c19 x1, "
            "fog_color c20 x1, depthfog_color c21 x1, depthfog_control c22 x1, exposure c23 x1, "
            "light_position c24 x2, light_direction c26 x2, light_color c28 x2, light_falloff c30 x2, "
            "rim_lighting c32 x1");
  const shader_program* two_lights = shader_program_find("phat_ps_g09_v00");
  ASSERT_NE(two_lights, nullptr);
  const d3d9_blob::parsed blob = d3d9_blob::parse(shader_program_code(*two_lights), two_lights->word_count);
  ASSERT_TRUE(blob.ok);
  EXPECT_EQ(blob.native_parameters, (std::vector<uint32_t>{9, 0}));
  for (const d3d9_blob::constant& c : blob.constants)
    if (c.name == "light_color") {
      EXPECT_EQ(c.elements, 4);
      EXPECT_EQ(c.columns, 3);
      EXPECT_EQ(c.register_count, 2);
    }
  // Horizon lighting without lights: its rows and no light arrays.
  const std::string horizon = rows_of("phat_ps_g04_v13");
  EXPECT_NE(horizon.find("local_to_world_z c26 x1, horizon_sky_color c27 x1"), std::string::npos) << horizon;
  EXPECT_NE(horizon.find("horizon_bounce_ratio c35 x1, shadow_distance c36 x1"), std::string::npos) << horizon;
  EXPECT_EQ(horizon.find("light_"), std::string::npos) << horizon;
}

using shader_programs_device = d3d9_test::device_test;

// The set's words are a registered extent: the device may read each blob
// to the set's end, and makes every program into a shader of its stage.
TEST_F(shader_programs_device, every_program_makes_a_shader_within_the_registered_extent) {
  const size_t vertex_before = d3d9_control_live_shaders(false), pixel_before = d3d9_control_live_shaders(true);
  std::vector<IUnknown*> made;
  size_t vertex = 0, pixel = 0;
  for (const shader_program& p : shader_program_set()) {
    const DWORD* code = reinterpret_cast<const DWORD*>(shader_program_code(p));
    EXPECT_EQ(d3d9_blob::readable_words(shader_program_code(p)), shader_programs_data::word_count - p.first_word)
        << p.name;
    IUnknown* shader = nullptr;
    if (p.pixel) {
      IDirect3DPixelShader9* ps = nullptr;
      ASSERT_EQ(device_->CreatePixelShader(code, &ps), D3D_OK) << p.name;
      shader = ps;
      ++pixel;
    } else {
      IDirect3DVertexShader9* vs = nullptr;
      ASSERT_EQ(device_->CreateVertexShader(code, &vs), D3D_OK) << p.name;
      shader = vs;
      ++vertex;
    }
    EXPECT_EQ(d3d9_control_shader_program(shader), compute_string_hash(p.name)) << p.name;
    EXPECT_EQ(d3d9_control_shader_info(shader)->constants, d3d9_blob::parse(shader_program_code(p), p.word_count).constants)
        << p.name;
    made.push_back(shader);
  }
  EXPECT_EQ(vertex, 20u);
  EXPECT_EQ(pixel, 8u + 357u);
  EXPECT_EQ(d3d9_control_live_shaders(false), vertex_before + vertex);
  EXPECT_EQ(d3d9_control_live_shaders(true), pixel_before + pixel);
  for (IUnknown* shader : made) shader->Release();
}

}  // namespace
