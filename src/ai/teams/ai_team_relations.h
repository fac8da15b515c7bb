#pragma once
// Who hates and who likes whom: one process-wide table of the 20 AI teams,
// each row a hate mask and a like mask over team bits (bit t for team t).
// Relations are one-sided: that a hates b says nothing of b's row. Setting a
// hate clears the like bit of the same pair and setting a like clears the
// hate bit, so no pair is ever both.
//
// Team 20 (and anything above) is "no team": it has no row, answers 0 or
// false to every query and is ignored by every setter, so an actor without a
// team is nobody's enemy or friend and a script naming an unknown team
// changes nothing.
//
// No lock: every operation reads or writes one 32-bit word.

#include <cstdint>

#include "ai/names/ai_team_names.h"

namespace ai_team {
enum team_enum : uint32_t {
  TEAM_QUELLAN = 0,
  TEAM_POLICE,
  TEAM_VARNOK,
  TEAM_CIVILIAN,
  TEAM_HIDDEN_SYMBIOTE,
  TEAM_BOSS,
  TEAM_GANG_A,
  TEAM_GANG_B,
  TEAM_GANG_C,
  TEAM_GANG_D,
  TEAM_OLD_TIME,
  TEAM_HARLEM_A,
  TEAM_HARLEM_B,
  TEAM_DOSTAN,
  TEAM_SYMBIOTE,
  TEAM_SYMBIOTE_POD,
  TEAM_SPECIAL_A,
  TEAM_SPECIAL_B,
  TEAM_HATE_ALL,
  TEAM_TRUE_NEUTRAL,
  TEAM_NONE,
};
}  // namespace ai_team

// The groups that combat and civilian code test membership of.
inline constexpr uint32_t ai_team_group_law = 0;
inline constexpr uint32_t ai_team_group_civilians = 1;
inline constexpr uint32_t ai_team_group_villains = 2;
inline constexpr uint32_t ai_team_group_all = 3;
inline constexpr uint32_t ai_team_group_none = 4;
inline constexpr uint32_t ai_team_group_count = 5;

struct ai_team_relation_row {
  uint32_t hate_mask;
  uint32_t like_mask;
  // The per-team ramps and timers of the team-ramp update: a word that
  // starts at 1 and ten values. TODO(ai): the ramps' rules are not known.
  uint32_t ramp_state;
  float ramp_values[10];
};
static_assert(sizeof(ai_team_relation_row) == 52);

struct ai_team_relations {
  uint32_t team_masks[ai_team_count];  // entry t = 1 << t
  uint32_t group_masks[ai_team_group_count];
  ai_team_relation_row rows[ai_team_count];
};
extern ai_team_relations g_ai_team_relations;

// Builds the whole table with its defaults; runs among the static
// initialisers, and tests call it again to start from the defaults.
void ai_team_relations_init();
// The hero's relations restored (from the damage code's death handling):
// the law group becomes POLICE and VARNOK, QUELLAN hates the villains and
// likes the law and the civilians (and they him), SYMBIOTE hates QUELLAN.
// Other relations set by scripts survive.
void ai_team_relations_reset();

bool ai_team_hates(uint32_t a, uint32_t b);
bool ai_team_likes(uint32_t a, uint32_t b);
// Neither mask of a holds b.
bool ai_team_is_neutral(uint32_t a, uint32_t b);
void ai_team_set_hates(uint32_t a, uint32_t b);
void ai_team_clear_hates(uint32_t a, uint32_t b);
void ai_team_set_likes(uint32_t a, uint32_t b);
void ai_team_clear_likes(uint32_t a, uint32_t b);
uint32_t ai_team_hate_mask(uint32_t a);
uint32_t ai_team_like_mask(uint32_t a);
bool ai_team_in_group(uint32_t team, uint32_t group);

// The two gauges of a team's row, each a value in [0, 1], its rate and its
// timer, kept in the row's ramp values (gauge a first). Adding an amount
// raises the value by rate x amount (clamped), or fills it when the rate is
// negative, and restarts the timer either way; team 20 and above change
// nothing. Combat raises them when a fighter of the team dodges or blocks.
// TODO(ai): the rates and the timers' upkeep belong to the team upkeep,
// whose rules are not known.
inline constexpr uint32_t ai_team_gauge_a = 0;
inline constexpr uint32_t ai_team_gauge_b = 3;
inline constexpr uint32_t ai_team_gauge_value = 0;
inline constexpr uint32_t ai_team_gauge_rate = 1;
inline constexpr uint32_t ai_team_gauge_timer = 2;
void ai_team_table_add_gauge_a(int32_t team, float amount);
void ai_team_table_add_gauge_b(int32_t team, float amount);
// The same for the team of an AI core (nothing without one).
struct ai_core;
void ai_team_raise_gauge_a(ai_core* core, float amount);
void ai_team_raise_gauge_b(ai_core* core, float amount);

// Advances the per-team ramps of the table's rows by dt, once per AI frame.
// TODO(ai): the ramps belong to pathfinding's team upkeep, whose rules are
// not known; nothing moves.
void ai_team_ramps_update(float dt);
