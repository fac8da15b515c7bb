/*
 * Exercises the choice and drawing of static legos from single records up to the whole job. Maps
 * built by the collision writer are fixed up in memory, a view with optional occluder walls is
 * set, and records are then handed to a visitor directly or reached through the job's walk. The
 * fixture points the global frame lists at its own member, so picks can be read back from there,
 * and the view has to be set before a record is visited. Picks carry a byte offset and a region,
 * which the late draw resolves again through substituted region services.
 */
#include "render/city/legos/render_legos.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "physics/collision/subdivision/subdivision_walk.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/legos/lego_draw.h"
#include "common/call_log.h"
#include "fixtures/physics_data/collision_writers.h"
#include "fixtures/support/debug_capture.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "render/city/occlusion/occluder_selection.h"
#include "render/city/occlusion/occlusion_test_support.h"
#include "render/city/render_data/render_data_descriptor.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

// Made-up addresses that only tell two regions apart. The visitor stores the pointer in its picks
// and the services installed below compare it, so neither needs a real region behind it.
region* const region_a = reinterpret_cast<region*>(0x1000);
region* const region_b = reinterpret_cast<region*>(0x2000);

// A lego map from the writer, fixed up in place as a district binding does;
// sphere legos then get their mesh.
struct lego_map_fixture {
  explicit lego_map_fixture(const lego_map_desc& desc) {
    // The resource is the writer's image past its 16-byte header.
    const std::vector<uint8_t> image = lego_map_write(desc);
    const uint32_t size = static_cast<uint32_t>(image.size()) - collision_image_root;
    // The division rounds down, so one more element makes room for the remaining bytes. The fix-up
    // leaves the map holding addresses, so the storage must not be resized or moved afterwards.
    storage.resize(size / sizeof(vector4) + 1);
    std::memcpy(storage.data(), image.data() + collision_image_root, size);
    debug_capture report;
    EXPECT_TRUE(lego_map_fix_up(storage.data(), size)) << debug_capture::text();
  }
  const lego_map_root_node* map() const { return reinterpret_cast<const lego_map_root_node*>(storage.data()); }
  // Ids run through the spheres first and then the boxes, as the records lie in memory. With one
  // sphere, id 1 is the first box, at lego_small_bytes, and id 4 lies three large records further
  // on.
  uint8_t* record(uint32_t id) const {
    auto* base = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(map()->legos));
    return id < map()->small_count ? base + lego_small_bytes * id
                                   : base + lego_small_bytes * map()->small_count +
                                         lego_large_bytes * (id - map()->small_count);
  }
  uint32_t offset(uint32_t id) const {
    return static_cast<uint32_t>(record(id) - reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(map()->legos)));
  }
  // The record holds the mesh as a 32-bit word, not as an owner, so the mesh must outlive the
  // visits. A null mesh is allowed and makes the visit return before any fade or cull test.
  void give_mesh(uint32_t id, nglMesh* mesh) const {
    const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mesh));
    std::memcpy(record(id) + lego_render_object_at, &word, 4);
  }

  std::vector<vector4> storage;
};

// The radius only goes into the record: the visit takes its radius from the mesh's bounding sphere
// plus 0.5, so tests of fading or culling must set the mesh instead.
sphere_lego_desc sphere_at(float x, float y, float z, float radius = 1.0f) {
  sphere_lego_desc s;
  s.position = vector3d(x, y, z);
  s.radius = radius;
  return s;
}

// Sizes are in steps, 2.5 units across and 5 units in height, centred on the position. Sizes 8, 4,
// 8 thus give a cube reaching 10 units from its centre along each axis.
box_lego_desc box_at(float x, float y, float z, uint8_t across_x, uint8_t height, uint8_t across_z, float yaw = 0) {
  box_lego_desc b;
  b.b = across_x, b.c = height, b.a = across_z;
  b.yaw = yaw;
  b.position = vector3d(x, y, z);
  return b;
}

