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

// The heads-up line of a scored objective from its format (global text 931):
// a string and two whole numbers, in that order. Only "%s" for the first,
// "%d" or "%i" for the next two and "%%" are conversions; anything else
// (another letter, a flag or width, a fourth conversion, a lone percent sign)
// is copied as it stands and reported, so a text table can never make the
// format read an argument it was not given.
mString format_objective_line(const char* format, const char* description, int32_t actual, int32_t target);
