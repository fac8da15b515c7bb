/*
 * Gives the two walking layers their graph keys and binds their classes; the biped layer also
 * writes type 1 into its parameters after the base set-up, which the unmoving layer keeps
 * unchanged.
 */
#include "ai/locomotion/walking_layers.h"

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
