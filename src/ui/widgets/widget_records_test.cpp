/*
 * Pins down the stored layout of widget and text records and the placement matrix worked out from
 * their values. Records are built as plain fixture structs, turned into bytes by the writers and
 * loaded through loaded_record, after which the tests read fields, strings and binding vectors
 * from its root. One record is also laid out by hand, so that the writer the loading tests lean on
 * is checked too. Live string counts taken around a record's life show whether its release is
 * complete. The placement tests rebuild the matrix from separate rotations and a translation; the
 * aspect factor they set is shared by the whole process.
 */
#include "ui/widgets/widget_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/vector3d.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ui/uip3dt_writer.h"
#include "fixtures/ui/uip3dw_writer.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"
#include "ui/widgets/record_test_support.h"

namespace {

// The "ui_test" layout: model "m", one text binding "a" -> "txt", no child
// widgets, every number off its default.
uip3dw_record ui_test_record() {
  uip3dw_record r;
  r.model = "m";
  r.x = 100.0f;
  r.y = 50.0f;
  r.depth = 2.0f;
  r.tilt = 0.5f;
  r.rotation = 0.25f;
  r.spin = 0.125f;
  r.scale = 2.0f;
  r.widescreen_alignment = 1;
  r.tag = 0x20;
  r.start_anim = 1;
  r.effect_source = 1;
  r.effect_target = 4;
  r.effect_start = 0.5f;
  r.effect_end = 3.0f;
  r.effect_extra = 7.0f;
  r.texts = {{"a", "txt"}};
  return r;
}

// Both helpers copy four bytes in the machine's own byte order and do not grow the buffer, so at +
// 4 must lie within b. Going through memcpy means the offset needs no alignment.
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void put_f32(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }

// The same bytes laid out by hand: header {0, 16, 248, 0}; the record at 16;
// "m" at 208; the text vector's slot at 212 and its element at 216 with
// "a" at 240 and "txt" at 244; the prefix stream at 248 holding the five
// string lengths, the text count, the two element lengths and the widget
// count: 0,1,0,0,0, 1, 1,3, 0.
std::vector<uint8_t> ui_test_bytes_by_hand() {
  // 284 is the stream's start at 248 plus nine words of four bytes. The zero fill supplies
  // everything not written below, among it the terminators after "m" and "a" and the loaded flag
  // at byte 12.
  std::vector<uint8_t> b(284, 0);
  put_u32(b, 4, 16);
  put_u32(b, 8, 248);
  const size_t r = 16;
  const float f[] = {100.0f, 50.0f, 2.0f, 0.5f, 0.25f, 0.125f, 2.0f};
  // The seven floats from x to scale take offsets 28 to 52 of the record, so x lands at byte 16 +
  // 28 = 44 of the buffer and scale at 68.
  for (size_t i = 0; i < 7; ++i) put_f32(b, r + 28 + 4 * i, f[i]);
  put_u32(b, r + 56, 1);
  put_u32(b, r + 60, 0x20);
  b[r + 64] = 1;
  put_u32(b, r + 104, 1);
  put_u32(b, r + 108, 4);
  // The first three are the record's effect values. The other five are defaults that
  // ui_test_record leaves alone, 250 and 750 being the two light distances.
  const float g[] = {0.5f, 3.0f, 7.0f, 250.0f, 750.0f, 1.0f, 1.0f, 1.0f};
  for (size_t i = 0; i < 8; ++i) put_f32(b, r + 112 + 4 * i, g[i]);
  b[r + 168] = 1;  // text bindings owned
  b[r + 188] = 1;  // widget bindings owned
  b[208] = 'm';
  b[240] = 'a';
  // Four bytes take the terminator along and end exactly at 248, where the stream begins.
  std::memcpy(&b[244], "txt", 4);
  const uint32_t c[] = {0, 1, 0, 0, 0, 1, 1, 3, 0};
  for (size_t i = 0; i < 9; ++i) put_u32(b, 248 + 4 * i, c[i]);
  return b;
}

TEST(WidgetRecords, UiTestFixtureIsPinnedByteForByte) {
  EXPECT_EQ(uip3dw_write(ui_test_record()), ui_test_bytes_by_hand());
}

TEST(WidgetRecords, UiTestFixtureLoadsInPlace) {
  // Empty strings count as well: of the record's five only the model name is filled, and they
  // still make up five of the seven expected below.
  const uint32_t strings_before = mString::live_count();
  {
    // root is null when the bytes are refused, hence the assertion before the first field is read.
    loaded_record<IGO3DWidgetParameters> rec(uip3dw_write(ui_test_record()), igo_widget_parameters_type);
    IGO3DWidgetParameters* p = rec.root;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name, 0x5150u) << "the handler writes the name hash";
    EXPECT_EQ(rec.buffer.data()[12], 1) << "loaded flag";
    EXPECT_STREQ(p->model_name.c_str(), "m");
    EXPECT_TRUE(p->model_name.is_mashed());
    EXPECT_TRUE(p->first_string.empty());
    EXPECT_TRUE(p->third_anim.empty());
    EXPECT_FLOAT_EQ(p->x, 100.0f);
    EXPECT_FLOAT_EQ(p->scale, 2.0f);
    EXPECT_EQ(p->widescreen_alignment, 1u);
    EXPECT_EQ(p->tag, 0x20u);
    EXPECT_EQ(p->start_anim, 1);
    EXPECT_FLOAT_EQ(p->effect_extra, 7.0f);
    EXPECT_EQ(p->revision, 0u);
    ASSERT_NE(p->placement, nullptr);
    ASSERT_EQ(p->text_bindings.size(), 1u);
    EXPECT_STREQ(p->text_bindings[0]->member_name.c_str(), "a");
    EXPECT_STREQ(p->text_bindings[0]->record_name.c_str(), "txt");
    // Slot at 152 of the record (file 168) to the end of "txt" (248).
    EXPECT_EQ(p->text_bindings.in_place_extent, 80u);
    EXPECT_EQ(p->widget_bindings.size(), 0u);
    EXPECT_EQ(mString::live_count(), strings_before + 7) << "five strings and one binding's two";
  }
  EXPECT_EQ(mString::live_count(), strings_before) << "release uncounts every string";
}

