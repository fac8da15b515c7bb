// The skinned, palette and decal kinds' bodies side by side: each constant
// a draw fills is found by name in the programs the draw bound and read
// from the registers it uploaded, so a body that writes a row where its
// program does not read it shows, whichever kind it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "render/materials/material_params.h"
#include "render/shaders/kinds/character_draw.h"
#include "render/shaders/kinds/decal_draw.h"
#include "render/shaders/kinds/kind_body_test_support.h"
#include "render/shaders/kinds/palette_draw.h"
#include "render/shaders/kinds/retrofit_draw.h"
#include "render/shaders/kinds/road_draw.h"

namespace {

using kind_body_test_support::kind_item;

// What a kind's material keeps where, how it draws, and the uploads and
// draw it makes, in order.
enum family { characters = 1, palettes = 2, decals = 4, roads = 8, retrofits = 16 };
// One kind as a row of data. The test body stays the same for the whole list, so a new kind needs
// a row here, a family bit if its material is laid out differently, and a branch in item() to fill
// that material.
struct kind_row {
  const char* name;
  std::function<void(qn_kind_node&)> draw;
  // Word indexes into the material, from which item() writes the fresnel pair and the flip book.
  // The -1 rows belong to the families that item() returns for early, so -1 is never used there as
  // an index for set_float.
  int channels, flip_book;  // -1: none
  family of;
  std::vector<std::string> calls;
  // It must name the variant that the material built by item() selects, because the test compares
  // the bound program with this entry.
  size_t pixel_program;  // of the kind's list
};

// The list is built on the first call and then shared by reference. The helper lambdas capture the
// kind by value, so the stored functions stay valid after those helpers have gone out of scope.
const std::vector<kind_row>& kinds() {
  auto character = [](character_kind k) { return [k](qn_kind_node& n) { character_draw(k, n); }; };
  auto palette = [](palette_kind k) { return [k](qn_kind_node& n) { palette_draw(k, n); }; };
  auto decal = [](decal_kind k) { return [k](qn_kind_node& n) { decal_draw(k, n); }; };
  static const std::vector<kind_row> rows = {
      {"qn_phatquellan", character(character_kind::quellan), 16, 34, characters,
       {"ps 0, 57", "vs 0, 235", "vs 0, 9", "draw"}, 2},
      {"qn_phatchar", character(character_kind::phatchar), 17, 36, characters,
       {"ps 0, 60", "vs 0, 233", "vs 0, 9", "draw"}, 2},
      {"qn_phatcharnormal", character(character_kind::phatcharnormal), 16, 34, characters,
       {"ps 0, 56", "vs 0, 233", "vs 0, 9", "draw"}, 2},
      {"qn_phat_palette", palette(palette_kind::palette), 30, 17, palettes, {"ps 0, 64", "vs 0, 42", "draw"}, 2},
      {"qn_phat_palette_normal", palette(palette_kind::palette_normal), 29, 16, palettes,
       {"ps 0, 60", "vs 0, 42", "draw"}, 2},
      {"qn_phatpalettechar", palette(palette_kind::palettechar), 30, 17, palettes,
       {"ps 0, 64", "vs 0, 234", "vs 0, 9", "draw"}, 2},
      {"qn_phatpalettecharnormal", palette(palette_kind::palettecharnormal), 30, 17, palettes,
       {"ps 0, 60", "vs 0, 234", "vs 0, 9", "draw"}, 2},
      {"qn_decal", decal(decal_kind::decal), -1, -1, decals, {"vs 0, 49", "ps 0, 56", "draw"}, 0},
      {"qn_decalchar", decal(decal_kind::decalchar), -1, -1, decals, {"vs 0, 244", "ps 0, 68", "vs 0, 9", "draw"}, 0},
      // Outside both cascades: the unshadowed program and its 47 rows.
      {"qn_road", [](qn_kind_node& n) { road_draw(n); }, -1, -1, roads, {"ps 0, 47", "vs 0, 41", "draw"}, 0},
      {"qn_retrofit", [](qn_kind_node& n) { retrofit_draw(n); }, -1, -1, retrofits, {"vs 0, 34", "ps 0, 38", "draw"}, 0},
  };
  return rows;
}

// Owns the textures and parameter blocks that the materials point at. Materials hold plain
// addresses, so these objects are fixture members and outlive item() and the draw that follows it.
struct kind_bodies_test : kind_body_test_support::kind_body_test {
  nglTexture* index_texture = nullptr;    // 512 x 256
  nglTexture* palette_texture = nullptr;  // 16 x 256: eight palette rows
  PhatPalette palette{};
  uint32_t variation = 3;  // digit 0 is 3: palette row 3

