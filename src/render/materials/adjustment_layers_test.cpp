/*
 * Checks the colour matrices that the adjustment layers build and the loading of a layer stack
 * from a mashed image. Layers are applied to the identity, where the result is the layer's own
 * matrix, or to a start with a non-zero fourth column, which shows whether a layer rebuilds the
 * rows or only moves the offset. The last test writes an array image, fixes it up in place,
 * applies it and releases it. Classes have to be registered before that image is fixed up.
 */
#include "render/materials/adjustment_layers.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_object.h"

namespace {

matrix4x4 identity() {
  matrix4x4 m;
  m.set_identity();
  return m;
}

// Expected rows to three decimals, as the grades were specified; the fourth
// column exactly.
void expect_grade(const matrix4x4& m, const float (&e)[4][4], const std::string& what) {
  // Rows 0 to 2 are what red, green and blue contribute and row 3 is the offset. The tolerance of
  // 1.5e-3 covers the rounding of the expected values and the small error of the YUV round trip.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], e[r][c], 1.5e-3f) << what << " [" << r << "][" << c << "]";
    EXPECT_EQ(m.m[r][3], e[r][3]) << what << " [" << r << "][3]";
  }
}

// The class's table in the registry, as start-up enters every bound class.
template <class X>
void register_layer() {
  // Static, so the object whose address is handed to the registry outlives this call. There is one
  // buffer for each class X.
  alignas(16) static unsigned char scratch[sizeof(X)];
  X::mash_construct_in_place(scratch);
  mash_class_registry::register_class(&X::mash_class_hash, reinterpret_cast<mash_virtual_base*>(scratch));
}

template <class L>
matrix4x4 on_identity(const L& layer) {
  matrix4x4 m = identity();
  layer.apply(m);
  return m;
}

TEST(AdjustmentLayers, LumaAndChromaLayersOnTheIdentity) {
  AdjustmentSaturation grey;
  grey.saturation = 0.0f;
  // The last row's fourth element goes from the identity's 1 to 0, because compose clears the
  // fourth column.
  expect_grade(on_identity(grey),
               {{0.299f, 0.299f, 0.299f, 0}, {0.587f, 0.587f, 0.587f, 0}, {0.114f, 0.114f, 0.114f, 0}, {0, 0, 0, 0}},
               "saturation 0");
  AdjustmentBrightness dim;
  dim.brightness = 0.5f;
  expect_grade(on_identity(dim), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-0.5f, -0.5f, -0.5f, 0}}, "brightness 0.5");
  AdjustmentContrast flat;
  flat.contrast = 0.0f;
  // With luma scaled to 0 each row loses its own luma weight: red keeps 1 - 0.299 = 0.701 in its
  // own channel and -0.299 in the others. The offset brings luma back to 0.5.
  const matrix4x4 contrast = on_identity(flat);
  EXPECT_NEAR(contrast.m[0][0], 0.701f, 1.5e-3f);
  EXPECT_NEAR(contrast.m[0][1], -0.299f, 1.5e-3f);
  EXPECT_NEAR(contrast.m[0][2], -0.299f, 1.5e-3f);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(contrast.m[3][c], 0.5f, 1.5e-3f);
  AdjustmentHue turn;
  turn.angle = 90.0f;
  const matrix4x4 hue = on_identity(turn);
  // Red has Y 0.299, U -0.147 and V 0.615. Turned by 90 degrees it has U -0.615 and V -0.147, so
  // its red output is 0.299 - 1.14 x 0.147 = 0.131.
  EXPECT_NEAR(hue.m[0][0], 0.131f, 1.5e-3f);
  EXPECT_NEAR(hue.m[0][1], 0.627f, 1.5e-3f);
  EXPECT_NEAR(hue.m[0][2], -0.951f, 1.5e-3f);
  AdjustmentColorize tint;
  tint.colour = {0.1f, 0.2f, 0.3f};
  // The offset row is the tint's chroma back in RGB: V is -0.0715, and 1.14 x -0.0715 = -0.0815
  // for red.
  expect_grade(on_identity(tint),
               {{0.299f, 0.299f, 0.299f, 0},
                {0.587f, 0.587f, 0.587f, 0},
                {0.114f, 0.114f, 0.114f, 0},
                {-0.0815f, 0.0185f, 0.1185f, 0}},
               "colorize");
  AdjustmentInvertLuma inverted;
  const matrix4x4 luma = on_identity(inverted);
  // White's luma goes to 0 and black's to 1: the offset row is (1, 1, 1).
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(luma.m[3][c], 1.0f, 1.5e-3f);
  // The three colour rows plus the offset row give the red output for white.
  EXPECT_NEAR(luma.m[0][0] + luma.m[1][0] + luma.m[2][0] + luma.m[3][0], 0.0f, 2e-3f);
}

