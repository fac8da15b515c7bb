// One avoidance pass for 256 walking actors (four probe groups each: 12
// group lines and 3 predicted lines, against two gathered candidate sets)
// against the same 15 x 256 lines checked raw with line_info::check_collision
// (a fresh local query per line) through the same filters, in the same run.
// The actors stand in a 16 x 16 grid on the room floor, 3 units apart, each
// facing +z, between rows of pillars and with a ball obstacle ahead of every
// other actor, so many of the lines hit something.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/walking/ai_avoidance.h"
#include "bench_ratio.h"
#include "entity/actor/actor.h"
#include "entity_world_bench_scope.h"
#include "fixtures/crowd_kit/loco_rooms.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr int side = 16;
constexpr int actor_count = side * side;
constexpr float spacing = 3.0f;
constexpr int lines_per_request = 15;

struct scene {
  scene() {
    std::vector<static_box_leaf_desc> leaves;
    for (int row = 0; row < side; row += 2) {
      const float z = static_cast<float>(row) * spacing + 1.6f;
      leaves.push_back(loco_room::box(vector3d(-2.0f, 0.0f, z), vector3d(-0.5f, 3.0f, z + 0.4f)));
    }
    room = std::make_unique<loco_room>(leaves, 80.0f);
    for (int i = 0; i < actor_count; ++i) {
      const vector3d at(static_cast<float>(i % side) * spacing, 0.0f, static_cast<float>(i / side) * spacing);
      loco_room_actor o;
      o.team = 1 + static_cast<uint32_t>(i % 3);
      actor* a = room->add(at, o);
      auto* m = new avoidance_inode();
      m->post_unmash();
      a->get_ai_core()->add_inode(m);
      m->params().set_int(mash_name_hash("num_lookahead_groups"), 4);
      modules.push_back(m);
      if (i % 2 == 0) {
        loco_room_actor ball;
        ball.with_core = false;
        ball.radius = 0.35f;
        ball.lift = 0.0f;
        ball.height = 0.7f;
        room->add(vector3d(at.x + 0.4f, 0.3f, at.z + 1.2f), ball);
      }
    }
    const vector3d forward(0.0f, 0.0f, 1.0f);
    for (avoidance_inode* m : modules) m->get_request()->submit(m, 1.0f / 30.0f, false, forward);
    avoidance_dispatch_jobs();  // jobs are off: every pass runs here once
    // The same lines, for the raw checks.
    for (avoidance_inode* m : modules) {
      avoidance_request& r = *m->get_request();
      actor* a = m->get_actor();
      filters.push_back(std::make_unique<avoidance_filter_t>(a, m));
      for (int k = 0; k < 12; ++k) raw.emplace_back(r.lines[k]->start, r.lines[k]->end);
      const float radius = a->get_collision_radius();
      const vector3d H = r.desired_move;
      const vector3d P = vector3d_add_scaled(r.position, r.velocity, r.time_step);
      const vector3d left = vector3d_add_scaled(P, vector3d(-H.z, H.y, H.x), radius);
      const vector3d right = vector3d_add_scaled(P, vector3d(H.z, H.y, -H.x), radius);
      raw.emplace_back(left, vector3d_add_scaled(left, H, r.lookahead));
      raw.emplace_back(P, vector3d_add_scaled(P, H, r.lookahead));
      raw.emplace_back(right, vector3d_add_scaled(right, H, r.lookahead));
    }
  }
  ~scene() {
    raw.clear();
    filters.clear();
    room.reset();  // the cores delete their modules
  }
  std::unique_ptr<loco_room> room;
  std::vector<avoidance_inode*> modules;
  std::vector<std::unique_ptr<avoidance_filter_t>> filters;
  std::vector<line_info> raw;
};

scene* g_scene = nullptr;

void avoidance_pass(benchmark::State& state) {
  scene& s = *g_scene;
  int hits = 0;
  for (auto _ : state) {
    for (avoidance_inode* m : s.modules) {
      avoidance_request& r = *m->get_request();
      r.pending = 1;
      r.run();
      hits += r.group_results[0].x != 0.0f ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * actor_count);
}
BENCHMARK(avoidance_pass)->Name("avoidance_pass/ruvade")->Unit(benchmark::kMicrosecond);

void raw_line_checks(benchmark::State& state) {
  scene& s = *g_scene;
  const local_collision::static_colgeom_filter_base* statics = avoidance_segment_static_filter();
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < actor_count; ++i) {
      const avoidance_filter_t* filter = s.filters[i].get();
      for (int k = 0; k < lines_per_request; ++k)
        hits += s.raw[i * lines_per_request + k].check_collision(filter, statics) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * actor_count);
}
BENCHMARK(raw_line_checks)->Name("avoidance_pass/raw_lines")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"raw_lines"}); }
