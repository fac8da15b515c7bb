#pragma once
// The effects runtime's start and end.
//
// TODO(world): the effect system, its directory, emitters and marks.

#include <cstdint>

// Called twice before efx_init (16,000 and 48,000).
void efx_set_capacities(uint32_t capacity);
void efx_init();
void efx_shutdown();
