/*
 * Checks how a draw's material state is built and then changed, using plain in-memory records in
 * place of loaded assets. Each test fills a test_instance with the parameters it needs, starts a
 * CowbellState from it and, in the last two, runs apply_material_animation before reading the
 * members back. The frame times and cowbell_state_defaults are process-wide, so the fixture resets
 * them around each test. Tests that depend on the time install a clock and call
 * cowbell_frame_begin before they draw.
 */
#include "render/materials/material_animation_context.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "core/base/service_table.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/render_game_services.h"
#include "render/materials/nodes/cowbell_steering.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"

namespace {

// Parameter values are 32-bit words; a pointer fits whole because the state header asserts 4-byte
// pointers.
uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A mesh instance with an instance data record of its own.
struct test_instance {
  nglMeshInstance instance{};
  nglMesh mesh{};
  // Two words of presence bits, then one value word per id, which leaves room for ids 0 to 63.
  uint32_t record[2 + 64] = {};
  test_instance() {
    instance.local_to_world.set_identity();
    instance.local_to_world.m[3][0] = 7.0f;
    instance.local_to_world.m[3][1] = 8.0f;
    instance.mesh = &mesh;
    // The instance points into this same object, so a copy would still refer to the source's mesh
    // and record.
    instance.instance_data = record;
  }
  // Marks the id present and stores its value: id 37 sets bit 5 of word 1 and writes record[39].
  void set(uint32_t id, uint32_t value) {
    record[id >> 5] |= 1u << (id & 31);
    record[2 + id] = value;
  }
  // Keeps only the address, so the pointee has to outlive the draw that reads it.
  void set_ptr(uint32_t id, const void* p) { set(id, word_of(p)); }
};

class CowbellDraw : public ::testing::Test {
 protected:
  void SetUp() override { cowbell_frame_reset(); }
  void TearDown() override { cowbell_frame_reset(); }
};

// Compares bit patterns, so 0.0f and -0.0f count as different.
bool same(const matrix4x4& a, const matrix4x4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

matrix4x4 identity() {
  matrix4x4 m;
  m.set_identity();
  return m;
}

TEST_F(CowbellDraw, BeginDrawStartsFromTheDefaultsAndTheInstance) {
  scoped_install<render_game_services> clock(render_game, {[] { return 61.5f; }, nullptr});
  cowbell_frame_begin();
  test_instance t;
  // No section lies at this address; it serves purely as the number the seed is made from.
  const nglMeshSection* section = reinterpret_cast<const nglMeshSection*>(0x0804A040u);
  CowbellState s;
  // Garbage first, so a member that init forgets shows up instead of passing as a lucky zero.
  std::memset(&s, 0x5A, sizeof s);
  s.init(&t.instance, section);
  EXPECT_TRUE(same(s.object_matrix, identity()));
  EXPECT_TRUE(same(s.local_to_world, t.instance.local_to_world));
  EXPECT_TRUE(same(s.diffuse_colour_matrix, identity()));
  EXPECT_TRUE(same(s.texture_transform, identity()));
  const vector4 expected_vectors[] = {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0},
                                      {0, 0, 1, 1}, {0, 0, 0, 3}, {2, 2, -1, -1}};
  // got[4] to got[6] are fresnel, rim_lighting and normal_decode: 256 + 7 * 16 = 368, the asserted
  // offset of time.
  const vector4* got = s.texture_vectors;  // the seven vectors lie in a row
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(got[i].x, expected_vectors[i].x) << i;
    EXPECT_EQ(got[i].y, expected_vectors[i].y) << i;
    EXPECT_EQ(got[i].z, expected_vectors[i].z) << i;
    EXPECT_EQ(got[i].w, expected_vectors[i].w) << i;
  }
  EXPECT_EQ(s.time, 61.5f);
  EXPECT_EQ(s.seed, mt_temper(0x0804A040u));
  EXPECT_EQ(s.mode, 0u);
  EXPECT_EQ(s.variation, 0u);
  EXPECT_EQ(s.variation_copy, 0u);
  EXPECT_EQ(s.diffuse_texture, nullptr);
  EXPECT_EQ(s.phat_height_band[0], 0.0f);
  EXPECT_EQ(s.phat_height_band[1], 0.0f);
  EXPECT_EQ(s.reserved_float, 0.0f);
  EXPECT_EQ(s.mip_filter, 2u);
  EXPECT_EQ(s.filter_2, 2u);
  EXPECT_EQ(s.filter_3, 1u);
  EXPECT_EQ(s.mesh_kill, 0u);
  EXPECT_EQ(s.animation_file, nullptr);
  EXPECT_EQ(s.file_depth, 0u);
}

