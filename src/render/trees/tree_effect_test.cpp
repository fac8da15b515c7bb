/*
 * Checks that a species finds its effect parameters by name and that the uploads then write the
 * right values through those handles. Most effect tests build an effect in a static fx_memory,
 * bind a fresh tree_species to it, call one upload and read the floats back from the parameter's
 * own memory. The lighting tests mostly skip the effect and compare the calculated tree_lighting
 * with numbers worked out by hand from the sunny environment. The wind and the world view are
 * shared by the whole process, so the tests that change them also put them back.
 */
#include "render/trees/tree_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/city/tree_collection_writer.h"
#include "render/city/view/world_view.h"
#include "render/lights/environment_daylight.h"
#include "render/lights/object_lighting.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "render/trees/tree_effect_test_support.h"
#include "render/trees/tree_manager.h"
#include "render/trees/tree_wind.h"

namespace {

// The fixture's tree effect, less the names left out, built in place.
nglFXEffect* tree_effect(fx_memory& m, const std::vector<std::string>& left_out = {}) {
  // The technique list is passed even though it is the default, because the names to leave out are
  // the argument after it.
  return tree_effect_build(m, tree_pass_techniques(), left_out);
}

// The handle must be bound: a name the effect lacks leaves a null pointer in the array, and this
// reads straight through it.
const float* value_of(const tree_species& s, uint32_t handle) {
  return static_cast<const float*>(s.effect.parameters[handle]->value);
}

TEST(TreeEffect, ThirtyNineHandlesInOrderAndAMissingNameGivesNull) {
  // Handles are reached by position, so a few fixed places in the name list pin its order; index
  // 38 is the thirty-ninth name.
  ASSERT_EQ(std::string(tree_effect_parameter_names[0]), "g_Opacity");
  ASSERT_EQ(std::string(tree_effect_parameter_names[26]), "g_amWindMatrices");
  ASSERT_EQ(std::string(tree_effect_parameter_names[38]), "g_horizonmap");
  static fx_memory m;
  // A missing name must not shift the handles after it, so the loop below compares each handle
  // found with the name at its own index.
  nglFXEffect* effect = tree_effect(m, {"DOF", "g_horizonmap"});
  tree_species s;
  tree_effect_bind_parameters(s, effect);
  EXPECT_EQ(s.effect.effect, effect);
  for (uint32_t i = 0; i < tree_effect_parameter_count; ++i) {
    const std::string name = tree_effect_parameter_names[i];
    if (name == "DOF" || name == "g_horizonmap") {
      EXPECT_EQ(s.effect.parameters[i], nullptr) << name;
    } else {
      ASSERT_NE(s.effect.parameters[i], nullptr) << name;
      EXPECT_STREQ(s.effect.parameters[i]->name_text, name.c_str());
    }
  }
  // Without an effect every handle is null, and the uploads touch nothing.
  tree_effect_bind_parameters(s, nullptr);
  for (nglFXParam* p : s.effect.parameters) EXPECT_EQ(p, nullptr);
  // There is nothing to compare after these two calls: the test passes if they return without
  // writing through a null handle.
  tree_upload_wind_matrices(s);
  environment_state e{};
  tree_upload_lighting(s, e);
}

TEST(TreeEffect, TheManagerBindsEveryLoadedSpeciesAndThoseLoadedLater) {
  static fx_memory m;
  nglFXEffect* effect = tree_effect(m);
  SpeedTreeManager manager;
  std::vector<uint8_t> model = text_bytes(tree_model_text());
  // One species is loaded before bind_effect and one after it, so both ways of receiving the
  // effect are covered: the pass over the loaded species and the load itself.
  tree_species* a = manager.load_species_from("a", 1, model.data(), static_cast<uint32_t>(model.size()));
  manager.bind_effect(effect);
  EXPECT_EQ(a->effect.effect, effect);
  tree_species* b = manager.load_species_from("b", 0, model.data(), static_cast<uint32_t>(model.size()));
  EXPECT_EQ(b->effect.effect, effect);
  EXPECT_NE(b->effect.parameters[tree_param_exposure], nullptr);
}

TEST(TreeEffect, TheWindUploadsFourMatricesAndThreeIdentities) {
  static fx_memory m;
  tree_species s;
  tree_effect_bind_parameters(s, tree_effect(m));
  // Set to 9 first, so that the 0 expected at the end must have been written by the upload.
  nglFXSetFloatParam(s.effect.parameters[tree_param_self_shadow_motion], 9.0f);
  tree_wind().reset();
  // Four matrices are fewer than the seven the upload fills, which leaves places 4 to 6 for the
  // identities.
  tree_wind().set_quantities(4, 0);
  const std::string text = "bend 10 30\nfrequency 1 2\n";
  ASSERT_TRUE(tree_wind().load_from_text(text.data(), static_cast<uint32_t>(text.size())));
  // Strength and a step of time are both given before the upload, so that the first matrix has
  // left the identity and the check on v[10] means something.
  tree_wind().set_strength(1.0f);
  tree_wind().advance(0.3f, true, false, 0, 0, 1);
  tree_upload_wind_matrices(s);
  const float* v = value_of(s, tree_param_wind_matrices);
  // Matrix i starts at float i * 16, and its 16 floats are the 64 bytes compared bit for bit.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(v + i * 16, tree_wind().matrix(i), 64), 0) << i;
  EXPECT_NE(v[10], 1.0f) << "the first matrix bends in the wind";
  // In a flat 4 by 4 matrix the indices divisible by 5 (0, 5, 10 and 15) are the diagonal.
  for (uint32_t i = 4; i < 7; ++i)
    for (int k = 0; k < 16; ++k) EXPECT_EQ(v[i * 16 + k], k % 5 == 0 ? 1.0f : 0.0f) << i << ":" << k;
  EXPECT_EQ(value_of(s, tree_param_self_shadow_motion)[0], 0.0f);
  tree_wind().reset();
}

// An environment with values easy to follow by hand. Its e.daylight points at its own sun, so a
// test can change the sun in place and calculate again; a copy would still point at the sun of the
// object it was copied from.
struct sunny {
  environment_daylight sun{};
  environment_state e{};
  sunny() {
    sun.act_colour = vector4(0.8f, 0.6f, 0.4f, 0.0f);
    // About 125 degrees in radians; the cosine and sine below make a direction of length one in
    // the x-z plane.
    const float a = 2.181661605834961f;
    sun.act_direction = vector4(std::cos(a), 0.0f, std::sin(a), 0.0f);  // along the reference: d = 0
    sun.day_colour2 = vector4(0.4f, 0.8f, 1.2f, 2.0f);
    sun.day_colour4 = vector4(0.1f, 0.2f, 0.3f, 1.0f);
    sun.sun_size = 0.25f;
    e.daylight = &sun;
    e.exposure = 1.5f;
    e.depthfog_colour = vector4(0.5f, 0.5f, 0.6f, 1.0f);
    e.depthfog_start = 100.0f;
    e.depthfog_end = 500.0f;
    e.depthfog_third = 0.75f;
    e.fog_density = 0.125f;
  }
};

TEST(TreeLighting, FromTheSunAndTheDepthFog) {
  sunny s;
  tree_lighting l{};
  tree_lighting_from_environment(s.e, l);
  // The diffuse colour is the sun's act_colour, but its fourth component comes out as 1 although
  // act_colour has 0 there.
  EXPECT_FLOAT_EQ(l.diffuse[0], 0.8f);
  EXPECT_FLOAT_EQ(l.diffuse[2], 0.4f);
  EXPECT_EQ(l.diffuse[3], 1.0f);
  EXPECT_FLOAT_EQ(l.ambient[1], 0.2f) << "the sky colour x 0.25";
  EXPECT_FLOAT_EQ(l.ambient[3], 0.5f);
  EXPECT_FLOAT_EQ(l.third[2], 0.3f);
  // The lit range is d minus and plus the sun size, here 0 - 0.25 to 0 + 0.25, and the scale is
  // one over its width: 1 / 0.5 = 2.
  EXPECT_NEAR(l.lit_start, -0.25f, 1e-6f);
  EXPECT_NEAR(l.lit_end, 0.25f, 1e-6f);
  EXPECT_FLOAT_EQ(l.lit_scale, 2.0f);
  EXPECT_FLOAT_EQ(l.direction[2], s.sun.act_direction.z);
  EXPECT_EQ(l.exposure, 1.5f);
  EXPECT_EQ(l.fog_colour[2], 0.6f);
  // The first two values turn a distance into a fog share: 1 / (500 - 100), and -100 / 400 =
  // -0.25, so that the start at 100 gives 0 and the end at 500 gives 1.
  EXPECT_FLOAT_EQ(l.fog_control[0], 1.0f / 400.0f);
  EXPECT_FLOAT_EQ(l.fog_control[1], -0.25f);
  EXPECT_EQ(l.fog_control[2], 0.75f);
  EXPECT_EQ(l.fog_control[3], 0.125f);

  // A sun opposite the reference: d = 2.
  s.sun.act_direction = vector4(-s.sun.act_direction.x, 0.0f, -s.sun.act_direction.z, 0.0f);
  tree_lighting_from_environment(s.e, l);
  EXPECT_NEAR(l.lit_start, 1.75f, 1e-5f);
  EXPECT_NEAR(l.lit_end, 2.25f, 1e-5f);
}

TEST(TreeLighting, NoSunGivesExposureOneAndKeepsTheFog) {
  sunny s;
  tree_lighting l{};
  // Filled with the sun first, so that the zeros expected after the second call cannot be left
  // over from the empty initialiser.
  tree_lighting_from_environment(s.e, l);
  s.e.daylight = nullptr;
  tree_lighting_from_environment(s.e, l);
  // The environment still says 1.5 here; without a daylight that value is not used.
  EXPECT_EQ(l.exposure, 1.0f);
  EXPECT_EQ(l.diffuse[0], 0.0f);
  EXPECT_EQ(l.ambient[1], 0.0f);
  EXPECT_EQ(l.lit_start, 0.0f);
  EXPECT_EQ(l.lit_end, 0.0f);
  EXPECT_EQ(l.lit_scale, 0.0f);
  EXPECT_FLOAT_EQ(l.fog_control[0], 1.0f / 400.0f) << "the fog kept its values";
  float lit[4], shade[4];
  // These bytes give the widest range and full shade, so the result is black only because the
  // diffuse and ambient colours are zero.
  far_tree_colors(0, 0, 255, l, lit, shade);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lit[i], 0.0f);
}

