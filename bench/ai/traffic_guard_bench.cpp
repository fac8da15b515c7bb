// Twelve full vehicles wandering the lanes of a 6 x 6-block grid for 600
// frames, their brains querying the guard volumes only on their query
// turns (at most four vehicles a frame, those that waited longest), against
// the same vehicles querying their guards every frame. Boxes stand beside
// every lane every 25 m, pedestrians on the kerbs every 8 m and the static world has a road slab under every
// lane, a street lamp beside it every 10 m and a building on every block, so the guards' queries have
// candidates to test.
// The vehicles move along their lanes at 8 m/s without physics (their
// bodies only report the speed), the same in both runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "ai/traffic/brain/ai_vehicle_guard.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai.h"
#include "bench_actor_placement.h"
#include "bench_road_city.h"
#include "crt/crt.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/handles/entity_handle.h"
#include "entity/entity_image.h"
#include "entity/kinds/vehicle.h"
#include "entity_world_bench_scope.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/hull_fixture.h"
#include "fixtures/interfaces/interface_writer_vehicle.h"
#include "interfaces/effects/ise_interface.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision_geometry.h"
#include "physics/engine/phys_world.h"

namespace {

constexpr uint32_t vehicle_count = 12;
constexpr int frame_count = 600;
constexpr float frame_time = 1.0f / 30.0f;
constexpr float drive_speed = 8.0f;

struct car {
  vehicle* v = nullptr;
  vehicle_ai* ai = nullptr;
  rigid_body body{};
  int32_t start_lane = -1;
};

class scene {
 public:
  scene() : city_(6, 6), statics_(static_leaves()), box_(test_hull::box(vector3d(0, 0, 0), vector3d(0.5f, 0.5f, 0.5f))) {
    bind_interface_mash_classes();
    physics_.emplace(actor_physics, [] {
      actor_physics_services s{};
      s.radius = [](const collision_geometry* g) { return g->get_radius(); };
      s.local_centre = [](const collision_geometry* g, vector3d& out) { out = g->get_centre(); };
      return s;
    }());
    the_entity_grid().clear();
    place_boxes();
    g_live_vehicle_list.clear();
    for (uint32_t i = 0; i < vehicle_count; ++i) {
      car& c = cars_[i];
      // Each vehicle is loaded in place from an image of its own.
      images_.push_back(std::make_unique<fixture_buffer>(
          conglomerate_image_write(vehicle_image(vehicle_test_car_members(4), vehicle_image_fields{}))));
      fixture_buffer& image = *images_.back();
      entity_base* e =
          create_entity_from_image(0, image.data(), static_cast<uint32_t>(image.size()), nullptr, nullptr, 0);
      if (e == nullptr || !e->is_vehicle()) continue;
      c.v = static_cast<vehicle*>(e);
      c.v->box_size = vector3d(2.0f, 1.5f, 4.0f);
      c.ai = vehicle_ai_attach(c.v);
      c.ai->ref_set_xyz(nullptr, &c.body, nullptr);
      // Spread over the lane table.
      c.start_lane = static_cast<int32_t>(i * g_traffic_lane_count / vehicle_count);
      live_vehicle_list_add(c.v->handle);
    }
    ai_world_services s = ai_world();
    s.vehicle_frame = [](entity_base* e, float dt) {
      if (vehicle_ai* ai = vehicle_ai_of(e)) ai->frame_advance(dt);
    };
    frames_.emplace(ai_world, s);
  }
  ~scene() {
    frames_.reset();
    g_live_vehicle_list.clear();
    for (car& c : cars_) {
      if (c.v == nullptr) continue;
      vehicle_ai_detach(c.v);
      c.v->release_members();
    }
    for (actor* a : boxes_) {
      entity_grid_remove(a);
      entity_handle_release(&a->handle);
      std::free(static_cast<void*>(a));
    }
    the_entity_grid().clear();
  }
  scene(const scene&) = delete;
  scene& operator=(const scene&) = delete;

  // Every vehicle back at the start of its lane, wandering afresh.
  void reset() {
    srand(1);
    for (car& c : cars_) {
      if (c.ai == nullptr) continue;
      traffic_vehicle_set_purpose(c.ai, vehicle_purpose_idle);
      const traffic_lane& l = g_traffic_lanes[c.start_lane];
      put(c, vector3d_add_scaled(l.start, l.unit_direction, 5.0f), l.unit_direction);
      traffic_vehicle_set_purpose(c.ai, vehicle_purpose_wander);
      c.ai->record->set_lane(c.start_lane);
    }
    for (live_vehicle& v : g_live_vehicle_list) {
      v.turn = 0;
      v.turn_timer = 0.0f;
    }
  }

  // One frame: the brains (through the traffic frame's turn rule, or each
  // with a query every frame), then the vehicles move along their lanes.
  void frame(bool every_frame) {
    if (every_frame) {
      for (live_vehicle& v : g_live_vehicle_list) {
        v.turn = 1;
        ai_world().vehicle_frame(v.entity, frame_time);
      }
    } else {
      vehicle_frame_turns(frame_time);
    }
    for (car& c : cars_) {
      if (c.ai == nullptr || c.ai->record->lane == nullptr) continue;
      const vector3d d = c.ai->record->travel_direction();
      put(c, vector3d_add_scaled(c.ai->record->position(), d, drive_speed * frame_time), d);
    }
  }

