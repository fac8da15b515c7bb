// The hero's tunables by name: one pass of get_num over every name the hero
// answers itself and every name of its swing parameter object (which the
// hero asks after its own).
//
// The floor: for each name one probe of an open-addressed table of the
// names' hashes, then the field it names read and turned into the unit the
// name is asked in (degrees from stored radians, degrees from a stored
// cosine by the arc cosine, a length from a stored square by the square
// root, a number from a stored integer or switch), in one plain loop. The
// goal: within 1.5x of it.
//
// The contrast, a hash map from the same name hashes to the floats get_num
// answers, stored ready: it converts nothing, so it does less than the
// hero must, and its figure is reported, never held to a goal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/name_hash_index.h"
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

// How the floor turns a stored field into the number asked for.
enum class floor_unit : uint8_t { plain, degrees, degrees_wide, arc_cosine, square_root, integer, flag };

struct floor_entry {
  const void* field;
  floor_unit how;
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
    const auto entry = [&](const char* name, const void* field, floor_unit how) {
      floor_index.add(string_hash(name).value, static_cast<int32_t>(floor_entries.size()));
      floor_entries.push_back({field, how});
    };
    quellan_dvx_player_interface& q = *hero;
    entry("PLR_JUMP_MIN_CHARGE_TIME", &q.jump_min_charge_time, floor_unit::plain);
    entry("PLR_JUMP_MAX_CHARGE_TIME", &q.jump_max_charge_time, floor_unit::plain);
    entry("PLR_SWEET_MANUAL_DODGE_TIME", &q.sweet_manual_dodge_time, floor_unit::plain);
    entry("PLR_VERTICAL_LINE_ANCHOR_HOOK_ANGLE", &q.hook_angle.angle, floor_unit::degrees);
    entry("PLR_ZIPJUMP_GROUND_ANGLE", &q.zipjump_tunables.ground_angle, floor_unit::degrees);
    entry("PLR_ZIPJUMP_AIR_ANGLE", &q.zipjump_tunables.air_angle, floor_unit::degrees);
    entry("PLR_ZIPJUMP_LENGTH", &q.zipjump_tunables.length, floor_unit::plain);
    entry("PLR_ZIPJUMP_BOOST_FORCE", &q.zipjump_tunables.boost_force, floor_unit::plain);
    const hero_wall_sprint_block& w = q.wall_sprint_block;
    entry("PLR_WALLSPRINT_DETECTION_LENGTH", &w.detection_length, floor_unit::plain);
    entry("PLR_WALLSPRINT_WALL_JUMP_VELOCITY_FACTOR", &w.wall_jump_velocity_factor, floor_unit::plain);
    entry("PLR_WALLSPRINT_MIN_HEIGHT", &w.min_height, floor_unit::plain);
    entry("PLR_WALLSPRINT_COOLOFF_PERIOD", &w.cooloff_period, floor_unit::plain);
    entry("PLR_WALLSPRINT_VELOCITY", &w.velocity, floor_unit::plain);
    entry("PLR_WALLSPRINT_MAX_START_ANGLE", &w.max_start_cos, floor_unit::arc_cosine);
    entry("PLR_WALLSPRINT_MIN_START_DISTANCE", &w.min_start_distance, floor_unit::plain);
    entry("PLR_WALLSPRINT_VELOCITY_UP", &w.velocity_up, floor_unit::plain);
    entry("PLR_WALLSPRINT_VELOCITY_DOWN", &w.velocity_down, floor_unit::plain);
    entry("PLR_WALLSPRINT_VELOCITY_CAP", &w.velocity_cap, floor_unit::plain);
    entry("PLR_WALLSPRINT_INFINITE_VELOCITY_FACTOR", &w.infinite_velocity_factor, floor_unit::plain);
    entry("SWING_HAND", &q.swing_hand, floor_unit::integer);
    const swing_param_block& b = block;
    entry("PLR_MIN_DYNAMIC_SWEET_LENGTH", &b.min_dynamic_sweet_length, floor_unit::plain);
    entry("PLR_MAX_DYNAMIC_SWEET_LENGTH", &b.max_dynamic_sweet_length, floor_unit::plain);
    entry("PLR_MAX_HIGH_SPEED_SWEET_LENGTH", &b.max_high_speed_sweet_length, floor_unit::plain);
    entry("PLR_MAX_NO_ANCHOR_SWEET_LENGTH", &b.max_no_anchor_sweet_length, floor_unit::plain);
    entry("PLR_SWING_MIN_ANGLE_FOR_VELOCITY_PRESERVATION", &b.velocity_preservation_cos, floor_unit::arc_cosine);
    entry("PLR_MIN_DYNAMIC_SWEET_ANGLE", &b.min_dynamic_sweet_angle, floor_unit::degrees_wide);
    entry("PLR_MAX_DYNAMIC_SWEET_ANGLE", &b.max_dynamic_sweet_angle, floor_unit::degrees_wide);
    entry("PLR_SWEET_SPOT_OVERDRIVE_VELOCITY", &b.sweet_spot_overdrive_velocity, floor_unit::plain);
    entry("PLR_SWEET_SPOT_INCLINE_ANGLE", &b.sweet_incline_cos, floor_unit::arc_cosine);
    entry("PLR_SWEET_SPOT_DISTANCE", &b.sweet_spot_distance, floor_unit::plain);
    entry("PLR_SWEET_CONE_ANGLE", &b.sweet_cone_cos, floor_unit::arc_cosine);
    entry("PLR_MAX_SWING_WEB_LENGTH", &b.max_web_length_sq, floor_unit::square_root);
    entry("PLR_MIN_SWING_WEB_LENGTH", &b.min_web_length_sq, floor_unit::square_root);
    entry("PLR_SWING_COLLISION_BREAK_LENGTH", &b.collision_break_length, floor_unit::plain);
    entry("PLR_SWING_COLLISION_STICK_LENGTH", &b.collision_stick_length, floor_unit::plain);
    entry("PLR_SWING_COLLISION_MIN_TIME", &b.collision_min_time, floor_unit::plain);
    entry("PLR_MIN_SWING_BOOST_ANGLE", &b.min_boost_angle, floor_unit::degrees_wide);
    entry("PLR_MAX_SWING_BOOST_ANGLE", &b.max_boost_angle, floor_unit::degrees_wide);
    entry("PLR_SWING_BOOST_FORCE", &b.boost_force, floor_unit::plain);
    entry("PLR_SWING_BOOST_COOLDOWN_TIME", &b.boost_cooldown_time, floor_unit::plain);
    entry("PLR_SWING_JUMP_BOOST_BASE", &b.jump_boost_base, floor_unit::plain);
    entry("PLR_SWING_JUMP_BOOST_RATE", &b.jump_boost_rate, floor_unit::plain);
    entry("PLR_SWING_AVOID_GROUND", &b.avoid_ground, floor_unit::flag);
    // The floor answers what get_num answers, or its figure means nothing.
    for (string_hash n : names) {
      float v = 0.0f;
      hero->get_num(n, v, 0);
      floor_ok = floor_ok && floor_read(n) == v;
    }
  }

  float floor_read(string_hash n) const {
    const int32_t at = floor_index.find(n.value);
    if (at < 0) return 0.0f;
    const floor_entry& e = floor_entries[static_cast<size_t>(at)];
    const float stored = *static_cast<const float*>(e.field);
    switch (e.how) {
      case floor_unit::degrees: return stored * 57.295776f;
      case floor_unit::degrees_wide: return static_cast<float>(stored * 57.29577791868205);
      case floor_unit::arc_cosine: return static_cast<float>(fast_acos(stored) * 57.29577791868205);
      case floor_unit::square_root: return std::sqrt(stored);
      case floor_unit::integer: return static_cast<float>(*static_cast<const int32_t*>(e.field));
      case floor_unit::flag: return *static_cast<const uint8_t*>(e.field) != 0 ? 1.0f : 0.0f;
      default: return stored;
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
  name_hash_index<128> floor_index;
  std::vector<floor_entry> floor_entries;
  bool floor_ok = true;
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

void BM_floor(benchmark::State& state) {
  scene s;
  if (!s.floor_ok) {
    state.SkipWithError("the floor answers differently from get_num");
    return;
  }
  float sum = 0.0f;
  for (auto _ : state) {
    for (string_hash n : s.names) sum += s.floor_read(n);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.names.size()));
}
BENCHMARK(BM_floor)->Name("hero_get_num/floor");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"floor", "unordered_map"}); }
