// The hero's web shot choosing its swing anchor (the sweet spot, the
// finder's search and side search, the pull-in and the web length) with 100
// and with 1,000 anchor markers scattered around the sweet point of a hero
// standing 50 above a flat street. The world answers through a small
// stand-in: the street for line checks, every marker handed to the visitor,
// no geometry points and no blockers. Counter: the shots that found an
// anchor (all of them, when the scatter is right).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/handles/entity_handle.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity.h"
#include "entity_world_bench_scope.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/traversal/anchor_queries.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

std::vector<entity_base*>* g_markers = nullptr;

bool street_line_check(const vector3d& a, const vector3d& b, vector3d* hit) {
  if (!(a.y > 0.0f && b.y <= 0.0f)) return false;
  const float t = a.y / (a.y - b.y);
  if (hit != nullptr) *hit = vector3d(a.x + (b.x - a.x) * t, 0.0f, a.z + (b.z - a.z) * t);
  return true;
}

struct markers {
  explicit markers(uint32_t count) {
    std::mt19937 rng(count);
    std::uniform_real_distribution<float> offset(-25.0f, 25.0f);
    // The sweet point of a still hero at (0, 50, 0) facing +z.
    const vector3d sweet(0.0f, 70.01f, 34.65f);
    for (uint32_t i = 0; i < count; ++i) {
      void* memory = std::aligned_alloc(16, (sizeof(anchor_marker) + 15) / 16 * 16);
      std::memset(memory, 0, sizeof(anchor_marker));
      anchor_marker* m = new (memory) anchor_marker(mash_in_place);
      m->handle = entity_handle_alloc(m);
      auto po = std::make_unique<matrix4x4>();
      po->set_identity();
      po->m[3][0] = sweet.x + offset(rng);
      po->m[3][1] = sweet.y + offset(rng) * 0.5f;
      po->m[3][2] = sweet.z + offset(rng);
      m->world_po = m->local_po = po.get();
      m->flags |= anchor_enabled_flag;
      transforms.push_back(std::move(po));
      made.push_back(m);
    }
  }
  ~markers() {
    for (entity_base* e : made) {
      entity_handle_release(&e->handle);
      std::free(static_cast<void*>(e));
    }
  }
  std::vector<entity_base*> made;
  std::vector<std::unique_ptr<matrix4x4>> transforms;
};

struct scene {
  scene() {
    hero_kit_bind_classes();
    hero = make_test_hero();
    pi = hero->player;
    pi->state_id = hero_state_standing;
    static uint32_t region_word = 0;
    static_cast<entity*>(hero->entity)->add_region(reinterpret_cast<region*>(&region_word));
    hero->entity->set_abs_position(vector3d(0.0f, 50.0f, 0.0f));
    hero_world_services s = hero_world();
    s.line_check = street_line_check;
    s.visit_entities = [](const vector3d&, float, subdivision_visitor& v) {
      for (entity_base* e : *g_markers) v.visit(e);
    };
    s.gather_blockers = [](const vector3d&, const vector3d&, anchor_blocker*, uint32_t) -> uint32_t { return 0; };
    world = std::make_unique<scoped_install<hero_world_services>>(hero_world, s);
  }
  ~scene() {
    world.reset();
    hero.reset();
    reset_hero_globals();
  }
  entity_world_scope entities;
  std::unique_ptr<test_hero> hero;
  quellan_dvx_player_interface* pi = nullptr;
  std::unique_ptr<scoped_install<hero_world_services>> world;
};

scene& the_scene() {
  static scene s;
  return s;
}

void choose_swing_anchor_shot(benchmark::State& state) {
  scene& s = the_scene();
  markers m(static_cast<uint32_t>(state.range(0)));
  g_markers = &m.made;
  uint64_t shots = 0, found = 0;
  for (auto _ : state) {
    s.pi->current_anchor_index = 0;
    found += s.pi->choose_swing_anchor() ? 1 : 0;
    ++shots;
    benchmark::DoNotOptimize(s.pi->hand_records);
  }
  g_markers = nullptr;
  state.counters["found_share"] = shots > 0 ? static_cast<double>(found) / static_cast<double>(shots) : 0.0;
}
BENCHMARK(choose_swing_anchor_shot)->Name("choose_swing_anchor/candidates")->Arg(100)->Arg(1000);

}  // namespace
