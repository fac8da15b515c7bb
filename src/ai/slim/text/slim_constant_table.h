// How many named constants slim_constant_table() holds (those of the AI's
// enumerations and flag bits, then the state exit codes) and how many
// native function names slim_function_table() holds.
#pragma once

#include <cstddef>

#include "ai/names/state_exit_code.h"
#include "ai/slim/text/slim_tables.h"

inline constexpr size_t slim_scoped_constant_count = 148;
inline constexpr size_t slim_constant_count = slim_scoped_constant_count + state_exit_code_count;
static_assert(slim_constant_count == 254);

inline constexpr size_t slim_function_count = 12;
