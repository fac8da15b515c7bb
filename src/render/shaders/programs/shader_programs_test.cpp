#include "render/shaders/programs/shader_programs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_shader_blob.h"
#include "d3d9/d3d9_test_device.h"
// Written at build time into the build folder, not part of the tree.
#include <render/shaders/programs/shader_program_registers.h>

namespace {

constexpr uint16_t f = d3d9_blob::set_float, s = d3d9_blob::set_sampler;

// The registers the drawing code uploads to, written out from the shaders'
// descriptions: the set must declare exactly these, in this order.
const shader_register_row pinned[] = {
    {"pcuv_vs", "local_to_screen", f, 0, 4},
    {"pcuv_vs", "tint_color", f, 4, 1},
    {"pcuv_ps", "emissive_multiplier", f, 0, 1},
    {"pcuv_ps", "diffuseSampler", s, 0, 1},
    {"qntranslucent_vs", "local_to_screen", f, 0, 4},
    {"qntranslucent_vs", "tint_color", f, 4, 1},
    {"qntranslucent_ps", "diffuseSampler", s, 0, 1},
    {"qnsimple_vs", "local_to_screen", f, 0, 4},
    {"qnsimple_vs", "tint_color", f, 4, 1},
    {"qnsimple_vs", "uv_scroll", f, 5, 1},
    {"qnsimple_ps", "alpha", f, 0, 1},
    {"qnsimple_ps", "diffuseSampler", s, 0, 1},
    {"puv_vs", "LToS", f, 0, 4},
    {"distant_crowd_vs", "local_to_screen", f, 0, 4},
    {"distant_crowd_ps", "diffuse_sampler", s, 0, 1},
    {"shadow_compressed_vs", "compressed_to_uv", f, 0, 4},
    {"shadow_compressed_vs", "compressed_to_screen", f, 4, 4},
    {"shadow_skinned_512_vs", "world", f, 0, 192},
    {"shadow_skinned_512_vs", "worldViewProj", f, 192, 4},
    {"shadow_skinned_vs", "world", f, 0, 192},
    {"shadow_skinned_vs", "worldViewProj", f, 192, 4},
    {"shadow_skinned_vs", "UVScaleOffset", f, 196, 1},
    {"shadow_rigid_vs", "worldViewProj", f, 0, 4},
    {"shadow_rigid_vs", "UVScaleOffset", f, 4, 1},
    {"shadow_rigid_vs", "VertTrans", f, 5, 1},
    {"shadow_rigid_zw_vs", "worldViewProj", f, 0, 4},
    {"shadow_rigid_zw_vs", "UVScaleOffset", f, 4, 1},
    {"shadow_rigid_zw_vs", "VertTrans", f, 5, 1},
    {"shadow_rigid_texmatrix_vs", "textureMatrix", f, 0, 4},
    {"shadow_rigid_texmatrix_vs", "worldViewProj", f, 4, 4},
    {"shadow_rigid_texmatrix_vs", "VertTrans", f, 8, 1},
    {"shadow_decalchar_vs", "world", f, 0, 192},
    {"shadow_decalchar_vs", "screenMatrix", f, 192, 4},
    {"shadow_decalchar_vs", "localMatrix", f, 196, 4},
    {"shadow_decalchar_vs", "texcoord0Matrix", f, 200, 4},
    {"shadow_opacity_ps", "opacitySampler", s, 0, 1},
    {"qn_depth_shadow_vs", "worldViewProj", f, 0, 4},
};

std::string text(const shader_register_row& r) {
  return std::string(r.program) + " " + r.constant + " set " + std::to_string(r.register_set) + " c" +
         std::to_string(r.first) + " x" + std::to_string(r.count);
}

TEST(shader_programs, the_register_table_holds_the_registers_the_bodies_upload_to) {
  std::vector<std::string> written, wanted;
  for (const shader_register_row& r : shader_program_registers()) written.push_back(text(r));
  for (const shader_register_row& r : pinned) wanted.push_back(text(r));
  EXPECT_EQ(written, wanted);
  // The staging blocks' constants are the same registers.
  namespace r = shader_registers;
  const uint16_t constants[][2] = {
      {r::pcuv_vs::local_to_screen, 0}, {r::pcuv_vs::tint_color, 4},     {r::pcuv_ps::emissive_multiplier, 0},
      {r::pcuv_ps::diffuseSampler, 0},  {r::qnsimple_vs::uv_scroll, 5},  {r::qnsimple_vs::tint_color, 4},
      {r::qnsimple_ps::alpha, 0},       {r::puv_vs::LToS, 0},            {r::distant_crowd_vs::local_to_screen, 0},
      {r::distant_crowd_ps::diffuse_sampler, 0}, {r::qntranslucent_vs::tint_color, 4},
      {r::shadow_skinned_vs::UVScaleOffset, 196}, {r::shadow_rigid_texmatrix_vs::VertTrans, 8},
      {r::shadow_decalchar_vs::texcoord0Matrix, 200}, {r::shadow_compressed_vs::compressed_to_screen, 4},
  };
  for (const auto& c : constants) EXPECT_EQ(c[0], c[1]);
}

// Each program is a whole blob of its stage whose table is its rows of the
// register table, its family the hash of its name.
TEST(shader_programs, every_program_is_a_blob_whose_table_is_its_register_rows) {
  ASSERT_EQ(shader_program_set().size(), 20u);
  uint32_t next = 0;
  for (const shader_program& p : shader_program_set()) {
    EXPECT_EQ(p.first_word, next) << p.name;
    next = p.first_word + p.word_count;
    const d3d9_blob::parsed blob = d3d9_blob::parse(shader_program_code(p), p.word_count);
    ASSERT_TRUE(blob.ok) << p.name;
    EXPECT_EQ(blob.words, p.word_count) << p.name;
    EXPECT_EQ(blob.version, p.pixel ? d3d9_blob::pixel_version : d3d9_blob::vertex_version) << p.name;
    EXPECT_EQ(blob.program_id, compute_string_hash(p.name)) << p.name;
    std::vector<std::string> declared, rows;
    for (const d3d9_blob::constant& c : blob.constants) {
      declared.push_back(text({p.name, c.name.c_str(), c.register_set, c.register_index, c.register_count}));
      // Samplers are 2-D; a float's elements fill its registers, a row each.
      if (c.register_set == d3d9_blob::set_sampler) {
        EXPECT_EQ(c.type, d3d9_blob::value_type::sampler_2d) << p.name << " " << c.name;
      } else {
        EXPECT_EQ(c.type, d3d9_blob::value_type::floating) << p.name << " " << c.name;
        EXPECT_EQ(c.rows * c.elements, c.register_count) << p.name << " " << c.name;
      }
    }
    for (const shader_register_row& r : shader_program_registers())
      if (std::string(r.program) == p.name) rows.push_back(text(r));
    EXPECT_EQ(declared, rows) << p.name;
  }
  EXPECT_EQ(next, shader_programs_data::word_count);
  EXPECT_NE(shader_program_find("qnsimple_ps"), nullptr);
  EXPECT_TRUE(shader_program_find("qnsimple_ps")->pixel);
  EXPECT_EQ(shader_program_find("QNSimple_ps"), nullptr);
  EXPECT_EQ(shader_program_find(nullptr), nullptr);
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
  EXPECT_EQ(vertex, 13u);
  EXPECT_EQ(pixel, 7u);
  EXPECT_EQ(d3d9_control_live_shaders(false), vertex_before + vertex);
  EXPECT_EQ(d3d9_control_live_shaders(true), pixel_before + pixel);
  for (IUnknown* shader : made) shader->Release();
}

}  // namespace