  void SetUp() override {
    kind_body_test::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the textures would be created on a setup that had already failed.
    if (HasFatalFailure()) return;
    index_texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 512, 256, 1, 1);
    palette_texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 16, 256, 1, 1);
    ASSERT_NE(index_texture, nullptr);
    ASSERT_NE(palette_texture, nullptr);
    palette.index.texture = index_texture;
    // The size class is made from the same width and height as the texture above. Change both
    // together, along with the expected texel_size, which is 1/512 and 1/256 for this map.
    palette.index.size_class = texture_size_class(512, 256);
    palette.palette.texture = palette_texture;
    palette.palette.size_class = texture_size_class(16, 256);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so either texture may still be
    // null here. They are released before the base class takes down what it set up.
    if (index_texture != nullptr) nglDestroyTexture(index_texture);
    if (palette_texture != nullptr) nglDestroyTexture(palette_texture);
    kind_body_test::TearDown();
  }
  // Zeroed, so both layers' effect0 fourth components sum to 0 and decal_variant leaves bit 0
  // clear. That is why qn_decal's row expects program 0 and a 56 row pixel upload; an environment
  // variant would upload 59.
  QNDecalParam decal{};
  QNRoadParam road{};
  material_animation_context retrofit_state;
  // Identity axis rows and a zero offset, so the draw's colour matrix should come through
  // unchanged and the retrofit can share the colorMatrix rows of the table.
  const float retrofit_record[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

  // Builds the base item, then fills the material in the way its family reads it. Decals,
  // retrofits and roads return from their own branches; only characters and palettes reach the
  // channel and flip book writes at the end.
  kind_item& item(const kind_row& k) {
    kind_item& i = kind_body_test::item(k.name, k.draw, k.channels);
    if (k.of == decals) {
      const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
      for (DecalLayer& l : decal.layers) {
        std::copy(identity, identity + 12, l.uv_transform);
        std::copy(identity, identity + 12, l.colour_transform);
      }
      // The same four values that the characters and palettes should produce from their a and b of
      // 0.25 and 0.5, so one fresnel row in the table serves all three families.
      const float fresnel[4] = {-0.25f, -0.25f, 0.5f, 0.5f}, mad2[4] = {0.5f, 0.25f, 2.0f, 1.0f};
      std::copy(fresnel, fresnel + 4, decal.fresnel);
      std::copy(mad2, mad2 + 4, decal.alpha_mad2);
      i.material.set_pointer(6, &decal);
      return i;
    }
    if (k.of == retrofits) {
      for (int m = 0; m < 4; ++m) i.material.set_pointer(retrofit_words::diffuse + m, index_texture);
      // The vectors are set after init so that these values are the ones the draw sees. Even rows
      // are ones and odd rows zeros, which the table checks as special_effects_matrix rows 2 and
      // 1.
      retrofit_state.init(&i.instance, section);
      for (int r = 0; r < 4; ++r) retrofit_state.texture_vectors[r] = r % 2 == 0 ? vector4(1, 1, 1, 1) : vector4(0, 0, 0, 0);
      i.node.context = &retrofit_state;
      i.node.palette_entry = retrofit_record;
      return i;
    }
    if (k.of == roads) {
      i.material.set_pointer(road_words::params, &road);
      for (int m = 0; m < 7; ++m) i.material.set_pointer(road_words::diffuse + m, index_texture);
      return i;
    }
    // The pair sits at a fixed distance from the channels: with channels at 17, a is word 31 and b
    // is word 32. The table expects them as (-a, -a, b, b).
    i.material.set_float(k.channels + 14, 0.25f);  // fresnel a
    i.material.set_float(k.channels + 15, 0.5f);   // fresnel b
    // Four frames across u at two frames a second: at 1.3 s frame 10.
    i.material.set_float(k.flip_book, 1.0f);
    i.material.set_float(k.flip_book + 1, 1.0f);
    i.material.set_float(k.flip_book + 4, 2.0f);
    // Four frames make each step 1/4 of u, the 0.25 scale in UVScaleOffset. Frame 10 gives an
    // offset of 10 x 0.25 = 2.5, which is expected as it is, not wrapped into 0 to 1.
    i.material.set_float(k.flip_book + 6, 4.0f);
    if (k.of == palettes) {
      i.material.set_pointer(10, &palette);
      // The parameter slot carries the number itself in place of an address. The cast through
      // uintptr_t widens the 32-bit value to pointer size first.
      set_param(i, cowbell_instance_params().variation, reinterpret_cast<const void*>(uintptr_t{variation}));
    }
    return i;
  }
};

