#pragma once
// Why a state wants to end its frame: the codes that states, default
// transitions and state machines pass around. State graphs and behaviour
// texts name the codes by text, so the numbering and every name are data.

#include <cstdint>

#include "core/strings/string_hash.h"

enum state_exit_code : uint32_t {
#define STATE_EXIT_CODE(name, suffix) name,
#include "ai/names/state_exit_codes.inc"
#undef STATE_EXIT_CODE
  // Keep running: a state that answers it stays, a default transition that
  // yields it does not fire. It has no name of its own.
  NO_EXIT,
};

inline constexpr uint32_t state_exit_code_count = 106;
static_assert(NO_EXIT == state_exit_code_count);
static_assert(sizeof(state_exit_code) == 4);

// The name of a code ("EXIT_WITH_SUCCESS"), or null for 106 and above.
const char* state_exit_code_name(uint32_t code);

// The code whose name has this hash (case is ignored, as by every name
// hash), or NO_EXIT when none has; the empty name matches none.
state_exit_code exit_code_from_name(string_hash name);
