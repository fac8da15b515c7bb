/*
 * Checks how building facades turn a building record into mesh instances, without drawing
 * anything. The fixture swaps in its own quad set, add-mesh hook and message hook, so a submitted
 * building fills the adds list with the instances it asked for and the reports list with its
 * messages. A typical test writes the bytes of a building, aims the shared scene's camera with
 * look, submits, and then reads adds. The wanted numbers follow from a wall grid of 5-unit cells,
 * where a draw range counts 6 per cell and a column takes up 61 cells.
 */
#include "render/scene_nodes/facades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "fixtures/city/city_writer.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/scene_nodes/building_lod_param.h"
#include "render/scene_nodes/quad_set.h"

namespace {

// One instance the facades added.
struct added {
  const nglMesh* mesh;
  matrix4x4 matrix;
  uint32_t flags;
  float scale[4];
  // Kept as a pointer, not copied: the tests read the parameters through it after the submit has
  // returned.
  mesh_instance_params* block;
  // Taken at the moment of the add, because the lock has been let go again by the time a test
  // looks.
  uint32_t lock_count;
};
std::vector<added> adds;

// Takes the place of the real add while a test runs. Matrix, flags and scale are copied, so the
// caller's records need not outlive the call, and the first pointer in instance_data is taken as
// the parameter block. The null result means that the facades get no instance back and still have
// to go on to the next cell or face.
nglMeshInstance* watch_add(nglMesh* mesh, const matrix4x4& m, const mesh_instance_record* params,
                           uint32_t* const* instance_data, uint32_t) {
  added a{mesh, m, params->flags, {}, *reinterpret_cast<mesh_instance_params* const*>(instance_data),
          static_cast<uint32_t>(render_list_lock.count)};
  std::memcpy(a.scale, params->scale, sizeof a.scale);
  adds.push_back(a);
  return nullptr;
}

std::vector<std::string> reports;
void keep_report(const char* text) { reports.emplace_back(text); }

struct facades_test : ::testing::Test {
  // Static so that the static helpers look and submit can reach it. It therefore outlives each
  // test, and SetUp has to clear it or one test's camera and planes would carry over into the
  // next.
  alignas(16) static inline nglScene scene{};
  building_quad_set set{};
  nglMesh meshes[3][3]{};  // styles 0, 1, 9: top, mid, quad
  building_quad_set* saved_set = nullptr;
  building_add_mesh_fn saved_add = nullptr;
  void (*saved_output)(const char*) = nullptr;

  // Each global is saved just before it is replaced, so that TearDown can put it back for other
  // fixtures. Styles besides 0, 1 and 9 keep null meshes, which the test of alternating styles
  // depends on.
  void SetUp() override {
    building_facade_params();
    const int styles[3] = {0, 1, 9};
    for (int i = 0; i < 3; ++i) {
      building_style_slot& s = set.styles[styles[i]];
      s.top_mesh = &meshes[i][0];
      s.mid_mesh = &meshes[i][1];
      s.quad_mesh = &meshes[i][2];
    }
    saved_set = g_building_quad_set;
    g_building_quad_set = &set;
    saved_add = building_facade_add_mesh;
    building_facade_add_mesh = watch_add;
    saved_output = platform_hooks.message_output;
    platform_hooks.message_output = keep_report;
    adds.clear();
    reports.clear();
    ngl_frame_arena_reset();
    scene = nglScene{};
    // Frustum planes nothing lies outside of.
    for (vector4& p : scene.frustum) p = vector4(0, 0, 0, -1);
    look(vector3d(0, 0, 0), vector3d(0, 0, 1));
  }
  void TearDown() override {
    g_building_quad_set = saved_set;
    building_facade_add_mesh = saved_add;
    platform_hooks.message_output = saved_output;
  }

