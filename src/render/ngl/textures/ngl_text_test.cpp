/*
 * Checks text layout, measuring, glyph lookup and drawing against a small test font whose metrics
 * are known. The layout tests queue a string in a freshly reset frame, walk the node's list of
 * runs and compare them with a table that also holds the measured size of the same text. The draw
 * tests go further: they present a frame, or call render on the node directly, and then read back
 * the draws the Direct3D layer recorded. Frame state outlives a single test, so the layout fixture
 * resets it on both sides.
 */
#include "render/ngl/textures/ngl_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_device.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/device/ngl_state_cache.h"

namespace {

using ngl_overlay_test::packed;
using ngl_overlay_test::test_font;

// Resetting before and after keeps one test's nodes and arena use away from the next: the list
// counts below expect exactly 0 or 1 nodes, and the full-arena test leaves no room behind it.
struct ngl_text_layout_test : ::testing::Test {
  void SetUp() override { ngl_reset_frame(); }
  void TearDown() override { ngl_reset_frame(); }
  test_font f;
};

struct expected_run {
  // Escape bytes count too: in the first case the code takes bytes 0 to 3, so its first run starts
  // at 4, and c, after the space at 6, starts at 7.
  size_t offset;  // into the text
  uint32_t length;
  float x, y, sx, sy;
  uint32_t colour;
};

// Laid out from (100, 50) at scale 1 in colour 0xFF00FF00, and measured at
// scale 1. The texts are std::strings so bytes after a terminating zero
// are there to be (wrongly) read.
struct layout_case {
  const char* what;
  std::string text;
  std::vector<expected_run> runs;
  int32_t width, height;
};

const uint32_t green = 0xFF00FF00u;

// Expected widths take back the last glyph's advance at its scale, then add its offset and width
// unscaled. With separate scales the pen reaches (6 - 1) × 2 + 1 = 11; less 6 × 2, plus 1 + 5,
// that gives 5. In the largest-scale case b starts at 6 and ends at 28; less 8 × 3, plus 7, that
// gives 11, wider than the second line. A y scale of 0.5 still measures a full line, 10.
const layout_case layout_cases[] = {
    // Pen: a (6 - 1) × 2 + 1 = 11, b (8 - 1) × 2 + 1 = 15, space as 'a' 11.
    // Measured: 'c' ends at 46 less its advance 5 × 2, plus its extent 0 + 4.
    {"scale 2 then two letters", std::string("\x02[2]ab c"),
     {{4, 2, 100, 50, 2, 2, green}, {7, 1, 137, 50, 2, 2, green}}, 40, 20},
    // Each line's last glyph counts with its extent: a 1 + 5, b 0 + 7.
    {"letter newline letter", std::string("a\nb"), {{0, 1, 100, 50, 1, 1, green}, {2, 1, 100, 60, 1, 1, green}}, 7, 20},
    // The largest y scale of the line (3) sets the line's height.
    {"largest y scale of the line", std::string("a\x02[3]b\x02[1]\nc"),
     {{0, 1, 100, 50, 1, 1, green}, {5, 1, 106, 50, 3, 3, green}, {11, 1, 100, 80, 1, 1, green}}, 11, 40},
    // Laid out: 4 × (6 - 1) + 1 = 21 ('a'); measured: 4 × (3 - 1) + 1 = 9 (' ').
    {"tab", std::string("\ta"), {{1, 1, 121, 50, 1, 1, green}}, 15, 10},
    {"separate scales", std::string("\x03[2,0.5]a"), {{8, 1, 100, 50, 2, 0.5f, green}}, 5, 10},
    // RRGGBBAA rotated to AARRGGBB.
    {"colour", std::string("\x01[11223344]a"), {{11, 1, 100, 50, 1, 1, 0x44112233u}}, 6, 10},
    // Codes below the first character draw glyph 0 (advance 3, 2 wide).
    {"below the first character", std::string("\x04" "a"), {{0, 2, 100, 50, 1, 1, green}}, 9, 10},
    // Codes past the last glyph draw the last (advance 11, 10 wide).
    {"beyond the last glyph", std::string("\xC8"), {{0, 1, 100, 50, 1, 1, green}}, 10, 10},
    // The terminating zero right after an escape byte ends the text.
    {"zero after a colour escape", std::string("a\x01\0bbbb", 7), {{0, 1, 100, 50, 1, 1, green}}, 6, 10},
    {"zero after a scale escape", std::string("a\x02\0bbbb", 7), {{0, 1, 100, 50, 1, 1, green}}, 6, 10},
    {"zero after an opening bracket", std::string("a\x03[\0bbbb", 8), {{0, 1, 100, 50, 1, 1, green}}, 6, 10},
    // An argument cut short by the zero: the scale applies, nothing more is read.
    {"unterminated bracket", std::string("a\x02[2\0bbbb", 9), {{0, 1, 100, 50, 1, 1, green}}, 6, 20},
    {"unterminated colour", std::string("a\x01[FF\0bbbb", 10), {{0, 1, 100, 50, 1, 1, green}}, 6, 10},
    // Spaces make no run. Measured, the last glyph's advance is taken back
    // from the pen wherever it is, so a trailing space still counts.
    {"trailing space", std::string("a "), {{0, 1, 100, 50, 1, 1, green}}, 12, 10},
};

TEST_F(ngl_text_layout_test, runs_and_extents_follow_the_escapes) {
  for (const layout_case& c : layout_cases) {
    ngl_reset_frame();
    nglStringNode* node = nglListAddString(&f.font, c.text.c_str(), 100, 50, 5, green, 1, 1);
    ASSERT_NE(node, nullptr) << c.what;
    std::vector<const ngl_text_run*> runs;
    for (const ngl_text_run* r = node->runs; r != nullptr; r = r->next) runs.push_back(r);
    // Asserted, not just expected, because the loop below indexes the expected runs by the same
    // counter.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
    for (size_t i = 0; i < runs.size(); ++i) {
      const expected_run& e = c.runs[i];
      // Taking the difference from the node's own text also proves that the runs point into the
      // copy and not into the caller's string.
      EXPECT_EQ(runs[i]->text - node->text, static_cast<ptrdiff_t>(e.offset)) << c.what << " run " << i;
      EXPECT_EQ(runs[i]->length, e.length) << c.what << " run " << i;
      EXPECT_FLOAT_EQ(runs[i]->x, e.x) << c.what << " run " << i;
      EXPECT_FLOAT_EQ(runs[i]->y, e.y) << c.what << " run " << i;
      EXPECT_FLOAT_EQ(runs[i]->sx, e.sx) << c.what << " run " << i;
      EXPECT_FLOAT_EQ(runs[i]->sy, e.sy) << c.what << " run " << i;
      EXPECT_EQ(runs[i]->colour, e.colour) << c.what << " run " << i;
    }
    // Starting from -1 makes an output that was left unwritten fail the comparison.
    int32_t w = -1, h = -1;
    nglGetTextExtent(&f.font, c.text.c_str(), &w, &h, 1, 1);
    EXPECT_EQ(w, c.width) << c.what;
    EXPECT_EQ(h, c.height) << c.what;
  }
}

TEST_F(ngl_text_layout_test, the_node_keeps_a_copy_and_sits_in_the_transparent_list_keyed_by_z) {
  char text[] = "ab";
  nglStringNode* node = nglListAddString(&f.font, text, 1, 2, -3.5f, green, 1, 1);
  ASSERT_NE(node, nullptr);
  // Changing the caller's buffer after the call shows whether the node still depends on it.
  text[0] = 'x';
  EXPECT_STREQ(node->text, "ab");
  nglScene* root = nglGetRootScene();
  EXPECT_EQ(root->transparent.head, node);
  EXPECT_EQ(root->transparent.count, 1u);
  // A negative z with a fraction must come back exactly, so the key may lose neither the sign nor
  // the low bits.
  EXPECT_EQ(ngl_key_float(node->key), -3.5f);
  char label[32];
  node->describe(label, sizeof label);
  EXPECT_STREQ(label, "nglStringNode");
}

TEST_F(ngl_text_layout_test, nothing_is_added_or_measured_without_text_font_texture_or_glyphs) {
  test_font no_texture;
  // Each of these fonts lacks one thing and is otherwise the usable test font, so a refusal can be
  // put down to that one thing.
  no_texture.font.texture = nullptr;
  test_font no_glyphs;
  no_glyphs.font.glyph_count = 0;
  struct row {
    const char* what;
    nglFont* font;
    const char* text;
  } rows[] = {
      {"null text", &f.font, nullptr},     {"empty text", &f.font, ""},
      {"no font", nullptr, "ab"},          {"no texture", &no_texture.font, "ab"},
      {"no glyphs", &no_glyphs.font, "ab"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(nglListAddString(r.font, r.text, 0, 0, 0, green, 1, 1), nullptr) << r.what;
    int32_t w = -1, h = -1;
    nglGetTextExtent(r.font, r.text, &w, &h, 1, 1);
    EXPECT_EQ(w, 0) << r.what;
    EXPECT_EQ(h, 0) << r.what;
  }
  // Checked once after all rows: a single node left behind by any refused string would show here.
  EXPECT_EQ(nglGetRootScene()->transparent.count, 0u);
  // Null outputs are skipped.
  nglGetTextExtent(&f.font, "ab", nullptr, nullptr, 1, 1);
}

TEST_F(ngl_text_layout_test, a_full_arena_adds_nothing) {
  // Halving the request from 1 MiB down to 4 bytes, and repeating each size until it fails, leaves
  // less than one aligned 4-byte piece. A single large size would stop with room still left for a
  // short string's node.
  for (uint32_t chunk = 1u << 20; chunk >= 4; chunk /= 2)
    while (render_list_alloc(chunk, 4) != nullptr) {
    }
  EXPECT_EQ(nglListAddString(&f.font, "ab", 0, 0, 0, green, 1, 1), nullptr);
  EXPECT_EQ(nglGetRootScene()->transparent.count, 0u);
}

TEST_F(ngl_text_layout_test, the_formatted_form_is_bounded_by_its_buffer) {
  nglStringNode* node = nglListAddStringf(&f.font, 0, 0, 0, green, 1, 1, "%d-%s", 42, "ab");
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->text, "42-ab");
  // 3072 letters go in and 1023 come out, since the terminating zero takes the buffer's last byte.
  const std::string longer(ngl_string_format_buffer_size * 3, 'a');
  node = nglListAddStringf(&f.font, 0, 0, 0, green, 1, 1, "%s", longer.c_str());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(std::strlen(node->text), ngl_string_format_buffer_size - 1);
}

TEST(ngl_font_services, glyph_advance_and_rectangle_share_one_clamped_entry) {
  test_font f;
  struct row {
    uint8_t c;
    // The expected table entry is c - 32 held within 0 to 95: 200 gives 168 and ends at 95, while
    // 4 gives -28 and ends at 0.
    int index;
  } rows[] = {{' ', 0}, {'a', 'a' - 32}, {'\x7f', 95}, {4, 0}, {0, 0}, {200, 95}, {255, 95}};
  for (const row& r : rows) {
    EXPECT_EQ(font_glyph(&f.font, r.c), &f.metrics[r.index]) << int(r.c);
    EXPECT_EQ(font_glyph_advance(&f.font, r.c), static_cast<uint32_t>(f.metrics[r.index].advance - 1)) << int(r.c);
    float offset[2], size[2], uv[2], uv_size[2];
    // Unequal scales, 2 across and 3 down, make a mix-up of the axes visible.
    ASSERT_TRUE(font_glyph_rect(&f.font, r.c, offset, size, uv, uv_size, 2, 3));
    const nglGlyph& g = f.metrics[r.index];
    EXPECT_EQ(offset[0], g.x_offset * 2.0f);
    EXPECT_EQ(offset[1], g.y_offset * 3.0f);
    EXPECT_EQ(size[0], g.width * 2.0f);
    EXPECT_EQ(size[1], g.height * 3.0f);
    EXPECT_EQ(uv[0], f.rects[r.index].u0) << int(r.c);
    EXPECT_EQ(uv[1], f.rects[r.index].v0) << int(r.c);
    // The size on the sheet, 1/16 by 1/8, stays the same under scales 2 and 3: scaling applies to
    // the screen rectangle and not to the texture coordinates.
    EXPECT_EQ(uv_size[0], 0.0625f);
    EXPECT_EQ(uv_size[1], 0.125f);
  }
  f.font.glyph_count = 0;
  EXPECT_EQ(font_glyph(&f.font, 'a'), nullptr);
  EXPECT_EQ(font_glyph_advance(&f.font, 'a'), 0u);
  // The -1 is a marker that must survive the failed call.
  float o[2] = {-1, -1}, s[2], uv[2], uvs[2];
  EXPECT_FALSE(font_glyph_rect(&f.font, 'a', o, s, uv, uvs, 1, 1));
  EXPECT_EQ(o[0], -1.0f);
}

using ngl_text_draw_test = ngl_overlay_test::renderer_test;

TEST_F(ngl_text_draw_test, each_glyph_is_one_fan_with_the_inset_and_the_pixel_matrix_in_registers_0_to_3) {
  test_font f;
  nglTexture* sheet = nglCreateTexture(0, D3DFMT_A8R8G8B8, 16, 8, 1, 1);
  ASSERT_NE(sheet, nullptr);
  // A texture made by the renderer replaces the font's own, so the pointer bound at each draw can
  // be compared with a known one.
  f.font.texture = sheet;
  // 'a' then 'b' at scale 2 from (100, 50), colour 0x80FF0000.
  nglStringNode* node = nglListAddString(&f.font, "\x02[2]ab", 100, 50, 100, 0x80FF0000u, 1, 1);
  ASSERT_NE(node, nullptr);
  nglScene* root = nglGetRootScene();
  // Copied before the present, so the expected depth comes from the projection the scene had when
  // the text was queued.
  const matrix4x4 p = root->projection;
  nglPresent();

  std::vector<d3d9_draw_snapshot> draws = ngl_overlay_test::user_draws(ngl_vs_text);
  ASSERT_EQ(draws.size(), 2u);
  // The point (0, 0, 100, 1) times the projection as a row vector: the third column gives z, the
  // fourth gives w, and their quotient is the depth each vertex should carry.
  const float depth = (100.0f * p.m[2][2] + p.m[3][2]) / (100.0f * p.m[2][3] + p.m[3][3]);
  // This is 1/512, taken off the right and bottom texture edges; the left and top edges stay
  // exact.
  const float inset = 0.001953125f;
  struct glyph_expect {
    float x0, y0, x1, y1;
    int index;
  } glyphs[] = {
      // 'a': offset (1, 2) × 2, size 5 × 7 × 2; the pen then moves (6 - 1) × 2 + 1.
      {102, 54, 112, 68, 'a' - 32},
      // 'b' at pen 111: offset (0, 1) × 2, size 7 × 9 × 2.
      {111, 52, 125, 70, 'b' - 32},
  };
  for (size_t g = 0; g < 2; ++g) {
    const d3d9_draw_snapshot& d = draws[g];
    EXPECT_EQ(d.primitive, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(d.primitives, 2u);
    EXPECT_EQ(d.pixel_shader_id, ngl_builtin_pixel_program(ngl_ps_text));
    EXPECT_EQ(d.declaration, ngl_builtin_format(ngl_format_position_colour_uv)->declaration);
    EXPECT_EQ(d.textures[0], sheet->d3d_texture);
    std::vector<ngl_pcuv_vertex> v = ngl_overlay_test::vertices_of<ngl_pcuv_vertex>(d);
    ASSERT_EQ(v.size(), 4u);
    const glyph_expect& e = glyphs[g];
    const nglGlyphRect& r = f.rects[e.index];
    // Corners run top left, top right, bottom right, bottom left, so a fan around the first corner
    // covers the rectangle with two triangles.
    const float xy[4][2] = {{e.x0, e.y0}, {e.x1, e.y0}, {e.x1, e.y1}, {e.x0, e.y1}};
    const float uv[4][2] = {{r.u0, r.v0}, {r.u1 - inset, r.v0}, {r.u1 - inset, r.v1 - inset}, {r.u0, r.v1 - inset}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(v[i].x, xy[i][0]) << g << " " << i;
      EXPECT_FLOAT_EQ(v[i].y, xy[i][1]) << g << " " << i;
      EXPECT_FLOAT_EQ(v[i].z, depth) << g << " " << i;
      EXPECT_FLOAT_EQ(v[i].u, uv[i][0]) << g << " " << i;
      EXPECT_FLOAT_EQ(v[i].v, uv[i][1]) << g << " " << i;
      EXPECT_EQ(packed(v[i].colour), 0x80FF0000u);
    }
  }
  // Registers 0-3 hold the virtual screen's pixel matrix, row by row.
  auto* device = static_cast<d3d9_impl::device_impl*>(nglDevice);
  // The last row holds the translation. Pixel x 0 maps to -1 and 640 to 1; pixel y 0 maps to 1 and
  // 480 to -1, which turns the downward pixel axis into the upward clip axis.
  const float pixel[4][4] = {{2.0f / 640, 0, 0, 0}, {0, -2.0f / 480, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      EXPECT_FLOAT_EQ(device->constant(false, row * 4 + col), pixel[row][col]) << row << " " << col;
  // Colour blends as the font asks; the target's alpha is kept. The first
  // glyph's draw sees the changes from the fresh device's defaults.
  auto changed_to = [&](uint32_t state) -> int64_t {
    for (const auto& change : draws[0].state_changes)
      if (change.first == state) return change.second;
    // The wider signed result keeps -1, for a state with no recorded change, apart from every
    // 32-bit value.
    return -1;
  };
  // Separate alpha with source factor zero and destination factor one computes 0 × source + 1 ×
  // target, which is how the target's alpha survives.
  EXPECT_EQ(changed_to(D3DRS_SEPARATEALPHABLENDENABLE), 1);
  EXPECT_EQ(changed_to(D3DRS_SRCBLENDALPHA), D3DBLEND_ZERO);
  EXPECT_EQ(changed_to(D3DRS_DESTBLENDALPHA), D3DBLEND_ONE);
  EXPECT_EQ(changed_to(D3DRS_ALPHABLENDENABLE), 1);
  // Destroyed last, because the draw checks above still read its Direct3D pointer.
  nglDestroyTexture(sheet);
}

TEST_F(ngl_text_draw_test, a_string_node_draws_once) {
  test_font f;
  nglStringNode* node = nglListAddString(&f.font, "ab\ncd", 0, 0, 1, green, 1, 1);
  ASSERT_NE(node, nullptr);
  d3d9_control_clear_log();
  node->render();
  // Four letters make four draws; the newline moves the pen and draws nothing.
  EXPECT_EQ(d3d9_control_current_frame().draws.size(), 4u);
  // The emptied run list is what makes the second render draw nothing.
  EXPECT_EQ(node->runs, nullptr);
  d3d9_control_clear_log();
  node->render();
  EXPECT_EQ(d3d9_control_current_frame().draws.size(), 0u);
}

}  // namespace
