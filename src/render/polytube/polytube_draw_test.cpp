#include "render/polytube/polytube_draw.h"
#include "render/entity_draw/entity_draw_install.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "entity/polytube/polytube.h"
#include "render/ngl/ngl.h"
#include "render/ngl/meshes/ngl_material.h"
#include "d3d9/d3d9_control.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_test_support.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/view/world_view.h"

namespace {

int tube_web_material = 0;
// A material of its own (no shader: its sections make no node).
nglMaterial c_alpha_material;

void materials(void** handle, uint32_t name_hash, uint32_t, void**) {
  if (name_hash == string_hash("TentacleWeb").value) *handle = &tube_web_material;
  if (name_hash == string_hash("c_alpha").value) *handle = &c_alpha_material;
}

class PolytubeDraw : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    ngl_reset_frame();
    saved_callback_ = nglGetResourceHook();
    nglSetResourceHook(materials);
    entity_draw_install(false);
    // The camera at the origin looking down +z.
    saved_camera_ = g_world_view.camera;
    g_world_view.camera.set_identity();
  }
  void TearDown() override {
    tubes_.clear();
    polytube_free_all_released_meshes();
    polytube_release_device_buffers();
    entity_draw_uninstall();
    g_world_view.camera = saved_camera_;
    nglSetResourceHook(saved_callback_);
    ngl_reset_frame();
    world_fixture::TearDown();
  }

  // A visible polytube at a world position with points along x.
  polytube* make(uint32_t points, const vector3d& at = vector3d(0, 0, 0)) {
    tubes_.push_back(std::make_unique<polytube>(string_hash("tube"), 0u));
    polytube* p = tubes_.back().get();
    p->set_abs_position(at);
    for (uint32_t i = 0; i < points; ++i) p->add_control_pt(vector3d(static_cast<float>(i), 0, 0));
    return p;
  }

  static const std::vector<ngl_mesh_add>& adds() { return ngl_current_frame().meshes; }
  static const polytube_window_constants& constants(const ngl_mesh_add& add) {
    return *reinterpret_cast<const polytube_window_constants*>(
        static_cast<uintptr_t>(add.params.at(2 + polytube_constants_param())));
  }
  static uint64_t present(const ngl_mesh_add& add) {
    return static_cast<uint64_t>(add.params.at(0)) | static_cast<uint64_t>(add.params.at(1)) << 32;
  }

  std::vector<std::unique_ptr<polytube>> tubes_;
  ngl_resource_hook saved_callback_ = nullptr;
  matrix4x4 saved_camera_;
};

TEST_F(PolytubeDraw, SharedGridAndStripsCoverTheTube) {
  polytube_create_shared_resources();
  const polytube_grid_vertex* grid = polytube_grid_vertices();
  EXPECT_FLOAT_EQ(grid[17 * 65 - 1].u, 1.0f);
  EXPECT_FLOAT_EQ(grid[17 * 65 - 1].v, 1.0f);
  EXPECT_FLOAT_EQ(grid[17 + 8].u, 0.5f);
  EXPECT_FLOAT_EQ(grid[17 + 8].v, 1.0f / 64.0f);
  uint32_t count = 0;
  const uint16_t* one = polytube_strip_indices(0, 0, &count);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(std::vector<uint16_t>(one, one + 4), (std::vector<uint16_t>{0, 1088, 16, 1104}));
  const uint16_t* four_by_eight = polytube_strip_indices(2, 3, &count);
  ASSERT_EQ(count, 80u);
  EXPECT_EQ(std::vector<uint16_t>(four_by_eight, four_by_eight + 4), (std::vector<uint16_t>{0, 136, 4, 140}));
  polytube_strip_indices(4, 6, &count);
  EXPECT_EQ(count, 17u * 64u * 2u);
  EXPECT_EQ(four_by_eight[79], 8 * 136 + 16);
}

