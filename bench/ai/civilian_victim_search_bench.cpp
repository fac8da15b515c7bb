// The aggressors' victim search over the civilian registry.
//
// 1. One aggressor's hostage search over 1,000 registered civilians spread
//    over a 240 x 240 square round it, run as the find states run it (quota
//    2 a step, one step a frame) from its claim to its found victim, against
//    one brute-force scan that scores every registered civilian in one call
//    with the same scoring, in the same run. Figures: frames to the victim
//    and the cost of one step against the cost of the scan.
// 2. Registry churn: 32 aggressors searching on 4 worker threads ("ruvade")
//    against 1 ("one_worker"),
//    while another thread keeps adding and removing registry entries, under
//    a watchdog that ends the run with a message if the locks ever hang.
//    Reference: one worker, the same work. Goal: four at most 1x the time of
//    one (the searches read the registry together; only the writes part
//    them).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "ai/civilian/registry/civilian_registry_test_support.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"

namespace {

constexpr int civilian_count = 1000;
constexpr int searcher_count = 32;

// The civilians stand in this region; the bench's world never looks inside.
alignas(8) uint64_t region_storage[8];

struct scene {
  std::vector<std::unique_ptr<civilian_test::civilian>> civilians;
  std::unique_ptr<civilian_test::aggressor> taker;
  std::vector<std::unique_ptr<civilian_test::aggressor>> searchers;

  scene() {
    install_actor_ai_services();
    civilian_test::placement = reinterpret_cast<region*>(region_storage);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-120.0f, 120.0f);
    for (int i = 0; i < civilian_count; ++i) {
      civilians.push_back(std::make_unique<civilian_test::civilian>("resident"));
      civilians.back()->at(vector3d(u(rng), 0.0f, u(rng)));
    }
    taker = std::make_unique<civilian_test::aggressor>("taker");
    for (int i = 0; i < searcher_count; ++i) searchers.push_back(std::make_unique<civilian_test::aggressor>("gang"));
  }
  ~scene() {
    taker->module->stop_scan();
    for (auto& s : searchers) s->module->stop_scan();
    searchers.clear();
    taker.reset();
    civilians.clear();
    civilian_test::placement = nullptr;
  }
};
scene* g_scene = nullptr;

// Runs the search from its claim to its end; the frames it took. A search
// that an earlier run of the benchmark left half done (with no target yet)
// is stopped first, so the walk starts at the registry's head.
int search_to_victim(ai_civilian_agressor_inode* g) {
  g->clear_target();
  g->stop_scan();
  g->claim_victim_search(AGGRESSION_HOSTAGE, 2);
  int frames = 0;
  while (g->is_scanning()) {
    g->scan_step(1.0f / 30.0f, false);
    ++frames;
  }
  return frames;
}

void victim_search_step(benchmark::State& state) {
  ai_civilian_agressor_inode* g = g_scene->taker->module;
  const int frames = search_to_victim(g);
  if (g->get_target_entity() == nullptr) {
    state.SkipWithError("the search found no victim");
    return;
  }
  g->clear_target();
  g->claim_victim_search(AGGRESSION_HOSTAGE, 2);
  int64_t steps = 0;
  for (auto _ : state) {
    if (!g->is_scanning()) {
      state.PauseTiming();
      g->clear_target();
      g->claim_victim_search(AGGRESSION_HOSTAGE, 2);
      state.ResumeTiming();
    }
    g->scan_step(1.0f / 30.0f, false);
    ++steps;
  }
  state.SetItemsProcessed(steps);
  state.counters["frames to the victim"] = frames;
  state.counters["registered"] = ai_civilians.count;
}

// Every registered civilian scored at once, as a search that had to finish
// in one frame would.
void victim_search_brute_force(benchmark::State& state) {
  ai_civilian_agressor_inode* g = g_scene->taker->module;
  g->clear_target();
  g->claim_victim_search(AGGRESSION_HOSTAGE, 2);
  const float lo = g->get_search_min_range(), hi = g->get_search_max_range();
  const float vlo = g->get_search_min_vert_range(), vhi = g->get_search_max_vert_range();
  const float fov = g->get_search_fov_cos(), vfov = g->get_search_vert_fov_cos();
  int64_t found = 0;
  for (auto _ : state) {
    civilian_registry_read_guard read;
    uint32_t best = 0;
    float best_value = 0.0f;
    for (ai_civilian_inode* c = ai_civilians.head; c != nullptr; c = c->next) {
      target_hit_info hit(c->actor_handle());
      const float v = g->score_candidate(hit, lo, hi, vlo, vhi, fov, vfov, 0);
      if (v > best_value) {
        best_value = v;
        best = hit.handle;
      }
    }
    found += best != 0 ? 1 : 0;
    benchmark::DoNotOptimize(best);
  }
  g->stop_scan();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["victims found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// Ends the program with a message when no search step has been made for
// 30 s while the churn runs.
struct watchdog {
  std::atomic<uint64_t> beat{0};
  std::atomic<bool> running{true};
  std::thread t;
  watchdog()
      : t([this] {
          uint64_t seen = beat.load();
          int idle = 0;
          while (running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const uint64_t now = beat.load();
            idle = now == seen ? idle + 1 : 0;
            seen = now;
            if (idle > 300) {
              std::fprintf(stderr, "the civilian registry churn made no step for 30 s\n");
              std::_Exit(2);
            }
          }
        }) {}
  ~watchdog() {
    running = false;
    t.join();
  }
};

void registry_churn(benchmark::State& state, int workers) {
  constexpr int steps_per_searcher = 40;
  watchdog dog;
  int64_t steps = 0;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::thread churn([&] {
      std::vector<ai_civilian_inode*> extras;
      uint32_t round = 0;
      while (!stop.load()) {
        for (int k = 0; k < 8; ++k) {
          auto* e = new ai_civilian_inode();
          e->owner = g_scene->civilians[(round * 8 + k) % civilian_count]->a.core;
          extras.push_back(e);
        }
        for (size_t k = round % 2; k < extras.size(); k += 2) {
          delete extras[k];
          extras[k] = nullptr;
        }
        std::erase(extras, nullptr);
        ++round;
      }
      for (ai_civilian_inode* e : extras) delete e;
    });
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
      pool.emplace_back([&, w] {
        for (int n = 0; n < steps_per_searcher; ++n)
          for (int i = w; i < searcher_count; i += workers) {
            ai_civilian_agressor_inode* g = g_scene->searchers[i]->module;
            if (!g->is_scanning()) {
              g->clear_target();
              g->claim_victim_search(AGGRESSION_HOSTAGE, 2);
            }
            g->scan_step(1.0f / 30.0f, false);
            dog.beat.fetch_add(1);
          }
      });
    for (std::thread& t : pool) t.join();
    stop = true;
    churn.join();
    steps += searcher_count * steps_per_searcher;
  }
  state.SetItemsProcessed(steps);
}

void registry_churn_four_workers(benchmark::State& state) { registry_churn(state, 4); }
void registry_churn_one_worker(benchmark::State& state) { registry_churn(state, 1); }

BENCHMARK(victim_search_step)->Name("civilian_victim_search/ruvade");
BENCHMARK(victim_search_brute_force)->Name("civilian_victim_search/brute_force");
BENCHMARK(registry_churn_four_workers)->Name("civilian_registry_churn/ruvade")->UseRealTime();
BENCHMARK(registry_churn_one_worker)->Name("civilian_registry_churn/one_worker")->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return entity_world_bench_main(argc, argv, g_scene, {"brute_force", "one_worker"});
}
