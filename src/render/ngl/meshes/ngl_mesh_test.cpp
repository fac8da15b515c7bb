/*
 * Checks the three stages a mesh goes through here: being added to a scene, being built and drawn
 * from run-time buffers, and having its bone palette composed and uploaded. The add tests run
 * against a hand-set frustum and eye position, with recording shaders that show which sections
 * were given a node. The run-time tests take ranges from very small dynamic buffers and read the
 * resulting device calls back from the d3d9 control's log. Frame lists, the level-of-detail eye,
 * the small-section thresholds and the device state cache are process-wide, so a test that changes
 * one relies on its fixture, or on its own last lines, to put it back.
 */
#include "render/ngl/meshes/ngl_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/heap.h"
#include "d3d9/d3d9_control.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh_test_support.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "resources/apk/apk_format.h"

namespace {

// A shader that keeps what it was asked to make.
class recording_shader final : public nglShader {
 public:
  void init() override {}
  const named_hash* get_name() override {
    static named_hash name("mesh_test_shader");
    return &name;
  }
  void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial*) override {
    // The material argument is ignored; only the instance and section are kept. Both are bare
    // pointers, so an entry is good only while the frame and the test's mesh live. The tests clear
    // the list between adds to count the nodes of a single add.
    made.push_back({instance, section});
  }
  struct made_node {
    nglMeshInstance* instance;
    nglMeshSection* section;
  };
  std::vector<made_node> made;
};

// Records what nglListAddMeshGeometry asks for. Its create_node receives a draw kind where
// nglShader's receives a material, so it cannot share the recorder above.
class recording_geometry_shader final : public nglGeometryShader {
 public:
  void init() override {}
  const named_hash* get_name() override {
    static named_hash name("mesh_test_geometry");
    return &name;
  }
  void create_node(nglMeshInstance*, nglMeshSection* section, uint32_t draw_kind) override {
    sections.push_back(section);
    kinds.push_back(draw_kind);
  }
  std::vector<nglMeshSection*> sections;
  std::vector<uint32_t> kinds;
};

// A mesh of `count` sections of radius 1 at the origin, each drawn by the
// test's shader.
struct test_mesh {
  // The mesh, its slots and its sections point into this object's own vectors and material, so a
  // copy would still refer to the original. Keep it in place for as long as nodes made from it are
  // used.
  explicit test_mesh(uint32_t count = 1, float radius = 1.0f) : sections(count), slots(count) {
    // Zeroing leaves the fields not set below, such as the LOD list and the package pointer, at
    // zero or null. A test that needs one sets it itself.
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    mesh.name.text = const_cast<char*>("test_mesh");
    mesh.section_count = count;
    mesh.sections = slots.data();
    mesh.sphere = {0, 0, 0, radius};
    // Any non-zero value would do for the statistics test, which expects the polygon count to grow
    // by this much per add, whatever the number of sections.
    mesh.stat_count = 7;
    mesh.last_frame = -1;
    for (uint32_t i = 0; i < count; ++i) {
      std::memset(static_cast<void*>(&sections[i]), 0, sizeof sections[i]);
      sections[i].sphere = {0, 0, 0, 1};
      sections[i].material = &material;
      // The first member marks the slot as owning its section, which matters to nglDestroyMesh.
      // These sections live in a vector, so a test_mesh must not be handed to that function.
      slots[i] = {1, &sections[i]};
    }
  }
  nglMesh mesh;
  std::vector<nglMeshSection> sections;
  std::vector<nglMeshSectionSlot> slots;
  nglMaterial material{};
};

// The position lands in row 3, where the tests read it back as m[3][0] to m[3][2]; points are row
// vectors multiplied from the left.
matrix4x4 translation(float x, float y, float z) {
  matrix4x4 m;
  return matrix4x4_translation(m, vector3d(x, y, z));
}

// Gives each add test a fresh scene, a one-section mesh at the origin and a recording shader. The
// helper add() passes no instance data and draw kind 0, so tests that need either call
// nglListAddMesh themselves.
class NglMeshAdd : public ::testing::Test {
 protected:
  void SetUp() override {
    ngl_reset_frame();
    scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
    nglSetSceneName("mesh test");
    ngl_scene_refresh(scene);
    // A synthetic frustum: the box |x|, |y|, |z| <= 10 (inside when n·p >= d).
    const vector4 planes[6] = {{1, 0, 0, -10}, {-1, 0, 0, -10}, {0, 1, 0, -10},
                               {0, -1, 0, -10}, {0, 0, 1, -10}, {0, 0, -1, -10}};
    // Written after ngl_scene_refresh, so the values the tests count on are the ones in the scene
    // when a mesh is added.
    for (int i = 0; i < 6; ++i) scene->frustum[i] = planes[i];
    scene->camera_position = vector4(0, 0, 0, 1);
    mesh.material.shader = &shader;
    // The eye for level-of-detail distances is a global separate from the scene's camera position.
    // It is put back to the origin here because the level-of-detail test moves it.
    for (float& f : ngl_lod_eye_position) f = 0.0f;
    ngl_lod_eye_position[3] = 1.0f;
  }
  void TearDown() override {
    ngl_reset_frame();
    // These are squared distances in units of a section's radius: 2025 is 45² and 8100 is 90². The
    // small-section test raises the near one, and without this reset later tests would run with
    // its value.
    ngl_small_section_near = 2025.0f;
    ngl_small_section_far = 8100.0f;
  }
  nglMeshInstance* add(const matrix4x4& m, const mesh_instance_record* params = nullptr, nglMesh* which = nullptr) {
    return nglListAddMesh(which != nullptr ? which : &mesh.mesh, m, params, nullptr, 0);
  }
  nglScene* scene = nullptr;
  recording_shader shader;
  test_mesh mesh;
};

