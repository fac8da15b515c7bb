/*
 * Checks the credits roll from markup to scene: the parsed lines with their places and styles, the
 * colours near the edges, and the picture quads added at given clock times. Most cases hand their
 * text straight to credits_roll_parse; the last one loads a pack and lets credits_roll_lines find
 * the text there. The roll is shared static state, so both fixtures reset it after each test.
 */
#include "ui/movies/credits_roll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/movies/movie_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_quad.h"
#include "resources/packs/pack_test_support.h"

namespace {

struct line {
  std::string text;
  int32_t y;
  int32_t style;
  bool operator==(const line&) const = default;
};
std::ostream& operator<<(std::ostream& o, const line& l) {
  return o << "{\"" << l.text << "\", " << l.y << ", " << l.style << "}";
}

// The resource's last byte ends its text, so each case ends with a line feed.
std::vector<line> parse(const std::string& text) {
  // Copies each text into a string, so a result outlives the next parse, which refills the roll's
  // buffer.
  std::vector<line> out;
  for (const credits_line* l = credits_roll_parse(text.data(), uint32_t(text.size())); l->text != nullptr; ++l)
    out.push_back({l->text, l->y, l->style});
  return out;
}

struct credits_test : ::testing::Test {
  // A parse left behind would answer credits_roll_lines in a later test, which would then never
  // look at its pack.
  void TearDown() override { credits_roll_reset(); }
};

TEST_F(credits_test, lines_take_their_styles_and_places) {
  // In "small and indented" the second '-' goes from 20 to 40 and back 10 to 30, and '>' then
  // takes 30 + 20 - 10 = 40. In the last case the final C is the byte that gives way to the
  // terminator.
  struct {
    const char* name;
    const char* text;
    std::vector<line> lines;
  } cases[] = {
      {"title then plain", "# The Title\nSome words\n", {{"The Title", 40, 1}, {"Some words", 60, 0}}},
      {"two headings", "a\n= One\n= Two\n", {{"a", 20, 0}, {"One", 50, 2}, {"Two", 70, 2}}},
      {"space", "a\n:\nb\n", {{"a", 20, 0}, {"b", 50, 0}}},
      {"continuation", "a\n+ more\n", {{"a", 20, 0}, {"more", 32, 0}}},
      {"picture", "a\n| logo\nb\n", {{"a", 20, 0}, {"logo", 62, 64}, {"b", 92, 0}}},
      {"square picture", "] sq\n", {{"sq", 42, 128}}},
      {"small and indented", "- s\n- t\n> i\n", {{"s", 20, 3}, {"t", 30, 3}, {"i", 40, 4}}},
      {"comments and blanks", "^ no\n\n  {x\n}y\n/z\na\n", {{"a", 20, 0}}},
      {"escape", "\\#hash\n\\/gone\n", {{"hash", 40, 1}}},
      {"end marker", "a\n###\nnever\n", {{"a", 20, 0}}},
      {"the last byte ends the text", "A\nBC", {{"A", 20, 0}, {"B", 40, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.lines) << c.name;
}

// The demo's credits text: each style once, the picture lines, nothing after
// the end marker.
TEST_F(credits_test, the_demo_credits_parse_to_their_lines) {
  // The continuation line sits at 110 + 20 - 8 = 122. The first picture brings the running place
  // from 162 to 214 and sits 10 higher at 204; the second brings it to 266 and sits at 256.
  const std::vector<line> expected = {{"Ruvade", 40, 1},          {"Engine", 70, 2},       {"Tools", 90, 2},
                                      {"Everyone who built it", 110, 0}, {"and tested it", 122, 0},
                                      {"the small print", 152, 3}, {"an indented name", 162, 4},
                                      {"WWISE_logo", 204, 64},     {"square_logo", 256, 128}};
  EXPECT_EQ(parse(credits_text()), expected);
}

TEST_F(credits_test, an_empty_text_gives_no_lines) {
  // The first text has no bytes at all; the second loses its only byte to the terminator.
  EXPECT_TRUE(parse("").empty());
  EXPECT_TRUE(parse("\n").empty());
}

// The lines point into the roll's own copy: the text they came from may go.
TEST_F(credits_test, the_lines_outlive_the_text_they_were_parsed_from) {
  auto* text = new std::string("# Thanks\nto all\n");
  const credits_line* lines = credits_roll_parse(text->data(), uint32_t(text->size()));
  // Overwritten before the delete, so a line that still pointed into the source would read x's and
  // not old letters left in freed memory.
  text->assign(text->size(), 'x');
  delete text;
  EXPECT_STREQ(lines[0].text, "Thanks");
  EXPECT_STREQ(lines[1].text, "to all");
  EXPECT_EQ(lines[2].text, nullptr);
  EXPECT_EQ(credits_roll_lines(), lines);  // kept for the next roll
}

TEST_F(credits_test, colours_fade_at_the_edges) {
  // The white band runs from 63 to 400, so 63 checks its first value and 401 the first grey after
  // it.
  EXPECT_EQ(credits_line_colour(440), 0xFF787878u);
  EXPECT_EQ(credits_line_colour(200), 0xFFFFFFFFu);
  EXPECT_EQ(credits_line_colour(10), 0xFFFF2828u);
  EXPECT_EQ(credits_line_colour(63), 0xFFFFFFFFu);
  EXPECT_EQ(credits_line_colour(401), 0xFFEDEDEDu);
}

// The picture quads the roll adds to the scene, as (x0, y0, width, height).
std::vector<std::vector<float>> picture_quads() {
  std::vector<std::vector<float>> out;
  for (nglRenderNode* n = nglGetRootScene()->transparent.head; n != nullptr; n = n->next) {
    // The cast takes each node on the list for a quad, and the size is measured between vertices 0
    // and 3 as opposite corners.
    const nglQuad& q = static_cast<nglQuadNode*>(n)->quad;
    out.push_back({q.verts[0].x, q.verts[0].y, q.verts[3].x - q.verts[0].x, q.verts[3].y - q.verts[0].y});
  }
  // Sorted by top edge, so the expected lists do not depend on the order of the nodes.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
  return out;
}

// Lines at y 20, 62 ('|', named WWISE) and 114 (']'): one screen scrolls by
// in 9.2 s, so at 9.2 s the window is 0-480.
TEST_F(credits_test, pictures_scroll_into_the_window_with_their_sizes) {
  const std::string text = "a\n| WWISE_logo\n] square\n";
  // At 1.5 s the window's lower edge is 1.5 * 480 / 9.2, about 78, which takes in the picture at
  // 62 but not the one at 114. Widescreen narrows widths to three quarters, 256 to 192 and 64 to
  // 48.
  struct {
    float clock;
    bool widescreen;
    std::vector<std::vector<float>> quads;
  } cases[] = {
      {0.0f, false, {}},
      {9.2f, false, {{50, 62, 256, 32}, {50, 114, 64, 64}}},
      {9.2f, true, {{50, 62, 192, 32}, {50, 114, 48, 64}}},
      {1.5f, false, {{50, 62 + 480 - 1.5f * 480 / 9.2f, 256, 32}}},  // the square one is not yet in
  };
  // The video mode is global, so it is put back after the cases for the tests that follow.
  const ngl_video_mode saved = nglVideoMode;
  for (const auto& c : cases) {
    credits_roll_reset();
    // Parsing by hand marks the roll as built, so the draw finds its lines without a pack.
    credits_roll_parse(text.data(), uint32_t(text.size()));
    ngl_reset_frame();
    nglSetVideoMode(640, 480, c.widescreen);
    credits_roll_draw(c.clock);
    const auto quads = picture_quads();
    ASSERT_EQ(quads.size(), c.quads.size()) << c.clock;
    for (size_t i = 0; i < quads.size(); ++i)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(quads[i][k], c.quads[i][k], 0.01f) << c.clock << " " << i << " " << k;
  }
  ngl_reset_frame();
  nglVideoMode = saved;
}

// The roll reads the text file the global texts' partition holds, as it
// loads: a mashed text resource whose text is the roll.
struct credits_from_pack : pack_test::system_test {
  void TearDown() override {
    credits_roll_reset();
    pack_test::system_test::TearDown();
  }
};

TEST_F(credits_from_pack, the_roll_is_the_text_of_the_loaded_text_file) {
  pack_writer w;
  w.add("credits_english.TXT", 3, text_resource_image("A name\nAnother\n"));
  root_.add_pack("texts", w.build());
  start({0, 0, 1});
  ASSERT_TRUE(resource_partition_get(2)->streamer.queue_request("texts", 0));
  resource_partition_get(2)->streamer.wait_until_settled(nullptr, 0.02f);
  ASSERT_EQ(slot(2)->state, pack_slot_loaded);
  std::vector<std::string> texts;
  // The null test turns a missing resource into an empty list and a failed comparison instead of a
  // crash.
  for (const credits_line* l = credits_roll_lines(); l != nullptr && l->text != nullptr; ++l) texts.push_back(l->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"A name", "Another"}));
  resource_partition_get(2)->unload_all();
  resource_partition_get(2)->streamer.wait_until_settled(nullptr, 0.02f);
}

}  // namespace
