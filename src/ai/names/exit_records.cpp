/*
 * Builds the exit-record name tables from one list of exit codes, each entry hashed from a family
 * prefix and the code's suffix. The helpers routed and timed put 0 where a family has no name for
 * a code, and exit_record_present turns that 0 into a plain "no" before the parameters are asked.
 */
#include "ai/names/exit_records.h"

#include "resources/params/param_list.h"

namespace {
// The hash of prefix + suffix, continuing the prefix's hash.
constexpr uint32_t joined(const char* prefix, const char* suffix) {
  // The hash runs character by character, so carrying on from the prefix's result equals hashing
  // the whole text without joining the strings.
  uint32_t h = mash_name_hash(prefix);
  for (; *suffix; ++suffix) {
    // Plain char may be signed or unsigned by platform; the cast fixes it, so byte 0xC9 counts as
    // -55 everywhere.
    int c = static_cast<signed char>(*suffix);
    if (c >= 'A' && c <= 'Z') c += 32;
    // Unsigned arithmetic wraps modulo 2^32, which also makes adding a negative character well
    // defined.
    h = h * 33u + static_cast<uint32_t>(c);
  }
  return h;
}

const char* const suffixes[] = {
#define STATE_EXIT_CODE(name, suffix) suffix,
#include "ai/names/state_exit_codes.inc"
#undef STATE_EXIT_CODE
};
static_assert(sizeof(suffixes) / sizeof(suffixes[0]) == state_exit_code_count);

// The puppet code is left out of the routing tables on purpose: no node may
// send that code anywhere by name.
constexpr uint32_t routed(state_exit_code code, const char* prefix, const char* suffix) {
  return code == EXIT_WITH_PUPPET ? 0 : joined(prefix, suffix);
}
constexpr uint32_t timed(state_exit_code code, const char* suffix) {
  return code == EXIT_WITH_SUCCESS || code == EXIT_WITH_FAILURE ? joined("timeout_with_", suffix) : 0;
}
}  // namespace

const uint32_t to_state_on_names[state_exit_code_count] = {
#define STATE_EXIT_CODE(name, suffix) routed(name, "to_state_on_", suffix),
#include "ai/names/state_exit_codes.inc"
#undef STATE_EXIT_CODE
};
const uint32_t exit_layer_on_names[state_exit_code_count] = {
#define STATE_EXIT_CODE(name, suffix) routed(name, "exit_layer_on_", suffix),
#include "ai/names/state_exit_codes.inc"
#undef STATE_EXIT_CODE
};
const uint32_t raise_event_on_names[state_exit_code_count] = {
#define STATE_EXIT_CODE(name, suffix) joined("raise_event_on_", suffix),
#include "ai/names/state_exit_codes.inc"
#undef STATE_EXIT_CODE
};
const uint32_t timeout_with_names[state_exit_code_count] = {
#define STATE_EXIT_CODE(name, suffix) timed(name, suffix),
#include "ai/names/state_exit_codes.inc"
#undef STATE_EXIT_CODE
};

const char* exit_record_suffix(uint32_t code) { return code < state_exit_code_count ? suffixes[code] : nullptr; }

bool exit_record_present(const param_list& node_params, uint32_t name) {
  return name != 0 && node_params.has(name);
}
