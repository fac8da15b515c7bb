/*
 * Checks the render data job in three ways: with a fake lego step, without a step, and through the
 * job queue's workers. The fixture builds one wall and a few sections around it, so the surviving
 * counts can be worked out by hand. Occluder results land in globals while the thinned lists come
 * back through the shared descriptor, so the cases inspect both. Those globals and the step
 * pointer outlive a case, which is why set-up and tear-down both reset them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_type.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/occlusion/occlusion_test_support.h"
#include "render/city/render_data/render_data_descriptor.h"

namespace {

using namespace occlusion_test;

// What the lego step saw when the job called it.
struct lego_step_view {
  int calls = 0;
  uint32_t region_meshes = 0;
  uint32_t occluder_quads = 0;
  float grid_cell = 0.0f;
};
lego_step_view seen;

// Records the state halfway through the job, then writes counts 7 and 3, which differ from the
// fixture's zeros. Finding them in the shared descriptor afterwards proves that a step's edits
// survive the copy back.
void fake_lego_step(render_data_descriptor& d) {
  ++seen.calls;
  seen.region_meshes = d.region_meshes.count;
  seen.occluder_quads = g_occluder_quads.added;
  // Row 8, column 8 of the 16-wide grid, a cell the wall covers; the wall's centre at 30 less its
  // half depth of 1 gives the expected 29.
  seen.grid_cell = g_occlusion_grid.cells[8 * 16 + 8];
  d.sphere_legos.count = 7;
  d.box_legos.count = 3;
}

class render_data_job_test : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_state();
    // Whatever step a render set-up earlier in the process installed, these
    // cases start without one.
    render_data_lego_step = nullptr;
    seen = lego_step_view{};
    shared = plain_descriptor();
    // A wall across the view at depth 30 (its near face at 29).
    boxes.push_back(occluder_box_record{vector4(0, 0, 30, 0), vector4(100, 0, 0, 0), vector4(0, 100, 0, 0),
                                        vector4(0, 0, 1, 0)});
    // The descriptor borrows the vector's storage, so boxes must not grow after this.
    shared.occluder_boxes = {boxes.data(), 1};
    // Sections in front of the wall and behind it.
    for (uint32_t i = 0; i < 3; ++i) meshes[i] = region_mesh_record{i, nullptr, spheres[i], nullptr};
    shared.region_meshes = {meshes, 3};
    shared.lod_records = {lods, 1};
    // The record takes the sphere at depth 100, behind the wall, so thinning should bring this
    // list from one to none.
    lods[0] = lod_record{0, 0, nullptr, spheres[1], 0, 0, 0, 0};
    // A count of 5 over null data: the job has to carry this list through without reading its
    // elements.
    shared.shadow_lod_records = {nullptr, 5};
    shared.sphere_legos = {nullptr, 0, 16};
    shared.box_legos = {nullptr, 0, 16};
    // Marker values in the reserved words show that the copy back returns fields the steps have no
    // business with.
    shared.reserved0[0] = 0xA5A5A5A5u;
    shared.reserved1 = 0x5A5A5A5Au;
  }
  void TearDown() override {
    render_data_lego_step = nullptr;
    clear_state();
  }

  // Calls the job function directly on the test's thread, with the same payload layout that a
  // queued job uses.
  void run_job() {
    jq_job job = {};
    job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&shared));
    render_data_job(&job);
  }

  render_data_descriptor shared;
  std::vector<occluder_box_record> boxes;
  float spheres[3][4] = {{0, 0, 10, 1}, {0, 0, 100, 1}, {5, 5, 20, 1}};
  region_mesh_record meshes[3];
  lod_record lods[1];
};

TEST_F(render_data_job_test, the_job_builds_the_occluders_picks_legos_then_thins_and_writes_its_copy_back) {
  render_data_lego_step = fake_lego_step;
  platform::call_log_clear();
  run_job();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.region_meshes, 3u);  // the legos come before the thinning
  EXPECT_EQ(seen.occluder_quads, 1u);
  EXPECT_NEAR(seen.grid_cell, 29.0f, 1e-3f);
  EXPECT_EQ(shared.region_meshes.count, 2u);  // the section behind the wall is gone
  // Survivors are packed to the front of the caller's own array: of indices 0, 1 and 2, the middle
  // one goes and 2 moves into slot 1.
  EXPECT_EQ(meshes[1].mesh_index, 2u);
  EXPECT_EQ(shared.lod_records.count, 0u);
  EXPECT_EQ(shared.sphere_legos.count, 7u);
  EXPECT_EQ(shared.box_legos.count, 3u);
  EXPECT_EQ(shared.shadow_lod_records.count, 5u);
  EXPECT_EQ(shared.reserved0[0], 0xA5A5A5A5u);
  EXPECT_EQ(shared.reserved1, 0x5A5A5A5Au);
  EXPECT_EQ(shared.occluder_planes, g_occluder_tree.planes);
  EXPECT_EQ(shared.occluder_quads, &g_occluder_quads.quads[0][0]);
  std::vector<std::string> opened;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.call == "D3DPERF_BeginEvent") opened.push_back(r.args.substr(11, r.args.find(" -> ") - 11));
  EXPECT_EQ(opened, (std::vector<std::string>{"build_render_data_occluders", "_build_tree", "sort_floats",
                                              "analyze_tree", "build_grid", "occlude_region_sections",
                                              "occlude_lowlod_sections"}));
}

TEST_F(render_data_job_test, without_a_lego_step_the_lego_lists_keep_their_counts) {
  shared.sphere_legos.count = 2;
  run_job();
  EXPECT_EQ(shared.sphere_legos.count, 2u);
  EXPECT_EQ(shared.box_legos.count, 0u);
  EXPECT_EQ(shared.region_meshes.count, 2u);
}

TEST_F(render_data_job_test, the_job_run_by_the_queues_workers_leaves_what_it_leaves_run_inline) {
  // Thinning rearranges the meshes array in place, so restoring the descriptor alone would hand
  // the next run an already thinned list.
  const region_mesh_record submitted[3] = {meshes[0], meshes[1], meshes[2]};
  const render_data_descriptor before = shared;
  run_job();
  const render_data_descriptor inline_result = shared;
  const occlusion_grid inline_grid = g_occlusion_grid;
  const uint32_t inline_planes = g_occluder_tree.plane_count, inline_nodes = g_occluder_tree.node_count;

  const bool saved_jobs_enabled = jobs_enabled;
  jq_init();
  jq_set_job_capacity(64);
  jq_set_job_type_capacity(8);
  jq_set_worker_count(2);
  jobs_enabled = true;
  job_type type{"render_data_async_render_module", render_data_job};
  type.register_type();
  ASSERT_TRUE(type.registered());
  // Repeated rounds give the two workers different timings; each starts from cleared globals and
  // the original input, so one round cannot pass on another's leftovers.
  for (int round = 0; round < 20; ++round) {
    clear_state();
    for (int i = 0; i < 3; ++i) meshes[i] = submitted[i];
    shared = before;
    jq_job job = {};
    job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&shared));
    type.submit(job, jq_priority_high);
    // The worker writes to shared until it finishes, so nothing may be compared before this
    // returns.
    type.wait(true, true);
    ASSERT_EQ(std::memcmp(&shared, &inline_result, sizeof shared), 0) << round;
    ASSERT_EQ(std::memcmp(&g_occlusion_grid, &inline_grid, sizeof inline_grid), 0) << round;
    ASSERT_EQ(g_occluder_tree.plane_count, inline_planes);
    ASSERT_EQ(g_occluder_tree.node_count, inline_nodes);
  }
  type.unregister_type();
  jq_stop();
  jq_shutdown();
  jobs_enabled = saved_jobs_enabled;
}

}  // namespace