  // Sets only the forward row and the eye row. The first two rows stay those of the identity, so
  // with a forward of (0, 1, 0) the matrix is no true rotation; the tests need just the eye
  // position and the depth along forward.
  static void look(const vector3d& eye, const vector3d& forward) {
    matrix4x4& c = scene.camera_to_world;
    c.set_identity();
    c.m[2][0] = forward.x, c.m[2][1] = forward.y, c.m[2][2] = forward.z;
    c.m[3][0] = eye.x, c.m[3][1] = eye.y, c.m[3][2] = eye.z, c.m[3][3] = 1.0f;
    scene.dirty = 0;
  }

  // Takes the building's matrix from its own bytes, as its yaw and position are stored there, and
  // submits it without a region.
  static void submit(std::vector<uint8_t>& lego) {
    matrix4x4 m;
    building_lego_matrix(lego.data(), m);
    building_lego_submit(lego.data(), &scene, m, nullptr, nullptr, 0);
  }

  // A parameter word has 32 bits, so the record's address must fit in 32 bits for this cast to
  // give the same pointer back.
  static const building_instance_record* record_of(const added& a) {
    const uint32_t word = mesh_params_get(a.block, building_facade_params().instance_record);
    return reinterpret_cast<const building_instance_record*>(static_cast<uintptr_t>(word));
  }
  // The list holds pairs of start and count, and a -1 where a start would be ends it. The result
  // leaves out the -1, so its size is twice the number of ranges.
  static std::vector<int32_t> ranges_of(const added& a) {
    const uint32_t word = mesh_params_get(a.block, building_facade_params().draw_ranges);
    const auto* r = reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(word));
    std::vector<int32_t> out;
    for (int i = 0; r[i] != -1; i += 2) out.insert(out.end(), {r[i], r[i + 1]});
    return out;
  }
  // Tells quad instances from near cells by their flags. The pointers lead into adds, so they hold
  // only until the next submit or clear.
  std::vector<const added*> quads() const {
    std::vector<const added*> out;
    for (const added& a : adds)
      if (a.flags == 0x01000042u) out.push_back(&a);
    return out;
  }
};

TEST_F(facades_test, OnlyTheFacesTurnedToTheEyeAreDrawn) {
  struct facing_case {
    vector3d eye;
    float yaw;
    std::set<uint32_t> faces;
  };
  // The box reaches 25 to each side and 50 up. From (100, 200, 100) the eye is beyond the +x wall
  // (face 0), the +z wall (face 1) and the roof (face 4). At x = 24 it is inside the box and sees
  // nothing, and at x = 25 its distance to the wall is zero, which does not count as facing. A
  // quarter turn brings face 3, the -z wall, round to the +x side.
  const facing_case cases[] = {
      {{100, 10, 0}, 0.0f, {0}},
      {{0, 200, 0}, 0.0f, {4}},
      {{100, 200, 100}, 0.0f, {0, 1, 4}},
      {{24, 10, 0}, 0.0f, {}},
      {{25, 10, 0}, 0.0f, {}},  // on the +x wall's plane
      {{100, 10, 0}, std::numbers::pi_v<float> / 2, {3}},
  };
  for (const facing_case& c : cases) {
    building_lego_desc d;
    d.depth = d.width = d.height = 20;  // hx = hz = 25, h = 50
    d.yaw = c.yaw;
    std::vector<uint8_t> lego = building_lego_writer(d);
    adds.clear();
    look(c.eye, vector3d(0, 0, 1));
    submit(lego);
    // A set, because one face may add many near cells as well as a quad instance, all with the
    // same face number.
    std::set<uint32_t> faces;
    for (const added& a : adds) faces.insert(record_of(a)->face);
    EXPECT_EQ(faces, c.faces) << c.eye.x << " " << c.eye.y << " " << c.eye.z << " yaw " << c.yaw;
  }
}

