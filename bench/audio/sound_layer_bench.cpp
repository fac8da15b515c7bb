// The sound layer's name lookup and its bank loader.
//
// sound_index_find/ruvade: 1,000,000 sound_index_find_id lookups over a
// 20,000-entry index, against std::lower_bound on the same array.
// bank_requests/ruvade: 1,000 interleaved load and unload requests over 40
// banks run to idle through the layer's loader, against a plain FIFO
// std::deque that makes the same stand-in kit calls in the same order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "audio/sound_banks.h"
#include "audio/sound_test_support.h"
#include "common/call_log.h"
#include "wwise/wwise.h"
#include "wwise/wwise_control.h"
#include "bench_ratio.h"

namespace {

// Times the name index and the bank loader against simple standard-library counterparts. The
// look-up pair shares one static fixture whose sorted entries and keys are the same for both
// sides. The bank pair shares a seeded request list: the loader runs it directly, while the FIFO
// side first runs the loader untimed, reads its kit operations back from the call log and replays
// them. Kit setup and teardown happen with the timer paused in both bank benchmarks.
constexpr uint32_t index_entries = 20000;
constexpr uint32_t lookups = 1000000;

struct index_fixture {
  sound_index index{};
  std::vector<sound_index_entry> plain;
  std::vector<std::pair<uint32_t, uint32_t>> keys;  // kind, name
  index_fixture() {
    // The kinds are dealt out in turn, and ids start at 1, so a successful look-up always adds
    // something to the sum.
    const uint32_t kinds[4] = {sound_kind_event(), sound_kind_rtpc(), sound_kind_switch(), sound_kind_state()};
    std::mt19937 random(163);
    for (uint32_t i = 0; i < index_entries; ++i) plain.push_back({kinds[i % 4], random(), i + 1});
    // Sorted by name alone, so entries sharing a name may have their kinds in either order. The
    // sort comes before the copy into index, which gives both sides the same sequence.
    std::sort(plain.begin(), plain.end(),
              [](const sound_index_entry& a, const sound_index_entry& b) { return a.name < b.name; });
    for (const sound_index_entry& e : plain) index.entries.push_back(e);
    for (uint32_t i = 0; i < lookups; ++i) {
      // Keys are drawn from existing entries, so the benchmark measures hits and no misses.
      const sound_index_entry& e = plain[random() % index_entries];
      keys.push_back({e.kind, e.name});
    }
  }
};

index_fixture& fixture() {
  static index_fixture f;
  return f;
}

void sound_index_find_ruvade(benchmark::State& state) {
  index_fixture& f = fixture();
  // The look-up takes no index argument and reads the current one, so the fixture is installed
  // here and taken out after the loop.
  sound_index_set_current_for_test(&f.index);
  for (auto _ : state) {
    // The sum may pass 32 bits: a million ids averaging 10,000 make about 10 billion. Unsigned
    // wrap-around is well defined and harmless here.
    uint32_t sum = 0;
    for (const auto& k : f.keys) sum += sound_index_find_id(k.first, k.second);
    benchmark::DoNotOptimize(sum);
  }
  sound_index_set_current_for_test(nullptr);
  state.SetItemsProcessed(state.iterations() * lookups);
}
BENCHMARK(sound_index_find_ruvade)->Name("sound_index_find/ruvade")->Unit(benchmark::kMillisecond);

void sound_index_find_lower_bound(benchmark::State& state) {
  index_fixture& f = fixture();
  const sound_index_entry* begin = f.plain.data();
  const sound_index_entry* end = begin + f.plain.size();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const auto& k : f.keys) {
      const sound_index_entry* at = std::lower_bound(
          begin, end, k.second, [](const sound_index_entry& e, uint32_t name) { return e.name < name; });
      // lower_bound stops at the first entry of that name, so the walk goes on until the kind
      // matches too. Runs are short: 20,000 random 32-bit names give about 0.05 equal pairs on
      // average.
      for (; at != end && at->name == k.second; ++at)
        if (at->kind == k.first) {
          sum += at->id;
          break;
        }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * lookups);
}
BENCHMARK(sound_index_find_lower_bound)->Name("sound_index_find/lower_bound")->Unit(benchmark::kMillisecond);

constexpr int bank_count = 40;
constexpr int request_count = 1000;

struct request {
  bool load;
  uint32_t bank;
};

