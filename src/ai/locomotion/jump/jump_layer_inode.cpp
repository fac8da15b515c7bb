/*
 * Works out the take-off velocity of a jump and keeps it in launch_velocity. The launch operations
 * overwrite that one member and return a reference to it, so a result held from an earlier call
 * changes with the next. The arc formulas live in the launch_arcs functions; this code feeds them
 * a direction and the actor's gravity terms. On loading, the base part is read before the jump
 * data, and on release the jump data is dropped before the base lets go of its members.
 */
#include "ai/locomotion/jump/jump_layer_inode.h"

#include "ai/framework/actor_core/ai_core.h"
#include "entity/actor/actor.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace {

// The actor's gravity multiplier and drag (1 and 0 without a physical
// interface).
void gravity_terms(const jump_layer_inode& layer, float& multiplier, float& drag) {
  actor* a = layer.get_actor();
  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  multiplier = ph != nullptr ? ph->get_gravity() : 1.0f;
  drag = ph != nullptr ? ph->drag_coefficient : 0.0f;
}

float length_squared(const vector3d& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace

void jump_layer_inode::post_unmash() {
  loco_inode::post_unmash();
  if (jump_data != nullptr) jump_data->post_unmash();
  params().set_int(mash_name_hash("loco_inode_type"), 4);
}

void jump_layer_inode::release_members() {
  jump_data = nullptr;
  loco_inode::release_members();
}

void jump_layer_inode::unmash(mash_info& info, void* owner, uint32_t section) {
  loco_inode::unmash(info, owner, section);
  // The stored pointer word is the saving program's and is never kept.
  mash_virtual_base* loaded =
      info.read_presence() ? mash_read_object(info, mash_virtual_base::mash_class_hash, this, section) : nullptr;
  // The state of info is tested after the read, so a pointer returned by a load that failed is
  // dropped.
  jump_data = info.ok() ? loaded : nullptr;
}

const vector3d& jump_layer_inode::launch_with_arc(const vector3d& direction, float height, float distance,
                                                  const vector3d& gravity_direction) {
  vector3d d = direction;
  // The test is on the squared length: (0.05, 0, 0) gives 0.0025 and is replaced, while (0.2, 0,
  // 0) gives 0.04 and is kept.
  if (length_squared(d) < 0.01f) {
    actor* a = get_actor();
    d = a != nullptr && a->world_po != nullptr ? vector3d(a->world_po->m[2][0], a->world_po->m[2][1], a->world_po->m[2][2])
                                               : vector3d(0.0f, 0.0f, 1.0f);
    // The facing is tested as well, so a collapsed transform cannot hand normalize a vector
    // without length.
    if (length_squared(d) < 0.01f) d = vector3d(0.0f, 0.0f, 1.0f);
  }
  d.normalize();
  float m = 1.0f, drag = 0.0f;
  gravity_terms(*this, m, drag);
  calc_jump_arc(launch_velocity, d, height, distance, m, gravity_direction, drag, 0.0f);
  return launch_velocity;
}

const vector3d& jump_layer_inode::launch_from_to(const vector3d& start, const vector3d& target,
                                                 const vector3d& gravity_direction) {
  float m = 1.0f, drag = 0.0f;
  gravity_terms(*this, m, drag);
  // The flight time is fixed at 1 second: a target 1 higher at multiplier 1 needs 1 + 0.5 * 9.8 =
  // 5.9 upward.
  calc_velocity_for_time(launch_velocity, start, target, 1.0f, m);
  return launch_velocity;
}

const vector3d& jump_layer_inode::launch_over_apex(const vector3d& start, const vector3d& target, float apex) {
  float m = 1.0f, drag = 0.0f;
  gravity_terms(*this, m, drag);
  calc_launch_vector(launch_velocity, start, target, apex, m);
  return launch_velocity;
}

const vector3d& jump_layer_inode::launch_along(const vector3d& direction, float speed) {
  // The direction is not normalised, so (0, 2, 0) at speed 3 launches at 6.
  launch_velocity = vector3d(direction.x * speed, direction.y * speed, direction.z * speed);
  return launch_velocity;
}

resource_key jump_layer_inode::get_machine_id() const {
  static const resource_key key(mash_name_hash("jump_layer"), loco_graph_resource_type);
  return key;
}

jump_layer_inode* find_jump_layer(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(22) : nullptr;
  return module != nullptr && module->is_a(jump_layer_inode::mash_class_hash) ? static_cast<jump_layer_inode*>(module)
                                                                               : nullptr;
}

void bind_jump_layer_inode_mash_class() { mash_bind_class<jump_layer_inode>(); }
