#pragma once
// The entity natives that set up the tentacles of an entity's tentacle
// interface: the end target, the default extension and the effect of a
// tentacle by index; and the polytube native that dresses a web tube like
// an entity's tentacles. An entity that is gone or has no tentacle interface,
// or an index without a tentacle, changes nothing.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> tentacle_natives();