// The sum n·c − d + r decides, and zero still counts as inside. For the plane (-1, 0, 0, -10) and
// radius 1, x = 10.5 gives -10.5 + 10 + 1 = 0.5 and is kept, while 11.5 gives -0.5 and is culled.
// The rows at 50 are far outside, so only their flags can keep them.
TEST_F(NglMeshAdd, FrustumCullingByCentreAndRadius) {
  struct row {
    float x;
    uint32_t flags;
    bool kept;
  } rows[] = {
      {0, 0, true},                                   // inside
      {10.5f, 0, true},                               // centre out, the radius reaches back in
      {11.0f, 0, true},                               // touching: n·c − d + r = 0
      {11.5f, 0, false},                              // out
      {50, ngl_instance_no_cull, true},               // 0x20
      {50, ngl_instance_bones_world, true},           // any of 0x4-0x20
      {50, ngl_instance_bones, true},                 // 0x10
      {50, ngl_instance_always_visible, true},        // 0x40
      {50, ngl_instance_small_sections, false},       // other bits cull as usual
  };
  for (const row& r : rows) {
    // Cleared for each row, so the size check below counts this add alone and a culled mesh must
    // show zero nodes.
    shader.made.clear();
    mesh_instance_record params{};
    params.flags = r.flags;
    nglMeshInstance* node = add(translation(r.x, 0, 0), &params);
    EXPECT_EQ(node != nullptr, r.kept) << r.x << " 0x" << std::hex << r.flags;
    EXPECT_EQ(shader.made.size(), r.kept ? 1u : 0u) << r.x;
  }
}

// A null mesh and a mesh without sections both return null rather than an empty node, so callers
// have to check the result before using it.
TEST_F(NglMeshAdd, NullOrEmptyMeshesMakeNothing) {
  EXPECT_EQ(nglListAddMesh(nullptr, translation(0, 0, 0), nullptr, nullptr, 0), nullptr);
  test_mesh empty(0);
  EXPECT_EQ(add(translation(0, 0, 0), nullptr, &empty.mesh), nullptr);
}

// Distances are compared as squares and a level takes over only when its switch distance is
// exceeded. At z = 4.5, 20.25 is above 16 but not above 64, so the first level is drawn; at 9, 81
// is above 64 and the second takes over. A forced index counts the mesh itself as 0, so index n
// picks lods[n - 1], with n limited to the count.
TEST_F(NglMeshAdd, LevelOfDetailByDistanceAndByForce) {
  test_mesh near_level, far_level;
  const nglMeshLod lods[2] = {{&near_level.mesh, 4.0f}, {&far_level.mesh, 8.0f}};
  mesh.mesh.lod_count = 2;
  mesh.mesh.lods = lods;
  struct row {
    float z;
    uint32_t forced;  // 0: by distance; else the LOD index + 1
    uint32_t index;
    const nglMesh* expected;
  } rows[] = {
      {3, 0, 0, &mesh.mesh},
      {4, 0, 0, &mesh.mesh},  // d² equal to the switch distance²: the nearer level stays
      {4.5f, 0, 0, &near_level.mesh},
      {8, 0, 0, &near_level.mesh},
      {9, 0, 0, &far_level.mesh},
      {9, 1, 0, &mesh.mesh},  // forced 0: the mesh itself
      {3, 1, 1, &near_level.mesh},
      {3, 1, 2, &far_level.mesh},
      {3, 1, 3, &far_level.mesh},  // above the count: the last
      {3, 1, 99, &far_level.mesh},
  };
  for (const row& r : rows) {
    mesh_instance_record params{};
    // Without this flag lod_index is ignored and the distance decides.
    params.flags = r.forced ? uint32_t{ngl_instance_forced_lod} : 0u;
    params.lod_index = r.index;
    nglMeshInstance* node = add(translation(0, 0, r.z), &params);
    ASSERT_NE(node, nullptr) << r.z;
    EXPECT_EQ(node->mesh, r.expected) << r.z << " forced " << r.forced << " " << r.index;
  }
  // The eye position measures, with its w.
  ngl_lod_eye_position[2] = 9.0f;
  // The mesh is now 0 away from the eye although it is 9 away from the origin, so the base mesh
  // returns where the table above expected the far level.
  EXPECT_EQ(add(translation(0, 0, 9))->mesh, &mesh.mesh);
  // A level without a mesh draws the mesh itself.
  const nglMeshLod missing[1] = {{nullptr, 1.0f}};
  mesh.mesh.lods = missing;
  mesh.mesh.lod_count = 1;
  EXPECT_EQ(add(translation(0, 0, 0))->mesh, &mesh.mesh);
}