// Draws every kind once and checks the bound programs by constant name against one shared table. A
// row applies to a kind when its family bit matches and the program has that constant, so kinds
// with different register layouts can share it.
TEST_F(kind_bodies_test, each_constant_reaches_its_register_in_every_kind) {
  struct expected {
    const char* constant;
    bool pixel;
    // The register within the constant, counted from its first. For a matrix it is the row, so
    // element 3 of colorMatrix is the offset row.
    int element;
    vector4 value;
    // Defaults to every family. Narrow it only where families expect different values under one
    // name, as with fresnel and screenMatrix.
    int families = characters | palettes | decals | roads | retrofits;
  };
  const matrix4x4 clip = multiply_rounded(placement(), scene.world_to_target);
  matrix4x4 decompress;
  decompress.set_identity();
  // Scale 0.001 and offset (1, 2, 3) are the values VertTrans and compressed_to_local are expected
  // to hold. Vectors are rows here, so the offset is in row 3 and decompress goes leftmost in the
  // product to apply first.
  decompress.m[0][0] = decompress.m[1][1] = decompress.m[2][2] = 0.001f;
  decompress.m[3][0] = 1, decompress.m[3][1] = 2, decompress.m[3][2] = 3;
  const matrix4x4 compressed_clip = multiply_rounded(multiply_rounded(decompress, placement()), scene.world_to_target);
  auto row3 = [](const matrix4x4& m) { return vector4(m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]); };
  // The palette numbers, traced: row 3 of a palette 16 wide takes columns 6 and 7, whose centres
  // are 6.5/16 = 0.40625 and 7.5/16 = 0.46875. In v, 255/256 = 0.99609375 plus 1/512 runs from the
  // first texel's centre to the last one's.
  const std::vector<expected> table = {
      {"exposure", true, 0, {1.75f, 0, 0, 0}},
      {"colorMatrix", true, 0, {0.5f, 0, 0, 0}},
      {"colorMatrix", true, 3, {0, 0.25f, 0, 1}},
      {"forcecolor", true, 0, {0, 0, 0, 0}},
      {"fresnel", true, 0, {-0.25f, -0.25f, 0.5f, 0.5f}, characters | palettes | decals},
      {"fresnel", true, 0, {-1, -1, 1, 1}, roads | retrofits},
      {"translucentFlag", true, 0, {0, 0, 0, 0}},
      {"rim_lighting", true, 0, {0, 0, 0, 3}},
      {"shadow_distance", true, 0, {15.0f, 114.8f, 0, 0}},
      {"local_to_world", true, 2, {0, 0, 1, 0}},
      // Scales of opacity, specularity and reflectivity; the first four
      // slots' offsets.
      {"special_effects_matrix", true, 2, {1, 1, 1, 0}, characters | palettes},
      {"special_effects_matrix", true, 2, {1, 1, 1, 1}, decals | retrofits},  // unit pairs
      {"special_effects_matrix", true, 1, {0, 0, 0, 0}},
      {"UVScaleOffset", true, 0, {0.25f, 1.0f, 2.5f, 0.0f}},
      {"UVScaleOffset", false, 0, {0.25f, 1.0f, 2.5f, 0.0f}},
      {"worldViewProj", false, 3, {clip.m[3][0], clip.m[3][1], clip.m[3][2], clip.m[3][3]}},
      {"nr_atten_start", false, 0, {0.75f, 0, 0, 0}},
      {"nr_atten_end", false, 0, {2.5f, 0, 0, 0}},
      // Palette row 3 of a 16 x 256 palette; a 512 x 256 index texture.
      {"palette_u0", true, 0, {0.40625f, 0.001953125f, 0, 0.001953125f}},
      {"palette_u1", true, 0, {0.46875f, 0.001953125f, 0, 0.001953125f}},
      {"palette_v", true, 0, {0, 0.99609375f, 0, 0.001953125f}},
      {"texel_size", true, 0, {0.001953125f, 0.00390625f, 0, 0}},
      {"VertTrans", false, 0, {1, 2, 3, 0.001f}},
      // A 512 x 256 map for each of the road's layers.
      {"heightSamplerInvSize", true, 0, {0.001953125f, 0.00390625f, 0, 0}, roads},
      {"grungeDiffuseLow", true, 0, {0, 0, 0, 1}, roads},
      {"forcetint", false, 0, {0, 0, 0, 0}},
      // The decals' layers: identity transforms through the draw's colour
      // matrix; texture coordinates in 1/1024 steps.
      {"diffuseColorMatrix", true, 0, {0.5f, 0, 0, 0}},
      {"decalColorMatrix", true, 3, {0, 0.25f, 0, 1}},
      {"alphaMad2", true, 0, {0.5f, 0.25f, 2.0f, 1.0f}},
      {"texcoord0Matrix", false, 0, {1.0f / 1024.0f, 0, 0, 0}},
      {"texcoord1Matrix", false, 3, {0, 0, 0, 1}},
      {"compressed_to_local", false, 0, {1, 2, 3, 0.001f}},
      {"compressed_to_screen", false, 3, row3(compressed_clip)},
      {"localMatrix", false, 0, {1.0f / 512.0f, 0, 0, 0}},
      {"screenMatrix", false, 3, row3(clip), characters | palettes | decals | roads},
      // The retrofit's clip rows undo the position compression themselves.
      {"screenMatrix", false, 3, row3(compressed_clip), retrofits},
      {"lodcrossfade_control", false, 0, {0, 1, 0, 0}, retrofits},
  };
  for (const kind_row& k : kinds()) {
    SCOPED_TRACE(k.name);
    kind_item& i = item(k);
    draw(i);
    // An ASSERT returns from the whole test, so a kind that fails here also keeps the kinds after
    // it from being checked. The draw count has to be known before draws()[0] is read.
    ASSERT_EQ(draws().size(), 1u);
    const d3d9_draw_snapshot& d = draws()[0];
    ASSERT_NE(d.pixel_shader, nullptr);
    ASSERT_NE(d.vertex_shader, nullptr);
    EXPECT_EQ(d.pixel_shader->program_id,
              d3d9_control_shader_program(ngl_kind_shader_handles(k.name).pixel[k.pixel_program]))
        << "the kind's program";
    int found = 0;
    for (const expected& e : table) {
      if ((e.families & k.of) == 0) continue;
      // A negative register means this program has no such constant, which is normal for a shared
      // table. A misspelt name is skipped in the same way, so check new rows against the shader's
      // own spelling.
      if (register_of((e.pixel ? d.pixel_shader : d.vertex_shader).get(), e.constant) < 0) continue;
      ++found;
      expect_vector(constant(d, e.constant, e.pixel, e.element), e.value, e.constant);
    }
    // Since absent constants are skipped, a program without readable names would otherwise pass
    // with nothing compared. The floor of ten matches makes that case fail.
    EXPECT_GE(found, 10) << "the programs carry their constant tables";

    // One upload of each block, the bone palette after them, then the draw.
    EXPECT_EQ(upload_calls(), k.calls);
  }
}

}  // namespace
