// The handlers of the material and light animation resources: animation
// files (COWBELL, type 36; CowbellFile), light behaviours (LIGHTBEHAVIOR,
// type 31) and colour-matrix libraries (type 45; AdjustmentLayersLibrary).
// Each is fixed up in place when its pack loads, resolves its references
// once the resource is complete and gives back what its nodes hold when the
// pack unloads.
#pragma once

#include <cstdint>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_virtual_base.h"

// The light behaviour's record is LightBehavior (materials/flicker/flicker.h).

// Installs the three handlers in the resource handler table (before the
// resource system makes its slots).
void install_material_animation_resource_handlers();
