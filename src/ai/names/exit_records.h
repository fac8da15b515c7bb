#pragma once
// The names of the parameters through which a state-graph node says what
// follows each exit code: one table per family, indexed by state_exit_code,
// each name the family's prefix followed by the code's suffix
// ("to_state_on_success", "exit_layer_on_wall_splat"). Entry 36 (puppet) of
// the to_state_on_ and exit_layer_on_ tables is the empty name, so no node
// can route that code; only codes 1 and 2 have a timeout_with_ name.

#include <cstdint>

#include "ai/names/state_exit_code.h"
#include "resources/classes/mash_name_hash.h"

struct param_list;

// Hashes, 0 for an empty entry.
extern const uint32_t to_state_on_names[state_exit_code_count];
extern const uint32_t exit_layer_on_names[state_exit_code_count];
extern const uint32_t raise_event_on_names[state_exit_code_count];
extern const uint32_t timeout_with_names[state_exit_code_count];

// The suffix of a code ("success", "exit_request" for code 0), or null for
// 106 and above.
const char* exit_record_suffix(uint32_t code);

// The exit-record names that stand beside the tables.
namespace exit_record_name {
inline constexpr uint32_t to_state_always = mash_name_hash("to_state_always");
inline constexpr uint32_t exit_layer_always = mash_name_hash("exit_layer_always");
inline constexpr uint32_t previous_state = mash_name_hash("previous_state");
inline constexpr uint32_t initial_state = mash_name_hash("initial_state");
inline constexpr uint32_t raise_event_on_activate = mash_name_hash("raise_event_on_activate");
inline constexpr uint32_t raise_event_on_deactivate = mash_name_hash("raise_event_on_deactivate");
inline constexpr uint32_t als_invulnerability_timer = mash_name_hash("als_invulnerability_timer");
inline constexpr uint32_t sync_state_exit_code = mash_name_hash("sync_state_exit_code");
}  // namespace exit_record_name

// Whether a node's parameters hold the exit-record name. An empty name is
// never looked up: a parameter stored under the hash 0 must not route the
// codes whose entry is empty.
bool exit_record_present(const param_list& node_params, uint32_t name);