// The grid and its strips live on the device in force: a tube's section
// draws from them, a later device gets its own at the next draw (the first
// device's go, so it does not outlive its test), and the release leaves
// nothing on any device.
TEST_F(PolytubeDraw, TheGridAndStripsLiveOnTheDeviceAndGoWithIt) {
  const size_t live_before = d3d9_control_live_objects();
  ngl_dynamic_buffers first;
  first.make();
  const size_t managed_before = d3d9_control_live_in_pool(D3DPOOL_MANAGED);
  polytube* p = make(2);
  ASSERT_NE(p->mesh, nullptr);
  nglMeshSection* section = p->mesh->sections[0].section;
  const polytube_device_buffers_view made = polytube_device_buffers();
  EXPECT_EQ(made.device, first.device());
  ASSERT_NE(section->vertex_buffer, nullptr);
  EXPECT_EQ(section->vertex_buffer, made.grid);
  EXPECT_EQ(section->index_buffer, made.strips[4 * polytube_segment_choices + 4]);
  ASSERT_NE(section->vertex_format, nullptr);
  EXPECT_EQ(section->vertex_format->stride, 8u);
  EXPECT_NE(section->vertex_format->declaration, nullptr);
  EXPECT_EQ(d3d9_control_live_in_pool(D3DPOOL_MANAGED), managed_before + 1 + 35);
  const std::vector<polytube_grid_vertex> grid = ngl_section_vertices<polytube_grid_vertex>(section);
  EXPECT_FLOAT_EQ(grid[17 * 65 - 1].u, 1.0f);
  EXPECT_FLOAT_EQ(grid[17 + 8].u, 0.5f);
  EXPECT_FLOAT_EQ(grid[17 + 8].v, 1.0f / 64.0f);
  uint32_t count = 0;
  const uint16_t* strip = polytube_strip_indices(4, 4, &count);
  EXPECT_EQ(ngl_section_indices(section), std::vector<uint16_t>(strip, strip + count));

  // A test that ends its device without the renderer's shut-down: the next
  // device's draw makes its own buffers and lets the first device's go.
  first.release();
  ngl_dynamic_buffers second;
  second.make();
  p->render(1.0f);
  EXPECT_EQ(polytube_device_buffers().device, second.device());
  EXPECT_EQ(section->vertex_buffer, polytube_device_buffers().grid);
  EXPECT_NE(section->vertex_buffer, nullptr);

  polytube_release_device_buffers();
  EXPECT_EQ(polytube_device_buffers().device, nullptr);
  second.release();
  EXPECT_EQ(d3d9_control_live_objects(), live_before) << "no device or buffer outlives its test";
  // Without a device a draw binds nothing.
  p->render(1.0f);
  EXPECT_EQ(section->vertex_buffer, nullptr);
  EXPECT_EQ(section->index_buffer, nullptr);
}

TEST_F(PolytubeDraw, MeshSharesTheGridAndTakesItsMaterial) {
  polytube* p = make(2);
  ASSERT_NE(p->mesh, nullptr);
  EXPECT_EQ(p->mesh_sides_index, 4);
  EXPECT_EQ(p->mesh_segments_index, 4);
  EXPECT_EQ(p->mesh->sections[0].section->index_count, 17u * 16u * 2u);
  EXPECT_EQ(p->mesh->sections[0].section->vertex_count, 17u * 65u);
  EXPECT_EQ(p->mesh->sections[0].section->material, reinterpret_cast<nglMaterial*>(&c_alpha_material));
  // A new mesh keeps the chosen material; the old one waits for the renderer.
  p->set_mesh(1, 2);
  EXPECT_EQ(p->mesh->sections[0].section->index_count, 3u * 4u * 2u);
  EXPECT_EQ(p->mesh->sections[0].section->material, reinterpret_cast<nglMaterial*>(&c_alpha_material));
  EXPECT_EQ(polytube_released_mesh_count(), 1u);
  polytube_list_frame_advance(0.0f);
  EXPECT_EQ(polytube_released_mesh_count(), 1u);
  nglPresent();
  polytube_list_frame_advance(0.0f);
  EXPECT_EQ(polytube_released_mesh_count(), 0u);
}

