// The player tunables by name: a read and a write of a late name,
// "PLR_REFLEXES_PERCENT", which the matching reaches only after the control
// configuration, the 168 jump names (42 kinds by four patterns) and the
// switch names. Measured against two references of the same matching in the
// same run: one that formats and hashes every jump name on each call, and
// one that compares against a table of their hashes made once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/player_tunable_hooks.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/player/player_tunables.h"

namespace {

const char* const patterns[4] = {"PLR_JUMP_%s_HEIGHT", "PLR_JUMP_%s_DISTANCE", "PLR_JUMP_%s_CHARGED_HEIGHT",
                                 "PLR_JUMP_%s_CHARGED_DISTANCE"};

struct scene {
  scene() {
    player_interface_setup_services s = player_interface_setup();
    player_tunable_answers(s);
    player_interface_setup.install(s);
    // The names the matching passes before the late one: the commands,
    // the axis controls, the buttons and their aliases, the game axes and
    // theirs, and the three fixed names ahead of it.
    char text[96];
    for (int32_t i = 0; i < 89; ++i) {
      std::snprintf(text, sizeof(text), "ENABLE_PLR_CMD_%s", player_command_word(i));
      before.push_back(compute_string_hash(text));
    }
    for (const char* n : {"ENABLE_PLR_AXIS_MOVEMENT", "ENABLE_PLR_AXIS_CAMERA", "ENABLE_PLR_AXIS_AUX"})
      before.push_back(compute_string_hash(n));
    for (const char* prefix : {"ENABLE_GAMEPAD_", "ENABLEGAMEPAD_"})
      for (int32_t i = 1; i < 25; ++i) {
        std::snprintf(text, sizeof(text), "%s%s", prefix, player_button_word(i));
        before.push_back(compute_string_hash(text));
      }
    for (const char* prefix : {"ENABLE_GAMEPAD_", "ENABLEGAMEPAD_"})
      for (const char* w : {"LEFT_ANALOG", "RIGHT_ANALOG", "DPAD", "TILT"}) {
        std::snprintf(text, sizeof(text), "%s%s", prefix, w);
        before.push_back(compute_string_hash(text));
      }
    for (const char* n : {"PLR_PUNY_HUMAN", "PLR_RANGED_MAX_SWITCH_RANGE", "PLR_MIN_TARGET_RANGE"})
      before.push_back(compute_string_hash(n));
    for (int32_t k = 0; k < jump_kind_count; ++k)
      for (const char* p : patterns) {
        std::snprintf(text, sizeof(text), p, jump_kind_name(k));
        jump_hashes.push_back(compute_string_hash(text));
      }
  }
  ~scene() { player_interface_setup.reset(); }

  float level() const {
    float l;
    std::memcpy(&l, pi.reflexes + 28, 4);
    return l;
  }
  void add(float d) {
    float l = static_cast<float>(static_cast<double>(level()) + d);
    l = l < 0.0f ? 0.0f : l > 1.0f ? 1.0f : l;
    std::memcpy(pi.reflexes + 28, &l, 4);
  }

  player_interface pi;
  std::vector<uint32_t> before;
  std::vector<uint32_t> jump_hashes;
  const uint32_t config = compute_string_hash("PLR_CONTROL_CONFIG");
  const uint32_t reflexes = compute_string_hash("PLR_REFLEXES_PERCENT");
};

// The matching up to the late name, the jump names by the given finder.
template <class find_jump>
bool match_reflexes(const scene& s, uint32_t h, find_jump&& jump) {
  if (h == s.config) return false;
  if (jump(h)) return false;
  for (uint32_t b : s.before)
    if (b == h) return false;
  return h == s.reflexes;
}

bool formatted_jump(uint32_t h) {
  char text[96];
  for (int32_t k = 0; k < jump_kind_count; ++k)
    for (const char* p : patterns) {
      std::snprintf(text, sizeof(text), p, jump_kind_name(k));
      if (compute_string_hash(text) == h) return true;
    }
  return false;
}

void BM_engine(benchmark::State& state) {
  scene s;
  const string_hash name("PLR_REFLEXES_PERCENT");
  float v = 0.0f;
  float sum = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(name.value);
    s.pi.get_num(name, v, 0);
    s.pi.set_num(name, v > 0.5f ? 0.25f : 0.75f, 0);
    sum += v;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_engine)->Name("player_tunables/ruvade");

void BM_formatted(benchmark::State& state) {
  scene s;
  uint32_t h = s.reflexes;
  float v = 0.0f;
  float sum = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    if (match_reflexes(s, h, formatted_jump)) v = s.level();
    if (match_reflexes(s, h, formatted_jump)) s.add((v > 0.5f ? 0.25f : 0.75f) - s.level());
    sum += v;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_formatted)->Name("player_tunables/formatted");

void BM_cached(benchmark::State& state) {
  scene s;
  auto cached = [&s](uint32_t h) {
    for (uint32_t j : s.jump_hashes)
      if (j == h) return true;
    return false;
  };
  uint32_t h = s.reflexes;
  float v = 0.0f;
  float sum = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    if (match_reflexes(s, h, cached)) v = s.level();
    if (match_reflexes(s, h, cached)) s.add((v > 0.5f ? 0.25f : 0.75f) - s.level());
    sum += v;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_cached)->Name("player_tunables/cached");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"formatted", "cached"}); }
