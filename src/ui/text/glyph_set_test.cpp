/*
 * Binds IGO3DFont glyph sets from templates held in a test world and checks which codes find a
 * member. A template must be added before Init, which creates the set's entity by the hash of the
 * font name. The cases cover a conglomerate with some glyphs, a font with no template yet and a
 * plain entity.
 */
#include <gtest/gtest.h>

#include <utility>

#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/ui/widget_model_kit.h"
#include "ui/root/fe_manager.h"
#include "ui/text/glyph_set_test_support.h"
#include "ui/text/ui_fonts.h"

namespace {

class GlyphSet : public ::testing::Test {
 protected:
  void add_template(const char* name, const std::vector<uint8_t>& image) { world.add_template(name, image); }
  ui_text_test::glyph_world world;
  // Refers into world, so it must stay declared after it: members are built in the order of their
  // declaration.
  world_entity_list& list = world.list;
};

TEST_F(GlyphSet, InitBindsEachCodeToItsCharMemberOnce) {
  // Codes below 10 are written with two digits: "CHAR_07".
  add_template("i_ministry_buttons", glyph_set_image({7, 34, 37, 200}));
  IGO3DFont set;
  set.Init(ui_pad_button_font);
  ASSERT_EQ(set.initialised, 1);
  auto* e = static_cast<entity_base*>(entity_from_handle(set.entity));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->is_conglomerate());
  EXPECT_TRUE(list.contains(e));
  EXPECT_EQ(e->flags & entity_base::flag_visible, 0u) << "the text draws the glyphs, not the world";
  auto* c = static_cast<conglomerate*>(e);
  for (auto [code, name] : {std::pair{7, "CHAR_07"}, {34, "CHAR_34"}, {37, "CHAR_37"}, {200, "CHAR_200"}}) {
    ASSERT_GE(set.child_index[code], 0) << name;
    EXPECT_EQ(c->get_member(set.child_index[code]), c->get_member_by_name(compute_string_hash(name))) << name;
  }
  // Codes without a member hold -2, and GlyphMesh returns null for them before it looks up the
  // entity.
  for (int code : {0, 33, 35, 255}) EXPECT_EQ(set.child_index[code], -2) << code;
  // Members without meshes and codes without members give no mesh.
  EXPECT_EQ(set.GlyphMesh(34), nullptr);
  EXPECT_EQ(set.GlyphMesh(35), nullptr);
}

// Init returns before it changes the set when the index has no name or no entity can be made, so
// the same set can be tried again and binds once its template exists.
TEST_F(GlyphSet, WithoutATemplateTheSetStaysUnboundUntilOneExists) {
  IGO3DFont set;
  set.Init(2);
  EXPECT_EQ(set.initialised, 0);
  EXPECT_EQ(set.entity, 0u);
  EXPECT_EQ(set.GlyphMesh(34), nullptr);
  for (int bad : {-1, 10, 99}) {
    set.Init(bad);
    EXPECT_EQ(set.initialised, 0) << bad;
  }
  add_template("i_ministry_buttons", glyph_set_image({34}));
  set.Init(2);
  EXPECT_EQ(set.initialised, 1);
  EXPECT_GE(set.child_index[34], 0);
}

// Init marks the set initialised for any entity it gets but looks up members just in a
// conglomerate, so initialised alone does not promise glyphs.
TEST_F(GlyphSet, APlainEntityIsBoundButHasNoGlyphs) {
  add_template("i_positec", widget_plain_model_image());
  IGO3DFont set;
  set.Init(0);
  EXPECT_EQ(set.initialised, 1);
  EXPECT_NE(entity_from_handle(set.entity), nullptr);
  for (int code : {0, 34, 255}) EXPECT_EQ(set.child_index[code], -2) << code;
  EXPECT_EQ(set.GlyphMesh(34), nullptr);
}

}  // namespace
