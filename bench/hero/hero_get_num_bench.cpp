// The hero's tunables by name: one pass of get_num over every name the hero
// answers itself and every name of its swing parameter object (which the
// hero asks after its own), measured against a hash map from the same name
// hashes to floats in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"

namespace {

const char* const hero_names[] = {
    "PLR_JUMP_MIN_CHARGE_TIME",
    "PLR_JUMP_MAX_CHARGE_TIME",
    "PLR_SWEET_MANUAL_DODGE_TIME",
    "PLR_VERTICAL_LINE_ANCHOR_HOOK_ANGLE",
    "PLR_ZIPJUMP_GROUND_ANGLE",
    "PLR_ZIPJUMP_AIR_ANGLE",
    "PLR_ZIPJUMP_LENGTH",
    "PLR_ZIPJUMP_BOOST_FORCE",
    "PLR_WALLSPRINT_DETECTION_LENGTH",
    "PLR_WALLSPRINT_WALL_JUMP_VELOCITY_FACTOR",
    "PLR_WALLSPRINT_MIN_HEIGHT",
    "PLR_WALLSPRINT_COOLOFF_PERIOD",
    "PLR_WALLSPRINT_VELOCITY",
    "PLR_WALLSPRINT_MAX_START_ANGLE",
    "PLR_WALLSPRINT_MIN_START_DISTANCE",
    "PLR_WALLSPRINT_VELOCITY_UP",
    "PLR_WALLSPRINT_VELOCITY_DOWN",
    "PLR_WALLSPRINT_VELOCITY_CAP",
    "PLR_WALLSPRINT_INFINITE_VELOCITY_FACTOR",
    "SWING_HAND",
};

const char* const block_names[] = {
    "PLR_MIN_DYNAMIC_SWEET_LENGTH",
    "PLR_MAX_DYNAMIC_SWEET_LENGTH",
    "PLR_MAX_HIGH_SPEED_SWEET_LENGTH",
    "PLR_MAX_NO_ANCHOR_SWEET_LENGTH",
    "PLR_SWING_MIN_ANGLE_FOR_VELOCITY_PRESERVATION",
    "PLR_MIN_DYNAMIC_SWEET_ANGLE",
    "PLR_MAX_DYNAMIC_SWEET_ANGLE",
    "PLR_SWEET_SPOT_OVERDRIVE_VELOCITY",
    "PLR_SWEET_SPOT_INCLINE_ANGLE",
    "PLR_SWEET_SPOT_DISTANCE",
    "PLR_SWEET_CONE_ANGLE",
    "PLR_MAX_SWING_WEB_LENGTH",
    "PLR_MIN_SWING_WEB_LENGTH",
    "PLR_SWING_COLLISION_BREAK_LENGTH",
    "PLR_SWING_COLLISION_STICK_LENGTH",
    "PLR_SWING_COLLISION_MIN_TIME",
    "PLR_MIN_SWING_BOOST_ANGLE",
    "PLR_MAX_SWING_BOOST_ANGLE",
    "PLR_SWING_BOOST_FORCE",
    "PLR_SWING_BOOST_COOLDOWN_TIME",
    "PLR_SWING_JUMP_BOOST_BASE",
    "PLR_SWING_JUMP_BOOST_RATE",
    "PLR_SWING_AVOID_GROUND",
};

// The hero's interface over zeroed storage (as a loaded image with nothing
// set) with a swing parameter object, and every name's hash.
struct scene {
  scene() {
    std::memset(storage, 0, sizeof(storage));
    hero = new (storage) quellan_dvx_player_interface();
    hero->swing_params = &block;
    hero->wall_sprint_block.max_start_cos = 0.5f;
    for (const char* n : hero_names) names.push_back(string_hash(n));
    for (const char* n : block_names) names.push_back(string_hash(n));
    float v = 0.0f;
    for (string_hash n : names) {
      hero->get_num(n, v, 0);
      map[n.value] = v;
    }
  }
  ~scene() {
    hero->swing_params = nullptr;
    hero->~quellan_dvx_player_interface();
  }

  alignas(16) unsigned char storage[sizeof(quellan_dvx_player_interface)];
  quellan_dvx_player_interface* hero;
  swing_param_block block;
  std::vector<string_hash> names;
  std::unordered_map<uint32_t, float> map;
};

void BM_hero(benchmark::State& state) {
  scene s;
  float sum = 0.0f;
  for (auto _ : state) {
    for (string_hash n : s.names) {
      float v = 0.0f;
      s.hero->get_num(n, v, 0);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.names.size()));
}
BENCHMARK(BM_hero)->Name("hero_get_num/ruvade");

void BM_map(benchmark::State& state) {
  scene s;
  float sum = 0.0f;
  for (auto _ : state) {
    for (string_hash n : s.names) {
      float v = 0.0f;
      auto found = s.map.find(n.value);
      if (found != s.map.end()) v = found->second;
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.names.size()));
}
BENCHMARK(BM_map)->Name("hero_get_num/unordered_map");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"unordered_map"}); }
