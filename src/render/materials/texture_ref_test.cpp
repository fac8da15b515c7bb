#include "render/materials/texture_ref.h"

#include <gtest/gtest.h>

#include "core/base/service_table.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/packs/resource_context.h"

namespace {

TEST(TextureRef, SizeClassesFromTheLogsOfPowerOfTwoSizes) {
  struct row {
    uint32_t width, height, expected;
  } rows[] = {
      {1, 1, 156},     // 13 x 12
      {4096, 1, 12},   // the smallest class
      {1, 4096, 312},  // the largest
      {256, 64, 138},  // 13 x 18 - 12 x 8
      {64, 256, 188},  // the transpose is a class of its own
      {300, 64, 234},  // a width that is no power of two counts as 1
      {64, 8192, 84},  // past 4096 likewise
      {0, 0, 156},
      {256, 256, 164},    // 13 x 20 - 12 x 8
      {4096, 4096, 168},  // 13 x 24 - 12 x 12
      {128, 64, 150},     // 13 x 18 - 12 x 7
      {100, 100, 156},    // neither side a power of two: both count as 1
  };
  for (const row& r : rows) EXPECT_EQ(texture_size_class(r.width, r.height), r.expected) << r.width << "x" << r.height;
}

TEST(TextureRef, TheStandInTexturesAreNotUsable) {
  nglTexture white{}, light{}, real{};
  scoped_install<resource_renderer_services> renderer{resource_renderer,
                                                      {.default_texture = &white, .lighting_texture = &light}};
  struct row {
    nglTexture* texture;
    bool usable;
  } rows[] = {{&white, false}, {&light, false}, {&real, true}, {nullptr, false}};
  for (const row& r : rows) {
    texture_ref ref{0u, r.texture, 7u};
    EXPECT_EQ(ref.is_usable(), r.usable);
  }

  // The empty name resolves to nothing and keeps its size class.
  texture_ref none{0u, &real, 7u};
  none.resolve();
  EXPECT_EQ(none.texture, nullptr);
  EXPECT_EQ(none.size_class, 7u);
}

// The size records: a palette of 16 x 256 reads its reciprocals by its
// class; indices that are no class (and any past the table) read 1s.
TEST(TextureRef, SizeRecordsByClass) {
  const texture_size_record& palette = texture_size_record_of(texture_size_class(16, 256));
  EXPECT_EQ(texture_size_class(16, 256), 212u);
  EXPECT_FLOAT_EQ(palette.size[0], 16.0f);
  EXPECT_FLOAT_EQ(palette.inverse[0], 0.0625f);
  EXPECT_FLOAT_EQ(palette.inverse[1], 0.00390625f);
  EXPECT_FLOAT_EQ(palette.inverse[3], 0.001953125f);
  EXPECT_EQ(palette.whole[1], 256);
  for (uint32_t none : {0u, 13u, 313u, 100000u}) {
    SCOPED_TRACE(none);
    const texture_size_record& r = texture_size_record_of(none);
    EXPECT_FLOAT_EQ(r.size[0], 1.0f);
    EXPECT_FLOAT_EQ(r.inverse[1], 1.0f);
    EXPECT_FLOAT_EQ(r.inverse[2], 0.0f);
    EXPECT_EQ(r.whole[0], 0);
  }
  EXPECT_FLOAT_EQ(texture_size_record_of(12).size[0], 4096.0f) << "4096 x 1";
  EXPECT_FLOAT_EQ(texture_size_record_of(312).size[1], 4096.0f) << "1 x 4096";
}

}  // namespace
