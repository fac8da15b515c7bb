/*
 * Defines the process-wide service table, constant-initialised with defaults that answer nothing.
 */
#include "hwospc/input/input_game_services.h"

namespace {
constexpr input_game_services defaults = answering_nothing<input_game_services>();
}  // namespace

constinit service_table<input_game_services> input_game{defaults};
