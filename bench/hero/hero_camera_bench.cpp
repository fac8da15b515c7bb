// One hero camera frame (the combat target list's frame, the chase mode, the
// correctors, the collision and safety tests, the floor and the view)
// against the collision queries that frame makes, in the same run. The hero
// walks the golden frame script's path on the camera kit's level (past its
// wall) with 0, 20 or 100 enemy records in the combat target list, standing
// on a ring about his path. "hero_camera/ruvade/N" is the camera's frame;
// "hero_camera/queries/N" runs the very line and sphere queries those frames
// made, replayed from a warm-up pass that recorded every
// line_info::check_collision and sphere_collision_check call (the link wraps
// both; see CMakeLists.txt). The queries are a contrast that does less:
// the frame's collision work alone, while the frame also scores every
// record of the target list (an arc cosine of its angle to the view for
// each record short of the view's edge is the larger part of the frame's
// cost at 100 records); the 1.5x at 20 records it once carried as a goal
// compared the frame with part of its work. "hero_camera/floor/N" is the
// floor: the same queries and each record's score in its cheapest form
// (below). Goals: within 1.5x of the floor at every record count, and a
// frame that grows linearly with the records.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "recorded_collision_queries.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/hero_kit/scenes/hero_camera_rig.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"

namespace {

constexpr int frames = 256;
constexpr float dt = 1.0f / 30.0f;
constexpr int most_records = 100;

struct scene {
  scene() {
    entity_handle_table_init();
    rig = std::make_unique<hero_camera_rig>(true);
    for (int i = 0; i < most_records; ++i) {
      const float a = static_cast<float>(i) * 0.6283185f * 0.37f;
      const float r = 6.0f + static_cast<float>(i % 7) * 3.0f;
      auto* enemy = new actor(string_hash("BENCH_ENEMY"), 0);
      matrix4x4 m;
      m.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(r * cosf(a), 0.0f, 8.0f + r * sinf(a)));
      enemy->set_abs_po(m);
      enemies.push_back(enemy);
    }
    // The positions the hero walks through, recorded once.
    frame_script path = golden_frame_script();
    path.frames = 1;
    path.sticks.clear();
    hero_path.reserve(frames);
    vector3d at = path.path[0];
    size_t next = 1;
    for (int f = 0; f < frames; ++f) {
      float step = path.speed * dt;
      vector3d facing(0, 0, 1);
      while (next < path.path.size() && step > 0.0f) {
        const vector3d to = vector3d_sub(path.path[next], at);
        const float d = to.length();
        if (d > 0.0f) facing = vector3d_scale(to, 1.0f / d);
        if (d <= step) {
          at = path.path[next++];
          step -= d;
        } else {
          at = vector3d_add_scaled(at, facing, step);
          step = 0.0f;
        }
      }
      hero_path.push_back({at, facing});
    }
  }
  ~scene() {
    combat_target_list::instance().clear();
    rig.reset();
    for (actor* a : enemies) delete a;
  }

  // The first n enemies in the list, the hero back at the path's start and
  // the camera snapped behind him.
  void start(int n) {
    combat_target_list& list = combat_target_list::instance();
    list.clear();
    for (int i = 0; i < n; ++i) {
      auto* r = new combat_target_record(enemies[i]->handle);
      r->kind = combat_target_kind::enemy;
      list.add(r);
    }
    list.focus();
    frame_index = 0;
    rig->camera->raise_dirty(1);
  }
  void frame() {
    const auto& p = hero_path[frame_index % frames];
    if (frame_index % frames == 0) start_walk();
    rig->place_hero(p.first, p.second);
    rig->player->average_velocity = vector3d_scale(p.second, 5.0f);
    rig->frame(dt);
    ++frame_index;
  }
  void start_walk() { rig->camera->raise_dirty(1); }
  const std::vector<recorded_query>& queries(int n) {
    auto it = recorded.find(n);
    if (it != recorded.end()) return it->second;
    std::vector<recorded_query>& q = recorded[n];
    start(n);
    for (int f = 0; f < frames; ++f) frame();
    g_recording = &q;
    start(n);
    for (int f = 0; f < frames; ++f) frame();
    g_recording = nullptr;
    return q;
  }

