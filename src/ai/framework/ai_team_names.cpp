/*
 * Finds a team's number by hashing each table name in turn and comparing it with the given hash.
 */
#include "ai/framework/ai_team_names.h"

namespace {
// A name's position is its team number, so reordering entries renumbers the teams.
const char* const team_names[ai_team_count] = {
    "QUELLAN",  "POLICE",  "VARNOK",   "CIVILIAN", "HIDDEN_SYMBIOTE", "BOSS",          "GANG_A",
    "GANG_B",   "GANG_C",  "GANG_D",   "OLD_TIME", "HARLEM_A",        "HARLEM_B",      "DOSTAN",
    "SYMBIOTE", "SYMBIOTE_POD", "SPECIAL_A", "SPECIAL_B", "HATE_ALL", "TRUE_NEUTRAL",
};
}  // namespace

uint32_t ai_team_from_name(string_hash name) {
  for (uint32_t i = 0; i < ai_team_count; ++i)
    if (compute_string_hash(team_names[i]) == name.value) return i;
  return ai_team_none;
}
