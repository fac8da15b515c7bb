#include "render/shaders/phat/phat_shader_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_shader_blob.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/shaders/kinds/kind_table.h"
#include "render/shaders/programs/shader_programs.h"
#include "render/render_game_services.h"

namespace {

// The channel and lighting tables as the set's description gives them.
TEST(phat_shader_table, groups_and_variants_are_the_described_tables) {
  const uint8_t caps[17][7] = {
      {1, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 0, 0, 1, 1}, {1, 0, 1, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 1},
      {1, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 1, 2}, {1, 0, 1, 1, 0, 1, 2}, {1, 0, 1, 1, 0, 1, 0},
      {0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 1, 0}, {1, 0, 1, 0, 1, 0, 0}, {1, 0, 1, 0, 0, 0, 2},
      {1, 0, 1, 1, 0, 1, 1}, {1, 0, 1, 1, 0, 0, 2}, {1, 0, 0, 0, 0, 1, 1}, {0, 0, 1, 0, 0, 0, 1},
      {1, 1, 1, 1, 1, 1, 2}};
  for (int g = 0; g < 17; ++g) EXPECT_EQ(std::memcmp(&phat_group_caps[g], caps[g], 7), 0) << "group " << g + 1;
  // Horizon, lights, gobo, shadow maps: three shadow counts per block.
  const uint8_t blocks[7][3] = {{0, 2, 0}, {0, 2, 1}, {0, 4, 0}, {0, 4, 1}, {1, 0, 0}, {1, 4, 0}, {1, 4, 1}};
  for (int v = 0; v < 21; ++v) {
    const phat_variant_key& k = phat_variant_keys[v];
    const std::array<int, 4> key{k.horizon, k.light_count, k.gobo, k.shadow_maps};
    const std::array<int, 4> want{blocks[v / 3][0], blocks[v / 3][1], blocks[v / 3][2], v % 3};
    EXPECT_EQ(key, want) << "variant " << v;
  }
}

// The register of a float constant in a parsed table, or −1.
int register_of(const d3d9_blob::parsed& blob, const char* name, uint16_t* count = nullptr) {
  for (const d3d9_blob::constant& c : blob.constants)
    if (c.register_set == d3d9_blob::set_float && c.name == name) {
      if (count) *count = c.register_count;
      return c.register_index;
    }
  return -1;
}

// Every record is what its shader's own table says, read back by the
// device's parser: the handle it names, its key's light count, each
// constant's register or −1, the light arrays as long as the count, the
// irradiance at c0; and the shader samples exactly its pair's stages.
TEST(phat_shader_table, every_record_is_its_shaders_constant_table) {
  const char* stages[12] = {"horizon_sampler",     "shadow_sampler0",      "shadow_sampler1",
                            "gobo_sampler",        "diffuse_sampler",      "opacity_sampler",
                            "specularity_sampler", "specularexponent_sampler", "reflectivity_sampler",
                            "emissiveness_sampler", "normal_sampler",      "environment_sampler"};
  for (int group = 1; group <= 17; ++group)
    for (int variant = 0; variant < 21; ++variant) {
      const std::string name = phat_variant_program(group, variant);
      SCOPED_TRACE(name);
      const phat_variant_record& r = phat_variant_records[phat_pair_index(group, variant)];
      const shader_program* p = shader_program_find(name.c_str());
      ASSERT_NE(p, nullptr);
      const d3d9_blob::parsed blob = d3d9_blob::parse(shader_program_code(*p), p->word_count);
      ASSERT_TRUE(blob.ok);
      EXPECT_EQ(r.shader, &phat_pixel_shaders[phat_pair_index(group, variant)]);
      const phat_variant_key& key = phat_variant_keys[variant];
      EXPECT_EQ(r.light_count, key.light_count);
      for (int c = 0; c < phat_constant_count; ++c) {
        uint16_t count = 0;
        EXPECT_EQ(r.registers[c], register_of(blob, phat_constant_names[c], &count)) << phat_constant_names[c];
        if (c >= phat_light_position && c <= phat_light_falloff && r.registers[c] >= 0) {
          EXPECT_EQ(count, key.light_count) << phat_constant_names[c];
        }
      }
      EXPECT_EQ(r.registers[phat_diffuse_irradiance], 0);
      // Every float the shader declares is a record field: the table has no
      // constant the records would leave unfilled.
      int floats = 0;
      for (const d3d9_blob::constant& c : blob.constants) floats += c.register_set == d3d9_blob::set_float;
      int present = 0;
      for (int c = 0; c < phat_constant_count; ++c) present += r.registers[c] >= 0;
      EXPECT_EQ(floats, present);
      const phat_group_caps_row& g = phat_group_caps[group - 1];
      const bool wanted[12] = {key.horizon == 1,       key.shadow_maps >= 1, key.shadow_maps == 2,
                               key.gobo == 1,          g.diffuse == 1,       g.opacity == 1,
                               g.specularity == 1,     g.specular_exponent == 1, g.environment == 2,
                               g.emissiveness == 1,    g.normal == 1,        g.environment >= 1};
      std::string expected, declared;
      for (int s = 0; s < 12; ++s)
        if (wanted[s]) expected += std::string(stages[s]) + " s" + std::to_string(s) + ";";
      for (const d3d9_blob::constant& c : blob.constants)
        if (c.register_set == d3d9_blob::set_sampler) declared += c.name + " s" + std::to_string(c.register_index) + ";";
      EXPECT_EQ(declared, expected);
    }
}

// Three records computed by hand from the order the programs hand out their
// registers (the irradiance, the diffuse matrix, the eleven single rows,
// then lights, normal decode, local-to-world rows, horizon rows, shadow
// distance), so a mistake the writer shares with the parser shows here.
TEST(phat_shader_table, three_records_match_registers_worked_out_by_hand) {
  const struct {
    int group, variant, lights;
    std::array<int32_t, 32> registers;
  } pairs[] = {
      {1, 0, 2, {13, 24, 26, 28, 30, 32, 33, -1, -1, -1, 9, 14, 15, 16, 17, 18,
                 19, 20, 21, 22, 23, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
      {9, 12, 0, {13, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, 14, 15, 16, 17, 18,
                  19, 20, 21, 22, 23, 26, 30, 27, 24, 25, 28, 31, 32, 29, -1, 0}},
      {17, 20, 4, {13, 24, 28, 32, 36, 40, 41, 42, 43, 44, 9, 14, 15, 16, 17, 18,
                   19, 20, 21, 22, 23, 47, 51, 48, 45, 46, 49, 52, 53, 50, 54, 0}},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(phat_variant_program(pair.group, pair.variant));
    const phat_variant_record& r = phat_variant_records[phat_pair_index(pair.group, pair.variant)];
    EXPECT_EQ(r.light_count, pair.lights);
    EXPECT_EQ(std::to_array(r.registers), pair.registers);
  }
  EXPECT_EQ(phat_pair_index(9, 12), 180);
  EXPECT_EQ(phat_pair_index(17, 20), 356);
}

// Group 9 in variant 12 (no channels, horizon only) as words put together by
// hand from the byte code's layout: version, the table comment (its length,
// 'CTAB', the entry count, per entry register set | first << 16,
// count | name bytes << 16, class | type << 8 | rows << 16 | columns << 24,
// elements, the name in whole words), the native comment with the pair, end.
TEST(phat_shader_table, a_pairs_blob_is_the_words_written_by_hand) {
  std::vector<uint32_t> table;
  int entries = 0;
  auto entry = [&](uint16_t set, uint16_t first, uint16_t count, uint8_t klass, uint8_t type, uint8_t rows,
                   uint8_t columns, uint16_t elements, const char* name) {
    const size_t bytes = std::strlen(name);
    table.push_back(set | uint32_t{first} << 16);
    table.push_back(count | uint32_t(bytes) << 16);
    table.push_back(klass | uint32_t{type} << 8 | uint32_t{rows} << 16 | uint32_t{columns} << 24);
    table.push_back(elements);
    for (size_t i = 0; i < bytes; i += 4) {
      uint32_t w = 0;
      for (size_t b = 0; b < 4 && i + b < bytes; ++b) w |= uint32_t(uint8_t(name[i + b])) << (8 * b);
      table.push_back(w);
    }
    ++entries;
  };
  // class 1 scalar, 2 vector, 3 row-major matrix, 5 object; type 3 float, 4 2-D sampler.
  entry(2, 0, 9, 2, 3, 1, 4, 9, "diffuseIrradiance");
  entry(2, 9, 4, 3, 3, 4, 4, 1, "diffuse_matrix");
  entry(2, 13, 1, 2, 3, 1, 3, 1, "ambient_direction");
  entry(2, 14, 1, 2, 3, 1, 3, 1, "eye");
  entry(2, 15, 1, 2, 3, 1, 4, 1, "effects_mul");
  entry(2, 16, 1, 2, 3, 1, 4, 1, "effects_add");
  entry(2, 17, 1, 2, 3, 1, 3, 1, "opacity_mad");
  entry(2, 18, 1, 2, 3, 1, 4, 1, "fresnel");
  entry(2, 19, 1, 2, 3, 1, 4, 1, "forcecolor");
  entry(2, 20, 1, 2, 3, 1, 4, 1, "fog_color");
  entry(2, 21, 1, 2, 3, 1, 4, 1, "depthfog_color");
  entry(2, 22, 1, 2, 3, 1, 4, 1, "depthfog_control");
  entry(2, 23, 1, 1, 3, 1, 1, 1, "exposure");
  entry(2, 24, 1, 2, 3, 1, 3, 1, "horizon_sky_color");
  entry(2, 25, 1, 2, 3, 1, 3, 1, "horizon_sky_direction");
  entry(2, 26, 1, 2, 3, 1, 3, 1, "horizon_sun_color");
  entry(2, 27, 1, 2, 3, 1, 3, 1, "horizon_sun_direction");
  entry(2, 28, 1, 2, 3, 1, 3, 1, "horizon_bounce_direction");
  entry(2, 29, 1, 2, 3, 1, 3, 1, "horizon_night_color");
  entry(2, 30, 1, 2, 3, 1, 2, 1, "horizon_sun_angles");
  entry(2, 31, 1, 2, 3, 1, 2, 1, "horizon_bounce_angles");
  entry(2, 32, 1, 1, 3, 1, 1, 1, "horizon_bounce_ratio");
  entry(3, 0, 1, 5, 4, 1, 1, 1, "horizon_sampler");
  std::vector<uint32_t> words{0xFFFF0300u, 0xFFFEu | uint32_t(2 + table.size()) << 16, 0x42415443u,
                              uint32_t(entries)};
  words.insert(words.end(), table.begin(), table.end());
  words.insert(words.end(), {0x0004FFFEu, 0x5654414Eu, compute_string_hash("phat_ps_g09_v12"), 9u, 12u, 0x0000FFFFu});
  // The first entry's words in full: c0, nine registers, "diff" "useI" ...
  EXPECT_EQ(words[4], 0x00000002u);
  EXPECT_EQ(words[5], 0x00110009u);
  EXPECT_EQ(words[8], 0x66666964u);

  const shader_program* p = shader_program_find("phat_ps_g09_v12");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->word_count, words.size());
  const uint32_t* code = shader_program_code(*p);
  EXPECT_EQ(std::vector<uint32_t>(code, code + p->word_count), words);
}

struct phat_creation_test : ngl_state_cache_device_test {
  void TearDown() override {
    render_game.reset(&render_game_services::program_code);
    ngl_release_start_up_device_objects();
    ngl_state_cache_device_test::TearDown();
  }
};

// Every pair gets a shader of its own, made from its own program; running
// the creations again makes nothing new, and the shut-down's release takes
// them all back to null.
TEST_F(phat_creation_test, every_pair_gets_a_distinct_shader_of_its_program) {
  const size_t before = d3d9_control_live_shaders(true);
  phat_create_pixel_shaders();
  EXPECT_EQ(d3d9_control_live_shaders(true) - before, 357u);
  std::set<const void*> distinct(std::begin(phat_pixel_shaders), std::end(phat_pixel_shaders));
  EXPECT_EQ(distinct.size(), 357u);
  EXPECT_FALSE(distinct.contains(nullptr));
  for (int group = 1; group <= 17; ++group)
    for (int variant = 0; variant < 21; ++variant)
      EXPECT_EQ(d3d9_control_shader_program(phat_pixel_shaders[phat_pair_index(group, variant)]),
                compute_string_hash(phat_variant_program(group, variant).c_str()));
  phat_create_pixel_shaders();
  EXPECT_EQ(d3d9_control_live_shaders(true) - before, 357u);
  ngl_release_start_up_device_objects();
  EXPECT_EQ(d3d9_control_live_shaders(true), before);
  for (IDirect3DPixelShader9* shader : phat_pixel_shaders) EXPECT_EQ(shader, nullptr);
}

// The last batch is the short one: a blob refused there leaves only its pair
// null and every pair of the batches before is made.
const uint32_t* refuse_last_pair(const char* program) {
  static const std::vector<uint32_t> refused =
      d3d9_blob::damaged(d3d9_blob::make(d3d9_blob::pixel_version, 1u), d3d9_blob::damage::bad_version);
  if (std::string(program) == "phat_ps_g17_v20") return refused.data();
  const shader_program* p = shader_program_find(program);
  return p != nullptr ? shader_program_code(*p) : nullptr;
}

TEST_F(phat_creation_test, a_refused_blob_leaves_only_its_own_handle_null) {
  {
    render_game_services s = render_game();
    s.program_code = refuse_last_pair;
    render_game.install(s);
  }
  const size_t before = d3d9_control_live_shaders(true);
  phat_create_pixel_shaders();
  EXPECT_EQ(d3d9_control_live_shaders(true) - before, 356u);
  for (int i = 0; i < phat_pair_count; ++i) EXPECT_EQ(phat_pixel_shaders[i] == nullptr, i == 356) << i;
  EXPECT_EQ(phat_variant_records[356].shader, &phat_pixel_shaders[356]);
}

}  // namespace