// A face is culled by a plane only when all four of its corners lie
// outside it: a corner exactly on the plane keeps it, the next float past
// drops it, whether the plane cuts across the face or runs along its edge.
TEST_F(facades_test, APlaneCullsAFaceOnlyWithAllItsCornersOutside) {
  struct plane_case {
    const char* what;
    vector4 plane;  // outside where a x + b y + c z < d
    bool drawn;
  };
  const float past = std::nextafter(25.0f, 30.0f);
  // The wall lies at x = 25, with z from -25 to 25 and y from 0 to 50. For the slanted plane the
  // corner at x = 25, y = 50 gives 15 + 40 = 55: a d of 55 leaves that corner on the plane and
  // keeps the wall, while 55.01 puts all four corners outside.
  const plane_case cases[] = {
      {"corners on it", {1, 0, 0, 25}, true},
      {"one float past", {1, 0, 0, past}, false},
      {"well past", {1, 0, 0, 25.5f}, false},
      {"far behind", {1, 0, 0, -1000}, true},
      {"cutting across", {0, 0, 1, 0}, true},
      {"along the edge", {0, 0, 1, 25}, true},
      {"along, one float past", {0, 0, 1, past}, false},
      {"slanted through a corner", {0.6f, 0.8f, 0, 0.6f * 25 + 0.8f * 50}, true},
      {"slanted, clear of the box", {0.6f, 0.8f, 0, 0.6f * 25 + 0.8f * 50 + 0.01f}, false},
  };
  for (const plane_case& c : cases) {
    building_lego_desc d;
    d.depth = d.width = d.height = 20;  // hx = hz = 25, h = 50
    d.face_mask = 1u;                   // the +x wall only
    std::vector<uint8_t> lego = building_lego_writer(d);
    adds.clear();
    look(vector3d(300, 10, 0), vector3d(-1, 0, 0));
    scene.frustum[1] = c.plane;
    submit(lego);
    // With this plane the test reads 0 < -1, which is false for any point, so it stops culling
    // before the next case.
    scene.frustum[1] = vector4(0, 0, 0, -1);
    EXPECT_EQ(!adds.empty(), c.drawn) << c.what;
  }
}

// The region's checked parameters reach the quad instance; a region
// without them leaves the parameter clear.
TEST_F(facades_test, TheRegionsBuildingLodParametersReachTheQuadInstance) {
  building_lod_param_desc pd;
  pd.layers.resize(2);
  std::vector<uint8_t> param_bytes = building_lod_param_writer(pd);
  static building_lod_horizon horizon;
  building_lod_horizon_build(horizon, building_lod_param_check(param_bytes.data(), param_bytes.size(), "r"));
  ASSERT_NE(horizon.param, nullptr);
  // The hook is a plain function pointer, so the lambda may not capture; it reaches current and
  // asked because they are static.
  static const building_lod_horizon* current = nullptr;
  auto* saved_hook = building_region_lod_param;
  alignas(16) static uint8_t region_storage[16];
  // Only the address serves, to show that the region given to the submit is the one the hook is
  // asked about. There is no region object behind it, so nothing may read through this pointer.
  auto* the_region = reinterpret_cast<region*>(region_storage);
  static region* asked = nullptr;
  building_region_lod_param = [](region* r) { return asked = r, current; };
  building_lego_desc d;
  d.face_mask = 1u << 3;
  d.width = 6, d.height = 10, d.depth = 4;
  d.radius = 3.5f;
  std::vector<uint8_t> lego = building_lego_writer(d);
  look(vector3d(0, 10, -200), vector3d(0, 0, 1));
  for (bool has : {true, false}) {
    current = has ? &horizon : nullptr;
    adds.clear();
    matrix4x4 m;
    building_lego_matrix(lego.data(), m);
    building_lego_submit(lego.data(), &scene, m, nullptr, the_region, 0);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(asked, the_region);
    const uint32_t id = building_facade_params().building_lod;
    // Without a horizon the parameter must be absent, not present with a null value.
    ASSERT_EQ(mesh_params_has(adds[0].block, id), has);
    if (has) {
      EXPECT_EQ(mesh_params_get(adds[0].block, id), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(current)));
    }
  }
  building_region_lod_param = saved_hook;
}

