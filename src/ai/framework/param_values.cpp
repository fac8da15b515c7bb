/*
 * Defines param_int's virtual getter, which returns the stored value unchanged.
 */
#include "ai/framework/param_values.h"

int32_t param_int::get_value() const { return value; }
