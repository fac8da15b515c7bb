#pragma once
// The strategy and tactics schedulers: the costliest behaviour is rationed
// to the two queued actors with the highest score plus age each frame. The
// score favours actors near the camera of the last rendered frame and on
// screen (+5 when engaged); an entry's age grows by one each frame it waits,
// so far or off-screen actors still get their turn.
//
// An actor waits in the tactics queue while its AI flag
// `considering_tactics` is set (the tactics pass queues those that need
// tactics and are alive) and in the strategy queue while
// `considering_strategy` is set. Nothing adds to the strategy queue: its
// pass only takes out the actors that have `considering_strategy` set.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

struct ai_core;

struct ai_schedule_entry {
  ai_core* core;
  float age;    // frames waited since last chosen
  float score;
};

struct ai_schedule_queue {
  std::vector<ai_schedule_entry> entries;
  bool contains(const ai_core* core) const;
  // False when the core was not queued.
  bool remove(const ai_core* core);
};

ai_schedule_queue& ai_strategy_queue();
ai_schedule_queue& ai_tactics_queue();

inline constexpr float ai_schedule_near_d2 = 400.0f;
inline constexpr float ai_schedule_far_d2 = 10000.0f;
inline constexpr float ai_schedule_on_screen_base = 20.0f;
inline constexpr float ai_schedule_off_screen_base = 4.0f;
inline constexpr float ai_schedule_engage_bonus = 5.0f;
inline constexpr uint32_t ai_schedule_grants = 2;

// The score of a queued actor with its squared distance to the reference
// point, whether it was drawn last frame and whether it is engaged.
float ai_schedule_score(float d2, bool on_screen, bool engaged);

// The reference point: the camera of the last rendered frame.
vector3d ai_reference_point();

void ai_strategy_pass();
void ai_tactics_pass();

// A core that leaves the AI (suspended or destroyed) leaves both queues and
// its two "considering" flags are cleared.
void ai_schedulers_forget(ai_core* core);