TEST_F(facades_test, DisabledOrCulledFacesAddNothing) {
  building_lego_desc d;
  d.depth = d.width = d.height = 20;
  d.face_mask = 0;
  std::vector<uint8_t> lego = building_lego_writer(d);
  // From here the walls 0 and 1 and the roof would be drawn, so the empty result comes from the
  // mask alone.
  look(vector3d(100, 200, 100), vector3d(0, 0, 1));
  submit(lego);
  EXPECT_TRUE(adds.empty());
  // Every corner of the box outside one plane.
  d.face_mask = 0x1F;
  lego = building_lego_writer(d);
  // The largest x of the box is 25, far below 1000, so no face has a corner left inside.
  scene.frustum[4] = vector4(1, 0, 0, 1000);
  submit(lego);
  EXPECT_TRUE(adds.empty());
}

TEST_F(facades_test, BuildingsBeyondTheDrawDistanceAreSkipped) {
  building_lego_desc d;
  d.height = 2;  // h = 5
  std::vector<uint8_t> lego = building_lego_writer(d);
  // The camera looks away from the building, so distance alone decides here, not whether it is in
  // view.
  look(vector3d(605, 0, 0), vector3d(1, 0, 0));  // 605 - 5 = 600.0 still draws
  submit(lego);
  EXPECT_EQ(adds.size(), 1u);
  adds.clear();
  look(vector3d(std::nextafter(605.0f, 1000.0f), 0, 0), vector3d(1, 0, 0));
  submit(lego);
  EXPECT_TRUE(adds.empty());
}

TEST_F(facades_test, AWallAwayFromTheNearBandIsOneQuadInstanceOfColumnRanges) {
  struct wall_case {
    const char* what;
    vector3d forward;
    uint8_t first_rows[3];
    std::vector<int32_t> ranges;
  };
  // A column takes 6 * 61 = 366, and its rows sit at the end of it: with 5 rows it starts at 6 *
  // (61 - 5) = 336 and counts 6 * 5 = 30. The next columns add 366 each, giving 702 and 1068. In
  // the last case byte 0 skips 3 rows of the last column, so 1068 + 18 = 1086 with 12 left, byte 1
  // empties the middle column, and byte 2 leaves the first one whole.
  const wall_case cases[] = {
      {"far", {0, 0, 1}, {0, 0, 0}, {336, 30, 702, 30, 1068, 30}},
      {"behind", {0, 0, -1}, {0, 0, 0}, {336, 30, 702, 30, 1068, 30}},
      // Byte 0 is the last column; a byte of the row count or more empties it.
      {"first rows", {0, 0, 1}, {3, 5, 0}, {336, 30, 1086, 12}},
  };
  for (const wall_case& c : cases) {
    building_lego_desc d;
    d.id = -2;
    d.face_mask = 1u << 3;
    d.width = 6;    // 3 columns, hx = 7.5
    d.height = 10;  // 5 rows, h = 25
    d.depth = 4;    // hz = 5
    d.styles[3] = 9;
    std::memcpy(d.first_rows[3], c.first_rows, 3);
    d.radius = 3.5f;
    std::vector<uint8_t> lego = building_lego_writer(d);
    adds.clear();
    look(vector3d(0, 10, -200), c.forward);
    submit(lego);
    ASSERT_EQ(adds.size(), 1u) << c.what;
    const added& q = adds[0];
    EXPECT_EQ(q.mesh, set.styles[9].quad_mesh) << c.what;
    EXPECT_EQ(q.flags, 0x01000042u);
    EXPECT_EQ(std::vector<float>(q.scale, q.scale + 4), (std::vector<float>{5, 5, 5, 0}));
    EXPECT_EQ(ranges_of(q), c.ranges) << c.what;
    // The last row is the quad origin. Its y is the wall's top less a full column of 61 cells, 25
    // - 305 = -280, which puts the 5 real rows at the column's upper end.
    const float want[4][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {7.5f, -280, -5}};
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(q.matrix.m[r][k], want[r][k]) << c.what << " " << r << k;
    EXPECT_EQ(record_of(q)->id, -2);
    EXPECT_EQ(record_of(q)->face, 3u);
    // The box centre (0, 12.5, 0) less the origin (7.5, -280, -5) gives (-7.5, 292.5, 5); the
    // fourth value is the building's radius.
    const uint32_t word = mesh_params_get(q.block, building_facade_params().instance_sphere);
    const float* sphere = reinterpret_cast<const float*>(static_cast<uintptr_t>(word));
    // From the quad origin to the box centre at half height.
    EXPECT_EQ(std::vector<float>(sphere, sphere + 4), (std::vector<float>{-7.5f, 292.5f, 5.0f, 3.5f}));
    EXPECT_EQ(q.lock_count, 1u);
  }
  EXPECT_EQ(render_list_lock.count, 0u);
}

