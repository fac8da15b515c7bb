#include "render/lights/qn3_light.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/render_data/materials/qn3_light_writer.h"
#include "resources/mash/mash_object.h"

namespace {

namespace L = qn3_light_layout;
static_assert(sizeof(qn3_light) == L::size);
static_assert(offsetof(qn3_light, colour) == L::colour && offsetof(qn3_light, projected) == L::projected &&
              offsetof(qn3_light, width) == L::width && offsetof(qn3_light, height) == L::height &&
              offsetof(qn3_light, depth) == L::depth && offsetof(qn3_light, switches) == L::switches &&
              offsetof(qn3_light, modes) == L::modes && offsetof(qn3_light, intensity) == L::intensity &&
              offsetof(qn3_light, range) == L::range && offsetof(qn3_light, value) == L::value &&
              offsetof(qn3_light, x_axis) == L::x_axis && offsetof(qn3_light, y_axis) == L::y_axis &&
              offsetof(qn3_light, z_axis) == L::z_axis && offsetof(qn3_light, position) == L::position);

TEST(Qn3LightWriter, NamedFieldsLandWhereTheLightReadsThem) {
  qn3_light_desc d;
  d.colour = {0.25f, 0.5f, 0.75f, 1.0f};
  d.intensity = 3.0f;
  d.radius = 12.5f;
  d.depth = 4.0f;
  d.switches = {1, 0, 1};
  d.modes = {2, 7};
  d.y_axis = {0, -1, 0};
  d.position = {10, 20, 30};

  const std::vector<uint8_t> record = qn3_light_record(d);
  ASSERT_EQ(record.size(), sizeof(qn3_light));
  qn3_light l;
  std::memcpy(&l, record.data(), sizeof(l));
  EXPECT_EQ(l.colour[2], 0.75f);
  EXPECT_EQ(l.intensity, 3.0f);
  EXPECT_EQ(l.radius(), 12.5f);
  EXPECT_EQ(l.depth, 4.0f);
  EXPECT_EQ(l.switches[2], 1u);
  EXPECT_EQ(l.modes[1], 7u);
  EXPECT_EQ(l.y_axis[1], -1.0f);
  EXPECT_EQ(l.position[2], 30.0f);
  EXPECT_EQ(l.projector, nullptr);
  EXPECT_EQ(l.projected, nullptr);

  // As a resource of its own it loads where it lies, its name fixed up.
  d.name = "PORCH_LAMP";
  fixture_buffer image(qn3_light_image(d));
  qn3_light* loaded = mash_fixup_resource<qn3_light>(image.data(), image.size());
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->name(), "PORCH_LAMP");
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(loaded) + 16, record.data() + 16, sizeof(qn3_light) - 16), 0);
}

// A nameless image and a record never loaded both read as the empty name,
// never as a pointer taken from the bytes.
TEST(Qn3LightWriter, ALightWithoutANameReadsAsEmpty) {
  fixture_buffer image(qn3_light_image(qn3_light_desc{}));
  qn3_light* loaded = mash_fixup_resource<qn3_light>(image.data(), image.size());
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->name(), "");
  const qn3_light blank = {};
  EXPECT_STREQ(blank.name(), "");
}

}  // namespace

namespace {

TEST(Qn3LightSetters, TheColourKeepsAlphaOneAndTheIntensityIsStored) {
  qn3_light light = {};
  qn3_light_set_color(light, {0.25f, 0.5f, 0.75f, 0.1f});
  EXPECT_EQ(light.colour[0], 0.25f);
  EXPECT_EQ(light.colour[1], 0.5f);
  EXPECT_EQ(light.colour[2], 0.75f);
  EXPECT_EQ(light.colour[3], 1.0f);
  qn3_light_set_intensity(light, 2.5f);
  EXPECT_EQ(light.intensity, 2.5f);
}

// Up is +z except for a direction exactly along the pole, where +z would
// give a zero side vector; a direction that is not unit is stored as given.
TEST(Qn3LightSetters, TheDirectionBuildsSideDirectionAndThirdRows) {
  struct row {
    vector3d d;
    vector3d side, third;
  };
  const row rows[] = {
      {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},     // up (0, 1, 0)
      {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},   // up (0, -1, 0)
      {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},     // up (0, 0, 1)
      {{0, 0, 2}, {0, 0, 0}, {0, 0, 0}},      // not exactly the pole: +z, parallel
      {{0, 2, 0}, {2, 0, 0}, {0, 0, 4}},      // not normalised
  };
  for (const row& r : rows) {
    qn3_light light = {};
    qn3_light_set_direction(light, r.d);
    const float* want[3] = {&r.side.x, &r.d.x, &r.third.x};
    const float* got[3] = {light.x_axis, light.y_axis, light.z_axis};
    for (int a = 0; a < 3; ++a)
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(got[a][i], want[a][i]) << "d " << r.d.x << "," << r.d.y << "," << r.d.z << " row " << a;
  }
}

}  // namespace
