// The type names texts declare parameters with, one row per literal kind
// each accepts: the same rows as the builder's conversions, so the parser
// and the builder can never disagree about what a type takes.
#include <iterator>

#include "ai/slim/build/slim_argument_kinds.h"
#include "ai/slim/text/slim_signature_table.h"

namespace {

constexpr const char* type_names[] = {
#define SLIM_ARGUMENT_KIND(kind, type_name, element_name, element_size, name_hash) type_name,
#include "ai/slim/build/slim_argument_kinds.inc"
#undef SLIM_ARGUMENT_KIND
};

constexpr slim_type_row type_rows[] = {
#define SLIM_ARGUMENT_ROW(kind, literal_kind) {type_names[SLIM_##kind], literal_kind, #kind},
#include "ai/slim/build/slim_argument_rows.inc"
#undef SLIM_ARGUMENT_ROW
};
static_assert(std::size(type_rows) == slim_type_row_count);
static_assert(slim_type_row_count == slim_argument_row_count);

}  // namespace

slim_table<slim_type_row> slim_type_table() { return {type_rows, std::size(type_rows)}; }