// The frame's lists and an occlusion state for a view from `eye` along +z,
// 45 degrees to each side, with the given occluder boxes.
class legos : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_step = render_data_lego_step;
    render_legos_setup();
    saved = g_frame_render_data;
    g_frame_render_data = &lists;
    occlusion_test::clear_state();
  }
  // The lists die with the fixture, so the global pointer must not keep pointing at them.
  void TearDown() override {
    g_frame_render_data = saved;
    render_data_lego_step = saved_step;
  }

  // Replaces the whole descriptor, so pyramid and visible regions must be set after this call. It
  // leaves the frame lists as they are.
  void view_from(float x, float y, float z, std::vector<occluder_box_record> boxes = {}) {
    d = occlusion_test::plain_descriptor();
    const float eye[3] = {x, y, z};
    occlusion_test::set_view(d, eye, occlusion_test::straight_ahead(), 1.0f, 1.0f);
    // The descriptor only points at the boxes; the member keeps them alive for as long as the view
    // is used.
    occluders = std::move(boxes);
    d.occluder_boxes = {occluders.data(), static_cast<uint32_t>(occluders.size())};
    build_render_data_occluders(d);
  }

  frame_render_data lists;
  frame_render_data* saved = nullptr;
  void (*saved_step)(render_data_descriptor&) = nullptr;
  render_data_descriptor d{};
  std::vector<occluder_box_record> occluders;
};

// A wall across the view at depth 100, 400 units wide and high.
occluder_box_record wall_at_100() {
  // The axes are half extents, so the wall fills z 99 to 101. Seen from the origin it reaches 200
  // units aside at depth 99, more than the 99 the view spans there, and so covers the whole view.
  occluder_box_record w;
  w.centre = vector4(0, 0, 100, 0);
  w.axis_a = vector4(200, 0, 0, 0);
  w.axis_b = vector4(0, 200, 0, 0);
  w.axis_c = vector4(0, 0, 1, 0);
  return w;
}