 private:
  static void put(car& c, const vector3d& p, const vector3d& forward) {
    c.v->world_po->set_from_facing_up(forward, vector3d(0.0f, 1.0f, 0.0f), p);
    c.body.velocity = vector4(forward.x * drive_speed, forward.y * drive_speed, forward.z * drive_speed, 0.0f);
  }

  // A slab 4 m wide under every lane with lamps beside it, and a 60 m
  // building 20 m high in the middle of every 100 m block.
  static std::vector<static_box_leaf_desc> static_leaves() {
    std::vector<static_box_leaf_desc> leaves;
    for (uint32_t i = 0; i < g_traffic_lane_count; ++i) {
      const traffic_lane& l = g_traffic_lanes[i];
      const vector3d lo(std::min(l.start.x, l.end.x) - 2.0f, l.start.y - 0.4f, std::min(l.start.z, l.end.z) - 2.0f);
      const vector3d hi(std::max(l.start.x, l.end.x) + 2.0f, l.start.y - 0.2f, std::max(l.start.z, l.end.z) + 2.0f);
      leaves.push_back(static_world_test::box_leaf(lo, hi));
      // Street lamps on the kerb every 10 m.
      const vector3d right(l.unit_direction.z, 0.0f, -l.unit_direction.x);
      const float length = vector3d_sub(l.end, l.start).length();
      for (float along = 5.0f; along < length; along += 10.0f) {
        const vector3d p = vector3d_add_scaled(vector3d_add_scaled(l.start, l.unit_direction, along), right, 6.0f);
        leaves.push_back(static_world_test::box_leaf(vector3d(p.x - 0.15f, 0, p.z - 0.15f),
                                                     vector3d(p.x + 0.15f, 4, p.z + 0.15f)));
      }
    }
    for (int bx = 0; bx < 6; ++bx)
      for (int bz = 0; bz < 6; ++bz) {
        const vector3d c(100.0f * static_cast<float>(bx) + 50.0f, 0.0f, 100.0f * static_cast<float>(bz) + 50.0f);
        leaves.push_back(static_world_test::box_leaf(vector3d(c.x - 30, 0, c.z - 30), vector3d(c.x + 30, 20, c.z + 30)));
      }
    return leaves;
  }

  // A box 3.5 m to the right of every lane every 25 m, and a pedestrian on
  // the kerb 6 m to the right every 8 m.
  void place_boxes() {
    const float shape[7] = {0, 0.4f, 0, 0, 1.4f, 0, 0.4f};
    pedestrian_.set_shape(shape);
    for (uint32_t i = 0; i < g_traffic_lane_count; ++i) {
      const traffic_lane& l = g_traffic_lanes[i];
      const float length = vector3d_sub(l.end, l.start).length();
      const vector3d right(l.unit_direction.z, 0.0f, -l.unit_direction.x);
      for (float along = 12.5f; along < length; along += 25.0f) {
        vector3d p = vector3d_add_scaled(vector3d_add_scaled(l.start, l.unit_direction, along), right, 3.5f);
        p.y += 0.5f;
        file(p, &box_.geometry);
      }
      for (float along = 4.0f; along < length; along += 8.0f)
        file(vector3d_add_scaled(vector3d_add_scaled(l.start, l.unit_direction, along), right, 6.0f), &pedestrian_);
    }
  }
  void file(const vector3d& p, collision_geometry* g) {
    boxes_.push_back(bench_place_actor(p, g, poses_));
    g->owner = nullptr;  // shared by every stand-in
  }

  bench_road_city city_;
  static_world_test::loaded_world statics_;
  test_hull box_;
  collision_capsule pedestrian_{nullptr};
  std::optional<scoped_install<actor_physics_services>> physics_;
  std::optional<scoped_install<ai_world_services>> frames_;
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<std::unique_ptr<matrix4x4>> poses_;
  std::vector<actor*> boxes_;
  car cars_[vehicle_count];
};

scene* g_scene = nullptr;

void run(benchmark::State& state, bool every_frame) {
  uint64_t queries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    g_scene->reset();
    const uint64_t before = ai_vehicle_guard_query_count();
    state.ResumeTiming();
    for (int f = 0; f < frame_count; ++f) g_scene->frame(every_frame);
    queries = ai_vehicle_guard_query_count() - before;
  }
  state.counters["guard_queries"] = static_cast<double>(queries);
  state.counters["queries_per_frame"] = static_cast<double>(queries) / frame_count;
}

void BM_GuardsOnQueryTurns(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_GuardsOnQueryTurns)->Name("traffic_guards/ruvade")->Unit(benchmark::kMillisecond);

void BM_GuardsEveryFrame(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_GuardsEveryFrame)->Name("traffic_guards/every_frame")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"every_frame"}); }