TEST(TreeLighting, FogWithEqualEndsAndASunOfNoSizeStayFinite) {
  sunny s;
  s.e.depthfog_start = s.e.depthfog_end = 10.0f;
  s.sun.sun_size = 0.0f;
  tree_lighting l{};
  tree_lighting_from_environment(s.e, l);
  // Worked out in floats as the code must do it. Near 10 floats are 2^-20 apart, so the raise
  // lands on 16 such steps and the range is 2^-16, which makes the first fog value about 65536
  // instead of infinite.
  const float range = (10.0f + 1.52588e-05f) - 10.0f;
  EXPECT_FLOAT_EQ(l.fog_control[0], 1.0f / range);
  EXPECT_TRUE(std::isfinite(l.fog_control[1]));
  // A sun of no size has a lit range of width 0; one over that would be infinite, and infinity
  // times a zero overlap is NaN.
  EXPECT_EQ(l.lit_scale, 0.0f) << "no NaN for the far trees";
  float lit[4], shade[4];
  far_tree_colors(0, 0, 255, l, lit, shade);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(lit[i])) << i;
  // Far out the fixed raise alone would round back to the start.
  s.e.depthfog_start = s.e.depthfog_end = 1.0e6f;
  // Near 1,000,000 neighbouring floats are 0.0625 apart, so adding 0.000015 changes nothing and
  // the division would be by zero.
  tree_lighting_from_environment(s.e, l);
  EXPECT_TRUE(std::isfinite(l.fog_control[0]));
  // Ends that already differ come back unchanged.
  EXPECT_EQ(depth_fog_end(3.0f, 7.0f), 7.0f);
}

