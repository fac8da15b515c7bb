/*
 * Looks each frame for a thrown object that is flying toward the module's actor. An object counts
 * when it lies within the detection radius and its velocity points at the actor to within the
 * detection angle. The outcome goes into the parameters on each call, while an event is raised on
 * a change alone, so watching has to carry the previous answer from frame to frame. The velocity
 * comes through a replaceable function pointer shared by all instances of the module.
 */
#include "ai/modules/manip_watch_inode.h"

#include <cmath>

#include "ai/framework/ai_framework_nodes.h"
#include "ai/modules/ai_basic_inode.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t incoming_object = mash_name_hash("incoming_object");
constexpr uint32_t has_incoming_object = mash_name_hash("has_incoming_object");
constexpr uint32_t detect_radius = mash_name_hash("detect_radius");
constexpr uint32_t detect_angle = mash_name_hash("detect_angle");
constexpr uint32_t throw_incoming = mash_name_hash("THROW_INCOMING");
constexpr uint32_t throw_not_incoming = mash_name_hash("THROW_NOT_INCOMING");

// A thrown object's velocity through its physical state, which its
// manipulated-object interface reports.
bool interface_velocity(uint32_t handle, vector3d* velocity) {
  entity_base* e = entity_base_from_handle(handle);
  if (e == nullptr || !interface_table_has(e, interface_type_physical)) return false;
  static_cast<physical_interface*>(entity_get_interface(e, interface_type_physical))->get_velocity(*velocity);
  return true;
}

bool (*velocity_source)(uint32_t, vector3d*) = &interface_velocity;

}  // namespace

// Passing null puts the built-in reader back, so velocity_source is never left null by this call.
void ai_set_thrown_velocity_source(bool (*source)(uint32_t, vector3d*)) {
  velocity_source = source != nullptr ? source : &interface_velocity;
}

manip_watch_inode::manip_watch_inode() : watching(0), reserved_52(0) { params().set_entity(incoming_object, 0); }

void manip_watch_inode::post_unmash() {
  info_node::post_unmash();
  // Forgets what the stored image says about an earlier throw, so the first hit after loading
  // counts as a change and raises its event.
  watching = 0;
  params().set_entity(incoming_object, 0);
}

void manip_watch_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  watching = 0;
}

void manip_watch_inode::frame_advance(float) {
  bool now = false;
  actor* a = get_actor();
  const std::vector<uint32_t>& thrown = ai_thrown_object_list();
  if (a != nullptr && !thrown.empty()) {
    vector3d me;
    a->get_abs_position(me);
    for (uint32_t handle : thrown) {
      const float r = params().get_float(detect_radius, 15.0f, nullptr);
      // Compared as a cosine, so a wider angle gives a smaller bound. The default of pi gives -1,
      // which accepts nearly every direction; an angle of pi/2 gives about 0 and demands that the
      // object is closing in.
      const float c = std::cos(params().get_float(detect_angle, 3.1415927f, nullptr));
      entity_base* object = entity_base_from_handle(handle);
      if (object == nullptr) continue;
      vector3d p;
      object->get_abs_position(p);
      const vector3d to_actor{me.x - p.x, me.y - p.y, me.z - p.z};
      const float d2 = to_actor.x * to_actor.x + to_actor.y * to_actor.y + to_actor.z * to_actor.z;
      // Squared lengths avoid a root for distant objects: the default radius 15 admits d2 below
      // 225. The negated test also drops a NaN distance.
      if (!(d2 < r * r)) continue;
      vector3d v{0.0f, 0.0f, 0.0f};
      if (velocity_source == nullptr || !velocity_source(handle, &v)) continue;
      const float vl = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      const float dl = std::sqrt(d2);
      // A resting object, or one exactly at the actor's position, has no direction and would
      // divide by zero below.
      if (vl <= 0.0f || dl <= 0.0f) continue;
      const float dot = (v.x * to_actor.x + v.y * to_actor.y + v.z * to_actor.z) / (vl * dl);
      if (dot > c) {
        // With several hits the last one in the list wins. The handle stays set after the throw
        // has passed, so has_incoming_object tells whether it is current.
        params().set_entity(incoming_object, handle);
        now = true;
      }
    }
  }
  params().set_int(has_incoming_object, now ? 1 : 0);
  if (now != ((watching & 0xFFu) != 0) && a != nullptr) a->raise_event(now ? throw_incoming : throw_not_incoming);
  watching = now ? 1u : 0u;
}

void bind_ai_module_mash_classes() {
  mash_bind_class<ai_root_inode>();
  mash_bind_class<ai_basic_inode>();
  mash_bind_class<manip_watch_inode>();
}
