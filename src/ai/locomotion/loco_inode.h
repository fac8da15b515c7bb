#pragma once
// The base of the locomotion layer modules (biped, crawl, jump, flight,
// surface, ...): the module through which an AI actor moves. The core keeps
// one of them as its active layer and runs the layer's locomotion machine.
//
// TODO(ai): the layers themselves: what a layer does with a destination, its
// speed, mode, radius and flags, how it finds its goal and path, and the
// facing request's animation variable. The base takes every request and
// reports no goal beyond the actor and no path.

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
  // A navigation request's parts: the target, then the way to go there
  // (speed, mode, arrival radius, the go flag, the second flag and the
  // request flag).
  virtual void set_destination(const vector3d& target) {}
  virtual void set_move_parameters(float speed, uint32_t mode, float radius, bool go, bool second, bool request) {}
  // Forgets the state of the last request before a new one.
  virtual void reset_request() {}
  // The goal the layer is heading for and the points of its current path.
  virtual bool get_current_goal(vector3d& out) const { return false; }
  virtual uint32_t get_path_point_count() const { return 0; }
  // Whether the layer keeps its actor on the ground (walkers, jumpers and
  // the unmoving do; crawlers and fliers do not), and whether it flies.
  virtual bool keeps_to_ground() const { return true; }
  virtual bool flies() const { return false; }
};
static_assert(sizeof(loco_inode) == 48);
