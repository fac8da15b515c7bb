#pragma once
// A swift actor of the locomotion kit (loco_kit_test_support.h) for the
// tests that run the swift layer's own machine: the swift surface layer
// made the active layer, a behaviour module driving it, and the core's own
// path request, which the kit's scripted route answers.

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/pathfinding/ai_path.h"
#include "resources/classes/mash_name_hash.h"

namespace swift_test {

// The layer on the kit's actor (made with no biped layer), `path` as the
// core's path request (set it back to null before the path goes) and the
// behaviour module in *basic when asked. The stuck detector is off: the
// tests place the actor by hand between frames and make the stuck reports
// they need by hand too.
inline swift_surface_layer_inode* add_kit_swift_layer(loco_kit& kit, ai_path& path, ai_basic_inode** basic = nullptr) {
  auto* layer = new swift_surface_layer_inode();
  if (kit.core->add_inode(layer) != layer) {
    delete layer;
    return nullptr;
  }
  layer->set_owner(kit.core);
  kit.core->locomotion_layer = layer;
  layer->make_active();
  auto* driver = static_cast<ai_basic_inode*>(kit.core->add_inode(new ai_basic_inode()));
  if (driver != nullptr) driver->params().set_int(mash_name_hash("currently_controlling_ai"), 1);
  if (basic != nullptr) *basic = driver;
  layer->params().set_int(mash_name_hash("disable_stuck_check"), 1);
  kit.core->path = &path;
  return layer;
}

}  // namespace swift_test
