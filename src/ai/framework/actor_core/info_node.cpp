/*
 * Handles the life of a module's embedded parameters and its membership of the two frame passes.
 * Registration reads the parameters, so they must be usable before it, and teardown leaves the
 * passes before the parameters go. One further function binds the loadable classes.
 */
#include "ai/framework/actor_core/info_node.h"

#include <new>

#include "ai/actions/ai_action_processor.h"
#include "ai/combat/brain/combat_meta_anims.h"
#include "ai/puppet/std_puppet_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/locomotion/walking/walking_layers.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "ai/framework/actor_core/module_passes.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t force_out_of_frame = mash_name_hash("force_non_registration_for_frame_advance");
constexpr uint32_t force_out_of_post_frame = mash_name_hash("force_non_registration_for_post_frame_advance");

}  // namespace

// The storage is plain bytes, so the param_list must be constructed by hand before params() may be
// used.
info_node::info_node() : serialised_word(0), param_storage{}, kind(module_kind_none), owner(nullptr) {
  new (param_storage) param_list();
}

// The byte array destroys nothing itself, hence the explicit destructor call.
info_node::~info_node() {
  unregister_frame_lists();
  params().~param_list();
}

// The reset comes first because registration looks up two parameters.
void info_node::post_unmash() {
  params().reset();
  register_frame_lists();
}

void info_node::release_members() {
  unregister_frame_lists();
  params().release();
}

void info_node::unmash(mash_info& info, void* owner_object, uint32_t section) {
  params().unmash(info, owner_object, section);
}

// A missing parameter reads as 0 and leaves the choice to registers_for_pass. A nonzero one
// overrides it for its own pass only.
void info_node::register_frame_lists() {
  if (params().get_int(force_out_of_frame, 0, nullptr) == 0 && registers_for_pass(module_frame_pass))
    module_pass_set_add(module_frame_pass, this);
  if (params().get_int(force_out_of_post_frame, 0, nullptr) == 0 && registers_for_pass(module_post_frame_pass))
    module_pass_set_add(module_post_frame_pass, this);
}

actor* info_node::get_actor() const { return owner != nullptr ? owner->get_actor() : nullptr; }

void info_node::unregister_frame_lists() { module_pass_sets_remove(this); }

void bind_ai_core_mash_classes() {
  mash_bind_class<info_node>();
  mash_bind_class<loco_inode>();
  bind_action_processor_mash_classes();
  bind_walking_layer_mash_classes();
  bind_combo_move_data_class();
  bind_combat_meta_anim_classes();
  bind_cpu_combat_mash_class();
  bind_ai_weapon_mash_class();
  bind_puppet_mash_classes();
}
