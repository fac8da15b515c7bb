/*
 * Holds one table of how each team regards the others, as hate and like bit masks, plus team
 * groups and two gauges per team. The table is filled once during static initialisation, then
 * adjusted in place by the reset and the setters, while the queries only read it. Relations run
 * one way: row a says how a sees b, and b's row may say otherwise. Team numbers are range-checked
 * before they index a row or shift a mask, so an unknown team is ignored or answers false or 0.
 */
#include "ai/teams/ai_team_relations.h"

#include <initializer_list>

#include "ai/framework/actor_core/ai_core.h"

using namespace ai_team;

ai_team_relations g_ai_team_relations;

namespace {

// Sets bit t for each team number t: numbers 1 and 3 give 2 | 8 = 10. A team must be below 32 to
// fit the mask.
constexpr uint32_t bits(std::initializer_list<uint32_t> teams) {
  uint32_t m = 0;
  for (uint32_t t : teams) m |= 1u << t;
  return m;
}

// Wider than lawmen: it adds the civilians and TEAM_HIDDEN_SYMBIOTE, so rows that hate only lawmen
// stay neutral to those two unless they name them.
constexpr uint32_t law_and_friends = bits({TEAM_QUELLAN, TEAM_POLICE, TEAM_VARNOK, TEAM_CIVILIAN,
                                           TEAM_HIDDEN_SYMBIOTE, TEAM_SPECIAL_A});
// TEAM_SYMBIOTE_POD is not included, so a row that hates the pods has to add that bit itself.
constexpr uint32_t villains = bits({TEAM_BOSS, TEAM_GANG_A, TEAM_GANG_B, TEAM_GANG_C, TEAM_GANG_D, TEAM_OLD_TIME,
                                    TEAM_HARLEM_A, TEAM_HARLEM_B, TEAM_DOSTAN, TEAM_SYMBIOTE});
constexpr uint32_t lawmen = bits({TEAM_QUELLAN, TEAM_POLICE, TEAM_VARNOK, TEAM_SPECIAL_A});

// A team in neither mask is neutral. No default row puts a team in both masks, and the setters
// below keep it that way.
struct default_row {
  uint32_t hates;
  uint32_t likes;
};

// By team number.
constexpr default_row defaults[ai_team_count] = {
    {villains | bits({TEAM_SYMBIOTE_POD}), law_and_friends},  // QUELLAN
    {villains, law_and_friends},                              // POLICE
    {villains, law_and_friends},                              // VARNOK
    {villains, law_and_friends},                              // CIVILIAN
    {bits({TEAM_OLD_TIME, TEAM_HARLEM_A, TEAM_HARLEM_B, TEAM_DOSTAN}),
     law_and_friends | bits({TEAM_SYMBIOTE})},                // HIDDEN_SYMBIOTE
    {lawmen, villains},                                       // BOSS
    {lawmen | bits({TEAM_GANG_B, TEAM_GANG_C, TEAM_GANG_D, TEAM_OLD_TIME}),
     bits({TEAM_BOSS, TEAM_GANG_A, TEAM_HARLEM_A, TEAM_HARLEM_B, TEAM_DOSTAN, TEAM_SYMBIOTE})},  // GANG_A
    {lawmen | bits({TEAM_GANG_A, TEAM_GANG_C, TEAM_GANG_D, TEAM_OLD_TIME}),
     bits({TEAM_BOSS, TEAM_GANG_B, TEAM_HARLEM_A, TEAM_HARLEM_B, TEAM_DOSTAN, TEAM_SYMBIOTE})},  // GANG_B
    {lawmen | bits({TEAM_GANG_A, TEAM_GANG_B, TEAM_GANG_D, TEAM_OLD_TIME}),
     bits({TEAM_BOSS, TEAM_GANG_C, TEAM_HARLEM_A, TEAM_HARLEM_B, TEAM_DOSTAN, TEAM_SYMBIOTE})},  // GANG_C
    // The one team that hates itself and likes nobody.
    {law_and_friends | villains, 0},                          // GANG_D
    {lawmen, villains},                                       // OLD_TIME
    {lawmen | bits({TEAM_HARLEM_B, TEAM_DOSTAN, TEAM_SYMBIOTE}), bits({TEAM_HARLEM_A})},                 // HARLEM_A
    {lawmen | bits({TEAM_OLD_TIME, TEAM_HARLEM_A, TEAM_DOSTAN, TEAM_SYMBIOTE}), bits({TEAM_HARLEM_B})},  // HARLEM_B
    {lawmen | bits({TEAM_OLD_TIME, TEAM_HARLEM_A, TEAM_HARLEM_B, TEAM_SYMBIOTE}), bits({TEAM_DOSTAN})},  // DOSTAN
    {lawmen | bits({TEAM_CIVILIAN, TEAM_OLD_TIME, TEAM_HARLEM_A, TEAM_HARLEM_B, TEAM_DOSTAN}),
     bits({TEAM_HIDDEN_SYMBIOTE, TEAM_SYMBIOTE, TEAM_SYMBIOTE_POD})},  // SYMBIOTE
    {lawmen | bits({TEAM_CIVILIAN, TEAM_OLD_TIME, TEAM_HARLEM_A, TEAM_HARLEM_B, TEAM_DOSTAN}),
     bits({TEAM_HIDDEN_SYMBIOTE, TEAM_SYMBIOTE, TEAM_SYMBIOTE_POD})},  // SYMBIOTE_POD
    {bits({TEAM_SYMBIOTE_POD, TEAM_SPECIAL_B}), bits({TEAM_SPECIAL_A})},  // SPECIAL_A
    {bits({TEAM_SPECIAL_A}), bits({TEAM_SPECIAL_B})},                     // SPECIAL_B
    {lawmen | villains | bits({TEAM_CIVILIAN}), 0},                       // HATE_ALL
    {0, bits({TEAM_TRUE_NEUTRAL})},                                       // TRUE_NEUTRAL
};

bool is_team(uint32_t t) { return t < ai_team_count; }

// Runs among the static initialisers, before anything reads the table.
const bool initialised = (ai_team_relations_init(), true);

}  // namespace

