/*
 * Translates between team numbers and name hashes through one table in which a team's position is
 * its number.
 */
#include "ai/names/ai_team_names.h"

#include "resources/classes/mash_name_hash.h"

namespace {
constexpr uint32_t team_names[] = {
#define AI_TEAM(name) mash_name_hash(#name),
#include "ai/names/ai_teams.inc"
#undef AI_TEAM
};
// Both functions trust this count as the table's bound.
static_assert(sizeof(team_names) / sizeof(team_names[0]) == ai_team_count);
}  // namespace

uint32_t ai_team_from_name(string_hash name) {
  for (uint32_t i = 0; i < ai_team_count; ++i)
    if (team_names[i] == name.value) return i;
  return ai_team_none;
}

string_hash* ai_team_name(string_hash* out, uint32_t team) {
  out->value = team < ai_team_count ? team_names[team] : 0;
  return out;
}
