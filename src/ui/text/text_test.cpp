/*
 * Exercises text objects made in three ways: from the hash 0, from an index into the global text
 * table, and from a record in a loaded pack. The fixtures stack in the same order: the fonts and
 * language of text_fixture, then a table, then a pack, and each TearDown undoes its own layer
 * before calling the one below. Most checks set a value and read it back through the getters, the
 * laid-out lines or the element behind the text. Tests that expect a warning open a debug_capture
 * before the call that should raise it.
 */
#include "ui/text/text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/game_data/lang_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/ui/uip3dt_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/text/global_text_names.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/text/scrollable_text.h"
#include "ui/text/text_test_support.h"
#include "ui/widgets/missing_layouts.h"

namespace {

using ui_text_test::text_fixture;

// Reads three entries of the list without checking its length, so a shorter list is out of bounds.
// The checks are non-fatal: a wrong x still lets y and z be reported.
void expect_vector(const vector3d& v, std::vector<float> expected) {
  EXPECT_FLOAT_EQ(v.x, expected[0]);
  EXPECT_FLOAT_EQ(v.y, expected[1]);
  EXPECT_FLOAT_EQ(v.z, expected[2]);
}

// Texts built from the hash 0 need neither a table nor a pack, so the fonts, language and aspect
// factor of text_fixture are enough.
class TextOwn : public text_fixture {};

TEST_F(TextOwn, TheEmptyHashGivesOwnParametersAndNoLinesUntilATextIsSet) {
  IGO3DText t(0);
  ASSERT_NE(t.GetParameters(), nullptr);
  EXPECT_STREQ(t.GetText().c_str(), "TEMP");
  // Construction stores the word TEMP without laying it out, so the text and the line list
  // disagree until the first SetText.
  EXPECT_EQ(t.Lines().size(), 0u);
  EXPECT_TRUE(t.IsVisible());
  EXPECT_EQ(t.GetFontId(), 3u);
  t.SetText(mString("ab"));
  ASSERT_EQ(t.Lines().size(), 1u);
  EXPECT_EQ(t.GetLineCount(), 1);
  EXPECT_STREQ(t.GetLineText(0).c_str(), "ab");
  EXPECT_STREQ(t.GetLineText(1).c_str(), "") << "an index equal to the line count";
  // An index outside the lines, on either side, gives an empty string rather than an error.
  EXPECT_STREQ(t.GetLineText(-1).c_str(), "");
  t.SetVisible(false);
  EXPECT_FALSE(t.IsVisible());
}

TEST_F(TextOwn, ColoursClampAlphaDoesNotAndPackedColoursAreBytesOver255) {
  IGO3DText t(0);
  // One channel too high, one too low and one in range: 1.5 becomes 1, -1 becomes 0 and 0.25 is
  // kept. The next call moves the bad values to other channels, so that each clamp is seen on its
  // own channel.
  t.SetColor(1.5f, -1.0f, 0.25f);
  expect_vector(t.GetColor(), {1.0f, 0.0f, 0.25f});
  t.SetColor(2.0f, 0.5f, -1.0f);
  expect_vector(t.GetColor(), {1.0f, 0.5f, 0.0f});
  t.SetAlpha(2.0f);
  EXPECT_FLOAT_EQ(t.GetAlpha(), 2.0f);
  t.SetColor2(-3.0f, 0.75f, 9.0f);
  expect_vector(t.GetColor2(), {0.0f, 0.75f, 1.0f});
  t.SetColor3(0.1f, 1.1f, -0.1f);
  expect_vector(t.GetColor3(), {0.1f, 1.0f, 0.0f});

  // The bytes run alpha, red, green, blue from the top: 0x80 is 128, giving an alpha of about
  // 0.502, and 0xFF in the next byte gives a red of 1.
  t.SetColorPacked(0x80FF0000u);
  expect_vector(t.GetColor(), {1.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(t.GetAlpha(), 128.0f / 255.0f);

  // GetColor32 truncates each channel and always gives alpha 255.
  t.GetElement()->r = 1.0f;
  // The channels are written straight into the element because SetColor would clamp the negative
  // blue before GetColor32 could see it.
  t.GetElement()->g = 0.5f;
  t.GetElement()->b = -0.2f;
  // Green is 0.5 * 255 = 127.5, cut to 0x7F where rounding would give 0x80; the blue of -0.2 ends
  // as 0.
  EXPECT_EQ(t.GetColor32(), 0xFFFF7F00u);
}

TEST_F(TextOwn, ScalesAboveZeroOnlyAndTheFontKeepsItsIndexForAnUnknownId) {
  IGO3DText t(0);
  // The rows run on one text, so their order matters: 0 and -1 must leave the 2.0 set by the first
  // row, and 0.5 then shows that a smaller positive scale is still taken.
  const struct {
    float value;
    float scale_after;
  } scales[] = {{2.0f, 2.0f}, {0.0f, 2.0f}, {-1.0f, 2.0f}, {0.5f, 0.5f}};
  for (const auto& c : scales) {
    t.SetScale(c.value);
    EXPECT_FLOAT_EQ(t.GetScale(), c.scale_after) << c.value;
    t.SetIconScale(c.value);
    EXPECT_FLOAT_EQ(t.GetIconScale(), c.scale_after) << c.value;
  }
  debug_capture capture;
  t.SetFont(7, 4);
  EXPECT_EQ(t.GetFontId(), 7u);
  EXPECT_EQ(t.GetElement()->font_style, 4u);
  // Both arguments differ from the call before, which lets the checks tell the rejected id (still
  // 7) from the accepted style (now 9).
  t.SetFont(11, 9);
  EXPECT_EQ(t.GetFontId(), 7u) << "an id outside the table keeps the index";
  EXPECT_EQ(t.GetElement()->font_style, 9u) << "but the style is set";
  EXPECT_TRUE(capture.contains("font id 11"));
}

TEST_F(TextOwn, PixelHeightScalesByTheFontsLineHeight) {
  IGO3DText t(0);
  // The scale is the wanted height over the font's line height: 25 over 10 gives 2.5.
  t.SetPixelHeight(25.0f);
  EXPECT_FLOAT_EQ(t.GetScale(), 2.5f);
  // The text reaches this font through the override's pointer, so editing the fixture's member
  // takes effect at the next call. Dividing by this 0 would spoil the scale.
  letters.font.line_height = 0;
  // A height other than 25 is asked for, so that a scale still at 2.5 proves the call was ignored
  // and not merely repeated.
  t.SetPixelHeight(40.0f);
  EXPECT_FLOAT_EQ(t.GetScale(), 2.5f) << "a line height of 0 changes nothing";
  ui_font_overrides_clear();  // no font at all
  t.SetPixelHeight(40.0f);
  EXPECT_FLOAT_EQ(t.GetScale(), 2.5f);
}

TEST_F(TextOwn, ShadowReadsBackAsAFloatAndTheOtherAccessorsStore) {
  IGO3DText t(0);
  EXPECT_EQ(t.GetShadow(), 0.0f);
  t.SetShadow(true);
  EXPECT_EQ(t.GetShadow(), 1.0f);
  t.SetShadowOffset(1, 2, 3);
  expect_vector(t.GetShadowOffset(), {1, 2, 3});
  t.SetShadowAlpha(0.25f);
  EXPECT_FLOAT_EQ(t.GetShadowAlpha(), 0.25f);
  t.SetOffset(4, 5, 6);
  // Follows SetOffset to show that y changes alone: 5 becomes 7 while x stays 4 and z stays 6.
  t.SetOffsetY(7);
  EXPECT_FLOAT_EQ(t.GetOffsetX(), 4);
  EXPECT_FLOAT_EQ(t.GetOffsetY(), 7);
  EXPECT_FLOAT_EQ(t.GetOffsetZ(), 6);
  t.SetCharSpacing(1.5f);
  t.SetCharWidthScale(0.5f);
  t.SetLineSpacing(2.0f);
  t.SetSelectOffset(3.0f);
  EXPECT_FLOAT_EQ(t.GetCharSpacing(), 1.5f);
  EXPECT_FLOAT_EQ(t.GetCharWidthScale(), 0.5f);
  EXPECT_FLOAT_EQ(t.GetLineSpacing(), 2.0f);
  EXPECT_FLOAT_EQ(t.GetSelectOffset(), 3.0f);
  t.SetRowSpacing(12.0f);
  EXPECT_FLOAT_EQ(t.GetRowSpacing(), 12.0f);
  t.SetTag(0x55);
  EXPECT_EQ(t.GetTag(), 0x55u);
  t.SetHighlighted(true);
  EXPECT_TRUE(t.IsHighlighted());
  t.SetScaleFactor(0.5f);
  t.SetAlphaFactor(0.25f);
  EXPECT_FLOAT_EQ(t.GetScaleFactor(), 0.5f);
  EXPECT_FLOAT_EQ(t.GetAlphaFactor(), 0.25f);
}

TEST_F(TextOwn, PositionAndAnglesPlaceTheTextAsAWidgetWithoutAlignment) {
  IGO3DText t(0);
  // The point is 100 away from the screen's centre (320, 240) on each axis, and both offsets come
  // out as +1, so y is turned over on the way.
  t.SetPosition(420.0f, 140.0f);
  // The pointer is taken once and read again after SetSpin, so the later checks also rely on the
  // element being updated in place.
  const IGO3DTextElement* e = t.GetElement();
  EXPECT_NEAR(e->derived_offset[0], 1.0f, 1e-5f);
  EXPECT_NEAR(e->derived_offset[1], 1.0f, 1e-5f);
  matrix4x4 widget;
  // The expected matrix comes from the placement function itself, so the rotation and the depth
  // are compared without typed-in numbers.
  igo_compute_placement(widget, 420.0f, 140.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(e->derived_rotation[r][c], widget.m[r][c]) << r << c;
  EXPECT_FLOAT_EQ(e->derived_offset[2], widget.m[3][2]);
  // A wide screen does not move a text.
  ui_set_aspect_factor(4.0f / 3.0f);
  // The expected placement below keeps the same final 1.0 although the aspect factor is now 4/3,
  // so a text that followed the factor would differ in its offset. The next fixture's SetUp sets
  // the factor back to 1.
  t.SetSpin(0.5f);
  igo_compute_placement(widget, 420.0f, 140.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0, 1.0f);
  EXPECT_FLOAT_EQ(e->derived_offset[0], widget.m[3][0]);
  EXPECT_FLOAT_EQ(e->derived_rotation[0][1], widget.m[0][1]);
}

// A text that records which of its setters ran, in order.
class recording_text : public IGO3DText {
 public:
  // Virtual calls made while the base constructor runs go to IGO3DText's own versions, so setters
  // used during construction are not recorded.
  recording_text() : IGO3DText(0) {}
  std::vector<std::string> calls;
  // Each override notes its name and then forwards to the base, so the text still takes the value
  // and can be inspected after the copy.
  void SetOffset(float x, float y, float z) override { calls.push_back("offset"), IGO3DText::SetOffset(x, y, z); }
  void SetBoxSize(float w, float h) override { calls.push_back("box"), IGO3DText::SetBoxSize(w, h); }
  void SetScale(float s) override { calls.push_back("scale"), IGO3DText::SetScale(s); }
  void SetIconScale(float s) override { calls.push_back("icon scale"), IGO3DText::SetIconScale(s); }
  void SetIconOffset(float x, float y, float z) override {
    calls.push_back("icon offset"), IGO3DText::SetIconOffset(x, y, z);
  }
  void SetColor(float r, float g, float b) override { calls.push_back("colour"), IGO3DText::SetColor(r, g, b); }
  void SetAlpha(float a) override { calls.push_back("alpha"), IGO3DText::SetAlpha(a); }
  void SetColor2(float r, float g, float b) override { calls.push_back("colour 2"), IGO3DText::SetColor2(r, g, b); }
  void SetColor3(float r, float g, float b) override { calls.push_back("colour 3"), IGO3DText::SetColor3(r, g, b); }
  void SetFont(uint32_t id, uint32_t style) override { calls.push_back("font"), IGO3DText::SetFont(id, style); }
  void SetHorizontalAlignment(uint32_t m) override { calls.push_back("h align"), IGO3DText::SetHorizontalAlignment(m); }
  void SetVerticalAlignment(uint32_t m) override { calls.push_back("v align"), IGO3DText::SetVerticalAlignment(m); }
  void SetMonospace(bool on) override { calls.push_back("monospace"), IGO3DText::SetMonospace(on); }
  void SetCharSpacing(float v) override { calls.push_back("char spacing"), IGO3DText::SetCharSpacing(v); }
  void SetCharWidthScale(float v) override { calls.push_back("width scale"), IGO3DText::SetCharWidthScale(v); }
  void SetLineSpacing(float v) override { calls.push_back("line spacing"), IGO3DText::SetLineSpacing(v); }
  void SetSelectOffset(float v) override { calls.push_back("select offset"), IGO3DText::SetSelectOffset(v); }
  void SetShadow(bool on) override { calls.push_back("shadow"), IGO3DText::SetShadow(on); }
  void SetShadowOffset(float x, float y, float z) override {
    calls.push_back("shadow offset"), IGO3DText::SetShadowOffset(x, y, z);
  }
  void SetShadowAlpha(float a) override { calls.push_back("shadow alpha"), IGO3DText::SetShadowAlpha(a); }
  // Position and word wrap are recorded although the copy must not touch them: a call to either
  // would add an entry and break the comparison of the whole list.
  void SetPosition(float x, float y) override { calls.push_back("position"), IGO3DText::SetPosition(x, y); }
  void SetWordWrap(bool on) override { calls.push_back("word wrap"), IGO3DText::SetWordWrap(on); }
};

TEST_F(TextOwn, CopyTextStylePushesTheStyleThroughTheDestinationsSettersInOrder) {
  IGO3DText source(0);
  // Gives the source values that differ from the destination's, including a position and a word
  // wrap that have to stay behind.
  source.SetOffset(1, 2, 3);
  source.SetFont(4, 7);
  source.SetColor(0.25f, 0.5f, 0.75f);
  source.SetShadow(true);
  source.SetPosition(10, 20);
  source.SetWordWrap(true);
  recording_text d;
  d.calls.clear();
  source.CopyTextStyle(&d);
  // The whole list is compared, so a missing, repeated, extra or misplaced setter call fails the
  // test. A new style setter needs an override above and an entry here.
  const std::vector<std::string> order = {
      "offset",  "box",     "scale",     "icon scale",   "icon offset", "colour",        "alpha",
      "colour 2", "colour 3", "font",    "h align",      "v align",     "monospace",     "char spacing",
      "width scale", "line spacing", "select offset", "shadow", "shadow offset", "shadow alpha"};
  EXPECT_EQ(d.calls, order);
  EXPECT_EQ(d.GetFontId(), 4u);
  EXPECT_EQ(d.GetElement()->font_style, 7u);
  expect_vector(d.GetColor(), {0.25f, 0.5f, 0.75f});
  EXPECT_FALSE(d.GetWordWrap()) << "word wrap is not copied";
  EXPECT_FLOAT_EQ(d.GetElement()->x, 320.0f) << "nor the position";
  // There is no expectation to check: the test passes if the call returns.
  source.CopyTextStyle(nullptr);  // nothing
}

// ---- texts of the table ----

class TextWithTable : public text_fixture {
 protected:
  // Entry 0 has a text of its own so that a lookup of index 0 can be told from the TEMP fallback,
  // and 318 carries ten lines for the scrolling test.
  void SetUp() override {
    text_fixture::SetUp();
    lang_writer w;
    w.set_text(0, "first");
    w.set_text(317, "named");
    w.set_text(318, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    w.set_id_text(2, "id two");
    // The scope keeps the finished bytes itself, so the local writer can go at the end of SetUp.
    texts = std::make_unique<ui_text_test::global_text_scope>(w);
    table = texts->table;
    // A fatal failure returns from this SetUp only; a derived SetUp that called it carries on with
    // its own steps.
    ASSERT_NE(table, nullptr);
  }
  void TearDown() override {
    // Takes the table out of the global slot and releases it before the base fixture is torn down;
    // the `table` pointer is dead from here on.
    texts.reset();
    text_fixture::TearDown();
  }
  std::unique_ptr<ui_text_test::global_text_scope> texts;
  // Borrowed from `texts` and valid only while that scope lives.
  localized_string_table* table = nullptr;
};

TEST_F(TextWithTable, SetTextByIdShowsTheEntryAndTheEmptyTextOutsideTheTable) {
  IGO3DText t(0);
  t.SetTextById(317);
  EXPECT_STREQ(t.GetText().c_str(), "named");
  // Id texts follow the global texts in one run of indices, so id 2 is found at the global count
  // plus 2.
  t.SetTextById(global_text_count + 2);
  EXPECT_STREQ(t.GetText().c_str(), "id two");
  debug_capture capture;
  // The table's size is the first index past its end, which catches a bound check that is off by
  // one.
  const int32_t outside[] = {-1, static_cast<int32_t>(table->size()), 100000};
  for (int32_t index : outside) {
    // Gives the text a line again before each lookup; otherwise the empty state left by the
    // previous index would hide a call that did nothing.
    t.SetText(mString("x"));
    t.SetTextById(index);
    EXPECT_STREQ(t.GetText().c_str(), "") << index;
    EXPECT_EQ(t.Lines().size(), 0u) << index;
  }
  EXPECT_TRUE(capture.contains("outside the table"));
}

TEST_F(TextWithTable, APlacementBuiltTextShowsTempForAnIndexOfZeroOrBelow) {
  const struct {
    int32_t index;
    // The table holds "first" at index 0, so TEMP in the first row shows that 0 is treated as no
    // text at all and is not looked up.
    const char* text;
  } cases[] = {{0, "TEMP"}, {-5, "TEMP"}, {317, "named"}};
  for (const auto& c : cases) {
    IGO3DText t(4, c.index, 100.0f, 50.0f, 2.0f, 2, 0, 0x80402010u);
    EXPECT_STREQ(t.GetText().c_str(), c.text) << c.index;
    EXPECT_EQ(t.GetFontId(), 4u);
    EXPECT_FLOAT_EQ(t.GetScale(), 2.0f);
    EXPECT_EQ(t.GetHorizontalAlignment(), 2u);
    EXPECT_EQ(t.GetVerticalAlignment(), 0u);
    // The top byte of 0x80402010 is the alpha, 128 of 255.
    EXPECT_FLOAT_EQ(t.GetAlpha(), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(t.GetElement()->x, 100.0f);
    ASSERT_EQ(t.Lines().size(), 1u) << "laid out";
  }
  {
    entity_world_services s = entity_world();
    // Only this answer differs from the current services. Index 317 read "named" in the loop
    // above, so the TEMP below can come from nothing else.
    s.pack_building_mode = [] { return true; };
    scoped_install<entity_world_services> building{entity_world, s};
    IGO3DText t(3, 317, 0, 0, 1.0f, 1, 1, 0xFFFFFFFFu);
    EXPECT_STREQ(t.GetText().c_str(), "TEMP") << "building packs";
  }
  IGO3DText unscaled(3, 0, 0, 0, -1.0f, 1, 1, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(unscaled.GetScale(), 1.0f) << "a scale of 0 or below keeps the default";
}

// ---- texts of a loaded record ----

class TextFromPack : public TextWithTable {
 protected:
  // The handlers are registered before the pack is loaded, and the context is entered last, so
  // that lookups by name hash find the loaded records.
  void SetUp() override {
    TextWithTable::SetUp();
    resource_handler_table_reset();
    register_widget_record_handlers();
    uip3dt_record r;
    // Five elements told apart by their box width; the slots run EN FR IT
    // DE ES and name elements 0 to 4 in that order.
    for (int i = 0; i < 5; ++i) {
      uip3dt_element e;
      e.box_width = 100.0f + static_cast<float>(i);
      e.font_index = 4;
      e.rgb[0] = 0.5f;
      r.elements.push_back(e);
    }
    for (uint32_t i = 0; i < 5; ++i) r.language_index[i] = i;
    writer.add("lang_test.UIP3DT", igo_text_parameters_type, uip3dt_write(r));

    uip3dt_record named;
    named.elements.resize(1);
    // Ties the element to entry 317 of the table that the base fixture installed, which makes the
    // record depend on that table being there.
    named.elements[0].set_global_text(317);
    writer.add("named_test.UIP3DT", igo_text_parameters_type, uip3dt_write(named));

    uip3dt_record ten_lines;
    ten_lines.elements.resize(1);
    ten_lines.elements[0].set_global_text(318);
    writer.add("ten_lines_test.UIP3DT", igo_text_parameters_type, uip3dt_write(ten_lines));

    uip3dt_record bad;  // slot EN names an element the record does not have
    // The box width of 77 differs from the 240 of a text with parameters of its own, so the
    // fallback to the first element can be told from a failed load.
    bad.elements.resize(1);
    bad.elements[0].box_width = 77.0f;
    bad.language_index[0] = 7;
    writer.add("bad_test.UIP3DT", igo_text_parameters_type, uip3dt_write(bad));

    pack = std::make_unique<pack_test::loaded_pack>(writer);
    pack->load_in_steps();
    scope = std::make_unique<resource_context_scope>(&pack->slot);
  }
  // Undoes SetUp backwards: the context goes before the pack whose slot it points to, and the pack
  // is unloaded while its handlers are still registered.
  void TearDown() override {
    scope.reset();
    if (pack) pack->unload_in_steps();
    pack.reset();
    resource_handler_table_reset();
    TextWithTable::TearDown();
  }
  pack_writer writer;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
};

TEST_F(TextFromPack, EachLanguageReadsItsOwnElement) {
  const struct {
    const char* code;
    float box_width;
  } cases[] = {{"en", 100}, {"fr", 101}, {"it", 102}, {"de", 103}, {"es", 104}, {"xx", 100}};
  for (const auto& c : cases) {
    // The language is set first and the index reset after it, and both come before the text is
    // built, because the element is chosen during construction. The unknown code "xx" ends on the
    // English slot.
    twl_control_set_language(c.code);
    language_index_reset();
    IGO3DText t(compute_string_hash("lang_test"));
    EXPECT_FLOAT_EQ(t.GetBoxWidth(), c.box_width) << c.code;
    EXPECT_EQ(t.GetFontId(), 4u) << c.code;
    // The elements of this record name no global text, so the placeholder stays, but unlike a text
    // from the hash 0 it already has a line.
    EXPECT_STREQ(t.GetText().c_str(), "TEMP") << c.code;
    ASSERT_EQ(t.Lines().size(), 1u) << "bound texts are laid out by their setters";
    EXPECT_STREQ(t.GetLineText(0).c_str(), "TEMP");
  }
}

TEST_F(TextFromPack, AMissingElementIndexFallsBackToTheFirstElement) {
  debug_capture capture;
  IGO3DText t(compute_string_hash("bad_test"));
  EXPECT_FLOAT_EQ(t.GetBoxWidth(), 77.0f);
  EXPECT_TRUE(capture.contains("names element 7"));
}

TEST_F(TextFromPack, ANamedGlobalTextIsShownAndTheRecordOutlivesTheText) {
  // Looks the record up by the same hash and type, to prove below that the text points at the
  // pack's own record and not at a copy.
  auto* in_pack = static_cast<IGO3DTextParameters*>(
      resource_find(resource_key(compute_string_hash("named_test"), igo_text_parameters_type), nullptr, nullptr));
  ASSERT_NE(in_pack, nullptr);
  {
    // The inner block ends the text's life before the record is examined again.
    IGO3DText t(compute_string_hash("named_test"));
    EXPECT_EQ(t.GetParameters(), in_pack);
    EXPECT_STREQ(t.GetText().c_str(), "named");
    t.SetColor(0.0f, 0.0f, 0.0f);
  }
  ASSERT_EQ(in_pack->elements.size(), 1u) << "destroying the text leaves the record intact";
  // The colour set through the text is still in the record: a bound text edits the pack's data in
  // place, and the edit outlasts it.
  EXPECT_EQ(in_pack->elements[0]->r, 0.0f);
}

// A scrollable text is built as a text, so its window waits for the next
// layout.
TEST_F(TextFromPack, AScrollableTextShowsAllItsLinesUntilItsFirstOwnLayout) {
  IGO3DText_Scrollable t(compute_string_hash("ten_lines_test"));
  ASSERT_EQ(t.GetLineCount(), 10);
  for (const IGO3DTextLine& line : t.Lines()) EXPECT_EQ(line.visible, 1u);
  t.SetFirstVisible(0);  // the window does not move: no layout yet
  EXPECT_EQ(t.Lines()[9].visible, 1u);
  // Setting the same text again forces a layout, this time through the finished scrollable object.
  t.SetText(t.GetText());
  // The window holds eight lines from the top, so its edge lies between index 7 and index 8.
  EXPECT_EQ(t.Lines()[7].visible, 1u);
  EXPECT_EQ(t.Lines()[8].visible, 0u);
}

TEST_F(TextFromPack, AnUnknownLayoutGetsParametersOfItsOwn) {
  // The counts are shared by the whole program: they are cleared first so that exactly one ask is
  // seen, and again at the end for the tests that follow.
  forget_missing_layouts();
  IGO3DText t(compute_string_hash("no_such_text"));
  ASSERT_NE(t.GetParameters(), nullptr);
  EXPECT_FLOAT_EQ(t.GetBoxWidth(), 240.0f);
  EXPECT_EQ(missing_layout_asks(missing_layout_kind::text, compute_string_hash("no_such_text")), 1u);
  forget_missing_layouts();
}

}  // namespace