TEST(AdjustmentLayers, NeutralYuvLayersChangeTheMatrixSlightlyAsTheConversionsDo) {
  AdjustmentValue neutral;
  neutral.value = 1.0f;
  const matrix4x4 m = on_identity(neutral);
  // P x Q is not the identity: its diagonal is about 1.0001, 1.0004, 0.99995.
  EXPECT_NE(m.m[0][0], 1.0f);
  // Red is 0.299 + 0.615 x 1.14 = 1.0001. Blue is 0.114 + 0.436 x 2.032 = 0.99995.
  EXPECT_NEAR(m.m[0][0], 1.0001f, 1e-4f);
  EXPECT_NEAR(m.m[1][1], 1.0004f, 1e-4f);
  EXPECT_NEAR(m.m[2][2], 0.99995f, 1e-4f);
}

TEST(AdjustmentLayers, RgbLayersOnAMatrixWithFourthElements) {
  // A start whose fourth column is not zero shows which layers rebuild rows.
  matrix4x4 start = identity();
  start.m[3][0] = 0.25f;
  start.m[3][3] = 0.75f;
  start.m[0][3] = 0.5f;
  // Each layer gets a fresh copy of start, so the cases do not build on each other.
  const auto after = [&](const Adjustment& layer) {
    matrix4x4 m = start;
    layer.apply(m);
    return m;
  };
  AdjustmentAdd add;
  add.colour = {0.1f, 0.2f, 0.3f};
  expect_grade(after(add), {{1, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.35f, 0.2f, 0.3f, 0.75f}}, "add");
  AdjustmentSubtract subtract;
  subtract.colour = {0.1f, 0.2f, 0.3f};
  expect_grade(after(subtract), {{1, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.15f, -0.2f, -0.3f, 0.75f}}, "subtract");
  // The offset is scaled along with the colour rows: 0.25 x 2 = 0.5. The 0.5 and 0.75 in the
  // fourth column are cleared.
  AdjustmentMultiply multiply;
  multiply.colour = {2.0f, 0.5f, 0.0f};
  expect_grade(after(multiply), {{2, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0, 0}, {0.5f, 0, 0, 0}}, "multiply");
  AdjustmentInvert invert;
  expect_grade(after(invert), {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0.75f, 1, 1, 0}}, "invert");
  AdjustmentSet set;
  set.colour = {0.1f, 0.2f, 0.3f};
  expect_grade(after(set), {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.1f, 0.2f, 0.3f, 0}}, "set");
  // Red's offset is 0.25 x 0.8 + 0.1 = 0.3. Blue has equal ends, so its scale is 0 and it is 0.2
  // for every input.
  AdjustmentDuotone duotone;
  duotone.dark = {0.1f, 0.0f, 0.2f};
  duotone.light = {0.9f, 0.5f, 0.2f};
  expect_grade(after(duotone), {{0.8f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0, 0}, {0.3f, 0, 0.2f, 0}}, "duotone");
  AdjustmentBlend blend;
  blend.colour = {0.1f, 0.2f, 0.3f};
  blend.amount = 0.4f;
  // Starts from the identity, so the last row is 0.4 times the colour, and the fourth element is 1
  // x 0.6.
  matrix4x4 m = identity();
  blend.apply(m);
  expect_grade(m, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.04f, 0.08f, 0.12f, 0.6f}}, "blend");
}