TEST_F(PolytubeDraw, LevelOfDetailStepsByDepthAndSpan) {
  struct lod_case {
    bool enabled;
    float distance;
    int32_t span;
    int32_t step;
  };
  const lod_case cases[] = {
      {true, 41, 33, 16}, {true, 41, 32, 8}, {true, 40, 40, 8},  {true, 31, 17, 8}, {true, 31, 16, 4},
      {true, 21, 9, 4},   {true, 21, 8, 2},  {true, 11, 5, 2},   {true, 11, 4, 1},  {true, 10, 100, 1},
      {false, 1000, 100, 1},
  };
  for (const lod_case& c : cases)
    EXPECT_EQ(polytube_lod_step(c.enabled, c.distance, c.span), c.step) << c.distance << " " << c.span;
}

// Two points without strands: one window whose four points clamp to the two
// ends, P = (p0, p0, p1, p1); x runs 0 to 1, so the cubic is -t³ + 1.5t² + 0.5t.
TEST_F(PolytubeDraw, TwoPointsDrawOneClampedWindow) {
  polytube* p = make(2, vector3d(5, 0, 0));
  p->render(1.0f);
  ASSERT_EQ(adds().size(), 1u);
  const ngl_mesh_add& add = adds()[0];
  EXPECT_EQ(add.mesh, p->mesh);
  EXPECT_FLOAT_EQ(add.transform.m[3][0], 5.0f);
  const polytube_window_constants& c = constants(add);
  EXPECT_FLOAT_EQ(c.position[0][0], -1.0f);
  EXPECT_FLOAT_EQ(c.position[0][1], 1.5f);
  EXPECT_FLOAT_EQ(c.position[0][2], 0.5f);
  EXPECT_FLOAT_EQ(c.position[0][3], 0.0f);
  EXPECT_FLOAT_EQ(c.width[0][0] + c.width[0][1] + c.width[0][2] + c.width[0][3], 0.025f);
  EXPECT_FLOAT_EQ(c.normal[1][3], 1.0f);
  EXPECT_EQ(std::vector<float>(c.v_pairs, c.v_pairs + 4), (std::vector<float>{0, 1, 0, 1}));
  EXPECT_FLOAT_EQ(c.colour[3], 1.0f);
  EXPECT_EQ(present(add), uint64_t{1} << polytube_constants_param());
}

TEST_F(PolytubeDraw, TransparentOrHiddenTubesDrawNothing) {
  polytube* p = make(3);
  p->render_color = 0x00FFFFFFu;
  p->render(1.0f);
  p->render_color = 0xFFFFFFFFu;
  p->render(0.001f);
  p->width_scale = 0.0f;
  p->render(1.0f);
  EXPECT_TRUE(adds().empty());
  polytube* empty = make(0);
  empty->render(1.0f);
  EXPECT_TRUE(adds().empty());
}

// Half alpha: the opaque pass is overridden by the translucent one and the
// colour carries the alpha.
TEST_F(PolytubeDraw, TranslucentDrawOverridesThePass) {
  polytube* p = make(2);
  p->render_color = 0x80FFFFFFu;
  p->render(1.0f);
  ASSERT_EQ(adds().size(), 1u);
  const ngl_mesh_add& add = adds()[0];
  EXPECT_NE(present(add) & (uint64_t{1} << polytube_pass_param()), 0u);
  EXPECT_EQ(add.params.at(2 + polytube_pass_param()), string_hash("translucent").value);
  EXPECT_NEAR(constants(add).colour[3], 128.0f / 255.0f, 1e-6f);
}

// More strands than four are four, and strands made before the points were
// added (or points pushed behind the polytube's back) are sized to the
// points before a draw reads them.
TEST_F(PolytubeDraw, ClampedStrandsFollowThePointCountIntoTheDraw) {
  polytube* p = make(2);
  p->set_strand_count(6);
  for (uint32_t i = 2; i < 5; ++i) p->add_control_pt(vector3d(static_cast<float>(i), 0, 0));
  p->geometry.points.push_back(vector3d(5, 0, 0));  // as the tentacle code writes them
  p->render(1.0f);
  // 6 points, interior widths all set: windows 0..4 for each of 4 strands.
  EXPECT_EQ(adds().size(), 4u * 5u);
  EXPECT_EQ(p->strand_ptrs[3]->widths.size(), 6u);
  EXPECT_EQ(p->frame_normals.size(), 6u);
}