// The culling radius grows by the largest absolute scale, here 3 from the -3 on y, while the
// matrix keeps the sign. At x = 12.5 the far plane gives -12.5 + 10 + 3 = 0.5 and the mesh is
// kept; at 13.5 it gives -0.5 and is culled.
TEST_F(NglMeshAdd, ScaledInstancesScaleTheAxesAndTheCullingRadius) {
  mesh_instance_record params{};
  params.flags = ngl_instance_scaled;
  params.scale[0] = 2;
  params.scale[1] = -3;
  params.scale[2] = 1;
  // 12.5 out: radius 1 misses, radius 3 reaches back.
  EXPECT_EQ(add(translation(12.5f, 0, 0)), nullptr);
  nglMeshInstance* node = add(translation(12.5f, 0, 0), &params);
  ASSERT_NE(node, nullptr);
  EXPECT_FLOAT_EQ(node->scale, 3.0f);
  EXPECT_FLOAT_EQ(node->local_to_world.m[0][0], 2.0f);
  EXPECT_FLOAT_EQ(node->local_to_world.m[1][1], -3.0f);
  EXPECT_FLOAT_EQ(node->local_to_world.m[2][2], 1.0f);
  EXPECT_FLOAT_EQ(node->local_to_world.m[3][0], 12.5f);  // the position row stays
  EXPECT_EQ(add(translation(13.5f, 0, 0), &params), nullptr);
  EXPECT_FLOAT_EQ(add(translation(0, 0, 0))->scale, 1.0f);
}

// With a zoom factor of 1, s is the squared distance to the eye. Below the near threshold every
// section is drawn; beyond it a section is dropped once s exceeds 8100 × r². At z = 91, s is 8281,
// which is over 8100 for radius 1 but under 32400 for radius 2. At 181, s is 32761 and both are
// dropped.
TEST_F(NglMeshAdd, SmallSectionsAreSkippedFarAway) {
  // A field of view whose zoom factor is 1.
  scene->fov = 2.0f * 0.3288849890232086f / 0.01745329052209854f;
  test_mesh two(2);
  two.material.shader = &shader;
  two.sections[1].sphere = {0, 0, 0, 2};
  mesh_instance_record params{};
  // The no-cull bit is needed because all these distances lie outside the box of 10, where the
  // whole mesh would be culled before its sections were looked at.
  params.flags = ngl_instance_small_sections | ngl_instance_no_cull;
  struct row {
    float z;
    size_t made;
  } rows[] = {
      {44, 2},   // s < 2025: drawn whatever the radius
      {90, 2},   // s = 90² × r²: not beyond
      {91, 1},   // beyond 90 radii of the small one
      {180, 1},  // the large one up to 180
      {181, 0},
  };
  for (const row& r : rows) {
    shader.made.clear();
    add(translation(0, 0, r.z), &params, &two.mesh);
    EXPECT_EQ(shader.made.size(), r.made) << r.z;
  }
  // The thresholds are the process's to change.
  ngl_small_section_near = 91.0f * 91.0f + 1.0f;
  // The near threshold is now 8282, just above 91² = 8281, so the small section that was dropped
  // at this distance in the table is drawn again.
  shader.made.clear();
  add(translation(0, 0, 91), &params, &two.mesh);
  EXPECT_EQ(shader.made.size(), 2u);
  // Without the flag every section is drawn.
  shader.made.clear();
  params.flags = ngl_instance_no_cull;
  add(translation(0, 0, 1000), &params, &two.mesh);
  EXPECT_EQ(shader.made.size(), 2u);
}

