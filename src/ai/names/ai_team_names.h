#pragma once
// The AI teams by their bare names ("QUELLAN" ... "TRUE_NEUTRAL"): the index
// of a team is its number and the bit of its mask. An actor names its team
// through its parameter "team".

#include <cstdint>

#include "core/strings/string_hash.h"
#include "interfaces/base/team_numbers.h"

inline constexpr uint32_t ai_team_count = 20;
// The number that stands for no team.
inline constexpr uint32_t ai_team_none = no_team;

// The team whose bare name has this hash (case is ignored), or 20.
uint32_t ai_team_from_name(string_hash name);

// Writes the name of team 0-19 into *out and returns out; a number outside
// the table writes the empty name.
string_hash* ai_team_name(string_hash* out, uint32_t team);