// (texts, widgets) cases: empty strings everywhere, two text bindings, and
// a child binding beside a text binding.
TEST(WidgetRecords, BindingVectorsKeepTheirOrderAndStrings) {
  struct row {
    const char* what;
    std::vector<uip3dw_binding> texts, widgets;
  } rows[] = {
      {"no bindings", {}, {}},
      {"two texts", {{"ui_label", "ui_text_a"}, {"", "ui_text_b"}}, {}},
      {"text and child", {{"x", "y"}}, {{"slot", "ui_child_layout"}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    uip3dw_record rec;
    rec.texts = r.texts;
    rec.widgets = r.widgets;
    loaded_record<IGO3DWidgetParameters> l(uip3dw_write(rec), igo_widget_parameters_type);
    ASSERT_NE(l.root, nullptr);
    // An ASSERT inside the lambda returns from the lambda alone. A wrong size therefore stops the
    // indexing below it, while the other vector and the default values are still checked.
    const auto check = [](const igo_record_vector<IGO3DNameBinding>& v, const std::vector<uip3dw_binding>& want) {
      ASSERT_EQ(v.size(), want.size());
      for (uint32_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(std::string(v[i]->member_name.c_str()), want[i].member);
        EXPECT_EQ(std::string(v[i]->record_name.c_str()), want[i].record);
      }
    };
    check(l.root->text_bindings, r.texts);
    check(l.root->widget_bindings, r.widgets);
    EXPECT_TRUE(l.root->model_name.empty());
    EXPECT_FLOAT_EQ(l.root->x, 320.0f);
  }
}

// The default x and y cancel out in the translation, (320 - 320) x 0.01 and (240 - 240) x 0.01,
// which leaves just the fixed 5.14 on the third axis.
TEST(WidgetRecords, DefaultRecordMatchesAnUnnamedWidget) {
  IGO3DWidgetParameters d;
  EXPECT_FLOAT_EQ(d.x, 320.0f);
  EXPECT_FLOAT_EQ(d.y, 240.0f);
  EXPECT_FLOAT_EQ(d.depth, 0.0f);
  EXPECT_FLOAT_EQ(d.scale, 1.0f);
  EXPECT_FLOAT_EQ(d.effect_end, 1.0f);
  EXPECT_FLOAT_EQ(d.light_distance_a, 250.0f);
  EXPECT_FLOAT_EQ(d.light_distance_b, 750.0f);
  EXPECT_FLOAT_EQ(d.light_b, 1.0f);
  EXPECT_EQ(d.text_bindings.owns_elements, 1);
  EXPECT_EQ(d.widget_bindings.owns_elements, 1);
  ASSERT_NE(d.placement, nullptr);
  EXPECT_NEAR(d.placement->m[3][0], 0.0f, 1e-6f);
  EXPECT_NEAR(d.placement->m[3][1], 0.0f, 1e-6f);
  EXPECT_NEAR(d.placement->m[3][2], 5.14f, 1e-6f);
}

TEST(WidgetRecords, TextRecordFixtureAndLanguageIndices) {
  uip3dt_record r;
  r.elements.resize(1);
  r.language_index[2] = 2;  // IT
  const std::vector<uint8_t> bytes = uip3dt_write(r);
  // 16 header + 44 fixed + 4 slot + 260 element, then C: count and two
  // empty lengths.
  ASSERT_EQ(bytes.size(), 336u);
  // The header's word at byte 8 tells where the counts and lengths begin: 16 + 44 + 4 + 260 = 324,
  // which leaves three words up to 336.
  uint32_t end;
  std::memcpy(&end, &bytes[8], 4);
  EXPECT_EQ(end, 324u);

  // Different strings in elements 1 and 2 and none in element 0 show a stream read out of step,
  // since a length taken by the wrong element would move "one" or "hello".
  r.elements.resize(3);
  r.elements[2].global_text = "hello";
  r.elements[2].font_index = 7;
  r.elements[1].first = "one";
  loaded_record<IGO3DTextParameters> l(uip3dt_write(r), igo_text_parameters_type);
  ASSERT_NE(l.root, nullptr);
  ASSERT_EQ(l.root->elements.size(), 3u);
  EXPECT_EQ(l.root->language_index[2], 2u);
  EXPECT_EQ(l.root->language_index[0], 0u);
  const IGO3DTextElement& e = *l.root->elements[2];
  EXPECT_STREQ(e.global_text_name.c_str(), "hello");
  EXPECT_EQ(e.font_index, 7u);
  EXPECT_FLOAT_EQ(e.box_width, 240.0f);
  EXPECT_FLOAT_EQ(e.highlight_g, 0.5f);
  // The fix-up derives the element's frame as a widget's placement without
  // the wide-screen alignment.
  matrix4x4 placed;
  igo_compute_placement(placed, e.x, e.y, e.depth, e.tilt, e.rotation, e.spin, 0, 1.0f);
  // The element keeps its rotation and its offset in separate fields, so rows 0 to 2 of the matrix
  // are compared with one and row 3 with the other.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) EXPECT_FLOAT_EQ(e.derived_rotation[row][col], placed.m[row][col]);
    EXPECT_FLOAT_EQ(e.derived_offset[row], placed.m[3][row]);
  }
  EXPECT_EQ(e.revision, 0u);
  EXPECT_STREQ(l.root->elements[1]->first_string.c_str(), "one");
}

TEST(WidgetRecords, DefaultTextRecordHoldsOneDefaultElement) {
  const uint32_t strings_before = mString::live_count();
  {
    IGO3DTextParameters t;
    ASSERT_EQ(t.elements.size(), 1u);
    const IGO3DTextElement& e = *t.elements[0];
    EXPECT_FLOAT_EQ(e.x, 320.0f);
    EXPECT_EQ(e.font_index, 3u);
    EXPECT_EQ(e.font_style, 2u);
    EXPECT_FLOAT_EQ(e.row_spacing, 8.0f);
    EXPECT_FLOAT_EQ(e.selection_r, 1.0f);
    EXPECT_FLOAT_EQ(e.value_second, 1.0f);
    for (uint32_t i : t.language_index) EXPECT_EQ(i, 0u);
  }
  EXPECT_EQ(mString::live_count(), strings_before);
}

TEST(WidgetRecords, TruncatedRecordIsRefused) {
  // The word changed below, at 252, is the length of "m". Raising it from 1 to 4000 claims far
  // more than the 284 bytes there are, and the load has to answer with a null root.
  std::vector<uint8_t> bytes = uip3dw_write(ui_test_record());
  // A string length that runs past the data stream.
  put_u32(bytes, 248 + 4, 4000);
  loaded_record<IGO3DWidgetParameters> l(bytes, igo_widget_parameters_type);
  EXPECT_EQ(l.root, nullptr);
}

// ---- placement ----

matrix4x4 product(const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[r][k] * b.m[k][c];
      out.m[r][c] = s;
    }
  return out;
}