TEST_F(CowbellDraw, SeedsComeFromTheSectionUnlessTheInstanceHasOne) {
  test_instance t;
  CowbellState a, b;
  cowbell_state_begin_draw(a, &t.instance, 0x1000u);
  cowbell_state_begin_draw(b, &t.instance, 0x1040u);
  EXPECT_EQ(a.seed, mt_temper(0x1000u));
  EXPECT_NE(a.seed, b.seed);

  // With a seed parameter the section value no longer counts, so both sections of the instance
  // draw the same random state.
  t.set(cowbell_instance_params().seed, 99u);
  t.set(cowbell_instance_params().mode, 3u);
  t.set(cowbell_instance_params().variation, 0x00AB12CDu);
  cowbell_state_begin_draw(a, &t.instance, 0x1000u);
  cowbell_state_begin_draw(b, &t.instance, 0x1040u);
  EXPECT_EQ(a.seed, mt_temper(99u));
  EXPECT_EQ(b.seed, a.seed);
  EXPECT_EQ(a.mode, 3u);
  EXPECT_EQ(a.variation, 0x00AB12CDu);
  EXPECT_EQ(a.variation_copy, 0x00AB12CDu);
}

TEST_F(CowbellDraw, CompressedPositionsPutTheirScalesOnTheObjectMatrix) {
  test_instance t;
  mesh_instance_record compression{};
  compression.scale[0] = 2.0f;
  compression.scale[1] = 4.0f;
  compression.scale[2] = 0.5f;
  // The instance keeps a pointer to the local record, so the flag set further down is seen by the
  // next begin_draw.
  t.instance.params = reinterpret_cast<uint32_t*>(&compression);
  CowbellState s;
  cowbell_state_begin_draw(s, &t.instance, 0u);
  // The identity is expected although cowbell_frame_begin has not run in this test.
  EXPECT_TRUE(same(s.object_matrix, identity()));  // scales without the flag are not used
  compression.flags = ngl_instance_scaled;
  cowbell_state_begin_draw(s, &t.instance, 0u);
  matrix4x4 expected = identity();
  expected.m[0][0] = 2.0f;
  expected.m[1][1] = 4.0f;
  expected.m[2][2] = 0.5f;
  EXPECT_TRUE(same(s.object_matrix, expected));
}

TEST_F(CowbellDraw, FrameBeginMovesTheTimesAndBuildsTheDefaultsOnce) {
  // Static, so the lambda can read it without a capture and later assignments move the clock.
  static float now = 5.0f;
  scoped_install<render_game_services> clock(render_game, {[] { return now; }, nullptr});
  EXPECT_EQ(cowbell_state_defaults.mip_filter, 0u);  // empty until the first frame
  cowbell_frame_begin();
  EXPECT_EQ(cowbell_frame_time, 5.0f);
  EXPECT_EQ(cowbell_state_defaults.time, 5.0f);
  EXPECT_EQ(cowbell_state_defaults.normal_decode.x, 2.0f);
  now = 6.0f;
  // A rebuild would put mode back to 0, so the 42 shows whether the second frame left the defaults
  // alone.
  cowbell_state_defaults.mode = 42;  // built once: a second frame keeps it
  cowbell_frame_begin();
  EXPECT_EQ(cowbell_previous_frame_time, 5.0f);
  EXPECT_EQ(cowbell_frame_time, 6.0f);
  EXPECT_EQ(cowbell_state_defaults.time, 5.0f);
  EXPECT_EQ(cowbell_state_defaults.mode, 42u);
  CowbellState s;
  // A draw without an instance is allowed and still gets the frame's time.
  cowbell_state_begin_draw(s, nullptr, 0u);
  EXPECT_EQ(s.time, 6.0f);  // each draw takes the frame's time
}

struct tint_row {
  const char* what;
  float tint[4];
  bool has_scale;
  float scale;
  float colour_diag[3];  // of the identity colour matrix with (2, 3, 4) in its last row
  float last_row[3];
  float opacity_pair;  // the (scale, offset) of slot 4, both equal before
};