TEST_F(facades_test, CellsInTheNearBandGetDetailedMeshesAndTheRestAQuadRange) {
  building_lego_desc d;
  d.face_mask = 1u << 3;
  d.width = 2;    // one column, hx = 2.5
  d.height = 24;  // 12 rows
  d.depth = 4;    // hz = 5
  std::vector<uint8_t> lego = building_lego_writer(d);
  // Looking straight up from 2.3 above the wall's base: row 10's centre is
  // at 52.5, but its test point half a unit lower sits at depth 49.7.
  look(vector3d(0, 2.3f, -6), vector3d(0, 1, 0));
  submit(lego);
  std::vector<const added*> near;
  for (const added& a : adds)
    if (a.flags == 0x00004000u) near.push_back(&a);
  // Rows 0 to 10 are near. Row 0 counts too, although its test point at y = 2 lies 0.3 behind the
  // eye, so the band reaches a little behind the camera.
  ASSERT_EQ(near.size(), 11u);
  for (const added* a : near) EXPECT_EQ(a->mesh, set.styles[0].mid_mesh);
  EXPECT_EQ(near.back()->matrix.m[3][0], 0.0f);
  EXPECT_EQ(near.back()->matrix.m[3][1], 52.5f);
  EXPECT_EQ(near.back()->matrix.m[3][2], -5.0f);
  // Near cells and the quad instance share the face's record.
  ASSERT_EQ(quads().size(), 1u);
  EXPECT_EQ(record_of(*near[0]), record_of(*quads()[0]));
  // Only row 11 is left for the quad. It is the last cell of the column, so the range starts at 6
  // * 60 = 360 and covers 6.
  EXPECT_EQ(ranges_of(*quads()[0]), (std::vector<int32_t>{360, 6}));
}

TEST_F(facades_test, TheTopRowOfANearFaceUsesTheTopMesh) {
  building_lego_desc d;
  d.face_mask = 1u << 3;
  d.width = 2;
  d.height = 4;  // 2 rows, both near
  std::vector<uint8_t> lego = building_lego_writer(d);
  look(vector3d(0, 2, -10), vector3d(0, 0, 1));
  submit(lego);
  ASSERT_EQ(adds.size(), 2u);  // no far rows: no quad instance
  // Rows are added from the bottom up, so the top mesh comes second.
  EXPECT_EQ(adds[0].mesh, set.styles[0].mid_mesh);
  EXPECT_EQ(adds[1].mesh, set.styles[0].top_mesh);
}

TEST_F(facades_test, AStyleWithoutMeshesAlternatesBetweenStylesZeroAndOne) {
  struct style_case {
    uint8_t style;
    uint32_t ticks;
    int want;  // -1: none
  };
  // Style 9 has meshes and is used as it is. The others fall back to style 0 for ticks 0 to 59 and
  // to style 1 for 60 to 119, and at 120 the cycle starts again. Style numbers as high as 255 have
  // to be answered in the same way.
  const style_case cases[] = {{9, 0, 9},     {40, 0, 0},    {40, 59, 0},  {40, 60, 1},
                              {40, 119, 1},  {40, 120, 0},  {64, 60, 1},  {255, 0, 0}};
  for (const style_case& c : cases) {
    const building_style_slot* s = building_face_style(set.styles, c.style, c.ticks);
    EXPECT_EQ(s, &set.styles[c.want]) << int(c.style) << " at " << c.ticks;
  }
  // When it is the turn of style 1 and that has no meshes either, the answer is null and not style
  // 0.
  set.styles[1] = building_style_slot{};
  EXPECT_EQ(building_face_style(set.styles, 40, 60), nullptr);
}

