// The impostor crowd's frame (fake_peds_frame) with 1,000 impostors on a
// 5 x 5-block city: its five batches of 200 on three workers ("ruvade")
// against the same frame with the job queue's multithreading switch off
// ("serial"), in the same run. The crowd is warmed up first (every record
// initialised, the far search's results around the camera, the sidewalks
// filled); each iteration is one frame with the camera turning slowly, so
// impostors keep entering and leaving the view.
//
// Goal: serial / parallel real time at least 2. Beside the times: the mean
// time of one batch's callback and the share of the batches the frame's own
// thread ran, which tell a slow batch (its records last touched on another
// core) from a batch that waited for a worker, and the mean batch time on
// the frame's thread ("main_us") and on the workers ("worker_us") apart.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "bench_ratio.h"
#include "bench_road_city.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/ped_frame.h"
#include "world/peds/crowd/ped_job_types.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/placement/ped_spawn_position_search.h"
#include "world/peds/placement/viewer_spawn_placement.h"

namespace {

constexpr int32_t impostor_count = 1000;
constexpr float frame_dt = 1.0f / 30.0f;
const vector3d camera{250.0f, 2.0f, 250.0f};

// Every batch's callback is timed, and counted when the frame's own thread
// ran it; the times on the frame's thread and on the workers apart.
std::atomic<int64_t> g_batch_nanoseconds{0};
std::atomic<int64_t> g_main_batch_nanoseconds{0};
std::atomic<int32_t> g_batches{0};
std::atomic<int32_t> g_batches_on_main{0};
thread_local bool t_main = false;
jq_callback g_batch_callback = nullptr;
void timed_batch(jq_job* job) {
  const auto start = std::chrono::steady_clock::now();
  g_batch_callback(job);
  const auto spent = std::chrono::steady_clock::now() - start;
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count();
  g_batch_nanoseconds += ns;
  ++g_batches;
  if (t_main) {
    ++g_batches_on_main;
    g_main_batch_nanoseconds += ns;
  }
}

struct scene {
  std::unique_ptr<bench_road_city> city;
  float heading = 0.0f;

  scene() {
    road_grid_desc grid;
    grid.columns = grid.rows = 5;
    city = std::make_unique<bench_road_city>(grid, false);
    jobs_enabled = true;
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(16);
    jq_set_worker_count(3);
    fake_ped_job_type.register_type();
    t_main = true;
    g_batch_callback = fake_ped_job_type.descriptor.callback;
    fake_ped_job_type.descriptor.callback = timed_batch;
    g_peds_enabled = 1;
    g_fake_ped_settings.max_fake_peds = impostor_count;
    ped_spawn_position_search_reset();
    // Every record initialised (5 a frame) and the sidewalks filled.
    for (int f = 0; f < 400; ++f) {
      search();
      frame();
      fake_peds_draw();
    }
  }
  ~scene() {
    fake_ped_job_type.descriptor.callback = g_batch_callback;
    fake_peds_restore_defaults();
    g_peds_enabled = 0;
    fake_ped_job_type.unregister_type();
    jq_stop();
    jq_shutdown();
    jobs_enabled = false;
    city.reset();
  }
  vector3d forward() const { return vector3d(std::sin(heading), 0.0f, std::cos(heading)); }
  void search() {
    ped_spawn_position_request r{camera, forward(), 500.0f, 60.0f, ped_spawn_pair_fake, 1};
    ped_spawn_position_search(r);
  }
  void frame() {
    heading += 0.01f;
    fake_peds_frame(frame_dt, vector3d(camera.x, 0.0f, camera.z), camera, forward());
  }
  int32_t placed() const {
    int32_t n = 0;
    for (int32_t i = 0; i < g_fake_peds.ready_count; ++i) n += g_fake_peds.records[i].alpha > 0 ? 1 : 0;
    return n;
  }
};
scene* g_scene = nullptr;

void run(benchmark::State& st, bool parallel) {
  jobs_enabled = parallel;
  g_batch_nanoseconds = 0;
  g_main_batch_nanoseconds = 0;
  g_batches = 0;
  g_batches_on_main = 0;
  for (auto _ : st) g_scene->frame();
  jobs_enabled = true;
  const double batches = g_batches.load() > 0 ? static_cast<double>(g_batches.load()) : 1.0;
  st.counters["batch_us"] = 1e-3 * static_cast<double>(g_batch_nanoseconds.load()) / batches;
  st.counters["on_main"] = static_cast<double>(g_batches_on_main.load()) / batches;
  const int32_t on_main = g_batches_on_main.load(), on_workers = g_batches.load() - on_main;
  st.counters["main_us"] = on_main > 0 ? 1e-3 * static_cast<double>(g_main_batch_nanoseconds.load()) / on_main : 0.0;
  st.counters["worker_us"] =
      on_workers > 0
          ? 1e-3 * static_cast<double>(g_batch_nanoseconds.load() - g_main_batch_nanoseconds.load()) / on_workers
          : 0.0;
  st.counters["threads"] = parallel ? static_cast<double>(jq_thread_count()) : 1.0;
  st.counters["ready"] = g_fake_peds.ready_count;
  st.counters["placed"] = g_scene->placed();
  st.SetItemsProcessed(st.iterations() * impostor_count);
}

void BM_ruvade(benchmark::State& st) { run(st, true); }
void BM_serial(benchmark::State& st) { run(st, false); }

}  // namespace

BENCHMARK(BM_ruvade)->Name("fake_peds_frame/ruvade/1000")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_serial)->Name("fake_peds_frame/serial/1000")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  scene s;
  g_scene = &s;
  std::printf("impostors ready: %d, placed: %d\n", g_fake_peds.ready_count, s.placed());
  const int rc = bench_ratio_interleaved_main(argc, argv, {"serial"});
  g_scene = nullptr;
  return rc;
}