TEST(AdjustmentLayers, ComplementScalesChromaAlongAndAcrossTheColoursHue) {
  AdjustmentComplement grey;
  // Its chroma comes from a red excess of only 0.02, and the squared length of about 0.00016 is
  // below the 0.001 limit.
  grey.colour = {0.52f, 0.5f, 0.5f};
  grey.along = -1.0f;
  grey.across = 0.0f;
  matrix4x4 untouched = identity();
  grey.apply(untouched);
  expect_grade(untouched, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, "almost grey");
  // Equal factors are a saturation.
  AdjustmentComplement complement;
  complement.colour = {1.0f, 0.2f, 0.1f};
  complement.along = complement.across = 0.3f;
  AdjustmentSaturation saturation;
  saturation.saturation = 0.3f;
  const matrix4x4 a = on_identity(complement), b = on_identity(saturation);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << c;
  // Along -1, across 1: the colour's own hue turns into its opposite.
  complement.along = -1.0f;
  complement.across = 1.0f;
  matrix4x4 m = identity();
  complement.apply(m);
  // The output for pure red, whose hue is close to the complement's colour. Its chroma is nearly
  // negated around luma 0.299, so red drops below green and blue.
  const float red[3] = {m.m[0][0] + m.m[3][0], m.m[0][1] + m.m[3][1], m.m[0][2] + m.m[3][2]};
  EXPECT_LT(red[0], red[1]);  // red leaves toward cyan
  EXPECT_LT(red[0], red[2]);
}

TEST(AdjustmentLayers, AnArrayAppliesItsLayersInOrderAndLoadsFromAnImage) {
  AdjustmentSaturation grey;
  grey.saturation = 0.0f;
  AdjustmentMultiply red;
  red.colour = {1.0f, 0.0f, 0.0f};
  const auto white_after = [](const Adjustment& first, const Adjustment& second) {
    matrix4x4 m = identity();
    first.apply(m);
    second.apply(m);
    // Sums the colour rows only; the two layers used here add no offset.
    return vector4(m.m[0][0] + m.m[1][0] + m.m[2][0], m.m[0][1] + m.m[1][1] + m.m[2][1],
                   m.m[0][2] + m.m[1][2] + m.m[2][2], 0.0f);
  };
  // Grey then red: a red monochrome; red then grey: a grey one.
  const vector4 mono = white_after(grey, red);
  EXPECT_NEAR(mono.x, 1.0f, 2e-3f);
  EXPECT_EQ(mono.y, 0.0f);
  const vector4 greyed = white_after(red, grey);
  EXPECT_NEAR(greyed.x, greyed.y, 1e-3f);
  // Multiply leaves pure red, whose luma is 0.299, and the saturation spreads that over the three
  // channels.
  EXPECT_NEAR(greyed.x, 0.299f, 2e-3f);

  EXPECT_TRUE(mash_bind_class<AdjustmentArray>());
  register_layer<AdjustmentArray>();
  register_layer<AdjustmentSaturation>();
  register_layer<AdjustmentMultiply>();
  register_layer<AdjustmentInvert>();
  mash_writer w;
  const size_t root = w.object("AdjustmentArray", 24);
  w.ptr_vector(3);
  const size_t first = w.object("AdjustmentSaturation", 8);
  // The saturation value lies four bytes into its object, and the red factor of the multiply layer
  // does too.
  w.m.patch_f32(first + 4, 0.0f);
  const size_t second = w.object("AdjustmentMultiply", 16);
  w.m.patch_f32(second + 4, 1.0f);
  w.object("AdjustmentInvert", 4);
  fixture_buffer image(w.finish(static_cast<uint32_t>(root)));
  auto* array = mash_fixup_resource<AdjustmentArray>(image.data(), image.size());
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->layers.size(), 3u);
  // The third element has the class written third, so the stored order and the types survive
  // loading.
  EXPECT_EQ(array->layers[2]->get_class_hash(), AdjustmentInvert::mash_class_hash);
  matrix4x4 m = identity();
  array->apply(m);
  // Red monochrome, then inverted: white goes to (0, 1, 1).
  EXPECT_NEAR(m.m[0][0] + m.m[1][0] + m.m[2][0] + m.m[3][0], 0.0f, 2e-3f);
  // Green is 0 after the multiply, so only the 1 added by the invert layer is left in the offset.
  EXPECT_NEAR(m.m[3][1], 1.0f, 1e-6f);
  array->release_members();
  EXPECT_EQ(array->layers.size(), 0u);
  EXPECT_EQ(array->layers.data, nullptr);
}

}  // namespace
