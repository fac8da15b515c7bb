// The grenade job over 500 live grenades of one contact-detonating weapon
// (half flying along short paths, half lying at rest with a blast radius, so
// both search for what they touch) among 200 damageable characters that
// none of them reaches, for 1000 frames, against a loop doing only the
// grenades' timers and rest bookkeeping over the same grenades, in the same
// run. The difference is the cost of the contacts and the touch search.
// Figures: milliseconds per 1000 frames, grenade updates per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/entities/entity_grid.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/grenades/grenade_pool.h"
#include "world/weapons/weapon_interface.h"

namespace {

constexpr int grenade_count = 500;
constexpr int character_count = 200;
constexpr int frames = 1000;
constexpr float dt = 1.0f / 30.0f;
constexpr float extent = 150.0f;

class bench_character : public actor {
 public:
  explicit bench_character(const vector3d& at) : actor(string_hash("bench_character"), 0) {
    set_abs_position(at);
    flags |= flag_visible;
  }
};

struct scene {
  test_district world_region;
  std::unique_ptr<entity> owner;
  thrown_weapon_interface weapon;
  std::vector<std::unique_ptr<bench_character>> characters;
  std::vector<std::unique_ptr<grenade>> grenades;
  std::vector<vector3d> starts;
  bool ok = true;

  scene() {
    entity_test::world_start();
    bind_interface_mash_classes();
    register_mash_classes();
    owner = std::make_unique<entity>(string_hash("bench_thrower"), 0u);
    weapon.set_owner(owner.get());
    thrown_weapon_grenade_setup(&weapon);
    weapon.weapon->flags = grenade_weapon_flag::contact_detonation;
    weapon.blast_radius = 4.0f;
    std::mt19937 rng(122);
    std::uniform_real_distribution<float> u(-extent, extent);
    for (int i = 0; i < grenade_count; ++i) starts.push_back(vector3d(u(rng), 0.0f, u(rng)));
    // Each character stands 1.2 above the path of a flying grenade: among
    // its search's candidates, never touched.
    for (int i = 0; i < character_count; ++i) {
      const vector3d& s = starts[2 * i];
      const vector3d at(s.x + 2.0f, 1.2f, s.z);
      characters.push_back(std::make_unique<bench_character>(at));
      bench_character* c = characters.back().get();
      create_damage_interface_on_demand(c)->set_owner(c);
      the_entity_grid().place(c, vector3d(at.x - 0.5f, at.y - 0.5f, at.z - 0.5f),
                              vector3d(at.x + 0.5f, at.y + 0.5f, at.z + 0.5f));
    }
    for (int i = 0; i < grenade_count; ++i) {
      grenades.push_back(std::make_unique<grenade>(string_hash("grenade"), 0x6060u));
      grenade* g = grenades.back().get();
      entity_test::add_entity(&world_region, g);
      g->attach_to_weapon(&weapon);
      weapon.grenades_in_flight->push_back(g);
      live_grenades().push_back(g);
      g->is_first_frame = false;
      const vector3d& at = starts[i];
      g->set_abs_position(at);
      g->previous_position = at;
      if (i % 2 == 1) {
        find_physical_interface(g)->set_bit(physical_interface::flag_is_stuck, true);
        g->is_at_rest = true;
      }
    }
    run_frames(true, 1);
    ok = std::none_of(grenades.begin(), grenades.end(), [](const auto& g) { return g->is_free; });
  }
  ~scene() {
    grenades.clear();
    thrown_weapon_grenade_teardown(&weapon);
    live_grenades().clear();
    the_entity_grid().clear();
    characters.clear();
    damage_victim_list_free();
    owner.reset();
    entity_test::world_stop();
  }

  // The physics' part, the same in both loops: a flying grenade moves 0.5
  // along x a frame over a stretch of 10.
  void move_flying(int frame) {
    for (int i = 0; i < grenade_count; i += 2) {
      const vector3d& s = starts[i];
      grenades[i]->set_abs_position(vector3d(s.x + 0.5f * static_cast<float>(frame % 20), s.y, s.z));
    }
  }

  // The bookkeeping of each update without the contacts: the region watch,
  // the timers, the time at rest, the position and the rest bit.
  void bookkeeping(grenade* g) {
    if (g->lacks_region()) ++g->frames_outside_region;
    else g->frames_outside_region = 0;
    if (g->is_at_rest) g->time_at_rest += dt;
    g->arming_timer = std::max(0.0f, g->arming_timer - dt);
    if (g->is_armed) {
      g->life_timer = 0.0f;
      g->spare_timer = std::max(0.0f, g->spare_timer - dt);
    }
    g->get_abs_position(g->previous_position);
    if (physical_interface* pi = find_physical_interface(g))
      g->is_at_rest = (pi->flags & physical_interface::flag_is_stuck) != 0;
  }

  void run_frames(bool full, int count) {
    for (int f = 0; f < count; ++f) {
      move_flying(f);
      if (full) {
        grenades_frame_update(dt);
      } else {
        for (auto& g : grenades) bookkeeping(g.get());
      }
    }
  }
};

scene* g_scene = nullptr;

void run(benchmark::State& st, bool full) {
  if (g_scene == nullptr || !g_scene->ok) {
    st.SkipWithError("a grenade went off or cleared in the set-up");
    return;
  }
  for (auto _ : st) {
    g_scene->run_frames(full, frames);
    benchmark::ClobberMemory();
  }
  if (full && std::any_of(g_scene->grenades.begin(), g_scene->grenades.end(), [](const auto& g) { return g->is_free; }))
    st.SkipWithError("a grenade went off or cleared while timed");
  st.SetItemsProcessed(st.iterations() * frames * grenade_count);
}

void grenade_frames(benchmark::State& st) { run(st, true); }
void bookkeeping_frames(benchmark::State& st) { run(st, false); }

BENCHMARK(grenade_frames)->Name("grenade_frame/ruvade")->Unit(benchmark::kMillisecond);
BENCHMARK(bookkeeping_frames)->Name("grenade_frame/bookkeeping")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  int result = 0;
  {
    scene s;
    g_scene = &s;
    result = bench_ratio_main(argc, argv, {"bookkeeping"});
    g_scene = nullptr;
  }
  return result;
}
