#pragma once
// The base of the locomotion layer modules (biped, crawl, jump, flight,
// surface, ...): the module through which an AI actor moves. The core keeps
// one of them as its active layer and runs the layer's locomotion machine.
//
// TODO(ai): the layers themselves (destination, speed, mode, radius and
// their flags, the current goal, the facing request's animation variable).

#include "ai/core/info_node.h"
#include "core/math/vector3d.h"
#include "resources/keys/resource_key.h"

class loco_inode : public info_node {
  MASH_CLASS_GLUE(loco_inode, "loco_inode", info_node)

 public:
  loco_inode() {}
  explicit loco_inode(mash_in_place_t t) : info_node(t) {}

  // The layer's own operations, after the module's.
  // The id of the locomotion graph the layer runs (type 85); empty here.
  virtual resource_key get_machine_id() const { return resource_key(); }
  // The layer's set-up when it becomes the actor's way of moving.
  virtual void make_active() {}
  // Asks the layer to face along `offset` (from the actor to a point);
  // false when it does not take the request.
  virtual bool request_facing(const vector3d& offset, float value) { return false; }
};
static_assert(sizeof(loco_inode) == 48);
