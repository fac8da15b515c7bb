/*
 * Keeps the exit codes' names and their hashes in two tables in code order, one for turning a code
 * into text and one for finding a code by name.
 */
#include "ai/names/state_exit_code.h"

#include "resources/classes/mash_name_hash.h"

namespace {
const char* const code_names[] = {
#define STATE_EXIT_CODE(name, suffix) #name,
#include "ai/names/state_exit_codes.inc"
#undef STATE_EXIT_CODE
};
constexpr uint32_t code_hashes[] = {
#define STATE_EXIT_CODE(name, suffix) mash_name_hash(#name),
#include "ai/names/state_exit_codes.inc"
#undef STATE_EXIT_CODE
};
static_assert(sizeof(code_names) / sizeof(code_names[0]) == state_exit_code_count);
static_assert(sizeof(code_hashes) / sizeof(code_hashes[0]) == state_exit_code_count);
}  // namespace

// Codes past the table, NO_EXIT among them, give null, so callers must check before using the
// text.
const char* state_exit_code_name(uint32_t code) { return code < state_exit_code_count ? code_names[code] : nullptr; }

state_exit_code exit_code_from_name(string_hash name) {
  // Runs when a machine starts, never per frame: a walk in code order.
  for (uint32_t i = 0; i < state_exit_code_count; ++i)
    if (code_hashes[i] == name.value) return static_cast<state_exit_code>(i);
  // An unknown name gives a value outside the tables, which must not be used as an index.
  return NO_EXIT;
}
