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

// A loaded light behaviour: its name and the root of its node tree (null for
// an empty behaviour).
struct LightBehavior {
  uint32_t name_hash;
  // TODO(render): the root is any mashable node until the light animation
  // nodes have their common base; its apply is theirs.
  mash_virtual_base* root;
  uint32_t reserved;

  // The root's presence byte, then the root with its members.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Clears the name word and runs the root's post_unmash.
  void post_unmash();
  // Releases the root's members and forgets the root.
  void release_members();
};
static_assert(sizeof(LightBehavior) == 12);

// Installs the three handlers in the resource handler table (before the
// resource system makes its slots).
void install_material_animation_resource_handlers();