// Overwrites every row, gauge and group mask, so another call drops all changes made since,
// including those of ai_team_relations_reset.
void ai_team_relations_init() {
  ai_team_relations& r = g_ai_team_relations;
  uint32_t all = 0;
  for (uint32_t t = 0; t < ai_team_count; ++t) {
    r.team_masks[t] = 1u << t;
    // Collects the bits of the teams that exist, so the "all" group has no bits at or above
    // ai_team_count.
    all |= r.team_masks[t];
    ai_team_relation_row& row = r.rows[t];
    row.hate_mask = defaults[t].hates;
    row.like_mask = defaults[t].likes;
    row.ramp_state = 1;
    for (float& v : row.ramp_values) v = 0.0f;
  }
  r.group_masks[ai_team_group_law] = lawmen;
  r.group_masks[ai_team_group_civilians] = bits({TEAM_CIVILIAN});
  r.group_masks[ai_team_group_villains] = villains;
  r.group_masks[ai_team_group_all] = all;
  r.group_masks[ai_team_group_none] = 0;
}

// Works on the table as it stands and does not restore the defaults: relations it does not name
// keep their current values. The law group shrinks to police and TEAM_VARNOK, dropping
// TEAM_QUELLAN and TEAM_SPECIAL_A.
void ai_team_relations_reset() {
  ai_team_relations& r = g_ai_team_relations;
  const uint32_t friends = bits({TEAM_POLICE, TEAM_VARNOK, TEAM_CIVILIAN});
  const uint32_t villain_group = r.group_masks[ai_team_group_villains];
  r.group_masks[ai_team_group_law] = bits({TEAM_POLICE, TEAM_VARNOK});
  ai_team_relation_row& hero = r.rows[TEAM_QUELLAN];
  // Each mask gains one set and loses the other, so no team named here ends up both hated and
  // liked. Teams in neither set keep their bits; the default hatred of TEAM_SYMBIOTE_POD survives
  // this way.
  hero.hate_mask = (hero.hate_mask | villain_group) & ~friends;
  hero.like_mask = (hero.like_mask & ~villain_group) | friends;
  // The friends' own rows have to be set as well, since the hero's row says nothing about how they
  // see the hero.
  for (uint32_t t : {TEAM_POLICE, TEAM_VARNOK, TEAM_CIVILIAN}) ai_team_set_likes(t, TEAM_QUELLAN);
  ai_team_set_hates(TEAM_SYMBIOTE, TEAM_QUELLAN);
}

bool ai_team_hates(uint32_t a, uint32_t b) {
  // The shift binds tighter than the &, so this moves bit b to the bottom and tests it alone. Both
  // range checks come first and stop the evaluation before a bad index or shift.
  return is_team(a) && is_team(b) && (g_ai_team_relations.rows[a].hate_mask >> b & 1u) != 0;
}