TEST(TreeLighting, FarTreeColoursShareTheSunsRangeInTheirOwn) {
  sunny s;
  tree_lighting l{};
  tree_lighting_from_environment(s.e, l);
  s.sun.act_direction = vector4(0.0f, 1.0f, 0.0f, 0.0f);  // d = 1: range [0.75, 1.25]
  tree_lighting_from_environment(s.e, l);
  // The rows fit a tree range from b0 / 255 to 2 - b1 / 255, with b2 / 255 as the share of
  // ambient. For {0, 255, 51} the range [0, 1] covers 0.25 of the sun's [0.75, 1.25]; times the
  // scale 2 that is 0.5, and the shade is 51 / 255 = 0.2.
  const struct {
    uint8_t b0, b1, b2;
    float lit_share, shade;
  } cases[] = {
      {0, 0, 255, 1.0f, 1.0f},      // [0, 2] holds the whole sun range
      {255, 255, 255, 0.0f, 1.0f},  // [1, 1]: nothing whatever the sun does
      {255, 0, 0, 0.5f, 0.0f},      // [1, 2]: the upper half, no shade
      {0, 255, 51, 0.5f, 0.2f},     // [0, 1]: the lower half
  };
  for (const auto& c : cases) {
    float lit[4], shade[4];
    far_tree_colors(c.b0, c.b1, c.b2, l, lit, shade);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(shade[i], l.ambient[i] * c.shade, 1e-6f) << int(c.b0) << "," << int(c.b1) << "," << int(c.b2);
      // The lit colour already contains the shade, so it never falls below the ambient part.
      EXPECT_NEAR(lit[i], l.diffuse[i] * c.lit_share + shade[i], 1e-5f)
          << int(c.b0) << "," << int(c.b1) << "," << int(c.b2) << " component " << i;
    }
  }
}