// The comparison is exact, not approximate, so the order of the sum and the single rounding to
// float at the end are both part of what is checked. Accumulating in float could change the last
// bits and fail.
TEST_F(NglMeshAdd, ClipTransformIsTheTransposedProductInDoublePrecision) {
  matrix4x4 vp;
  matrix4x4 world;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Fractions that have no exact float form make rounding visible; with whole numbers float
      // and double sums would agree and the test would prove little.
      vp.m[r][c] = 0.1f + 1.0f / static_cast<float>(3 + r * 4 + c);
      world.m[r][c] = r == c ? 1.0f + 1e-7f * static_cast<float>(c + 1) : 0.3333333f * static_cast<float>(r - c);
    }
  world.m[3][0] = 1.0f;
  world.m[3][1] = 2.0f;
  world.m[3][2] = 3.0f;
  world.m[3][3] = 1.0f;
  scene->world_to_target = vp;
  mesh_instance_record params{};
  params.flags = ngl_instance_no_cull;
  nglMeshInstance* node = add(world, &params);
  ASSERT_NE(node, nullptr);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(world.m[r][k]) * vp.m[k][c];
      // The indices are swapped because the node stores the transpose: row r, column c of the
      // product is found at [c][r].
      EXPECT_EQ(node->local_to_clip_t.m[c][r], static_cast<float>(sum)) << r << c;
    }
  // World-space vertices: the view-projection alone, transposed.
  params.flags = ngl_instance_no_cull | ngl_instance_world_space;
  node = add(world, &params);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(node->local_to_clip_t.m[c][r], vp.m[r][c]);
  // Nodes are placed on 64-byte boundaries, a stricter alignment than the 16 bytes checked for
  // copied parameters.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % 64, 0u);
}

// The node's params can come from three places: a shared zero block when none are given, a copy by
// default, or the caller's own record when it has the kept flag. The zero block is shared between
// instances, so nothing may be written through a node's params pointer without knowing which case
// applies.
TEST_F(NglMeshAdd, ParametersAreCopiedKeptOrTheZeroBlock) {
  nglMeshInstance* a = add(translation(0, 0, 0));
  nglMeshInstance* b = add(translation(0, 0, 0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->params, b->params);  // one static block
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a->params[i], 0u);
  EXPECT_EQ(a->instance_data, ngl_empty_instance_data);

  mesh_instance_record params{};
  params.depth_bias = 2.5f;
  nglMeshInstance* copied = add(translation(0, 0, 0), &params);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(reinterpret_cast<void*>(copied->params), static_cast<void*>(&params));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copied->params) % 16, 0u);
  EXPECT_EQ(std::memcmp(copied->params, &params, sizeof params), 0);
  // With this flag the node points at the caller's record, so the record must stay alive and
  // unchanged for as long as the node is in use.
  params.flags = ngl_instance_kept;
  nglMeshInstance* kept = add(translation(0, 0, 0), &params);
  EXPECT_EQ(reinterpret_cast<void*>(kept->params), static_cast<void*>(&params));

  uint32_t record[2 + 64] = {1, 0, 42};
  // Instance data is passed as a pointer to a pointer. The node takes the pointer found in the
  // holder; a holder that contains null gives the same empty block as passing no holder at all.
  uint32_t* holder = record;
  nglMeshInstance* with_data = nglListAddMesh(&mesh.mesh, translation(0, 0, 0), nullptr, &holder, 3);
  EXPECT_EQ(with_data->instance_data, record);
  EXPECT_EQ(with_data->draw_kind, 3u);
  EXPECT_EQ(with_data->sort_override, 0u);
  uint32_t* none = nullptr;
  EXPECT_EQ(nglListAddMesh(&mesh.mesh, translation(0, 0, 0), nullptr, &none, 0)->instance_data,
            ngl_empty_instance_data);
}

// A returned node means the mesh passed culling, not that something will be drawn. The frame stamp
// and the statistics are updated even when the shader is disabled and no section node is made.
TEST_F(NglMeshAdd, DisabledShadersAndFreeSlotsMakeNoNodeButTheMeshCountsAsDrawn) {
  test_mesh three(3);
  three.material.shader = &shader;
  three.slots[1].section = nullptr;  // a free slot
  const uint32_t polygons = ngl_statistics().polygons;
  ASSERT_NE(add(translation(0, 0, 0), nullptr, &three.mesh), nullptr);
  EXPECT_EQ(shader.made.size(), 2u);
  EXPECT_EQ(shader.made[1].section, &three.sections[2]);
  shader.made.clear();
  shader.disabled = 1;
  nglMeshInstance* node = add(translation(0, 0, 0), nullptr, &three.mesh);
  shader.disabled = 0;
  EXPECT_NE(node, nullptr);
  EXPECT_TRUE(shader.made.empty());
  EXPECT_EQ(three.mesh.last_frame, static_cast<int32_t>(ngl_present_counter()));
  // Two adds of a mesh whose stat_count is 7 make 14. Neither the free slot nor the disabled
  // shader lowers the number.
  EXPECT_EQ(ngl_statistics().polygons, polygons + 2 * 7);
  EXPECT_FALSE(nglMeshUnusedSincePreviousFrame(&three.mesh));
  // A loaded mesh's package is stamped as in use.
  apk_directory package{};
  package.unused = 12345;
  three.mesh.pack = &package;
  add(translation(0, 0, 0), nullptr, &three.mesh);
  EXPECT_EQ(package.unused, ngl_present_counter());
  // Two presents back is the first value that counts as unused, going by the name of the function:
  // a mesh drawn in the previous frame is still in use.
  three.mesh.last_frame = static_cast<int32_t>(ngl_present_counter()) - 2;
  EXPECT_TRUE(nglMeshUnusedSincePreviousFrame(&three.mesh));
}

