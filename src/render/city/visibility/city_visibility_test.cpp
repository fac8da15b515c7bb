// The whole camera update and its job over a generated city: what a few
// cameras see (the districts in view, the occluder boxes and faces), every
// region mesh the job drops being out of view or hidden behind the frame's
// occluder faces, and spheres in front of and behind a building.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/passes/render_data_handover.h"
#include "render/city/render_setup.h"
#include "render/city/visibility/city_view_test_support.h"

namespace {

using namespace city_view_fixture;

// True when the segment from the eye to p passes through one of the frame's
// occluder quads (each taken as two triangles).
bool segment_blocked(const vector3d& eye, const vector3d& p) {
  const vector3d d(p.x - eye.x, p.y - eye.y, p.z - eye.z);
  for (uint32_t q = 0; q < g_occluder_quads.added; ++q) {
    const vector4* c = g_occluder_quads.quads[q];
    for (int t = 0; t < 2; ++t) {
      const vector4 &a = c[0], &b = c[t + 1], &e = c[t + 2];
      const vector3d e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(e.x - a.x, e.y - a.y, e.z - a.z);
      const vector3d h(d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x);
      const float det = e1.x * h.x + e1.y * h.y + e1.z * h.z;
      if (std::fabs(det) < 1e-12f) continue;
      const vector3d s(eye.x - a.x, eye.y - a.y, eye.z - a.z);
      const float u = (s.x * h.x + s.y * h.y + s.z * h.z) / det;
      if (u < 0.0f || u > 1.0f) continue;
      const vector3d k(s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x);
      const float v = (d.x * k.x + d.y * k.y + d.z * k.z) / det;
      if (v < 0.0f || u + v > 1.0f) continue;
      const float along = (e2.x * k.x + e2.y * k.y + e2.z * k.z) / det;
      if (along > 0.0f && along < 1.0f) return true;
    }
  }
  return false;
}

// A point of the sphere inside the view whose segment from the eye no
// occluder face blocks, among 400 spread through the sphere's box.
bool seen_somewhere(const vector3d& eye, float cx, float cy, float cz, float radius) {
  for (int k = 0; k < 400; ++k) {
    const vector3d p(cx + std::sin(k * 12.9898f) * 0.5f * radius, cy + std::sin(k * 78.233f) * 0.5f * radius,
                     cz + std::sin(k * 37.719f) * 0.5f * radius);
    if (sphere_in_view(p, 0.0f) && !segment_blocked(eye, p)) return true;
  }
  return false;
}

struct city_view {
  std::vector<uint32_t> regions;  // indices of the districts in view, sorted
  uint32_t occluder_boxes;
  uint32_t occluder_quads;
  uint32_t meshes_collected;
  uint32_t meshes_kept;
  uint32_t dropped_but_seen;  // region meshes the job dropped that a ray reaches
};

class CityVisibility : public ::testing::Test {
 protected:
  void SetUp() override {
    city_layout_desc desc;
    desc.columns = desc.rows = 6;
    desc.region_size = 100.0f;
    desc.plots_per_side = 3;
    desc.street = 6.0f;
    desc.min_height = 20.0f;
    desc.max_height = 60.0f;
    city = std::make_unique<memory_city>(desc);
    the_city = city.get();
    regions.emplace(region_records, region_answers());
    cameras.emplace(render_game, camera_answers());
    jobs_were = jobs_enabled;
    jobs_enabled = true;
    jq_init();
    jq_set_job_type_capacity(8);
    // The view's shape comes from the display's: a standard one here,
    // whatever display an earlier test in this process left.
    saved_mode = nglVideoMode;
    nglVideoMode.width = 640;
    nglVideoMode.height = 480;
    render_setup();
    ngl_reset_frame();
  }
  void TearDown() override {
    render_teardown();
    nglVideoMode = saved_mode;
    jq_shutdown();
    jobs_enabled = jobs_were;
    cameras.reset();
    regions.reset();
    the_city = nullptr;
  }

