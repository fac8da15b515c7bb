// The number that stands for "no team" wherever a team travels as a number:
// the teams are 0-19, so 20 is the first number past them.
#pragma once

#include <cstdint>

inline constexpr uint32_t no_team = 20;