// Tints up to 100 multiply: red 0.5 turns the diagonal 1 into 0.5 and the last row's 2 into 1. In
// the row past 100 the tint replaces the colour: 500 / 1000 gives 0.5, the last row becomes 0, and
// the alpha of 0 leaves the opacity alone. Otherwise alpha and the opacity scale multiply
// together, so 2 * 0.5 leaves the pair at 0.5.
TEST_F(CowbellDraw, TintAndOpacityScale) {
  const tint_row rows[] = {
      {"scales rows", {0.5f, 1.0f, 1.0f, 0.25f}, false, 1.0f, {0.5f, 1, 1}, {1, 3, 4}, 0.5f * 0.25f},
      {"at 100 still scales", {100.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, {100, 1, 1}, {200, 3, 4}, 0.5f},
      {"past 100 is absolute", {500.0f, 250.0f, 1000.0f, 0.0f}, false, 1.0f, {0.5f, 0.25f, 1}, {0, 0, 0}, 0.5f},
      {"alpha 2 halved", {1.0f, 1.0f, 1.0f, 2.0f}, true, 0.5f, {1, 1, 1}, {2, 3, 4}, 0.5f},
      {"scale alone", {0, 0, 0, 0}, true, 0.5f, {1, 1, 1}, {2, 3, 4}, 0.25f},
  };
  for (const tint_row& r : rows) {
    test_instance t;
    // A row with red and alpha both 0 stands for an instance that has no colour parameter at all.
    if (r.tint[0] != 0.0f || r.tint[3] != 0.0f) t.set_ptr(ngl_instance_ids().colour, r.tint);
    if (r.has_scale) t.set(ngl_instance_ids().opacity, std::bit_cast<uint32_t>(r.scale));
    CowbellState s;
    cowbell_state_begin_draw(s, &t.instance, 0u);
    // Set after begin_draw, which would overwrite these values, and before the overrides that act
    // on them.
    s.diffuse_colour_matrix.m[3][0] = 2.0f;
    s.diffuse_colour_matrix.m[3][1] = 3.0f;
    s.diffuse_colour_matrix.m[3][2] = 4.0f;
    // Scale and offset start equal, so an override that reached just one of the two would show.
    s.texture_vectors[2] = {0.5f, 0.5f, 0.5f, 0.5f};
    s.texture_vectors[3] = {0.5f, 0.5f, 0.5f, 0.5f};
    apply_material_animation(nullptr, &t.instance, s);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(s.diffuse_colour_matrix.m[k][k], r.colour_diag[k]) << r.what << " " << k;
      EXPECT_FLOAT_EQ(s.diffuse_colour_matrix.m[3][k], r.last_row[k]) << r.what << " " << k;
    }
    EXPECT_FLOAT_EQ(s.texture_vectors[2].x, r.opacity_pair) << r.what;
    EXPECT_FLOAT_EQ(s.texture_vectors[3].x, r.opacity_pair) << r.what;
    // The other slots of the pair never follow the opacity.
    EXPECT_EQ(s.texture_vectors[2].y, 0.5f) << r.what;
    EXPECT_EQ(s.texture_vectors[3].w, 0.5f) << r.what;
  }
}

TEST_F(CowbellDraw, MatrixParametersMultiplyAfterTheAnimation) {
  test_instance t;
  matrix4x4 colour = identity();
  colour.m[0][0] = 3.0f;
  colour.m[3][1] = 0.25f;
  matrix4x4 texcoord = identity();
  texcoord.m[3][0] = 0.5f;
  t.set_ptr(cowbell_instance_params().colour_matrix, &colour);
  t.set_ptr(cowbell_instance_params().texcoord_matrix, &texcoord);

  // The file's root sets a colour scale the parameter's matrix then follows.
  struct scale_red : Cowbell {
    // Assigns instead of multiplying, so it would wipe out a parameter matrix applied before it.
    void apply(CowbellState& s) const override { s.diffuse_colour_matrix.m[0][0] = 2.0f; }
  } root;
  CowbellFile file{0x10u, &root};
  CowbellState s;
  cowbell_state_begin_draw(s, &t.instance, 0u);
  s.texture_transform.m[0][0] = 2.0f;
  apply_material_animation(&file, &t.instance, s);
  EXPECT_EQ(s.animation_file, &file);
  // 2 from the file times 3 from the parameter; the opposite order would leave the root's 2.
  EXPECT_EQ(s.diffuse_colour_matrix.m[0][0], 6.0f);
  EXPECT_EQ(s.diffuse_colour_matrix.m[3][1], 0.25f);
  EXPECT_EQ(s.texture_transform.m[0][0], 2.0f);
  // Tells the multiplication order: animated times parameter keeps the offset at 0.5, while
  // parameter times animated would scale it to 0.5 * 2 = 1.
  EXPECT_EQ(s.texture_transform.m[3][0], 0.5f);

  // Without parameters the animated matrices stay as the file left them.
  test_instance plain;
  CowbellState p;
  cowbell_state_begin_draw(p, &plain.instance, 0u);
  // Reuses the same file, so a parameter effect left over from the first instance would show here.
  apply_material_animation(&file, &plain.instance, p);
  matrix4x4 expected = identity();
  expected.m[0][0] = 2.0f;
  EXPECT_TRUE(same(p.diffuse_colour_matrix, expected));
  EXPECT_TRUE(same(p.texture_transform, identity()));
  EXPECT_EQ(p.texture_vectors[2].x, 1.0f);
}

}  // namespace
