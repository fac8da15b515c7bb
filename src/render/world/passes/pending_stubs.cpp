// The interim body of the legos' draw, so the frame runs end to end until
// the legos land.
// TODO(render): goes with the arrival of the legos' draw.

#include "render/world/passes/pending_calls.h"

void lego_render() {}