TEST_F(NglMeshAdd, SortedAndGeometryVariants) {
  nglMeshInstance* sorted = nglListAddMeshSorted(&mesh.mesh, translation(0, 0, 0), nullptr, nullptr, 0x38D1B717u);
  ASSERT_NE(sorted, nullptr);
  EXPECT_EQ(sorted->sort_override, 0x38D1B717u);
  EXPECT_EQ(sorted->draw_kind, 0u);

  recording_geometry_shader geometry;
  shader.made.clear();
  shader.disabled = 1;  // the geometry shader makes the nodes: the material's shader is not asked
  mesh_instance_record params{};
  // At a distance of 5000 the flag would drop this radius-1 section on the ordinary path, so its
  // node below shows that the geometry path does not apply the test.
  params.flags = ngl_instance_small_sections | ngl_instance_no_cull;
  nglMeshInstance* node = nglListAddMeshGeometry(&mesh.mesh, translation(0, 0, 5000), &params, nullptr, &geometry);
  shader.disabled = 0;
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(shader.made.empty());
  ASSERT_EQ(geometry.sections.size(), 1u);  // no small-section test
  EXPECT_EQ(geometry.sections[0], &mesh.sections[0]);
  EXPECT_EQ(node->draw_kind, 0u);
  EXPECT_EQ(node->sort_override, 0u);
  // Each add is in the frame's record.
  const auto& adds = ngl_current_frame().meshes;
  // The record is in call order: the sorted add first, marked as keyed, then the geometry add with
  // its shader.
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_TRUE(adds[0].keyed);
  EXPECT_EQ(adds[1].shader, &geometry);
}

// ---- run-time meshes on the device ----

class NglRunTimeMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    buffers.make(8, 64);  // 16 bytes of indices, 64 of vertices
    ngl_reset_frame();
    d3d9_control_clear_log();
  }
  void TearDown() override {
    ngl_reset_frame();
    buffers.release();
  }
  ngl_dynamic_buffers buffers;
  nglVertexFormat stride12{12, nullptr, nullptr};
  nglVertexFormat stride16{16, nullptr, nullptr};
};

// Each buffer has a byte cursor. Indices take 2 bytes each; a vertex offset is first rounded up to
// a multiple of the stride, and a range that would pass the end starts again at 0. The rows depend
// on one another: after the first, the cursors are at 6 and 24, after the second at 12 and 48,
// after the third at 6 and 60. Reordering or adding a row changes the offsets that follow.
TEST_F(NglRunTimeMesh, SectionsTakeWrappingRangesOfTheDynamicBuffers) {
  // A request of the whole buffers puts both cursors at their ends.
  nglMeshSection* full = nglCreateMeshSection(D3DPT_TRIANGLELIST, 8, 4, &stride16);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->index_offset, 0u);
  EXPECT_EQ(full->vertex_offset, 0u);
  struct row {
    uint32_t indices, vertices;
    nglVertexFormat* format;
    uint32_t index_offset, vertex_offset;
  } rows[] = {
      {3, 2, &stride12, 0, 0},    // nothing fits the rest: both restart at 0
      {3, 1, &stride16, 6, 32},   // indices follow; vertices round 24 up to 32
      {3, 1, &stride12, 0, 48},   // 12 + 6 > 16 wraps; 48 is a multiple of 12
      {2, 1, &stride16, 6, 0},    // 60 + 16 > 64 wraps
  };
  for (const row& r : rows) {
    nglMeshSection* s = nglCreateMeshSection(D3DPT_TRIANGLESTRIP, r.indices, r.vertices, r.format);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->index_offset, r.index_offset) << r.indices << " " << r.vertices;
    EXPECT_EQ(s->vertex_offset, r.vertex_offset) << r.indices << " " << r.vertices;
    EXPECT_EQ(s->vertex_stride, r.format->stride);
    EXPECT_EQ(s->index_size, 2u);
    EXPECT_EQ(s->last_word, -1);
    EXPECT_EQ(s->material, nullptr);
    // A new section has no known bounds, so its radius and extents are made huge; culling would
    // not drop it before the caller sets real ones.
    EXPECT_EQ(s->sphere.w, 1e32f);
    EXPECT_EQ(s->extents.x, 1e32f);
    EXPECT_EQ(s->extents.w, 0.0f);
    EXPECT_EQ(s->vertex_buffer, ngl_dynamic_vertex_buffer());
    EXPECT_EQ(s->index_buffer, ngl_dynamic_index_buffer());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 16, 0u);
  }
  // Larger than a whole buffer: no section (the range would overrun it).
  EXPECT_EQ(nglCreateMeshSection(D3DPT_TRIANGLESTRIP, 9, 1, &stride12), nullptr);
  EXPECT_EQ(nglCreateMeshSection(D3DPT_TRIANGLESTRIP, 1, 5, &stride16), nullptr);
}

