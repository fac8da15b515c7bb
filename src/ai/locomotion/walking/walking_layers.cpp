#include "ai/locomotion/walking/walking_layers.h"

#include "ai/framework/states/state_factory.h"
#include "resources/classes/mash_name_hash.h"

void biped_layer_inode::post_unmash() {
  loco_inode::post_unmash();
  params().set_int(mash_name_hash("loco_inode_type"), 1);
}

resource_key biped_layer_inode::get_machine_id() const {
  static const resource_key key(mash_name_hash("biped_layer"), loco_graph_resource_type);
  return key;
}

resource_key unmoving_layer_inode::get_machine_id() const {
  static const resource_key key(mash_name_hash("unmoving_layer"), loco_graph_resource_type);
  return key;
}

void bind_walking_layer_mash_classes() {
  mash_bind_class<biped_layer_inode>();
  mash_bind_class<unmoving_layer_inode>();
}

// The end of the state is enhanced_state's: the idle category recorded on
// entry goes with the state, so an actor that moves on is not reported idle.
void unmoving_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, mash_name_hash("als_inode"));
}

void bind_unmoving_state_class() { bind_state_class<unmoving_state>(); }
