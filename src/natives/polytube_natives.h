#pragma once
// The member natives of a polytube: its control points (given and read in
// the world, kept in the tube's own space), spline points, build mode and
// look; its tentacle (made, destroyed, reversed, its positions and end, its
// lines and code blend); and the tentacle's engines (strikes, swirl strikes,
// dangles, follows and slack ropes), made and reached by id. A handle that
// is no polytube, a tube without a tentacle or an id without an engine of
// the kind asked for does nothing and answers 0 or the origin.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> polytube_natives();
