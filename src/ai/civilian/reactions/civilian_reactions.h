#pragma once
// The civilian variants of the shared reaction states, and what they and
// the civilian default transition read of a civilian's modules:
//
//   civilian_wounded_state        the hit reaction; a beaten civilian goes
//   civilian_exploded_state       back to its beat-up victim state after it
//   medical_emergency_idle_state  waits, injured, until it has been brought
//                                 within 2.0 of a hospital
//
// The victim record belongs to the civilian module (kind 17) and is read
// under that module's lock; the hospitals belong to the world, above the AI,
// which answers through `ai_world`.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/state_bases.h"
#include "ai/states/reactions/exploded_state.h"
#include "ai/states/reactions/wounded_state.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class ai_core;
class info_node;
struct recursive_lock;

// The victim states of the civilian record that the civilian states react to.
namespace civilian_victim {
inline constexpr int32_t none = 0;
inline constexpr int32_t medical_emergency = 2;
inline constexpr int32_t hostage = 3;
inline constexpr int32_t hostage_held = 4;
inline constexpr int32_t beat_up_approached = 6;
inline constexpr int32_t beaten = 7;
inline constexpr int32_t abduction_approached = 8;
inline constexpr int32_t abducted = 9;
inline constexpr int32_t harassment = 10;
}  // namespace civilian_victim

// What the civilian transition reads of the civilian module's record (kind
// 17) and of the wander module's state word (kind 8), the caller holding the
// record's lock; a module of another class answers nothing.
bool civilian_resume_wander(info_node* civilian);
uint32_t civilian_wander_flags(info_node* wander);

// The wander state word's bits the transition reads.
namespace civilian_wander_flag {
inline constexpr uint32_t reaction_pending = 1u << 15;
inline constexpr uint32_t hero_noticed = 1u << 26;
}  // namespace civilian_wander_flag

// The civilian module (kind 17) of a core, and the lock its record is read
// under; null without one.
info_node* civilian_module_of(ai_core* core);
recursive_lock* civilian_record_lock(info_node* civilian);
// Holds a civilian module's record lock for a scope; nothing without a
// module (a victim that has gone).
struct civilian_record_guard {
  explicit civilian_record_guard(info_node* civilian);
  ~civilian_record_guard();
  civilian_record_guard(const civilian_record_guard&) = delete;
  civilian_record_guard& operator=(const civilian_record_guard&) = delete;
  recursive_lock* lock;
};
// The record's victim state under the module's lock; 0 without a module.
int32_t civilian_victim_state(info_node* civilian);

class civilian_wounded_state : public wounded_state {
  MASH_CLASS(civilian_wounded_state, "civilian_wounded_state", wounded_state)

 public:
  civilian_wounded_state() {}
  // The reaction's frame; once it ends, a living beaten civilian goes back
  // to its beat-up victim state.
  uint32_t frame_advance(float dt) override;
  // The civilian module alone.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

class civilian_exploded_state : public exploded_state {
  MASH_CLASS(civilian_exploded_state, "civilian_exploded_state", exploded_state)

 public:
  civilian_exploded_state() {}
  uint32_t frame_advance(float dt) override;
  // The fall's modules and the civilian module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

class medical_emergency_idle_state : public biped_idle_state {
  MASH_CLASS(medical_emergency_idle_state, "medical_emergency_idle_state", biped_idle_state)

 public:
  medical_emergency_idle_state() {}
  // The idle activation; the emergency entered unless it already runs.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // EXIT_WITH_SUCCESS within 2.0 of a hospital, EXIT_WITH_FAILURE once the
  // emergency is over (or was never entered); every exit ends it.
  uint32_t frame_advance(float dt) override;
};

// After a hit reaction ends (`r` not 106): EXIT_WITH_BEAT_UP_VICTIM for a
// living beaten civilian, else `r`.
uint32_t civilian_reaction_exit(ai_core* core, uint32_t r);

// Binds the three state classes to the state factory (with the other AI
// state classes).
void bind_civilian_reaction_state_classes();