TEST(LegoBoxTransform, TurnsAboutTheVerticalAxisAndStandsAtThePosition) {
  const float quarter = 1.5707964f;
  box_lego_shape shape{1, 1, 1, quarter, vector3d(10, 20, 30)};
  matrix4x4 t;
  lego_box_transform(t, shape);
  // The cosine of the rounded quarter turn is a tiny non-zero number, which a float comparison
  // against a literal 0 would reject, so the expected rows use the same functions.
  const float expected[4][4] = {{std::cos(quarter), 0, std::sin(quarter), 0},
                                {0, 1, 0, 0},
                                {-std::sin(quarter), 0, std::cos(quarter), 0},
                                {10, 20, 30, 0}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(t.m[r][c], expected[r][c]) << r << "," << c;
}

TEST_F(legos, SphereLegosFadeBetweenFortyAndFiftyRadiiAndLargeOnesNever) {
  nglMesh small{}, large{};
  small.sphere.w = 10.0f;  // r = 10.5
  large.sphere.w = 19.5f;  // r = 20: not small
  struct case_ {
    nglMesh* mesh;
    float distance;
    bool listed;
    float fade;
  };
  // Fade is (distance / r - 50) * -0.1, clamped to 0..1. For r = 10.5, 472.5 units are 45 radii
  // and give 0.5; 524 units give 0.0095, which times 255 is still 2 and so is listed; 525 units
  // give 0 and are dropped. At r = 20 the small-lego branch is not entered, so even 30000 units,
  // past small_lego_reach, keep fade 1.
  const case_ cases[] = {
      {&small, 420.0f, true, 1.0f},  {&small, 300.0f, true, 1.0f},   {&small, 472.5f, true, 0.5f},
      {&small, 524.0f, true, 0.0095238f}, {&small, 525.0f, false, 0}, {&small, 900.0f, false, 0},
      {&large, 1000.0f, true, 1.0f}, {&large, 30000.0f, true, 1.0f}, {nullptr, 10.0f, false, 0},
  };
  lego_map_fixture legos({{sphere_at(0, 0, 0)}, {}});
  for (const case_& c : cases) {
    view_from(0, 0, -c.distance);
    // The visitor only appends, so the previous case's pick has to go first.
    lists.sphere_legos.count = 0;
    legos.give_mesh(0, c.mesh);
    rd_build_render_legos_visitor visitor(region_a, &d, legos.map());
    sphere_lego_visit(visitor, legos.record(0), 0);
    ASSERT_EQ(lists.sphere_legos.count, c.listed ? 1u : 0u) << c.distance;
    if (c.listed) {
      EXPECT_EQ(lists.sphere_legos.data[0].reg, region_a);
      EXPECT_NEAR(lists.sphere_legos.data[0].fade, c.fade, 1e-5f) << c.distance;
    }
  }
}

TEST_F(legos, SphereLegosOutsideTheViewOrHiddenAreNotListed) {
  nglMesh mesh{};
  mesh.sphere.w = 5.0f;
  view_from(0, 0, 0, {wall_at_100()});
  // With r = 5.5 even the farthest sphere, at 200 units, is about 36 radii away and has not begun
  // to fade. A missing pick therefore comes from culling, not from the fade.
  lego_map_fixture legos({{sphere_at(0, 0, 50), sphere_at(0, 0, -50), sphere_at(0, 0, 200)}, {}});
  rd_build_render_legos_visitor visitor(region_b, &d, legos.map());
  for (uint32_t i = 0; i < 3; ++i) {
    legos.give_mesh(i, &mesh);
    visitor.visit(legos.record(i));
  }
  ASSERT_EQ(lists.sphere_legos.count, 1u);  // behind the eye, and behind the wall, are dropped
  EXPECT_EQ(lists.sphere_legos.data[0].offset, 0u);
  EXPECT_EQ(lists.sphere_legos.data[0].reg, region_b);
}

TEST_F(legos, ABuildingIsListedOnceWhenAFaceTurnedToTheEyeIsSeen) {
  view_from(0, 0, 0, {wall_at_100()});
  lego_map_fixture legos({{sphere_at(0, 0, 0)},
                          {box_at(0, 0, 50, 8, 4, 8),        // in front of the wall
                           box_at(0, 0, 300, 8, 4, 8),       // wholly behind it
                           box_at(300, 0, 50, 8, 4, 8),      // beside the view
                           box_at(30, 0, 60, 8, 4, 8, 0.7f)}});
  rd_build_render_legos_visitor visitor(region_a, &d, legos.map());
  // Id 0 is the sphere, so the boxes start at 1. The turned box shows the eye two faces, yet gives
  // one pick because the visit returns at the first visible face.
  for (uint32_t id = 1; id <= 4; ++id) {
    legos.record(id)[0] |= 0x80;  // the kind's top bit is a flag, not part of the kind
    visitor.visit(legos.record(id));
  }
  ASSERT_EQ(lists.box_legos.count, 2u);
  EXPECT_EQ(lists.box_legos.data[0].offset, legos.offset(1));
  EXPECT_EQ(lists.box_legos.data[1].offset, legos.offset(4));
  EXPECT_EQ(lists.box_legos.data[0].reg, region_a);
  EXPECT_EQ(lists.sphere_legos.count, 0u);
}

TEST_F(legos, ABuildingAHairInsideASideOfTheViewIsListedAndOneJustOutsideIsNot) {
  view_from(0, 0, 0);
  // Boxes 10 units across x and z at depth 45 to 55 beside the view's side
  // x = z: the first reaches 0.02 units past it at its far corner, the
  // second stops 1 unit short of it.
  lego_map_fixture legos({{sphere_at(0, 0, 0)}, {box_at(59.98f, 0, 50, 4, 4, 4), box_at(61.0f, 0, 50, 4, 4, 4)}});
  rd_build_render_legos_visitor visitor(region_a, &d, legos.map());
  visitor.visit(legos.record(1));
  visitor.visit(legos.record(2));
  ASSERT_EQ(lists.box_legos.count, 1u);
  EXPECT_EQ(lists.box_legos.data[0].offset, legos.offset(1));
}

// The descriptor's view pyramid for the view of view_from, 10 units above
// the ground.
void set_pyramid(render_data_descriptor& d) {
  const vector4 eye(d.camera.m[3][0], d.camera.m[3][1], d.camera.m[3][2], 1.0f);
  // Puts each corner (±k, ±k, k) at distance 1 from the eye, on the 45-degree edges of the view.
  const float k = 1.0f / std::sqrt(3.0f);
  const float corner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  d.view_pyramid[0] = eye;
  for (int i = 0; i < 4; ++i)
    d.view_pyramid[i + 1] = vector4(eye.x + corner[i][0] * k, eye.y + corner[i][1] * k, eye.z + k, 1.0f);
  d.view_pyramid_count = 5;
  // The lego step subtracts this from the eye's height, so an eye at y = 10 puts the ground at 0.
  d.height_above_ground = 10.0f;
  d.lego_reach = 12500.0f;
}

TEST_F(legos, TheLegoStepWalksEachVisibleRegionsMapUnderTheViewPolygon) {
  nglMesh mesh{};
  mesh.sphere.w = 5.0f;  // r = 5.5: both listed spheres lie within 40 radii
  view_from(0, 10, 0);
  set_pyramid(d);
  lego_map_desc desc;
  desc.spheres = {sphere_at(20, 0, 80), sphere_at(0, 0, -90)};  // the second lies behind the eye
  desc.boxes = {box_at(0, 0, 100, 40, 4, 40)};  // 100 x 100: listed in many cells
  desc.min = vector3d(-200, 0, -200);
  desc.max = vector3d(200, 50, 200);
  lego_map_fixture first(desc), second(lego_map_desc{{sphere_at(-30, 0, 150)}, {}});
  for (uint32_t id : {0u, 1u}) first.give_mesh(id, &mesh);
  second.give_mesh(0, &mesh);
  // The middle entry has no render data and must be skipped without ending the loop over the
  // regions.
  visible_region_record visible[3] = {
      {region_a, first.map(), {}}, {region_b, nullptr, {}}, {region_b, second.map(), {}}};
  d.visible_regions = {visible, 3};

  // Earlier tests may have logged the same marker; clearing lets the search below see this run
  // alone.
  platform::call_log_clear();
  render_data_job_run(d);
  bool marked = false;
  for (const platform::call_record& r : platform::call_log_snapshot())
    marked |= r.call == "D3DPERF_BeginEvent" && r.args.find("build_render_data_legos") != std::string::npos;
  EXPECT_TRUE(marked);

  ASSERT_EQ(lists.sphere_legos.count, 2u);
  // Both sphere picks have offset 0, each within its own map, so only the region tells them apart.
  // They follow the order of the visible regions.
  EXPECT_EQ(lists.sphere_legos.data[0].offset, first.offset(0));
  EXPECT_EQ(lists.sphere_legos.data[0].reg, region_a);
  EXPECT_EQ(lists.sphere_legos.data[1].offset, second.offset(0));
  EXPECT_EQ(lists.sphere_legos.data[1].reg, region_b);
  ASSERT_EQ(lists.box_legos.count, 1u);  // once, however many cells list it
  EXPECT_EQ(lists.box_legos.data[0].offset, first.offset(2));
  // The job's copy carries the picks back.
  EXPECT_EQ(d.sphere_legos.count, 2u);
  EXPECT_EQ(d.box_legos.count, 1u);
  // The descriptor shares the frame list's storage instead of holding a copy of the picks.
  EXPECT_EQ(d.box_legos.data, lists.box_legos.data);
}

TEST_F(legos, TheLegoStepSkipsRegionsWithoutAWalkableMapWithoutTakingASlot) {
  view_from(0, 10, 0);
  set_pyramid(d);
  lego_map_root_node not_fixed_up{};  // as a pack holds it before its district binds
  visible_region_record visible[3] = {{region_a, nullptr, {}}, {region_b, nullptr, {}}, {region_b, &not_fixed_up, {}}};
  d.visible_regions = {visible, 3};
  lists.sphere_legos.push_back({4, region_a, 1.0f});  // last frame's picks
  lists.box_legos.push_back({4, region_a});
  d.sphere_legos.count = 7;
  d.box_legos.count = 7;
  // A walk that began would show in a slot's stamp. The step must check the map before it begins a
  // visit, so the stamps have to stay equal.
  std::array<uint16_t, subdivision_slot_count> stamps;
  for (uint32_t s = 0; s < subdivision_slot_count; ++s) stamps[s] = subdivision_slot_stamp(s);
  build_render_data_legos(d);
  for (uint32_t s = 0; s < subdivision_slot_count; ++s) EXPECT_EQ(subdivision_slot_stamp(s), stamps[s]) << s;
  EXPECT_EQ(lists.sphere_legos.count, 0u);
  EXPECT_EQ(lists.box_legos.count, 0u);
  EXPECT_EQ(d.sphere_legos.count, 0u);
  EXPECT_EQ(d.box_legos.count, 0u);
}

// The service lambdas below capture nothing, so what they answer from has to live outside the
// test.
std::set<const region*> loaded_regions;
const void* render_data_of_regions = nullptr;

TEST_F(legos, TheLateDrawDrawsThePicksOfLoadedRegions) {
  lego_map_fixture legos({{sphere_at(0, 0, 0), sphere_at(1, 0, 0)}, {box_at(0, 0, 0, 1, 1, 1)}});
  // Both regions get the same map, which leaves the loaded check as the only reason for region_b's
  // picks to be passed over.
  render_data_of_regions = legos.map();
  loaded_regions = {region_a};
  region_record_services s = region_records();
  s.is_loaded = [](const region* r) { return loaded_regions.count(r) != 0; };
  s.render_data = [](const region*) { return render_data_of_regions; };
  scoped_install<region_record_services> install(region_records, s);

  lists.sphere_legos.push_back({legos.offset(0), region_a, 1.0f});
  lists.sphere_legos.push_back({legos.offset(1), region_b, 1.0f});  // not loaded
  lists.sphere_legos.push_back({legos.offset(1), region_a, 0.5f});
  lists.box_legos.push_back({legos.offset(2), region_a});
  lists.box_legos.push_back({legos.offset(2), region_b});
  // This offset equals the total size of two small records and one large one, the first value that
  // picked_record refuses.
  lists.box_legos.push_back({legos.offset(2) + lego_large_bytes, region_a});  // past the legos
  // The totals run since the process started, so the checks compare differences; the drawn count
  // covers the last run alone, here two spheres and one building.
  const uint32_t spheres = render_lego_draws_total(), buildings = lod_node_draws_total();
  lego_render();
  EXPECT_EQ(render_lego_draws_total() - spheres, 2u);
  EXPECT_EQ(lod_node_draws_total() - buildings, 1u);
  EXPECT_EQ(lego_render_drawn_count(), 3u);
}

TEST(RenderLegosSetup, HandsTheJobItsLegoStep) {
  void (*saved)(render_data_descriptor&) = render_data_lego_step;
  // Cleared first, so that a step installed earlier cannot make the check pass.
  render_data_lego_step = nullptr;
  render_legos_setup();
  EXPECT_EQ(render_data_lego_step, &build_render_data_legos);
  render_data_lego_step = saved;
}

}  // namespace