// Even a request for one index and one vertex returns null once the buffers are gone, so callers
// must be ready for it whatever the size they ask for.
TEST_F(NglRunTimeMesh, WithoutDynamicBuffersThereIsNoSection) {
  nglSetHeapSize(2, 0, false);
  EXPECT_EQ(nglCreateMeshSection(D3DPT_TRIANGLESTRIP, 1, 1, &stride12), nullptr);
}

TEST_F(NglRunTimeMesh, MeshesHaveFreeSlotsAndInfiniteBounds) {
  nglMesh* mesh = nglCreateMesh(0x40, 2);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->flags, 0x40u | ngl_mesh_run_time);
  EXPECT_EQ(mesh->sections[0].section, nullptr);
  EXPECT_EQ(mesh->sections[1].section, nullptr);
  EXPECT_EQ(mesh->extents.x, 1e32f);
  nglMeshSection* s = nglCreateMeshSection(D3DPT_TRIANGLESTRIP, 4, 4, &stride16);
  nglMaterial material{};
  // Attaching a section also sets its material, which is null after creation. The last argument is
  // the slot to fill; the mesh does not grow beyond the two slots it was created with.
  nglMeshAddSection(mesh, s, &material, 0);
  EXPECT_EQ(mesh->sections[0].section, s);
  EXPECT_EQ(s->material, &material);
  nglMeshSetSphere(mesh, vector3d(1, 2, 3), 4);
  EXPECT_EQ(mesh->sphere.x, 1.0f);
  EXPECT_EQ(mesh->sphere.w, 4.0f);
  // What is written through the locks is what the section's range holds.
  auto* v = static_cast<uint8_t*>(nglMeshSectionLockVertices(s));
  ASSERT_NE(v, nullptr);
  // Four vertices of 16 bytes are exactly the range reserved for this section, and here the whole
  // vertex buffer. Writing more would run past it.
  std::memset(v, 0xAB, 4 * 16);
  nglMeshSectionUnlockVertices(s);
  auto* i = static_cast<uint16_t*>(nglMeshSectionLockIndices(s));
  for (uint16_t k = 0; k < 4; ++k) i[k] = k;
  nglMeshSectionUnlockIndices(s);
  EXPECT_EQ(ngl_section_indices(s), (std::vector<uint16_t>{0, 1, 2, 3}));
  // The helper returns one element per vertex, not per byte, hence 4 and not 64.
  EXPECT_EQ(ngl_section_vertices<uint8_t>(s).size(), 4u);
}

TEST_F(NglRunTimeMesh, DestroyReleasesTheBuffersOfOwningSlotsOnly) {
  // A mesh of the aligned allocator: one slot owns its section's buffers,
  // the other's are someone else's.
  auto* mesh = static_cast<nglMesh*>(aligned_alloc(sizeof(nglMesh), 16, 0));
  auto* slots = static_cast<nglMeshSectionSlot*>(aligned_alloc(2 * sizeof(nglMeshSectionSlot), 16, 0));
  auto* owned = static_cast<nglMeshSection*>(aligned_alloc(sizeof(nglMeshSection), 16, 0));
  nglMeshSection shared{};
  std::memset(static_cast<void*>(mesh), 0, sizeof *mesh);
  std::memset(static_cast<void*>(owned), 0, sizeof *owned);
  // Counted before the three buffers are created. Two belong to the owning slot and go with the
  // mesh, which leaves one more live object than at this point.
  const size_t before = d3d9_control_live_objects();
  ASSERT_EQ(buffers.device()->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &owned->vertex_buffer, nullptr), D3D_OK);
  ASSERT_EQ(buffers.device()->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &owned->index_buffer, nullptr),
            D3D_OK);
  ASSERT_EQ(buffers.device()->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &shared.vertex_buffer, nullptr), D3D_OK);
  slots[0] = {1, owned};
  // The 0 marks the slot as not owning. It matters doubly here, since this section is a local
  // variable and its buffer is released by the test itself further down.
  slots[1] = {0, &shared};
  mesh->section_count = 2;
  mesh->sections = slots;
  mesh->last_frame = static_cast<int32_t>(ngl_present_counter());  // drawn this frame
  const uint32_t counter = ngl_present_counter();
  nglDestroyMesh(mesh);
  EXPECT_EQ(ngl_present_counter(), counter + 2);  // the bindings were cleared first
  EXPECT_EQ(d3d9_control_live_objects(), before + 1);  // the shared section's buffer stays
  shared.vertex_buffer->Release();
  nglDestroyMesh(nullptr);
}

