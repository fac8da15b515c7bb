#include "ai/locomotion/swift/swift_stationary_layer_inode.h"

#include "ai/core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als_variable_names.h"
#include "entity/actor/actor.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {
constexpr int32_t stationary_layer_type = 6;
constexpr int32_t base_layer = 0;
constexpr int32_t wall_surface_type = 1;
const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d zero(0.0f, 0.0f, 0.0f);
}  // namespace

swift_stationary_layer_inode::swift_stationary_layer_inode() : applied_ignore_gravity(0), track_blend(0.5f) {}

void bind_swift_stationary_layer_inode_mash_class() { mash_bind_class<swift_stationary_layer_inode>(); }

void swift_stationary_layer_inode::post_unmash() {
  loco_inode::post_unmash();
  reset_state();
  applied_ignore_gravity = 0;
  track_blend = 0.5f;
}

void swift_stationary_layer_inode::make_active() {
  reset_state();
  params().set_int(mash_name_hash("loco_inode_type"), stationary_layer_type);
  locomotion_state_name = string_hash("Idle_Walk_Run");
}

resource_key swift_stationary_layer_inode::get_machine_id() const {
  static const resource_key key(mash_name_hash("swift_stationary_layer"), loco_graph_resource_type);
  return key;
}

void swift_stationary_layer_inode::frame_advance(float dt) {
  (void)dt;  // TODO(ai): the head-tracking blend moves by dt
  param_list& p = params();
  actor* a = get_actor();
  if (als_inode* als = ai_core_als_of(get_owner())) {
    vector3d normal, attach;
    p.get_vector3d(&normal, mash_name_hash("surface_normal"), &world_up, nullptr);
    p.get_vector3d(&attach, mash_name_hash("attach_location"), &zero, nullptr);
    als->set_vector_param(als_var::DESIRED_UP_VECTOR, normal, base_layer);
    als->set_vector_param(als_var::DESIRED_DESTINATION, attach, base_layer);
  }
  if (p.get_int(mash_name_hash("surface_type"), 0, nullptr) == wall_surface_type)
    if (standing_interface* si = find_standing_interface(a)) si->flags |= standing_interface::flag_adv_standing;
  // Gravity follows the parameter only when it changes, so other code may
  // switch it meanwhile without being overridden every frame.
  const int32_t ignore = p.get_int(mash_name_hash("ignore_gravity"), 0, nullptr);
  if (ignore != applied_ignore_gravity) {
    if (physical_interface* ph = find_physical_interface(a)) ph->set_gravity_enabled(ignore == 0);
    applied_ignore_gravity = ignore;
  }
}