TEST(TreeLighting, TheUploadSetsExposureLightFogAndTheViewPosition) {
  static fx_memory m;
  tree_species species;
  tree_effect_bind_parameters(species, tree_effect(m));
  sunny s;
  // The camera belongs to the whole process; it is restored right after the upload, and the checks
  // then read only the uploaded copy. Its position is row 3 of the matrix.
  const matrix4x4 saved = g_world_view.camera;
  g_world_view.camera.m[3][0] = 7.0f;
  g_world_view.camera.m[3][1] = 8.0f;
  g_world_view.camera.m[3][2] = 9.0f;
  tree_upload_lighting(species, s.e);
  g_world_view.camera = saved;
  EXPECT_EQ(value_of(species, tree_param_exposure)[0], 1.5f);
  const float* dir = value_of(species, tree_param_light_dir);
  EXPECT_FLOAT_EQ(dir[0], s.sun.act_direction.x);
  EXPECT_EQ(dir[3], 0.0f);
  EXPECT_EQ(value_of(species, tree_param_depthfog_color)[1], 0.5f);
  EXPECT_FLOAT_EQ(value_of(species, tree_param_depthfog_control)[1], -0.25f);
  const float* eye = value_of(species, tree_param_camera_pos);
  EXPECT_EQ(eye[0], 7.0f);
  EXPECT_EQ(eye[2], 9.0f);
  EXPECT_EQ(eye[3], 1.0f);
  // Besides writing the parameters, the upload keeps the calculated lighting in the species
  // itself.
  EXPECT_EQ(species.lighting.exposure, 1.5f);
}

}  // namespace

