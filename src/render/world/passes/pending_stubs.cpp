// The legos' draw, until the legos' own body lands (nothing to draw before).
// TODO(render): remove with the arrival of the legos' draw.

#include "render/world/passes/pending_calls.h"

void lego_render() {}
