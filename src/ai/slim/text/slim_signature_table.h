// How many class signatures each group of slim_signature_table() holds, in
// its order: state classes, value constructors, senses, commands.
#pragma once

#include <cstddef>

#include "ai/slim/text/slim_tables.h"

inline constexpr size_t slim_state_class_count = 2;
inline constexpr size_t slim_value_constructor_count = 14;
inline constexpr size_t slim_sense_class_count = 59;
inline constexpr size_t slim_command_class_count = 90;
inline constexpr size_t slim_signature_count =
    slim_state_class_count + slim_value_constructor_count + slim_sense_class_count + slim_command_class_count;
static_assert(slim_signature_count == 165);

// Rows of slim_type_table(): one per argument kind and literal kind it accepts.
inline constexpr size_t slim_type_row_count = 65;
