// The crawl IK pass over the generated biped on a flat floor: spine bend,
// hand and foot targets, planting and the four limb solves, as the frame's
// hook runs it once per frame. The pass's walks are the surface field's own
// over the floor (one plane answering the closest-point query, gathered once
// as the frame's preparation does), with the field's cache warm after the
// first call as it is from frame to frame of a crawl; so the figure is the
// pass with its walks' field lookups and projections. Reported: microseconds
// per call (Time); against a 16.6 ms frame a call takes Time / 16600 of it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "anim/ik/crawl/crawl_ik_pass.h"
#include "anim/ik/crawl/crawl_ik_state.h"
#include "anim/ik/crawl/crawl_surface_probes.h"
#include "anim/ik/crawl/crawl_world_test_support.h"
#include "anim/ik/crawl/surface_field.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "entity/model/entity_math.h"
#include "entity_world_bench_scope.h"

namespace {

void forget_field() {
  crawl_ik_lock_guard lock;
  surface_distance_cache_trim(true);
}

void BM_crawl_ik_pass(benchmark::State& st) {
  entity_world_scope world;
  biped_rig_test::biped biped;
  conglomerate* g = biped.load();
  if (g == nullptr) {
    st.SkipWithError("the biped did not load");
    return;
  }
  crawl_ik_test::plane_world floor;
  const vector3d forward(0, 0, 1), up(0, 1, 0), position(0, 0.4f, 0);
  floor.add(up, {0, 0, 0});
  forget_field();
  matrix4x4 po;
  po.set_from_facing_up(forward, up, position);
  g->set_abs_po(po);
  crawl_surface_frame frame{position, up, forward, 0.4f, 0.4f, g};
  crawl_ik.surface = &frame;
  crawl_ik.crawler = g;
  crawl_ik.disabled = 0;
  crawl_ik.query = crawl_query_build(position, crawl_gather_radius, g);
  crawl_ik.previous_pose_valid = false;
  crawl_ik.surface_frame_matrix.set_from_facing_up(forward, up, {0, 0, 0});
  static const char* const ends[4] = {"BIP01 L HAND", "BIP01 R HAND", "BIP01 L FOOT", "BIP01 R FOOT"};
  for (int i = 0; i < 4; ++i) {
    matrix4x4 m;
    g->get_member_abs_po(biped.index_of(ends[i]), m);
    crawl_ik.current_pose.limb_world_positions[i] = po_position(m);
    crawl_ik.current_pose.limb_local_positions[i] = v3_sub(po_position(m), position);
  }
  crawl_ik.current_pose.floor_offset = 0.0f;
  const size_t bytes = g->bone_matrices.count * sizeof(matrix4x4);
  for (auto _ : st) {
    std::memcpy(crawl_ik.bone_buffer, g->bone_matrices.data, bytes);
    spin_lock_acquire(&crawl_ik.crawl_ik_lock);
    crawl_ik_job();
    benchmark::ClobberMemory();
  }
  als_game_source().list_free(&crawl_ik.query);
  forget_field();
  crawl_ik.surface = nullptr;
  crawl_ik.crawler = nullptr;
  biped.release();
}
BENCHMARK(BM_crawl_ik_pass)->Unit(benchmark::kMicrosecond);

}  // namespace
