/*
 * Checks the statistics overlay by looking at the nodes it adds to the root's transparent list:
 * positions, colours, depths and text. Most tests hand in made-up statistics and a test font, so
 * the exact layout can be worked out by hand. The last one runs whole presents and counts the
 * draws that reach the device. Settings, statistics and video mode are global, so the fixture
 * resets them on both sides of a test.
 */
#include "render/ngl/frame/ngl_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9_control.h"
#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/textures/ngl_text.h"
#include "resources/apk/apk_format.h"

namespace {

using ngl_overlay_test::packed;
using ngl_overlay_test::test_font;

struct ngl_stats_test : ::testing::Test {
  void SetUp() override {
    nglStatsInit();
    ngl_reset_frame();
  }
  void TearDown() override {
    nglStatsInit();
    // The graph test switches this on, and it would change the frame period for later tests.
    nglVideoMode.fifty_hertz = 0;
    ngl_reset_frame();
  }
  test_font f;
};

// The root's transparent list in the order things were added.
std::vector<nglRenderNode*> added() {
  std::vector<nglRenderNode*> out;
  for (nglRenderNode* n = nglGetRootScene()->transparent.head; n != nullptr; n = n->next) out.push_back(n);
  // Nodes are pushed at the head, so the walk finds the newest first. No sort has run on the list
  // yet.
  std::reverse(out.begin(), out.end());
  return out;
}

// Null for a node of another type, which expect_rect then reports as a failure.
nglQuadNode* as_quad(nglRenderNode* node) { return dynamic_cast<nglQuadNode*>(node); }

void expect_rect(const nglQuadNode* q, float x0, float y0, float x1, float y1, uint32_t colour, float z,
                 const std::string& what) {
  ASSERT_NE(q, nullptr) << what;
  // Vertices 0 and 3 are opposite corners, so these two fix the whole rectangle.
  EXPECT_FLOAT_EQ(q->quad.verts[0].x, x0) << what;
  EXPECT_FLOAT_EQ(q->quad.verts[0].y, y0) << what;
  EXPECT_FLOAT_EQ(q->quad.verts[3].x, x1) << what;
  EXPECT_FLOAT_EQ(q->quad.verts[3].y, y1) << what;
  EXPECT_EQ(packed(q->quad.verts[0].colour), colour) << what;
  EXPECT_EQ(q->quad.z, z) << what;
}

TEST_F(ngl_stats_test, mode_2_shows_the_two_line_form_behind_a_dark_quad) {
  ngl_frame_statistics s{};
  s.fps = 59.5f;
  s.frame_ms[0] = 16.8f;
  // All three times differ, so the text proves that the short form prints frame_ms[0].
  s.frame_ms[1] = 12.0f;
  s.frame_ms[2] = 14.0f;
  ngl_stats_add_fps_text(&f.font, 2, s);
  std::vector<nglRenderNode*> nodes = added();
  ASSERT_EQ(nodes.size(), 2u);
  auto* text = dynamic_cast<nglStringNode*>(nodes[1]);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->text, "59.50 FPS\n16.80ms\n");
  int32_t w = 0, h = 0;
  nglGetTextExtent(&f.font, text->text, &w, &h, 1, 1);
  // A zero width would let the position checks pass without the text ever having been measured.
  ASSERT_GT(w, 0);
  expect_rect(as_quad(nodes[0]), 590.0f - w, 20, 610, h + 20.0f, 0xc0000000u, -9999.0f, "backing");
  EXPECT_FLOAT_EQ(text->x, 600.0f - w);
  EXPECT_FLOAT_EQ(text->y, 30.0f);
  EXPECT_EQ(text->z, -9999.0f);
  EXPECT_EQ(text->colour, 0xffffffffu);
  EXPECT_EQ(text->sx, 1.0f);
  EXPECT_EQ(text->sy, 1.0f);
}

TEST_F(ngl_stats_test, mode_1_shows_the_detailed_block_with_its_title) {
  // The number appears in the LIST line of the expected text, so a different arena size would fail
  // here first with a clear cause.
  ASSERT_EQ(ngl_frame_arena_reserved(), 12582912u);  // the arena's own block
  ngl_frame_statistics s{};
  s.fps = 60.0f;
  s.frame_ms[0] = 99.0f;  // not shown in this form
  s.frame_ms[1] = 12.5f;
  s.frame_ms[2] = 14.25f;
  s.build_ms = 3.5f;
  s.submit_ms = 1.25f;
  s.polygons = 1234;
  s.nodes = 56;
  s.arena_bytes = 7890;
  s.dynamic_bytes = 300;
  s.dynamic_bytes_peak = 4000;
  char text[1024];
  ngl_stats_format_fps_text(text, sizeof text, 1, s);
  const std::string expected = std::string("\x01[802020FF]\x02[1.1]NGL 3.1.0-pre\x02[1]\x01[FFFFFFFF]\n") +
                               "  60.00 FPS\n12.50ms CPU\n14.25ms GPU\n 3.50ms SCENE BUILD\n 1.25ms SCENE SUBMIT\n" +
                               "   1234 POLYS\n     56 NODES\nLIST   7890/ 12582912\nGEOM    300(  4000)\n";
  EXPECT_EQ(std::string(text), expected);

  ngl_stats_add_fps_text(&f.font, 1, s);
  std::vector<nglRenderNode*> nodes = added();
  ASSERT_EQ(nodes.size(), 2u);
  auto* node = dynamic_cast<nglStringNode*>(nodes[1]);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(std::string(node->text), expected);
  // The title in 802020FF at scale 1.1, the lines in white at scale 1.
  const ngl_text_run* title = node->runs;
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(std::string(title->text, title->length), "NGL");
  // The colour code in the text is written red, green, blue, alpha, while the run stores alpha
  // first: 802020FF becomes FF802020.
  EXPECT_EQ(title->colour, 0xFF802020u);
  EXPECT_FLOAT_EQ(title->sx, 1.1f);
  // Runs are split at spaces, so "NGL" and "3.1.0-pre" are the title's two, and the third is the
  // first figure on the next line.
  const ngl_text_run* line = title->next->next;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(line->text, line->length), "60.00");
  EXPECT_EQ(line->colour, 0xFFFFFFFFu);
  EXPECT_EQ(line->sx, 1.0f);
  // One title line at 1.1 lies above the first white line.
  EXPECT_FLOAT_EQ(line->y, 30.0f + 10.0f * 1.1f);
}