  std::unique_ptr<hero_camera_rig> rig;
  std::vector<actor*> enemies;
  std::vector<std::pair<vector3d, vector3d>> hero_path;
  std::map<int, std::vector<recorded_query>> recorded;
  int frame_index = 0;
};

scene& the_scene() {
  static scene s;
  return s;
}

void camera_ruvade(benchmark::State& state) {
  scene& s = the_scene();
  const int n = static_cast<int>(state.range(0));
  const size_t made = s.queries(n).size();
  s.start(n);
  for (int f = 0; f < frames; ++f) s.frame();
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(s.rig->camera->world_po->m[3][0]);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["queries a frame"] = static_cast<double>(made) / frames;
  state.counters["records"] = static_cast<double>(combat_target_list::instance().records.size());
}

void camera_queries(benchmark::State& state) {
  scene& s = the_scene();
  const std::vector<recorded_query>& q = s.queries(static_cast<int>(state.range(0)));
  // The recording is 256 frames' worth: one iteration replays one frame's
  // share, in order.
  const size_t per_frame = (q.size() + frames - 1) / frames;
  size_t at = 0;
  uint32_t hits = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < per_frame && !q.empty(); ++k) {
      const recorded_query& r = q[at];
      at = at + 1 < q.size() ? at + 1 : 0;
      hits += replay_query(r);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

// The floor: a frame's share of the same recorded queries, then for each
// record the steps its score cannot skip, in their cheapest form: the
// handle resolved to an actor, its position, the cosine to the view's
// forward axis and, short of the view's edge (60 degrees), its arc cosine
// in degrees, the distance to the hero and the score from the two, kept
// per record.
void camera_floor(benchmark::State& state) {
  scene& s = the_scene();
  const int n = static_cast<int>(state.range(0));
  const std::vector<recorded_query>& q = s.queries(n);
  s.start(n);
  for (int f = 0; f < frames; ++f) s.frame();
  const matrix4x4& view = *s.rig->camera->world_po;
  const vector3d view_position(view.m[3][0], view.m[3][1], view.m[3][2]);
  const vector3d forward(view.m[2][0], view.m[2][1], view.m[2][2]);
  const vector3d tracked = s.hero_path.front().first;
  const float lf = vector3d_length_squared(forward);
  const float degrees = 180.0f / 3.14159265f;
  const float edge = std::cos(60.01f / degrees);
  const std::vector<combat_target_record*>& records = combat_target_list::instance().records;
  std::vector<float> scores(records.size());
  const size_t per_frame = (q.size() + frames - 1) / frames;
  size_t at = 0;
  uint32_t hits = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < per_frame && !q.empty(); ++k) {
      hits += replay_query(q[at]);
      at = at + 1 < q.size() ? at + 1 : 0;
    }
    for (size_t i = 0; i < records.size(); ++i) {
      keld_base* found = entity_from_handle(records[i]->entity);
      if (found == nullptr || !found->is_entity_base()) continue;
      auto* e = static_cast<entity_base*>(found);
      if (!e->is_actor()) continue;
      vector3d p;
      e->get_abs_position(p);
      const vector3d to_view = vector3d_sub(p, view_position);
      const float lr = vector3d_length_squared(to_view);
      const float c = lr > 0.0f ? vector3d_dot(forward, to_view) / std::sqrt(lf * lr) : 1.0f;
      // Past the view's edge the view adds nothing: no arc cosine.
      const float from_view =
          c < edge ? 0.0f
                   : 2.0f * std::clamp((60.0f - std::acos(std::clamp(c, -1.0f, 1.0f)) * degrees) / 52.5f, 0.0f, 1.0f);
      const float d = vector3d_sub(p, tracked).length();
      scores[i] = from_view + 3.0f * std::clamp((200.0f - d) / 195.0f, 0.0f, 1.0f);
    }
    benchmark::DoNotOptimize(scores.data());
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(camera_ruvade)->Name("hero_camera/ruvade")->Arg(0)->Arg(20)->Arg(100);
BENCHMARK(camera_queries)->Name("hero_camera/queries")->Arg(0)->Arg(20)->Arg(100);
BENCHMARK(camera_floor)->Name("hero_camera/floor")->Arg(0)->Arg(20)->Arg(100);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"queries", "floor"}); }
