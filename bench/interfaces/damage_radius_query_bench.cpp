// The radius query of the damage path over 2,000 damageable actors spread
// over a 600 x 600 square, for radii 5, 20 and 50, against a brute-force
// scan of the damage interfaces' "all" list applying matches_query to each,
// in the same run. The scan takes the query's own search box (the radius
// capped at 28.8675, grown by each actor's filed half size) before the test
// so that both find the same victims; the sets are compared once for every
// radius before timing. Figures: queries per second and victims found.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "entity/actor/actor.h"
#include "entity_world_bench_scope.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "physics/collision/entities/entity_grid.h"

namespace {

// Fills the entity grid and the damage interfaces' list with the same seeded crowd, then times two
// ways of finding the victims round a point. The crowd is built once, on the first call of
// the_crowd, and its constructor compares both ways before any timing. Both benchmarks walk the
// same centres in the same order. Only the query's benchmark looks at the outcome of the
// comparison, and it reports an error instead of timing if the sets differ.
constexpr int actor_count = 2000;
constexpr float extent = 300.0f;
// Used for the boxes filed in the grid and again in in_search_box; the scan matches the query only
// while both use the same size.
constexpr float half_size = 0.5f;
// Must stay a power of two: the loops wrap with & (centre_count - 1), so 1024 & 1023 gives 0.
constexpr int centre_count = 1024;
constexpr uint32_t query_flags = damage_query_alive;

class bench_actor : public actor {
 public:
  explicit bench_actor(const vector3d& at) : actor(string_hash("bench_actor"), 0) {
    set_abs_position(at);
    flags |= flag_visible;
  }
};

struct crowd {
  entity_world_scope world;
  std::vector<std::unique_ptr<bench_actor>> actors;
  std::vector<vector3d> centres;
  bool same_sets = true;

  crowd() {
    bind_interface_mash_classes();
    register_mash_classes();
    std::mt19937 rng(38);
    std::uniform_real_distribution<float> u(-extent, extent);
    for (int i = 0; i < actor_count; ++i) {
      const vector3d at(u(rng), 0.0f, u(rng));
      actors.push_back(std::make_unique<bench_actor>(at));
      bench_actor* a = actors.back().get();
      damage_interface* d = create_damage_interface_on_demand(a);
      d->set_owner(a);
      if (i % 10 == 0) d->hit_points.set(0);  // some dead, which the flags leave out
      the_entity_grid().place(a, vector3d(at.x - half_size, at.y - half_size, at.z - half_size),
                              vector3d(at.x + half_size, at.y + half_size, at.z + half_size));
    }
    for (int i = 0; i < centre_count; ++i) centres.push_back(vector3d(u(rng), 0.0f, u(rng)));
    for (float r : {5.0f, 20.0f, 50.0f})
      for (int i = 0; i < 64; ++i) same_sets = same_sets && compare(centres[i], r);
  }
  ~crowd() {
    // The grid was given bare actor pointers, so it is emptied before the actors are freed.
    the_entity_grid().clear();
    actors.clear();
    damage_victim_list_free();
  }

  static bool in_search_box(const damage_interface* d, const vector3d& c, float radius) {
    vector3d p;
    d->owner->get_abs_position(p);
    // Radius 5 reaches 5.5 on each axis, while radius 50 is cut to 28.8675 and reaches 29.3675, so
    // an actor 40 away along x is left out though it lies within the radius.
    const float reach = std::min(radius, damage_query_search_cap) + half_size;
    return std::fabs(p.x - c.x) <= reach && std::fabs(p.y - c.y) <= reach && std::fabs(p.z - c.z) <= reach;
  }

  static uint32_t scan(const vector3d& c, float radius, std::vector<damage_interface*>& out) {
    out.clear();
    for (damage_interface* d : *damage_interface_all_list())
      if (in_search_box(d, c, radius) && d->matches_query(c, radius, query_flags)) out.push_back(d);
    return static_cast<uint32_t>(out.size());
  }

  bool compare(const vector3d& c, float radius) {
    damage_lock_scope lock;
    damage_radius_query(c, radius, query_flags);
    // Copied, so that sorting leaves the shared victim list alone. The two ways can find actors in
    // different orders, hence the sort; a victim listed twice by just one of them still counts as
    // a difference.
    std::vector<damage_interface*> ours = damage_victim_list();
    std::vector<damage_interface*> theirs;
    scan(c, radius, theirs);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    return ours == theirs;
  }
};

crowd& the_crowd() {
  static crowd c;
  return c;
}

void radius_query_ruvade(benchmark::State& state) {
  crowd& c = the_crowd();
  if (!c.same_sets) {
    state.SkipWithError("the query and the scan found different victims");
    return;
  }
  const float radius = static_cast<float>(state.range(0));
  uint64_t found = 0;
  size_t i = 0;
  // Taken after the crowd is built and once for the whole loop, so that taking it isn't timed with
  // each query.
  damage_lock_scope lock;
  for (auto _ : state) found += damage_radius_query(c.centres[i++ & (centre_count - 1)], radius, query_flags);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["victims per query"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void radius_query_scan(benchmark::State& state) {
  crowd& c = the_crowd();
  const float radius = static_cast<float>(state.range(0));
  std::vector<damage_interface*> out;
  // Room for the whole crowd up front, so that collecting victims doesn't allocate in the timed
  // loop.
  out.reserve(actor_count);
  uint64_t found = 0;
  size_t i = 0;
  damage_lock_scope lock;
  for (auto _ : state) found += crowd::scan(c.centres[i++ & (centre_count - 1)], radius, out);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["victims per query"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

BENCHMARK(radius_query_ruvade)->Name("damage_radius_query/ruvade")->Arg(5)->Arg(20)->Arg(50);
BENCHMARK(radius_query_scan)->Name("damage_radius_query/scan")->Arg(5)->Arg(20)->Arg(50);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"scan"}); }