bool ai_team_likes(uint32_t a, uint32_t b) {
  return is_team(a) && is_team(b) && (g_ai_team_relations.rows[a].like_mask >> b & 1u) != 0;
}

bool ai_team_is_neutral(uint32_t a, uint32_t b) {
  // Without this an unknown team would have to be looked up; it answers false, so "not neutral"
  // does not imply that a hates or likes b.
  if (!is_team(a) || !is_team(b)) return false;
  const ai_team_relation_row& row = g_ai_team_relations.rows[a];
  return ((row.hate_mask | row.like_mask) >> b & 1u) == 0;
}

// Hating removes liking in the same call, which keeps the two masks exclusive. Only a's row
// changes; mutual hatred takes a second call with the teams swapped.
void ai_team_set_hates(uint32_t a, uint32_t b) {
  if (!is_team(a) || !is_team(b)) return;
  ai_team_relation_row& row = g_ai_team_relations.rows[a];
  row.hate_mask |= 1u << b;
  row.like_mask &= ~(1u << b);
}

// Leaves b neutral rather than liked, because an earlier like was already removed when the hatred
// was set.
void ai_team_clear_hates(uint32_t a, uint32_t b) {
  if (!is_team(a) || !is_team(b)) return;
  g_ai_team_relations.rows[a].hate_mask &= ~(1u << b);
}

void ai_team_set_likes(uint32_t a, uint32_t b) {
  if (!is_team(a) || !is_team(b)) return;
  ai_team_relation_row& row = g_ai_team_relations.rows[a];
  row.like_mask |= 1u << b;
  row.hate_mask &= ~(1u << b);
}

void ai_team_clear_likes(uint32_t a, uint32_t b) {
  if (!is_team(a) || !is_team(b)) return;
  g_ai_team_relations.rows[a].like_mask &= ~(1u << b);
}

// A result of 0 can mean an unknown team or one that hates nobody, as TEAM_TRUE_NEUTRAL does by
// default.
uint32_t ai_team_hate_mask(uint32_t a) { return is_team(a) ? g_ai_team_relations.rows[a].hate_mask : 0u; }
uint32_t ai_team_like_mask(uint32_t a) { return is_team(a) ? g_ai_team_relations.rows[a].like_mask : 0u; }

bool ai_team_in_group(uint32_t team, uint32_t group) {
  return is_team(team) && group < ai_team_group_count && (g_ai_team_relations.group_masks[group] >> team & 1u) != 0;
}

namespace {

// The gauge argument is the offset in ramp_values where that gauge's fields start; rate, value and
// timer are then found relative to it. The team is signed, so negative numbers must be rejected
// before the index.
void add_to_gauge(int32_t team, uint32_t gauge, float amount) {
  if (team < 0 || team >= static_cast<int32_t>(ai_team_count)) return;
  float* g = &g_ai_team_relations.rows[team].ramp_values[gauge];
  const float rate = g[ai_team_gauge_rate];
  if (rate >= 0.0f) {
    // The amount is scaled by the gauge's rate and the sum held in 0 to 1: value 0.9, rate 0.5 and
    // amount 0.4 make 1.1, stored as 1. A rate of 0, as set by the init, leaves the value
    // unchanged.
    float v = g[ai_team_gauge_value] + rate * amount;
    if (v < 0.0f) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    g[ai_team_gauge_value] = v;
  } else {
    // A negative rate fills the gauge at once, whatever the amount, even a negative one.
    g[ai_team_gauge_value] = 1.0f;
  }
  // Every accepted call restarts the timer, even when the value did not move.
  g[ai_team_gauge_timer] = 0.0f;
}

}  // namespace

void ai_team_table_add_gauge_a(int32_t team, float amount) { add_to_gauge(team, ai_team_gauge_a, amount); }
void ai_team_table_add_gauge_b(int32_t team, float amount) { add_to_gauge(team, ai_team_gauge_b, amount); }

// Raises the gauge of the core's whole team, so cores of one team add to the same value. A null
// core does nothing.
void ai_team_raise_gauge_a(ai_core* core, float amount) {
  if (core != nullptr) ai_team_table_add_gauge_a(static_cast<int32_t>(ai_core_get_team(core)), amount);
}
void ai_team_raise_gauge_b(ai_core* core, float amount) {
  if (core != nullptr) ai_team_table_add_gauge_b(static_cast<int32_t>(ai_core_get_team(core)), amount);
}

void ai_team_ramps_update(float) {}
