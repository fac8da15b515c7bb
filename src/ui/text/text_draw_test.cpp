/*
 * Draws texts into a recorded frame and checks what arrives there: string nodes in the scene's
 * transparent list, mesh adds in the frame, quads in the opaque list. The base fixture puts its
 * own meshes into the button glyph set, so the address of a drawn mesh tells its character code.
 * Derived fixtures add buffers for the quad-per-character path, or a letter glyph set and a light
 * set for the lit path. What is drawn piles up until begin_scene starts afresh, so a test that
 * draws twice either calls it in between or counts both draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/ui/widget_model_kit.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_mesh_test_support.h"
#include "render/ngl/textures/ngl_text.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/ngl/textures/ngl_quad.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/text/glyph_set_test_support.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"
#include "ui/widgets/widget.h"

namespace {

// Holds values rather than a node pointer, so a test can keep one draw's strings while begin_scene
// starts the next.
struct drawn_string {
  std::string text;
  bool button_font;
  float x, y, z, sx, sy;
  uint32_t colour;
};

// Owns the global front-end manager for the length of a test. The glyph-set entity's members are
// replaced by entities that belong to the fixture, so they must be put back before that entity
// goes away.
class TextDraw : public ui_text_test::text_fixture {
 protected:
  // The template is added before Init, which needs it to make the set's entity. The set is
  // initialised here and not left to the first draw, because the members can be exchanged only
  // once the entity exists; glyph_set_of then finds it initialised and leaves it alone.
  void SetUp() override {
    text_fixture::SetUp();
    begin_scene();
    // The pad's glyph set: a member with its own mesh for each code of the
    // button font, so a drawn mesh tells its code.
    std::vector<int> codes;
    for (int code = first_button; code <= last_button; ++code) codes.push_back(code);
    world.add_template("i_ministry_buttons", glyph_set_image(codes));
    g_fe_manager = new FEManager;
    IGO3DFont* set = g_fe_manager->glyph_sets[ui_pad_button_font] = new IGO3DFont;
    set->Init(ui_pad_button_font);
    ASSERT_EQ(set->initialised, 1);
    glyph_set = static_cast<conglomerate*>(entity_from_handle(set->entity));
    for (int code = first_button; code <= last_button; ++code) {
      // child_index turns a character code into a position in members.data. A negative entry means
      // the set has no member for that code.
      const int16_t index = set->child_index[code];
      ASSERT_GE(index, 0) << code;
      glyph_members[code - first_button].mesh = &glyph_meshes[code - first_button];
      kept_members[code - first_button] = glyph_set->members.data[index];
      glyph_set->members.data[index] = &glyph_members[code - first_button];
    }
  }
  // A scene on the 640 × 480 virtual screen, as the overlay draws into.
  void begin_scene() { ui_text_test::begin_virtual_screen_scene(target); }
  // Undoes SetUp backwards: the frame lets go of its mesh adds, the members return to the entity,
  // and only then is the manager deleted, since the loop still reads the glyph set through it. A
  // test that empties the glyph set's slot must therefore fill it again before it ends.
  void TearDown() override {
    ngl_reset_frame();
    // googletest runs TearDown even after a failed ASSERT in SetUp, so glyph_set can still be null
    // here.
    if (glyph_set != nullptr)
      for (int code = first_button; code <= last_button; ++code) {
        const int16_t index = g_fe_manager->glyph_sets[ui_pad_button_font]->child_index[code];
        // A null kept member means SetUp stopped before it reached this code, so there is nothing
        // to put back.
        if (index >= 0 && kept_members[code - first_button] != nullptr)
          glyph_set->members.data[index] = kept_members[code - first_button];
      }
    delete g_fe_manager;
    g_fe_manager = nullptr;
    text_fixture::TearDown();
  }
  // The codes of the glyph meshes added, in order, and the adds themselves.
  std::vector<int> glyph_codes() {
    std::vector<int> out;
    // A mesh that is none of the fixture's button meshes is passed over, so this list alone does
    // not show that nothing else was added.
    for (const ngl_mesh_add& add : ngl_current_frame().meshes)
      for (int code = first_button; code <= last_button; ++code)
        if (add.mesh == &glyph_meshes[code - first_button]) out.push_back(code);
    return out;
  }
  // An entity whose mesh the fixture chooses. The glyph set asks its member for a mesh and gets
  // one whose address is known.
  struct glyph_member : entity {
    nglMesh* mesh = nullptr;
    nglMesh* get_mesh() const override { return mesh; }
  };
  // Both ends are included, which makes 21 codes; the arrays below are indexed by code -
  // first_button, so code 34 is at 1.
  static constexpr int first_button = 33, last_button = 53;
  ui_text_test::glyph_world world;
  conglomerate* glyph_set = nullptr;
  // Zeroed meshes that are only compared by address; their contents play no part in the checks.
  nglMesh glyph_meshes[last_button - first_button + 1] = {};
  glyph_member glyph_members[last_button - first_button + 1];
  entity_base* kept_members[last_button - first_button + 1] = {};
  // The string nodes of the frame in the order they were added.
  std::vector<drawn_string> strings() {
    std::vector<drawn_string> out;
    // The newest node is at the head, so each one is inserted at the front to get back the order
    // of adding. The cast holds only while strings are all that the drawing puts in this list.
    for (nglRenderNode* n = nglGetCurrentScene()->transparent.head; n != nullptr; n = n->next) {
      auto* s = static_cast<nglStringNode*>(n);
      out.insert(out.begin(), drawn_string{s->text, s->font == &buttons.font, s->x, s->y, s->z, s->sx, s->sy,
                                           s->colour});
    }
    return out;
  }
  // A run in the button font would appear in brackets, so expecting a plain "ab" also checks that
  // the text font was used.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const drawn_string& s : strings()) out.push_back(s.button_font ? "[" + s.text + "]" : s.text);
    return out;
  }
  void draw(IGO3DText& t) { t.DrawPlaced(); }
  nglTexture target{};
  static matrix4x4 identity() {
    matrix4x4 m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m.m[r][c] = r == c ? 1.0f : 0.0f;
    return m;
  }
};

TEST_F(TextDraw, RunsGoOutAsStringsWithButtonGlyphsBetweenThem) {
  IGO3DText t(0);
  // The second line is only a token, so it adds a mesh and no string.
  t.SetText(mString("ab~confirmcd\n~web"));
  draw(t);
  // The glyphs are meshes of the glyph set: "~confirm" is code 34, "~web" 37.
  EXPECT_EQ(texts(), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(glyph_codes(), (std::vector<int>{34, 37}));
  const std::vector<drawn_string> s = strings();
  ASSERT_EQ(s.size(), 2u);
  // The second run starts after the first run and the glyph: 12 + 11.
  EXPECT_FLOAT_EQ(s[1].x - s[0].x, 23.0f);
  EXPECT_FLOAT_EQ(s[1].y, s[0].y);
  EXPECT_EQ(s[0].colour, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(s[0].sx, 1.0f);
  EXPECT_FLOAT_EQ(s[0].sy, 1.0f);
}

TEST_F(TextDraw, TheDropShadowFollowsEachRunBlackAtItsOwnAlpha) {
  IGO3DText t(0);
  t.SetText(mString("ab"));
  t.SetShadow(true);
  t.SetShadowOffset(2, 3, 1);
  t.SetShadowAlpha(0.5f);
  t.SetAlphaFactor(0.5f);
  t.SetColor(1.0f, 0.5f, 0.0f);
  draw(t);
  const std::vector<drawn_string> s = strings();
  ASSERT_EQ(s.size(), 2u);
  // Channels are cut, not rounded: alpha 1 × 0.5 × 255 = 127.5 gives 127, and green 0.5 gives
  // 0x7F.
  EXPECT_EQ(s[0].colour, (127u << 24) | 0xFF7F00u);
  EXPECT_EQ(s[1].text, "ab");
  EXPECT_FLOAT_EQ(s[1].x, s[0].x + 2);
  EXPECT_FLOAT_EQ(s[1].y, s[0].y + 3);
  EXPECT_FLOAT_EQ(s[1].z, s[0].z - 1);
  // 0.5 × 0.5 × 255 = 63.75, cut to 63; the text's own alpha does not enter into it.
  EXPECT_EQ(s[1].colour, 63u << 24) << "black at shadow alpha × alpha factor";
}

TEST_F(TextDraw, HighlightScaleFloorAndAspectShapeTheRun) {
  IGO3DText t(0);
  t.SetText(mString("ab"));
  t.SetColor3(0.0f, 1.0f, 0.0f);
  t.SetHighlighted(true);
  t.SetScale(0.5f);
  t.SetScaleFactor(0.25f);  // 0.125: drawn at 0.25
  // DrawRun asks for the aspect factor on each run, so this takes effect whatever was drawn
  // before. Button glyphs keep the factor of the first text drawn in the process, which is why
  // this text has no token.
  ui_set_aspect_factor(4.0f / 3.0f);
  draw(t);
  const std::vector<drawn_string> s = strings();
  ASSERT_EQ(s.size(), 1u);
  // While highlighted, DrawRun reads highlight_r, g and b, so the green expected here is the
  // highlight colour.
  EXPECT_EQ(s[0].colour, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(s[0].sy, 0.25f);
  EXPECT_FLOAT_EQ(s[0].sx, 0.25f * 0.75f);
  // Measuring applies the same floor and aspect as drawing: 5 × 0.1875 + 1 = 1.9375. The added 1
  // is not scaled.
  EXPECT_FLOAT_EQ(t.MeasureChar(&letters.font, 'a', false, true), 5 * 0.25f * 0.75f + 1.0f);
}

// A button token counts as one glyph however many characters it is written with. With a limit of 3
// the loop takes "a", the token and "c", and stops at "d"; the second line is not the one being
// revealed, so its limit is 0.
TEST_F(TextDraw, TheTypewriterDrawsOnlyTheRevealedGlyphs) {
  IGO3DText t(0);
  t.SetText(mString("a~webcd\nef"));
  t.typewriter = 1;
  t.revealed_glyphs = 3;  // a, the glyph and c
  draw(t);
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "c"})) << "the next line waits for its turn";
  EXPECT_EQ(glyph_codes(), (std::vector<int>{37}));
  // Without a new scene the lists would still hold the first draw's strings and mesh.
  begin_scene();
  t.UpdateReveal(1.0f);  // the first line done
  // Set after UpdateReveal, when the second line has become the one being revealed. The first line
  // is now flagged as revealed and has no limit, so this count applies to "ef" and lets only "e"
  // through.
  t.revealed_glyphs = 1;
  draw(t);
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "cd", "e"}));
  EXPECT_EQ(glyph_codes(), (std::vector<int>{37}));
}

TEST_F(TextDraw, AWidgetDrawsATextThroughTheTextsOwnDraw) {
  IGO3DText t(0);
  t.SetText(mString("ab~confirm"));
  matrix4x4 first, second;
  matrix4x4_translation(first, vector3d{0.5f, 0.25f, 0.0f});
  matrix4x4_translation(second, vector3d{-3.2f, 2.4f, 5.14f});
  t.Draw(first, second);
  const std::vector<drawn_string> own = strings();
  const std::vector<int> own_glyphs = glyph_codes();
  begin_scene();
  IGO3DWidget w(0);
  w.DrawText(&t, first, second);
  // A null text must add nothing; an extra string or mesh would upset the comparisons below.
  w.DrawText(nullptr, first, second);
  const std::vector<drawn_string> through = strings();
  ASSERT_EQ(through.size(), own.size());
  ASSERT_EQ(through.size(), 1u);
  EXPECT_EQ(through[0].text, own[0].text);
  EXPECT_FLOAT_EQ(through[0].x, own[0].x);
  EXPECT_FLOAT_EQ(through[0].y, own[0].y);
  EXPECT_EQ(glyph_codes(), own_glyphs);
}

TEST_F(TextDraw, PlacedTextsDrawWithTheUIRootsTranslation) {
  IGO3DText t(0);
  t.SetText(mString("ab"));
  // Each draw gets its own scene, so s[0] belongs to that draw. If nothing was drawn, an empty
  // record comes back and the comparison fails instead of reading past the end.
  auto first_string = [&](auto&& draw_it) {
    begin_scene();
    draw_it();
    const std::vector<drawn_string> s = strings();
    return s.empty() ? drawn_string{} : s[0];
  };
  const drawn_string untranslated = first_string([&] { t.DrawPlaced(identity()); });
  EXPECT_FLOAT_EQ(first_string([&] { t.DrawPlaced(); }).x, untranslated.x) << "no root: the identity";

  // Made only now, because the draw above needs a manager without a root to fall back on the
  // identity.
  g_fe_manager->ui = new UIFrontEnd;
  matrix4x4_translation(g_fe_manager->ui->translation, vector3d{-3.2f, 2.4f, 5.14f});
  const drawn_string placed = first_string([&] { t.DrawPlaced(); });
  const drawn_string given = first_string([&] { t.DrawPlaced(g_fe_manager->ui->translation); });
  // Removed before TearDown deletes the manager, and set to null so that no later fe_ui_root call
  // can meet a dead root.
  delete g_fe_manager->ui;
  g_fe_manager->ui = nullptr;
  EXPECT_EQ(placed.text, "ab");
  EXPECT_FLOAT_EQ(placed.x, given.x);
  EXPECT_FLOAT_EQ(placed.y, given.y);
  EXPECT_FLOAT_EQ(placed.z, given.z);
  // Without this check the comparisons above would also pass if both draws ignored the
  // translation.
  EXPECT_NE(placed.x, untranslated.x) << "the root's translation moves the text";
}

TEST_F(TextDraw, ALineOfOnlyATokenDrawsOneGlyphAndNoRun) {
  IGO3DText t(0);
  // The token takes all 5 characters, so run_start ends at 5, equal to the length, and the closing
  // test for a last run fails. "~jump" gives the same code as "~confirm".
  t.SetText(mString("~jump"));
  draw(t);
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(glyph_codes(), (std::vector<int>{34}));
}

// The debug outline is a development switch: off, a text adds no quad; on,
// each line gets four edges starting where its first run was drawn.
TEST_F(TextDraw, TheDebugSwitchOutlinesEachDrawnLine) {
  IGO3DText t(0);
  t.SetText(mString("ab\ncd"));
  auto quads = [] {
    std::vector<const nglQuadNode*> out;
    for (nglRenderNode* n = nglGetCurrentScene()->opaque.head; n != nullptr; n = n->next)
      out.push_back(static_cast<const nglQuadNode*>(n));
    return out;
  };
  draw(t);
  EXPECT_TRUE(quads().empty());
  ui_text_debug_bounds = true;
  draw(t);
  // The switch is global, so it is turned off right after the draw, before any check can end the
  // test early and leave it on for the next one.
  ui_text_debug_bounds = false;
  const std::vector<const nglQuadNode*> q = quads();
  ASSERT_EQ(q.size(), 8u);
  const std::vector<drawn_string> s = strings();  // both draws' runs, at the same places
  ASSERT_EQ(s.size(), 4u);
  bool found[2] = {false, false};
  // The top and the left edge both begin at the line's corner, so either quad is enough to count
  // the line as found.
  for (const nglQuadNode* n : q)
    for (int i = 0; i < 2; ++i)
      if (n->quad.verts[0].x == s[i].x && n->quad.verts[0].y == s[i].y) found[i] = true;
  EXPECT_TRUE(found[0] && found[1]) << "each line's outline starts at its run";
}

TEST_F(TextDraw, AButtonGlyphIsItsMeshScaledWhiteAtTheTextsAlpha) {
  IGO3DText t(0);
  t.SetText(mString("ab~jump"));
  t.SetAlpha(0.5f);
  t.SetAlphaFactor(0.5f);
  t.SetScale(1.5f);
  draw(t);
  const auto& adds = ngl_current_frame().meshes;
  ASSERT_EQ(adds.size(), 1u);
  const ngl_mesh_add& glyph = adds[0];
  ASSERT_TRUE(glyph.has_record);
  EXPECT_EQ(glyph.record.flags, 66u) << "scaled and always visible";
  for (int axis = 0; axis < 3; ++axis) EXPECT_FLOAT_EQ(glyph.record.scale[axis], 1.5f) << axis;
  uint32_t colour = 0;
  ASSERT_TRUE(ngl_instance_value(glyph.params.data(), ngl_instance_ids().colour, &colour));
  // The block stores the address of four floats in a 32-bit word, so frame memory has to lie where
  // such a word can reach it.
  const float* rgba = reinterpret_cast<const float*>(static_cast<uintptr_t>(colour));
  EXPECT_EQ((std::vector<float>{rgba[0], rgba[1], rgba[2], rgba[3]}), (std::vector<float>{1, 1, 1, 0.25f}));
}

TEST_F(TextDraw, AGrownButtonGlyphMovesByItsOffsetAndDropsByHalfItsGrowth) {
  // The glyph is 4 × 8 at (0, 1) at scale 1; at glyph scale 2 with the
  // glyph offset (3, 5) it moves 3 × 2 across and 5 × 2 − (16 − 8) / 2 up,
  // in hundredths of the line's frame.
  auto glyph_position = [&](float scale, float offset_x, float offset_y) {
    begin_scene();
    IGO3DText t(0);
    t.SetText(mString("~jump"));
    t.GetElement()->glyph_scale = scale;
    t.GetElement()->glyph_x = offset_x;
    t.GetElement()->glyph_y = offset_y;
    draw(t);
    const auto& adds = ngl_current_frame().meshes;
    EXPECT_EQ(adds.size(), 1u);
    return adds.empty() ? vector3d(0, 0, 0)
                        : vector3d(adds[0].transform.m[3][0], adds[0].transform.m[3][1], adds[0].transform.m[3][2]);
  };
  const vector3d plain = glyph_position(1.0f, 0.0f, 0.0f);
  const vector3d grown = glyph_position(2.0f, 3.0f, 5.0f);
  const float dx = grown.x - plain.x, dy = grown.y - plain.y, dz = grown.z - plain.z;
  // Compared as a length, which comes out the same however the line's frame turns or mirrors the
  // axes; x, for one, is negated when a glyph is placed.
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), std::sqrt(0.06f * 0.06f + 0.06f * 0.06f), 1e-5f);
  const vector3d unmoved = glyph_position(2.0f, 0.0f, 2.0f);
  const float ux = unmoved.x - plain.x, uy = unmoved.y - plain.y, uz = unmoved.z - plain.z;
  EXPECT_NEAR(std::sqrt(ux * ux + uy * uy + uz * uz), 0.0f, 1e-5f) << "2 × 2 up and (16 − 8) / 2 down";
}

TEST_F(TextDraw, WithoutAGlyphSetOrItsMemberTheGlyphIsSkipped) {
  IGO3DText t(0);
  t.SetText(mString("a~jumpb"));
  // A code the set has no member for: "~jump" is 34, take its member away.
  IGO3DFont* set = g_fe_manager->glyph_sets[ui_pad_button_font];
  const int16_t index = set->child_index[34];
  // A negative index leaves the code without a mesh. DrawButtonGlyph then returns early, but
  // DrawLines still moves the pen, as the width comes from the button font and not from the glyph
  // set.
  set->child_index[34] = -2;
  draw(t);
  EXPECT_TRUE(ngl_current_frame().meshes.empty());
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b"})) << "the runs still make room for it";
  set->child_index[34] = index;
  // Before the manager made the glyph sets.
  begin_scene();
  IGO3DFont* none = nullptr;
  // Swapped out rather than deleted: the second swap returns the same set, whose slot TearDown
  // reads.
  std::swap(g_fe_manager->glyph_sets[ui_pad_button_font], none);
  draw(t);
  std::swap(g_fe_manager->glyph_sets[ui_pad_button_font], none);
  EXPECT_TRUE(ngl_current_frame().meshes.empty());
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TextDraw, HiddenTextsAndMissingFontsDrawNothing) {
  IGO3DText t(0);
  t.SetText(mString("ab"));
  // A changed element revision is noticed only by a visible text's draw.
  t.GetElement()->revision = 9;
  t.GetElement()->word_wrap = 1;
  // A letter takes 5 × 1 + 1 = 6, so a box this wide has room for one and the wrapped text becomes
  // two lines.
  t.GetElement()->box_width = 6;
  // Draw returns for a hidden text before it compares revisions, so the changed element goes
  // unnoticed until the text is shown.
  t.SetVisible(false);
  draw(t);
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(t.Lines().size(), 1u) << "not laid out again";
  t.SetVisible(true);
  draw(t);
  EXPECT_EQ(t.Lines().size(), 2u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b"}));
  begin_scene();
  // DrawLines wants the button font even for a text without tokens, so its absence stops the whole
  // text.
  ui_font_override(2, nullptr);
  draw(t);
  EXPECT_TRUE(texts().empty()) << "no button font";
  ui_font_override(2, &buttons.font);
  letters.font.glyph_count = 0;
  draw(t);
  EXPECT_TRUE(texts().empty()) << "a font without glyphs draws nothing";
}

// DrawGlyphMeshes creates its meshes while drawing and locks their vertices and indices to fill
// them, so these tests need the dynamic buffers as well.
class TextGlyphMeshes : public TextDraw {
 protected:
  void SetUp() override {
    TextDraw::SetUp();
    buffers.make();
    ngl_reset_frame();
  }
  // The base TearDown resets the frame too, but only after the buffers are gone, so the frame's
  // meshes are dropped here first.
  void TearDown() override {
    ngl_reset_frame();
    buffers.release();
    TextDraw::TearDown();
  }
  ngl_dynamic_buffers buffers;
};

TEST_F(TextGlyphMeshes, EveryCharacterIsAQuadOfSixteenByteVertices) {
  IGO3DText t(0);
  t.SetText(mString("~confirm"));
  t.SetColor(1.0f, 0.5f, 0.25f);
  t.SetAlpha(0.5f);
  t.DrawGlyphMeshes(identity(), identity());
  const auto& meshes = ngl_current_frame().meshes;
  // One mesh for each character of "~confirm", the "~" included.
  ASSERT_EQ(meshes.size(), 8u) << "tokens are not recognised here";
  for (const ngl_mesh_add& add : meshes) {
    ASSERT_NE(add.mesh, nullptr);
    EXPECT_EQ(add.mesh->sections[0].section->vertex_count, 4u);
  }
  // The second glyph: pen 6 (5 × 1 + 1), glyph 4 × 8 at (0, 1); its rect
  // (0.25, 0.5)-(0.5, 0.75).
  const std::vector<igo_glyph_vertex> v = ngl_section_vertices<igo_glyph_vertex>(meshes[1].mesh->sections[0].section);
  ASSERT_EQ(v.size(), 4u);
  // Corners run left top, left bottom, right top, right bottom. x is negated, so the edges at 6
  // and 6 + 4 become -6 and -10; texture coordinates are stored in 1024ths, so 0.25 becomes 256
  // and 0.75 becomes 768.
  const int16_t expect[4][4] = {{-6, 1, 256, 512}, {-6, 9, 256, 768}, {-10, 1, 512, 512}, {-10, 9, 512, 768}};
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(v[q].x, expect[q][0]) << q;
    EXPECT_EQ(v[q].zero, 0) << q;
    EXPECT_EQ(v[q].y, expect[q][1]) << q;
    EXPECT_EQ(v[q].u, expect[q][2]) << q;
    EXPECT_EQ(v[q].v, expect[q][3]) << q;
    // Each channel is cut to a whole number: 127.5 gives 0x7F for alpha and green, 63.75 gives
    // 0x3F for blue.
    EXPECT_EQ(v[q].colour, 0x7FFF7F3Fu) << q;
  }
}

// The lit path: the prebuilt glyph meshes of the text font's glyph set.
class TextDrawLit : public TextDraw {
 protected:
  void SetUp() override {
    TextDraw::SetUp();
    world.add_template("i_positec", glyph_set_image({'a', 'b', 'W'}));
    IGO3DFont* set = g_fe_manager->glyph_sets[lit_font] = new IGO3DFont;
    set->Init(lit_font);
    ASSERT_EQ(set->initialised, 1);
    letters_set = static_cast<conglomerate*>(entity_from_handle(set->entity));
    // Only "a" and "b" get meshes of the fixture's own; "W" keeps the member it was made with.
    for (int i = 0; i < 2; ++i) {
      const int16_t index = set->child_index[static_cast<uint8_t>("ab"[i])];
      ASSERT_GE(index, 0);
      letter_members[i].mesh = &letter_meshes[i];
      kept_letters[i] = letters_set->members.data[index];
      letters_set->members.data[index] = &letter_members[i];
    }
    // Comes before any lit draw, because DrawLit files its lights and colours under the mesh_param
    // keys.
    mesh_params_register();
    // DrawLit only checks this pointer for null and hands it on, so the address of a plain int
    // will do.
    g_igo_draw.light_set = &light_set;
  }
  // The global draw state must not keep the address of a member of this fixture. The letters'
  // members go back before their set is deleted, and the slot is cleared before the base TearDown
  // deletes the manager.
  void TearDown() override {
    g_igo_draw = igo_draw_state{};
    IGO3DFont* set = g_fe_manager->glyph_sets[lit_font];
    for (int i = 0; i < 2; ++i)
      letters_set->members.data[set->child_index[static_cast<uint8_t>("ab"[i])]] = kept_letters[i];
    delete set;
    g_fe_manager->glyph_sets[lit_font] = nullptr;
    TextDraw::TearDown();
  }
  // What each mesh add drew: "a", "b", a button code, with its block.
  struct lit_add {
    std::string what;
    float x;
    // Points into the recorded mesh add, so it is good only until the frame starts again; read the
    // tints before the next begin_scene.
    const uint32_t* params;
  };
  std::vector<lit_add> adds() {
    std::vector<lit_add> out;
    for (const ngl_mesh_add& add : ngl_current_frame().meshes) {
      // Unlike glyph_codes, an unknown mesh still gets an entry here, so the size checks count
      // everything that was drawn.
      std::string what = add.mesh == &letter_meshes[0] ? "a" : add.mesh == &letter_meshes[1] ? "b" : "";
      for (int code = first_button; code <= last_button; ++code)
        if (add.mesh == &glyph_meshes[code - first_button]) what = std::to_string(code);
      out.push_back({what, add.transform.m[3][0], add.params.data()});
    }
    return out;
  }
  // Null means that the block has no tint at all, which is different from a white one.
  static const float* tint_of(const uint32_t* params) {
    uint32_t word = 0;
    if (!ngl_instance_value(params, mesh_param.tint, &word)) return nullptr;
    return reinterpret_cast<const float*>(static_cast<uintptr_t>(word));
  }
  // The default element's font.
  static constexpr int lit_font = 3;
  int light_set = 0;
  conglomerate* letters_set = nullptr;
  nglMesh letter_meshes[2] = {};
  glyph_member letter_members[2];
  entity_base* kept_letters[2] = {};
};

TEST_F(TextDrawLit, PlacesTheGlyphMeshesWithTheLightSetAndColourBlocks) {
  IGO3DText t(0);
  t.SetText(mString("ab~confirm"));
  t.DrawLitThunk(identity(), identity());
  std::vector<lit_add> got = adds();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].what, "a");
  EXPECT_EQ(got[1].what, "b");
  EXPECT_EQ(got[2].what, "34");
  // "a" minus "b" is positive because x is negated on placing: a pen 6 further on lies 0.06 lower
  // in x.
  EXPECT_NEAR(got[0].x - got[1].x, 0.06f, 1e-6f) << "the pen moves 5 × 1 + 1 to the left in the model frame";
  for (const lit_add& a : got) {
    uint32_t lights = 0;
    ASSERT_TRUE(ngl_instance_value(a.params, mesh_param.lights, &lights));
    EXPECT_EQ(lights, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&light_set)));
    // DrawLit sets the text and button tints only if some part differs from 1 or the text is
    // highlighted. The shadow block has its tint regardless, but no shadow is drawn here.
    EXPECT_EQ(tint_of(a.params), nullptr) << "white at full alpha leaves the colour out";
  }
  EXPECT_TRUE(texts().empty()) << "no renderer strings";

  // A faded, shadowed text: colours in each block, each letter twice.
  begin_scene();
  t.SetAlpha(0.5f);
  t.SetColor(1.0f, 0.5f, 0.0f);
  t.SetShadow(true);
  t.SetShadowAlpha(0.5f);
  t.DrawLit(identity(), identity());
  got = adds();
  // Two letters with a shadow each and one button glyph; every shadow directly follows its letter.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].what, "a");
  EXPECT_EQ(got[1].what, "a") << "its shadow";
  EXPECT_EQ(got[4].what, "34") << "button glyphs have no shadow";
  const float* text_tint = tint_of(got[0].params);
  const float* shadow_tint = tint_of(got[1].params);
  const float* button_tint = tint_of(got[4].params);
  ASSERT_NE(text_tint, nullptr);
  ASSERT_NE(shadow_tint, nullptr);
  ASSERT_NE(button_tint, nullptr);
  EXPECT_EQ((std::vector<float>(text_tint, text_tint + 4)), (std::vector<float>{1.0f, 0.5f, 0.0f, 0.5f}));
  // Shadow alpha times alpha factor, 0.5 × 1; had the text's alpha of 0.5 been counted in, this
  // would be 0.25.
  EXPECT_EQ((std::vector<float>(shadow_tint, shadow_tint + 4)), (std::vector<float>{0, 0, 0, 0.5f}));
  EXPECT_EQ((std::vector<float>(button_tint, button_tint + 4)), (std::vector<float>{1, 1, 1, 0.5f}));
}

TEST_F(TextDrawLit, HonoursTheTypewriterAndNeedsTheLightSetAndBothGlyphSets) {
  IGO3DText t(0);
  t.SetText(mString("a~confirmb"));
  t.typewriter = 1;
  // "a" and the token use up the limit of 2, so "b" is not reached.
  t.revealed_glyphs = 2;
  t.DrawLit(identity(), identity());
  std::vector<std::string> whats;
  for (const lit_add& a : adds()) whats.push_back(a.what);
  EXPECT_EQ(whats, (std::vector<std::string>{"a", "34"}));
  t.typewriter = 0;

  begin_scene();
  g_igo_draw.light_set = nullptr;
  t.DrawLit(identity(), identity());
  EXPECT_TRUE(ngl_current_frame().meshes.empty()) << "no light set";
  // Put back so that the button glyph set is the only thing absent in the next draw.
  g_igo_draw.light_set = &light_set;
  IGO3DFont* none = nullptr;
  // DrawLit gives up the whole text without this set, letters included, whereas DrawLines leaves
  // out just the button glyph.
  std::swap(g_fe_manager->glyph_sets[ui_pad_button_font], none);
  t.DrawLit(identity(), identity());
  std::swap(g_fe_manager->glyph_sets[ui_pad_button_font], none);
  EXPECT_TRUE(ngl_current_frame().meshes.empty()) << "no button glyph set";
}

}  // namespace