  city_view look(float x, float z, float height, float yaw, float pitch) {
    place_camera(x, z, height, yaw, pitch);
    camera_render_data_update(render_data_update_point, reinterpret_cast<camera*>(&camera_matrix));
    frame_render_data& d = *g_frame_render_data;
    const std::vector<region_mesh_record> collected(d.region_meshes.data, d.region_meshes.data + d.region_meshes.count);
    render_data_job_finish(d);
    city_view v;
    for (uint32_t i = 0; i < d.visible_regions.count; ++i)
      v.regions.push_back(static_cast<uint32_t>(of(d.visible_regions.data[i].reg) - city->regions.data()));
    std::sort(v.regions.begin(), v.regions.end());
    v.occluder_boxes = d.occluder_boxes.count;
    v.occluder_quads = occluder_quads_this_frame();
    v.meshes_collected = static_cast<uint32_t>(collected.size());
    v.meshes_kept = d.region_meshes.count;
    v.dropped_but_seen = 0;
    const vector3d eye(x, height, z);
    for (const region_mesh_record& r : collected) {
      const bool kept = std::any_of(d.region_meshes.data, d.region_meshes.data + d.region_meshes.count,
                                    [&](const region_mesh_record& k) { return k.mesh == r.mesh; });
      const auto* m = static_cast<const nglMesh*>(r.mesh);
      if (!kept && seen_somewhere(eye, m->sphere.x, m->sphere.y, m->sphere.z, m->sphere.w)) ++v.dropped_but_seen;
    }
    ngl_reset_frame();
    return v;
  }

  std::unique_ptr<memory_city> city;
  std::optional<scoped_install<region_record_services>> regions;
  std::optional<scoped_install<render_game_services>> cameras;
  bool jobs_were = false;
  ngl_video_mode saved_mode{};
};

TEST_F(CityVisibility, WhatAFewCamerasSeeAndNothingDroppedIsInSight) {
  struct camera_case {
    const char* name;
    float x, z, height, yaw, pitch;
    std::vector<uint32_t> regions;
    uint32_t occluder_boxes, occluder_quads;
  };
  const float pi = 3.14159265f;
  const camera_case cases[] = {
      // Along the city's south edge at street level: the region pass keeps
      // the 20 districts that the 800-unit outline of the view covers (the
      // districts' boxes reach half a unit past their cells, which brings
      // district 21's corner inside it).
      {"down the first street, east", 3.0f, 3.0f, 2.0f, 0.0f, 0.0f,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 21, 22, 23, 29}, 15, 16},
      // From above the middle, the four by four districts north-east of it.
      {"over the middle, looking down north-east", 300.0f, 300.0f, 120.0f, pi / 4, -0.8f,
       {14, 15, 16, 17, 20, 21, 22, 23, 26, 27, 28, 29, 32, 33, 34, 35}, 25, 28},
      // Out of the city: only the corner district, which the outline's point
      // behind the eye still reaches; its one occluder box offers no face.
      {"at the south-west corner, looking out of the city", 10.0f, 10.0f, 30.0f, pi + pi / 4, 0.0f, {0}, 1, 0},
  };
  for (const camera_case& c : cases) {
    const city_view v = look(c.x, c.z, c.height, c.yaw, c.pitch);
    EXPECT_EQ(v.regions, c.regions) << c.name;
    EXPECT_EQ(v.occluder_boxes, c.occluder_boxes) << c.name;
    EXPECT_EQ(v.occluder_quads, c.occluder_quads) << c.name;
    EXPECT_LE(v.meshes_kept, v.meshes_collected) << c.name;
    EXPECT_EQ(v.dropped_but_seen, 0u) << c.name;
  }
}

TEST_F(CityVisibility, ASphereBeforeABuildingShowsAndOneBehindItIsHidden) {
  // The tallest building of the first district, seen from 30 units west of
  // its west face at street height.
  const city_region_layout& first = city->layout.regions[0];
  const city_building& b = *std::max_element(first.buildings.begin(), first.buildings.end(),
                                             [](const city_building& x, const city_building& y) {
                                               return x.half_extents[1] < y.half_extents[1];
                                             });
  const float west = b.centre[0] - b.half_extents[0];
  look(west - 30.0f, b.centre[2], 2.0f, 0.0f, 0.0f);
  EXPECT_FALSE(is_sphere_culled(vector3d(west - 10.0f, 2.0f, b.centre[2]), 1.0f));
  EXPECT_TRUE(is_sphere_culled(vector3d(b.centre[0] + b.half_extents[0] + 10.0f, 2.0f, b.centre[2]), 1.0f));
}

}  // namespace
