#pragma once
// Objective texts: a localised text whose "%d" and "%f" show a value (an
// objective's target score).

#include <cstdint>

#include "core/strings/mstring.h"

// "%d": the value truncated to a whole number; "%f": the value with three
// decimals; "%%": one percent sign; a percent sign ending the text is
// dropped; any other "%c" is kept as it stands.
mString format_objective_text(const char* text, float value);

// The text of a text id from the current language's table, formatted with
// value; text id -1 gives when_no_id ("INVALID TEXT ID" for objectives,
// "N/A" for numbered objective records).
mString objective_text_of_id(int32_t text_id, float value, const char* when_no_id);