TEST_F(NglRunTimeMesh, IndexedAndPlainDraws) {
  static const D3DVERTEXELEMENT9 position[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                               D3DDECL_END()};
  ASSERT_EQ(buffers.device()->CreateVertexDeclaration(position, &stride16.declaration), D3D_OK);
  stride16.elements = position;
  nglMeshSection* strip = nglCreateMeshSection(D3DPT_TRIANGLESTRIP, 4, 3, &stride16);
  ASSERT_NE(strip, nullptr);
  // An empty state cache forces the draw to send its bindings; otherwise state left by an earlier
  // test could make the renderer skip calls that the snapshot expects.
  nglStateCache = {};
  d3d9_control_clear_log();
  nglRenderSection(strip);
  ASSERT_EQ(d3d9_control_current_frame().draws.size(), 1u);
  const d3d9_draw_snapshot& d = d3d9_control_current_frame().draws[0];
  EXPECT_TRUE(d.indexed);
  EXPECT_EQ(d.primitive, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(d.primitives, 2u);  // four strip indices
  EXPECT_EQ(d.start, strip->index_offset / 2);  // the byte offset in 16-bit indices
  EXPECT_EQ(d.vertices, 3u);
  EXPECT_EQ(d.indices, ngl_dynamic_index_buffer());
  EXPECT_EQ(d.streams[0], ngl_dynamic_vertex_buffer());
  EXPECT_EQ(d.stream_offsets[0], strip->vertex_offset);
  EXPECT_EQ(d.stream_strides[0], 16u);

  d3d9_control_clear_log();
  // With no indices the section is drawn from its vertices alone: three of them make one list
  // triangle. The vertex offset travels as the stream offset, so the start vertex stays 0; adding
  // it there as well would count it twice.
  strip->index_count = 0;
  strip->primitive_type = D3DPT_TRIANGLELIST;
  nglRenderSection(strip);
  ASSERT_EQ(d3d9_control_current_frame().draws.size(), 1u);
  const d3d9_draw_snapshot& p = d3d9_control_current_frame().draws[0];
  EXPECT_FALSE(p.indexed);
  EXPECT_EQ(p.start, 0u);  // from start vertex 0 of the stream offset
  EXPECT_EQ(p.primitives, 1u);
  EXPECT_EQ(p.stream_offsets[0], strip->vertex_offset);
  // The same stream again is not sent again.
  d3d9_control_clear_log();
  nglRenderSection(strip);
  EXPECT_EQ(d3d9_control_count("SetStreamSource"), 0u);
  // The declaration is unbound and the cache emptied before the release, so neither the device nor
  // the cache goes on referring to an object that is gone.
  nglDevice->SetVertexDeclaration(nullptr);
  nglStateCache = {};
  stride16.declaration->Release();
}

// ---- bone palettes ----

class NglBonePalette : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(&instance), 0, sizeof instance);
    instance.local_to_world.set_identity();
    instance.mesh = &mesh;
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    std::memset(static_cast<void*>(&section), 0, sizeof section);
    // Bone 1: a translation by (1, 2, 3); its rest matrix a translation by (10, 0, 0).
    for (auto& b : bones) b.set_identity();
    bones[1].m[3][0] = 1;
    bones[1].m[3][1] = 2;
    bones[1].m[3][2] = 3;
    std::memset(rest, 0, sizeof rest);
    // Each bone takes 36 floats of rest data, with its matrix starting at float 16. A step of 5
    // walks the diagonal, and float 12 of the matrix, set below, is the x of its position row.
    for (int b = 0; b < 2; ++b)
      for (int i = 0; i < 4; ++i) rest[b * 36 + 16 + i * 5] = 1.0f;
    rest[36 + 16 + 12] = 10.0f;
    skin = {2, rest};
    mesh.skin = &skin;
    section.bones = bone_list;
    section.bone_count = 1;
    params.bones = bones;
    params.matrix_count = 2;
    instance.params = reinterpret_cast<uint32_t*>(&params);
  }
  // Register i of the entry holds column i: the translation is the fourth
  // float of each register.
  static void expect_translation(const float* entry, float x, float y, float z) {
    EXPECT_FLOAT_EQ(entry[3], x);
    EXPECT_FLOAT_EQ(entry[7], y);
    EXPECT_FLOAT_EQ(entry[11], z);
    // The diagonal is checked too, so a scale left in the matrix fails even when the position is
    // right.
    EXPECT_FLOAT_EQ(entry[0], 1.0f);
    EXPECT_FLOAT_EQ(entry[5], 1.0f);
    EXPECT_FLOAT_EQ(entry[10], 1.0f);
  }
  nglMeshInstance instance;
  nglMesh mesh;
  nglMeshSection section;
  nglMeshSkin skin;
  float rest[72];
  matrix4x4 bones[2];
  const uint16_t bone_list[1] = {1};
  mesh_instance_record params{};
};