// A gap of zero widths inside the tube: the windows whose two inner points
// lie in it are not drawn, and the windows after it keep their v.
TEST_F(PolytubeDraw, StrandGapSkipsWindowsButKeepsTheirV) {
  polytube* p = make(7);
  p->set_strand_count(1);
  polytube_strand& s = *p->strand_ptrs[0];
  s.v_window_back = 1;
  for (int i : {2, 3, 4}) s.widths[i] = polytube_pair{0.0f, 0.0f};
  p->render(1.0f);
  ASSERT_EQ(adds().size(), 4u);
  const float v_step = 1.0f / 6.0f;
  std::vector<float> ends;
  for (const ngl_mesh_add& add : adds()) ends.push_back(constants(add).v_pairs[1]);
  ASSERT_EQ(ends.size(), 4u);
  EXPECT_NEAR(ends[0], 1 * v_step, 1e-6f);
  EXPECT_NEAR(ends[1], 2 * v_step, 1e-6f);
  EXPECT_NEAR(ends[2], 5 * v_step, 1e-6f);
  EXPECT_NEAR(ends[3], 6 * v_step, 1e-5f);

  // Widths zero everywhere but the ends: nothing at all.
  ngl_reset_frame();
  for (int i = 1; i < 6; ++i) s.widths[i] = polytube_pair{0.0f, 0.0f};
  p->render(1.0f);
  EXPECT_TRUE(adds().empty());
}

TEST_F(PolytubeDraw, NegativeWidthsDrawAsZero) {
  polytube* p = make(4);
  p->set_strand_count(1);
  for (polytube_pair& w : p->strand_ptrs[0]->widths) w = polytube_pair{0.5f, -0.5f};
  p->render(1.0f);
  ASSERT_FALSE(adds().empty());
  const polytube_window_constants& c = constants(adds()[0]);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(c.width[1][k], 0.0f);
  EXPECT_FLOAT_EQ(c.width[0][3], 0.5f);
}

// Forty points far away: with level of detail the step is 16 and three
// windows cover the tube; without it every segment is a window.
TEST_F(PolytubeDraw, FarTubesDrawFewerWindows) {
  polytube* p = make(40, vector3d(0, 0, 50));
  p->render(1.0f);
  EXPECT_EQ(adds().size(), 39u);
  ngl_reset_frame();
  p->lod_enabled = 1;
  p->render(1.0f);
  EXPECT_EQ(adds().size(), 3u);
  // The depth is the camera's: moved up to the tube, the step is 1 again.
  ngl_reset_frame();
  g_world_view.camera.m[3][2] = 45.0f;
  p->render(1.0f);
  EXPECT_EQ(adds().size(), 39u);
}

TEST_F(PolytubeDraw, SecondSceneDrawsOnlyNearSeenTubes) {
  // A scene of the frame, closed again: the one given to the second draw.
  nglScene* extra = nglListBeginScene(0);
  nglSetSceneName("extra");
  nglListEndScene();
  polytube* p = make(2);
  p->extra_scene = 1;
  p->fade_alpha = 100;
  p->render_scenes(extra, nullptr);
  EXPECT_TRUE(adds().empty());
  p->fade_alpha = 200;
  p->render_scenes(extra, nullptr);
  ASSERT_EQ(adds().size(), 1u);
  EXPECT_EQ(adds()[0].scene, "extra");
  EXPECT_NE(nglGetCurrentScene(), extra);
  polytube* far = make(2, vector3d(0, 0, 30));
  far->extra_scene = 1;
  far->fade_alpha = 255;
  far->render_scenes(extra, nullptr);
  EXPECT_EQ(adds().size(), 1u);
}