// Each case: the record's values, k, and the x offset in virtual pixels
// that the translation must hold (y and depth follow plainly).
TEST(WidgetPlacement, MatrixIsRzRyRxThenTheTranslation) {
  // At k 4/3 left and right alignment shift the plain offset 100 - 320 = -220 by 95.68 pixels
  // either way, to -315.68 and -124.32. Stretching multiplies it instead: -220 x 4/3 = -293.33,
  // and 80 x 1.25 = 100 in the last row.
  struct row {
    float x, y, depth, tilt, rotation, spin;
    uint32_t mode;
    float k;
    float x_pixels;
  } rows[] = {
      {320, 240, 0, 0, 0, 0, 0, 1.0f, 0.0f},
      {100, 50, 10, 0, 0, 0, 1, 1.0f, -220.0f},           // k 1: alignment has no effect
      {100, 50, 10, 0, 0, 0, 1, 4.0f / 3.0f, -315.68f},   // left
      {100, 50, 10, 0, 0, 0, 2, 4.0f / 3.0f, -124.32f},   // right
      {100, 50, 10, 0, 0, 0, 3, 4.0f / 3.0f, -293.3333f}, // stretch
      {100, 50, 10, 0, 0, 0, 7, 4.0f / 3.0f, -220.0f},    // unknown mode as 0
      {540, 50, 10, 0, 0, 0, 2, 4.0f / 3.0f, 315.68f},
      {400, 300, -50, 0.3f, -1.2f, 2.0f, 0, 1.0f, 80.0f},
      {400, 300, -50, 0.3f, -1.2f, 2.0f, 3, 1.25f, 100.0f},
  };
  const float pi = 3.14159265358979f;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "x " << r.x << " mode " << r.mode << " k " << r.k);
    matrix4x4 got;
    igo_compute_placement(got, r.x, r.y, r.depth, r.tilt, r.rotation, r.spin, r.mode, r.k);
    matrix4x4 rz, ry, rx, t;
    matrix4x4_from_axis_angle(rz, vector3d(0, 0, 1), r.spin);
    // Angles of zero do not give the identity: a half turn about y and a quarter turn back about x
    // are built in.
    matrix4x4_from_axis_angle(ry, vector3d(0, 1, 0), r.rotation + pi);
    matrix4x4_from_axis_angle(rx, vector3d(1, 0, 0), r.tilt - pi / 2);
    // A virtual pixel is 0.01 units and y is turned over, so y 50 gives (240 - 50) x 0.01 = 1.9
    // and depth 10 gives 0.1 + 5.14 = 5.24.
    matrix4x4_translation(t, vector3d(r.x_pixels * 0.01f, (240.0f - r.y) * 0.01f, r.depth * 0.01f + 5.14f));
    const matrix4x4 want = product(product(product(rz, ry), rx), t);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], 2e-5f) << i << "," << j;
  }
}

TEST(WidgetPlacement, RecordUsesTheUiAspectFactor) {
  IGO3DWidgetParameters p;
  p.x = 100.0f;
  p.widescreen_alignment = 1;
  // ComputePlacement takes no factor and uses the one stored last, so the same record gives
  // -315.68 x 0.01 and then -220 x 0.01. Ending on 1.0 keeps 4/3 from reaching a later test.
  ui_set_aspect_factor(4.0f / 3.0f);
  p.ComputePlacement();
  EXPECT_NEAR(p.placement->m[3][0], -3.1568f, 1e-5f);
  ui_set_aspect_factor(1.0f);
  p.ComputePlacement();
  EXPECT_NEAR(p.placement->m[3][0], -2.2f, 1e-5f);
}

}  // namespace