TEST_F(ngl_stats_test, the_frame_graph_measures_frame_times_against_three_frame_periods) {
  // Margins 40 and 32, width 560, a period 560 / 3 wide.
  const float period_width = 560.0f / 3.0f;
  struct row {
    bool fifty_hertz;
    float gpu_ms, cpu_ms;
    float gpu_length, cpu_length;
  } rows[] = {
      {false, 25.0f, 10.0f, 25.0f / 16.666666f * period_width, 10.0f / 16.666666f * period_width},
      // At 50 hertz a period is 20 ms; a bar longer than the graph stops at its end.
      {true, 25.0f, 100.0f, 25.0f / 20.0f * period_width, 560.0f},
  };
  for (const row& r : rows) {
    // Empties the root's list, so the nodes of the row before are not counted again.
    ngl_reset_frame();
    nglVideoMode.fifty_hertz = r.fifty_hertz ? 1 : 0;
    ngl_frame_statistics s{};
    s.frame_ms[1] = r.cpu_ms;
    s.frame_ms[2] = r.gpu_ms;
    ngl_stats_add_frame_graph(s);
    std::vector<nglRenderNode*> nodes = added();
    // One background, two bars and 13 ticks: four for each of three periods and one at the right
    // end.
    ASSERT_EQ(nodes.size(), 16u);
    const float z = -1e19f;
    expect_rect(as_quad(nodes[0]), 37, 29, 603, 45, 0xe0001020u, z, "background");
    expect_rect(as_quad(nodes[1]), 40, 32, 40 + r.gpu_length, 37, 0xffffff80u, z, "GPU bar");
    expect_rect(as_quad(nodes[2]), 40, 37, 40 + r.cpu_length, 42, 0xff8080ffu, z, "CPU bar");
    // Tick heights repeat every four: period start, quarter, middle, quarter. Tick 12 would be the
    // start of a fourth period and closes the graph at full height.
    const float quarter[4] = {10.0f, 2.5f, 5.0f, 2.5f};
    for (int i = 0; i < 13; ++i) {
      const float x = 40.0f + period_width * 0.25f * static_cast<float>(i);
      const float height = i == 12 ? 10.0f : quarter[i % 4];
      expect_rect(as_quad(nodes[3 + i]), x, 32, x + 1.25f, 32 + height, 0xffffffffu, z, "tick " + std::to_string(i));
    }
  }
}

TEST_F(ngl_stats_test, the_overlay_follows_the_active_settings_and_the_init_clears_them) {
  nglSetStatsTextMode(2);
  nglSetStatsGraph(true);
  ngl_stats_overlay(&f.font);
  EXPECT_EQ(added().size(), 0u);  // requested, not yet taken over
  ngliListInit();
  EXPECT_EQ(ngl_stats_text_mode(), 2);
  EXPECT_TRUE(ngl_stats_graph());
  ngl_stats_overlay(&f.font);
  EXPECT_EQ(added().size(), 18u);  // backing quad, text, 16 graph quads

  nglStatsInit();
  EXPECT_EQ(ngl_stats_text_mode(), 0);
  EXPECT_FALSE(ngl_stats_graph());
  // A frame start takes over requested settings. That nothing is drawn afterwards shows the init
  // cleared the requests as well as the active values.
  ngliListInit();
  ngl_stats_overlay(&f.font);
  EXPECT_EQ(added().size(), 0u);
}

// The system font, as the game's resource lookup answers it.
test_font* system_font = nullptr;
void lookup(void** handle, uint32_t name_hash, uint32_t tag, void** slot) {
  *handle = name_hash == compute_string_hash("ngl_sysfont") && tag == apk_tag("FONT") && system_font != nullptr
                ? &system_font->font
                : nullptr;
}

using ngl_stats_present_test = ngl_overlay_test::renderer_test;

TEST_F(ngl_stats_present_test, the_present_draws_the_switched_on_overlays_with_the_system_font) {
  test_font f;
  system_font = &f;
  nglSetResourceHook(lookup);
  nglSetStatsTextMode(2);
  nglSetStatsGraph(true);
  nglPresent();  // the settings are taken over by the next frame's start
  nglPresent();
  nglSetStatsTextMode(0);
  nglSetStatsGraph(false);
  // The font is a local of this test, so the hook and the pointer to it have to go before it is
  // destroyed.
  nglSetResourceHook(nullptr);
  system_font = nullptr;
  // The text's backing quad and the graph's 16, then one fan per glyph of
  // "N.NN FPS\nN.NNms\n" less the spaces.
  EXPECT_EQ(ngl_overlay_test::user_draws(ngl_vs_position_colour).size(), 17u);
  // Only a lower bound, because the measured figures can have more digits from one run to the
  // next.
  EXPECT_GE(ngl_overlay_test::user_draws(ngl_vs_text).size(), 12u);
}

}  // namespace
