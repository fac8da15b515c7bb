/*
 * Defines the per-tick streaming entry point, which returns at once whatever its arguments.
 */
#include "resources/packs/pack_streaming.h"

void pack_streaming_step(float dt, float budget) {}
