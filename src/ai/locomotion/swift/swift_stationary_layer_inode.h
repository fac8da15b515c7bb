#pragma once
// The locomotion layer of a swift actor that holds one spot (clinging to a
// wall or a ceiling, or perched on a ledge) while it watches its target.
// Every frame it tells the animation which way is up and where the actor
// is attached, and switches gravity as its parameters ask. It has no route
// following of its own; the teleporting layer derives from it.
//
// TODO(ai): the head tracking toward the behaviour target (the blend of two
// animations by the target's angle) and the "swift_stationary_state".

#include <cstddef>
#include <cstdint>

#include "ai/locomotion/loco_inode.h"

class swift_stationary_layer_inode : public loco_inode {
  MASH_CLASS_GLUE(swift_stationary_layer_inode, "swift_stationary_layer_inode", loco_inode)

 public:
  swift_stationary_layer_inode();
  explicit swift_stationary_layer_inode(mash_in_place_t t) : loco_inode(t) {}

  // The layer state reset, the applied gravity value and the blend too.
  void post_unmash() override;
  // The loco_inode frame step is not run: the actor does not walk.
  void frame_advance(float dt) override;
  void make_active() override;
  resource_key get_machine_id() const override;
  bool keeps_to_ground() const override { return false; }

  int32_t applied_ignore_gravity;
  float track_blend;
};
static_assert(sizeof(swift_stationary_layer_inode) == 184);
static_assert(offsetof(swift_stationary_layer_inode, applied_ignore_gravity) == 176);

void bind_swift_stationary_layer_inode_mash_class();