// Rest and bone together move by (10 + 1, 2, 3) = (11, 2, 3). In the world mode the instance's own
// position is taken off again, giving 11 - 100 = -89. The instance carries a scale of 2 that must
// be divided out first, or the diagonal would come out as 0.5.
TEST_F(NglBonePalette, EachModeComposesRestBoneAndInstance) {
  instance.local_to_world = translation(100, 0, 0);
  params.flags = ngl_instance_scaled | ngl_instance_bones_world;
  params.scale[0] = params.scale[1] = params.scale[2] = 2.0f;
  for (int axis = 0; axis < 3; ++axis) instance.local_to_world.m[axis][axis] = 2.0f;  // scaled as the add does
  struct row {
    uint32_t mode;
    float x, y, z;
  } rows[] = {
      {ngl_instance_bones_world, 11 - 100, 2, 3},  // R × B × U⁻¹ with the scale divided out
      {ngl_instance_bones_rest, 11, 2, 3},         // R × B
      {ngl_instance_bones, 1, 2, 3},               // B
      {0u, 0, 0, 0},                               // none: identity per bone
  };
  for (const row& r : rows) {
    params.flags = ngl_instance_scaled | r.mode;
    nglFXComputeBonePalette(&instance, &section, nullptr);
    EXPECT_EQ(ngl_fx_bone_count, 1u) << r.mode;
    expect_translation(ngl_fx_bone_array, r.x, r.y, r.z);
  }
  // 0x4 wins over the others.
  params.flags = ngl_instance_bones_world | ngl_instance_bones;
  instance.local_to_world = translation(100, 0, 0);
  nglFXComputeBonePalette(&instance, &section, nullptr);
  expect_translation(ngl_fx_bone_array, -89, 2, 3);
}

// Index 7 is past both the two bone matrices and the two rest matrices. The entry becomes an
// identity instead of being read from beyond the arrays.
TEST_F(NglBonePalette, BonesOutsideTheArraysStandStill) {
  const uint16_t far_bones[1] = {7};
  section.bones = far_bones;
  params.flags = ngl_instance_bones_rest;
  nglFXComputeBonePalette(&instance, &section, nullptr);
  expect_translation(ngl_fx_bone_array, 0, 0, 0);
}

TEST_F(NglBonePalette, WithoutBones) {
  section.bone_count = 0;
  instance.local_to_world = translation(5, 6, 7);
  nglFXComputeBonePalette(&instance, &section, nullptr);
  // The second entry starts 12 floats on, since an entry is three registers of four floats.
  EXPECT_EQ(ngl_fx_bone_count, 2u);  // the instance transform twice
  expect_translation(ngl_fx_bone_array, 5, 6, 7);
  expect_translation(ngl_fx_bone_array + 12, 5, 6, 7);
}

// The constant file holds 256 registers and only whole matrices are sent, so the number of bones
// is limited to (256 - start) / 3 rounded down. From 250 that is 2 bones or 6 registers; from 254
// it is none, and no call is made.
TEST_F(NglBonePalette, UploadsThreeRegistersPerBoneWithinTheRegisterFile) {
  ngl_dynamic_buffers buffers;
  buffers.make();
  std::vector<uint16_t> many(100, 1);
  section.bones = many.data();
  struct row {
    uint32_t bone_count, start;
    const char* args;  // of SetVertexShaderConstantF, null when none is sent
  } rows[] = {
      {0, 10, "10, 3"},     // one identity
      {2, 10, "10, 6"},
      {100, 0, "0, 255"},   // 85 bones fill the registers
      {100, 250, "250, 6"},
      {1, 254, nullptr},    // no room for one matrix
      {1, 256, nullptr},
  };
  for (const row& r : rows) {
    section.bone_count = r.bone_count;
    d3d9_control_clear_log();
    nglSetVertexShaderMatrix(r.start, &instance, &section);
    std::vector<std::string> sent;
    // The arguments are compared as text, start register first and then the register count, so the
    // expected strings depend on how the d3d9 control formats them.
    for (const d3d9_call& c : d3d9_control_current_frame().calls)
      if (c.name == "SetVertexShaderConstantF") sent.push_back(c.args);
    if (r.args == nullptr) {
      EXPECT_TRUE(sent.empty()) << r.start;
    } else {
      ASSERT_EQ(sent.size(), 1u) << r.start;
      EXPECT_EQ(sent[0], r.args);
    }
  }
  buffers.release();
}

// Only the y axis changes sign; the loop checks all sixteen elements, so a stray value off the
// diagonal fails as well.
TEST(NglMeshMatrices, YFlip) {
  matrix4x4 m;
  nglMakeYFlipMatrix(m);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? (r == 1 ? -1.0f : 1.0f) : 0.0f);
}

}  // namespace
