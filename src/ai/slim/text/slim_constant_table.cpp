#include "ai/slim/text/slim_constant_table.h"

#include <iterator>

#include "resources/classes/mash_name_hash.h"

namespace {

const slim_constant_row constant_rows[] = {
#define SLIM_CONSTANT(name, value) {name, value},
#include "ai/slim/text/slim_constants.inc"
#undef SLIM_CONSTANT
// The exit codes under their own names, from the one list of them.
#define STATE_EXIT_CODE(name, suffix) {"::" #name, static_cast<int32_t>(name)},
#include "ai/names/state_exit_codes.inc"
#undef STATE_EXIT_CODE
};
static_assert(std::size(constant_rows) == slim_constant_count);

}  // namespace

slim_table<slim_constant_row> slim_constant_table() { return {constant_rows, std::size(constant_rows)}; }