TEST_F(facades_test, OversizedFacesAreClampedToTheGridAndReportedOnce) {
  building_lego_desc d;
  d.face_mask = 1u << 1;
  d.width = 50;    // 25 columns
  d.height = 130;  // 65 rows
  d.depth = 2;
  std::vector<uint8_t> lego = building_lego_writer(d);
  // Two frames with the same building: the clamped ranges have to come out both times, the message
  // only once.
  for (int frame = 0; frame < 2; ++frame) {
    adds.clear();
    look(vector3d(0, 10, 500), vector3d(0, 0, 1));  // behind: whole quads
    submit(lego);
    ASSERT_EQ(quads().size(), 1u);
    const std::vector<int32_t> r = ranges_of(*quads()[0]);
    // 25 columns are cut to 20, which makes 40 numbers, and 65 rows to 61. A full column starts at
    // 0 and counts 366, and the last one starts at 366 * 19 = 6954.
    ASSERT_EQ(r.size(), 40u);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 6 * 61);
    EXPECT_EQ(r[38], 6 * 61 * 19);
  }
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(facades_test, ARefusedAllocationEndsTheBuildingAndLetsTheLockGo) {
  building_lego_desc d;
  d.depth = d.width = d.height = 20;
  std::vector<uint8_t> lego = building_lego_writer(d);
  look(vector3d(100, 200, 100), vector3d(0, 0, 1));
  alignas(16) static uint8_t tiny[64];
  // One arena has no room at all and one only 40 bytes. Since adds is not cleared between the two,
  // the check after the loop covers both.
  for (uint32_t size : {0u, 40u}) {
    ngl_frame_arena_set(tiny, size);
    submit(lego);
    EXPECT_EQ(render_list_lock.count, 0u) << size;
  }
  // Takes the small buffer away from the arena before the test ends.
  ngl_frame_arena_set(nullptr, 0);
  EXPECT_TRUE(adds.empty());
}

TEST_F(facades_test, TheRenderCachesTheRadiusAndLeavesTheVisitedBytesAlone) {
  building_lego_desc d;
  d.depth = d.width = d.height = 20;
  d.flags = 0x100;
  std::vector<uint8_t> lego = building_lego_writer(d);
  const std::vector<uint8_t> before = lego;
  // building_lego_render is handed no scene, so the fixture's scene has to be the current one
  // during the call.
  nglScene* previous = nglSetCurrentScene(&scene);
  look(vector3d(100, 10, 0), vector3d(0, 0, 1));
  building_lego_render(lego.data(), nullptr);
  nglSetCurrentScene(previous);
  EXPECT_FALSE(adds.empty());
  for (uint32_t i : {0u, 10u, 11u, 12u}) EXPECT_EQ(lego[i], before[i]) << i;
  for (uint32_t i = 124; i < 140; ++i) EXPECT_EQ(lego[i], before[i]) << i;
  float radius;
  uint32_t flags;
  std::memcpy(&radius, &lego[140], 4);
  std::memcpy(&flags, &lego[120], 4);
  // The root of 75, about 8.66, is the length of (5, 5, 5).
  EXPECT_FLOAT_EQ(radius, std::sqrt(75.0f));
  // The 0x100 given at the start must survive; the added 0x10 goes with the radius now stored at
  // byte 140.
  EXPECT_EQ(flags, 0x110u);
  // Cached: a second render keeps the stored value.
  const float kept = 1.25f;
  // A value the render would not compute for this building, so finding it again proves that the
  // radius was not worked out anew.
  std::memcpy(&lego[140], &kept, 4);
  building_lego_render(lego.data(), nullptr);
  std::memcpy(&radius, &lego[140], 4);
  EXPECT_EQ(radius, kept);
  EXPECT_EQ(render_list_lock.count, 0u);
}

}  // namespace