TEST_F(PolytubeDraw, DestroyedTubeReleasesItsMeshAfterThePresent) {
  polytube* p = make(2);
  nglMesh* mesh = p->mesh;
  ASSERT_NE(mesh, nullptr);
  tubes_.clear();
  EXPECT_EQ(polytube_released_mesh_count(), 1u);
  nglPresent();
  polytube_list_frame_advance(0.016f);
  EXPECT_EQ(polytube_released_mesh_count(), 0u);
}

TEST_F(PolytubeDraw, FrameNormalsFollowTheBends) {
  polytube* p = make(0);
  for (const vector3d& v : {vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(1, 1, 0), vector3d(2, 1, 0)})
    p->add_control_pt(v);
  polytube_build_frame_normals(p);
  ASSERT_EQ(p->frame_normals.size(), 4u);
  // At point 1: a = (1,0,0), b = (0,-1,0), a × b = (0,0,-1); the reference
  // (0,1,0) is perpendicular, so it stays.
  EXPECT_FLOAT_EQ(p->frame_normals[1].z, -1.0f);
  // At point 2 the bend turns the other way; it is flipped to agree.
  EXPECT_FLOAT_EQ(p->frame_normals[2].z, -1.0f);
  EXPECT_FLOAT_EQ(p->frame_normals[0].z, -1.0f);
  EXPECT_FLOAT_EQ(p->frame_normals[3].z, -1.0f);
  // A straight tube keeps (0, 1, 0).
  polytube* straight = make(3);
  polytube_build_frame_normals(straight);
  for (const vector3d& n : straight->frame_normals) EXPECT_FLOAT_EQ(n.y, 1.0f);
}

// A tentacle's tube takes each normal from the segment frame its tentacle
// turns toward the next point, handing each frame on as the next one's
// reference; the last point keeps the one before.
std::vector<matrix4x4> face_point_references;
TEST_F(PolytubeDraw, ATentaclesTubeTakesItsNormalsFromTheTurnedSegmentFrames) {
  actor_ai_services fake = actor_ai();
  face_point_references.clear();
  // Stands in for the tentacle's turn: y becomes the unit vector toward
  // the target, so each normal names the point it was turned toward.
  fake.tentacle_face_point = [](matrix4x4& frame, const matrix4x4& reference, const vector3d& target) {
    face_point_references.push_back(reference);
    vector3d d(target.x - frame.m[3][0], target.y - frame.m[3][1], target.z - frame.m[3][2]);
    d.normalize();
    frame.m[1][0] = d.x;
    frame.m[1][1] = d.y;
    frame.m[1][2] = d.z;
  };
  scoped_install<actor_ai_services> installed(actor_ai, fake);
  polytube* p = make(0);
  for (const vector3d& v : {vector3d(0, 0, 0), vector3d(0, 2, 0), vector3d(3, 2, 0), vector3d(3, 2, 4)})
    p->add_control_pt(v);
  // Any state will do: the draw only asks whether the tube has one.
  alignas(8) static uint8_t any_state[8];
  p->tentacle = reinterpret_cast<tentacle_state*>(any_state);
  polytube_build_frame_normals(p);
  p->tentacle = nullptr;
  ASSERT_EQ(p->frame_normals.size(), 4u);
  const vector3d want[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(p->frame_normals[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(p->frame_normals[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(p->frame_normals[i].z, want[i].z) << i;
  }
  ASSERT_EQ(face_point_references.size(), 3u);
  EXPECT_FLOAT_EQ(face_point_references[0].m[1][1], 1.0f) << "the first from the tube's own frame";
  EXPECT_FLOAT_EQ(face_point_references[1].m[1][0], 0.0f);
  EXPECT_FLOAT_EQ(face_point_references[1].m[1][1], 1.0f) << "then each from the previous segment's";
  EXPECT_FLOAT_EQ(face_point_references[2].m[1][0], 1.0f);
  EXPECT_FLOAT_EQ(face_point_references[2].m[3][1], 2.0f) << "the previous frame sat at its own point";
}

}  // namespace
