/*
 * Truncates floats after a range check that also turns NaN away.
 */
#include "script/script_number.h"

int32_t script_number_to_int(float value) {
  if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(value);
}
