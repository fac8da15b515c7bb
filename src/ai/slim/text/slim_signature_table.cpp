#include "ai/slim/text/slim_signature_table.h"

#include <iterator>

namespace {
#include "ai/slim/text/slim_signatures.inc"
static_assert(std::size(signature_rows) == slim_signature_count);
}  // namespace

slim_table<slim_signature_row> slim_signature_table() { return {signature_rows, std::size(signature_rows)}; }
