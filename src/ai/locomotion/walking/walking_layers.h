#pragma once
// The two layers of actors that stand on their feet: the biped layer
// (walking and running) and the unmoving layer (an actor that stays where
// it stands). Neither has members of its own; both take the ground set-up
// when they become active.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "ai/locomotion/loco_inode.h"

class biped_layer_inode : public loco_inode {
  MASH_CLASS_GLUE(biped_layer_inode, "biped_layer_inode", loco_inode)

 public:
  biped_layer_inode() {}
  explicit biped_layer_inode(mash_in_place_t t) : loco_inode(t) {}

  // The base's set-up, then the layer type 1.
  void post_unmash() override;
  void make_active() override { activate_walking_layer(); }
  resource_key get_machine_id() const override;
};
static_assert(sizeof(biped_layer_inode) == sizeof(loco_inode));

class unmoving_layer_inode : public loco_inode {
  MASH_CLASS_GLUE(unmoving_layer_inode, "unmoving_layer_inode", loco_inode)

 public:
  unmoving_layer_inode() {}
  explicit unmoving_layer_inode(mash_in_place_t t) : loco_inode(t) {}

  // The base's post_unmash unchanged: no layer type is written.
  void make_active() override { activate_walking_layer(); }
  resource_key get_machine_id() const override;
};
static_assert(sizeof(unmoving_layer_inode) == sizeof(loco_inode));

// The one state of the unmoving layer's machine: the actor stands. It ends
// only through its default transitions or a request to its machine, and
// reports itself idle to the slim senses while it runs.
class unmoving_state : public enhanced_state {
  MASH_CLASS(unmoving_state, "unmoving_state", enhanced_state)

 public:
  unmoving_state() {}

  void collect_required_inodes(std::vector<uint32_t>& list) override;
  uint32_t get_category() override { return 1; }  // idle
};
static_assert(sizeof(unmoving_state) == sizeof(enhanced_state));

// Binds both layer classes to the class registry.
void bind_walking_layer_mash_classes();
// Binds unmoving_state to the class registry and the state factory (world
// start-up, with the other AI state classes).
void bind_unmoving_state_class();