std::vector<request> requests() {
  std::vector<request> out;
  std::mt19937 random(1163);
  // Braces evaluate left to right, so the load flag is drawn before the bank and the seed fixes
  // the whole sequence. Bank ids run from 0x1000 to 0x1027.
  for (int i = 0; i < request_count; ++i) out.push_back({(random() & 1) != 0, 0x1000u + random() % bank_count});
  return out;
}

struct kit_op {
  bool load;
  uint32_t bank;
};

void kit_start() {
  platform::call_log_set_capacity(4096);
  wwise_control_reset();
  game_sound_init();
}

void kit_stop() {
  game_sound_term();
  wwise_control_reset();
  platform::call_log_set_capacity(1000000);
}

// The layer's loader: the requests, then frames (queue pass and render)
// until it is idle.
void run_loader(const std::vector<request>& list) {
  // One queue pass and one render follow each request, so new requests can arrive while earlier
  // ones are still in progress.
  for (const request& r : list) {
    if (r.load)
      sound_bank_request_load(r.bank);
    else
      sound_bank_request_unload(r.bank);
    sound_bank_process_queue();
    AK::SoundEngine::RenderAudio();
  }
  // Idle alone is not enough: the run also goes on while a request left in the list is in a state
  // other than loaded. The loop below has no frame limit, so it relies on each frame making
  // progress.
  auto busy = [] {
    if (!sound_bank_loader_is_idle()) return true;
    for (const sound_bank_request& r : sound_bank_requests())
      if (r.state != sound_bank_loaded) return true;
    return false;
  };
  while (busy()) {
    sound_bank_process_queue();
    AK::SoundEngine::RenderAudio();
  }
}

// The kit operations the loader made, read back from the call log.
std::vector<kit_op> loader_ops(const std::vector<request>& list) {
  kit_start();
  // kit_start has just set the log to 4096 records; the larger size leaves room for the whole run.
  // Clearing it then drops the calls made during setup.
  platform::call_log_set_capacity(1000000);
  platform::call_log_clear();
  run_loader(list);
  std::vector<kit_op> ops;
  for (const platform::call_record& r : platform::call_log_snapshot()) {
    if (r.channel != "wwise" || (r.call != "LoadBank" && r.call != "UnloadBank")) continue;
    // The first eight characters of the arguments are read as the bank id in hex: "00001005" gives
    // 0x1005.
    ops.push_back({r.call == "LoadBank", static_cast<uint32_t>(std::stoul(r.args.substr(0, 8), nullptr, 16))});
  }
  kit_stop();
  return ops;
}

// The cookie is the address of the caller's ready flag, which must outlive the operation. The
// result is ignored, so a failed operation also lets the next one start.
void bank_done(AkBankID, AKRESULT, AkMemPoolId, void* cookie) { *static_cast<bool*>(cookie) = true; }

void bank_requests_ruvade(benchmark::State& state) {
  const std::vector<request> list = requests();
  for (auto _ : state) {
    state.PauseTiming();
    kit_start();
    state.ResumeTiming();
    run_loader(list);
    state.PauseTiming();
    kit_stop();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * request_count);
}
BENCHMARK(bank_requests_ruvade)->Name("bank_requests/ruvade")->Unit(benchmark::kMillisecond);

// The floor: the same kit operations from a plain queue, one per completion,
// with the same renders between them as the loader's requests make.
void bank_requests_fifo(benchmark::State& state) {
  const std::vector<request> list = requests();
  const std::vector<kit_op> ops = loader_ops(list);
  for (auto _ : state) {
    state.PauseTiming();
    kit_start();
    state.ResumeTiming();
    std::deque<kit_op> queue(ops.begin(), ops.end());
    bool ready = true;
    size_t renders = 0;
    // Runs on after the queue is empty until there has been one render per request, 1,000 in all;
    // a longer queue makes more.
    while (!queue.empty() || renders < list.size()) {
      if (ready && !queue.empty()) {
        const kit_op op = queue.front();
        queue.pop_front();
        // Cleared before the call, so that a completion arriving during it is not overwritten.
        // With the flag down no further operation starts, which keeps one outstanding at a time.
        ready = false;
        if (op.load)
          AK::SoundEngine::LoadBank(op.bank, bank_done, &ready, AK_DEFAULT_POOL_ID);
        else
          AK::SoundEngine::UnloadBank(op.bank, bank_done, &ready);
      }
      AK::SoundEngine::RenderAudio();
      ++renders;
    }
    state.PauseTiming();
    kit_stop();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * request_count);
}
BENCHMARK(bank_requests_fifo)->Name("bank_requests/fifo")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"lower_bound", "fifo"}); }