TEST(TreeEffect, BillboardImagesCopyAtMostEightAndNoImagesStillSetTheConstants) {
  static fx_memory m;
  tree_species s;
  tree_effect_bind_parameters(s, tree_effect(m));
  // Nine images of eight floats, one image more than the limit. Starting at 1 keeps every value
  // nonzero, so a zero read back means that float was not copied.
  std::vector<float> corners(9 * 8);
  for (size_t i = 0; i < corners.size(); ++i) corners[i] = static_cast<float>(i + 1);
  const struct {
    int32_t images;
    uint32_t count;
    float step;
  } cases[] = {{9, 8, 6.2831853f / 8.0f}, {3, 3, 6.2831853f / 3.0f}, {0, 0, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.images);
    // Every row starts from known contents: zeroed corners, so that an earlier row's copy cannot
    // pass for this one's, and constants the upload has to overwrite.
    std::memset(s.effect.parameters[tree_param_360_tex_coords]->value, 0, 9 * 32);
    nglFXSetFloatParam(s.effect.parameters[tree_param_billboard_light_adjust], 7.0f);
    nglFXSetVectorParam(s.effect.parameters[tree_param_360_constants], 9.0f, 9.0f, 9.0f, 9.0f);
    tree_upload_billboard_images(s, corners.data(), c.images);
    const float* copied = value_of(s, tree_param_360_tex_coords);
    for (uint32_t i = 0; i < 9 * 8; ++i)
      ASSERT_EQ(copied[i], i < c.count * 8 ? corners[i] : 0.0f) << i;
    // The count is stored as an integer, so it is read as one and not through value_of.
    EXPECT_EQ(*static_cast<const uint32_t*>(s.effect.parameters[tree_param_360_image_count]->value), c.count);
    // The step is a full turn divided by the images kept: nine images give a turn over 8, not over
    // 9, and no images give 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(value_of(s, tree_param_360_constants)[0], c.step);
    EXPECT_EQ(value_of(s, tree_param_360_constants)[1], 0.0f);
    EXPECT_EQ(value_of(s, tree_param_billboard_light_adjust)[0], 1.0f);
  }
  // A count without corners is refused as no images, not read through null.
  tree_upload_billboard_images(s, nullptr, 4);
  EXPECT_EQ(*static_cast<const uint32_t*>(s.effect.parameters[tree_param_360_image_count]->value), 0u);
}

TEST(TreeEffect, CameraAnglesClampThePitchAndTheSpecialAzimuthWrapsOnce) {
  // The pitch has the opposite sign of y: -0.5 gives asin(0.5) = 30 degrees, and it is then held
  // within 45 either way. The azimuth is measured from x towards z, and is 0 for a vertical
  // direction.
  const struct {
    float dir[3];
    float azimuth, pitch;
  } cases[] = {
      {{1.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
      {{0.0f, -1.0f, 0.0f}, 0.0f, 45.0f},   // straight down: 90 clamped
      {{0.0f, -5.0f, 0.0f}, 0.0f, 45.0f},   // unnormalised: y clamped before asin
      {{0.0f, 3.0f, 0.0f}, 0.0f, -45.0f},
      {{0.0f, -0.5f, 1.0f}, 90.0f, 30.0f},
  };
  for (const auto& c : cases) {
    float az = -1.0f, pitch = -1.0f;
    tree_camera_angles_from_direction(c.dir, az, pitch);
    EXPECT_NEAR(az, c.azimuth, 1e-3f);
    EXPECT_NEAR(pitch, c.pitch, 1e-3f);
  }
  const float to_rad = 0.017453293f;
  // The results fit half a turn added, with a full turn taken off once the sum passes 360: 200
  // gives 380 and so 20, 100 gives 280, and 180 gives exactly 360, which stays 360 and does not
  // become 0.
  EXPECT_FLOAT_EQ(tree_special_azimuth_radians(200.0f), 20.0f * to_rad);
  EXPECT_FLOAT_EQ(tree_special_azimuth_radians(100.0f), 280.0f * to_rad);
  EXPECT_FLOAT_EQ(tree_special_azimuth_radians(180.0f), 360.0f * to_rad);
}

TEST(TreeEffect, InstanceLightingTakesItsFloors) {
  static fx_memory m;
  tree_species s;
  tree_effect_bind_parameters(s, tree_effect(m));
  // Inputs d and a, then the expected g and h. The first row lies under both floors and is raised
  // to 2 and 0.35; the second lies above them and passes unchanged.
  const struct {
    float d, a, g, h;
  } cases[] = {{0.5f, 0.1f, 2.0f, 0.35f}, {3.0f, 0.8f, 3.0f, 0.8f}};
  for (const auto& c : cases) {
    tree_set_instance_lighting(s, c.d, c.a);
    const float* d = value_of(s, tree_param_diffuse);
    const float* a = value_of(s, tree_param_ambient);
    EXPECT_EQ(d[0], c.g);
    EXPECT_EQ(d[2], c.g);
    EXPECT_EQ(d[3], 1.0f);
    EXPECT_EQ(a[1], c.h);
    EXPECT_EQ(a[3], 0.0f);
  }
}
