#pragma once
// Script functions that are thin fronts to services of other areas:
// whether points share a navigation surface (with each other or with the
// hero), a street pedestrian's look-at switch, and the search for a
// numbered variant part name.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> world_service_natives();
