// The wall sprint's surface following on the kit's hero, sprinting round the
// arena block (a tower 30 high) across its four faces: each frame the speed
// and heading updates and the following's probes, the hero carried along
// his forward by his speed (the animation's part) and, at each outer
// corner, put on the next face where the transition would leave him. The
// reference is the same number of raw line checks, replayed from the probe
// list recorded over one such run, through the same two filters, in the
// same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/wall/hero_wall_sprint_services.h"
#include "hero/states/wall/plr_loco_wall_sprint_state.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "hero/states/wall/wall_tower_test_support.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

constexpr int frames_per_run = 10000;
constexpr float frame_time = 1.0f / 30.0f;
const vector3d start_point(10.0f, 12.0f, 30.0f);
const vector3d west_normal(-1.0f, 0.0f, 0.0f);
const vector3d south(0.0f, 0.0f, -1.0f);

std::vector<line_info>* g_recording = nullptr;

bool recording_probe(const vector3d& from, const vector3d& to, line_info& out) {
  const bool hit = hero_state::probe(from, to, &out);
  g_recording->emplace_back(from, to);
  return hit;
}

vector3d frame_row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

struct scene {
  scene() {
    hero_ground_test::bind_rig_classes();
    hero_arena_options arena;
    arena.enemy = false;
    arena.prop = false;
    arena.vehicle = false;
    rig = std::make_unique<hero_ground_test::ground_rig>(wall_tower_test::sprint_nodes(), test_hero_options{},
                                                         hero_als_states(), arena);
    if (!rig->ok()) return;
    wall_tower_test::tune(rig->hero->player->wall_sprint_block);
    line_info attach;
    attach.start = vector3d_add_scaled(start_point, west_normal, 2.0f);
    attach.end = start_point;
    attach.set_hit(start_point, west_normal, 0);
    rig->hero->player->set_wall_sprint_record(attach);
    rig->hero->entity->set_abs_po(wall_tower_test::frame_at(south, west_normal, vector3d_add_scaled(start_point, west_normal, 0.33f)));
    state = rig->enter<plr_loco_wall_sprint_state>("wall_sprint");
    inode = find_wall_sprint_inode(rig->hero->entity);
    if (state == nullptr || inode == nullptr) return;
    // One run recorded: its probes, and how many corners it turned.
    std::vector<line_info> recorded;
    g_recording = &recorded;
    {
      hero_world_services r = hero_world();
      r.sprint_probe = recording_probe;
      scoped_install<hero_world_services> recording(hero_world, r);
      corners = run();
    }
    g_recording = nullptr;
    raw = std::move(recorded);
  }
  ~scene() {
    raw.clear();
    if (rig != nullptr) rig->leave();
    rig.reset();
    reset_hero_globals();
  }

  // The hero on a face at a surface point, running along `forward`, the
  // state's contact and last frame there too.
  void place_on(const vector3d& forward, const vector3d& normal, const vector3d& surface) {
    rig->hero->entity->set_abs_po(
        wall_tower_test::frame_at(forward, normal, vector3d_add_scaled(surface, normal, 0.33f)));
    state->wall_contact.hit_position = surface;
    state->wall_contact.hit_normal = normal;
    inode->set_wall_frame(forward, normal);
    state->previous_forward = forward;
    state->previous_up = normal;
  }

  // The sprint from the start: on the west face near its south end, running
  // south at 20.
  void restart() {
    place_on(south, west_normal, start_point);
    inode->speed = 20.0f;
    inode->entry_countdown = 0;
    inode->transition_kind = 0;
    state->grace_timer = 0.0f;
    state->time_on_wall = 1.0f;
  }

  // One run of frames; the corners turned.
  int run() {
    restart();
    actor* a = rig->hero->entity;
    int turned = 0;
    for (int i = 0; i < frames_per_run; ++i) {
      // The stick pushed along the way he runs: no release braking, no turn.
      rig->stick(1.0f, hero_state::row(a, 2));
      state->update_speed(frame_time);
      state->update_heading(frame_time);
      const vector3d f = frame_row(inode->wall_frame, 2);
      a->set_abs_position(vector3d_add_scaled(hero_state::position(a), f, inode->speed * frame_time));
      if (!state->follow_surface(frame_time)) continue;
      if (inode->transition_kind == 1) {
        // Where the corner's transition leaves him: on the next face.
        const matrix4x4& end = inode->transition_end_frame;
        const vector3d fn = frame_row(end, 2), nn = frame_row(end, 1);
        place_on(fn, nn, frame_row(end, 3));
        inode->transition_kind = 0;
        ++turned;
      } else {
        restart();
      }
    }
    return turned;
  }

  entity_world_scope world;
  std::unique_ptr<hero_ground_test::ground_rig> rig;
  plr_loco_wall_sprint_state* state = nullptr;
  wall_sprint_inode* inode = nullptr;
  std::vector<line_info> raw;
  int corners = 0;
};

scene& the_scene() {
  static scene s;
  return s;
}

__attribute__((noinline)) int sprint_frames_round_tower(scene& s) { return s.run(); }

__attribute__((noinline)) int replay_raw_lines(scene& s) {
  const local_collision::entfilter_base* entities =
      local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules);
  const local_collision::static_colgeom_filter_base* statics =
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
  int hits = 0;
  for (line_info& line : s.raw) {
    line.clear_collision();
    hits += line.check_collision(entities, statics) ? 1 : 0;
    line.remove_from_check_list();
  }
  return hits;
}

void follow(benchmark::State& st) {
  scene& s = the_scene();
  if (s.state == nullptr) {
    st.SkipWithError("the rig did not load");
    return;
  }
  int corners = 0;
  for (auto _ : st) corners += sprint_frames_round_tower(s);
  benchmark::DoNotOptimize(corners);
  st.SetItemsProcessed(st.iterations() * frames_per_run);
  st.counters["probes_per_run"] = static_cast<double>(s.raw.size());
  st.counters["corners_per_run"] = s.corners;
}
BENCHMARK(follow)->Name("wall_sprint_follow/ruvade")->Unit(benchmark::kMillisecond);

void raw_lines(benchmark::State& st) {
  scene& s = the_scene();
  int hits = 0;
  for (auto _ : st) hits += replay_raw_lines(s);
  benchmark::DoNotOptimize(hits);
  st.SetItemsProcessed(st.iterations() * frames_per_run);
}
BENCHMARK(raw_lines)->Name("wall_sprint_follow/raw_lines")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"raw_lines"}); }
