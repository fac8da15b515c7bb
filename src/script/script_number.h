#pragma once
// Script numbers are floats; the script functions that want whole numbers
// truncate them.

#include <cstdint>

// Truncated towards zero; a number outside the 32-bit range (or not a
// number) gives INT32_MIN, as the processor's conversion does, without the
// undefined conversion of the language.
int32_t script_number_to_int(float value);
