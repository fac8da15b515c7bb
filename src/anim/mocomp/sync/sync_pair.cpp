/*
 * Finds the two actors a compensator works on by trying sources in a fixed order: the sync link,
 * then the carry partner, then the pending target. A later source is asked only while both results
 * are still empty. The owner comes second in every pair except the one it finds as a master.
 */
#include "anim/mocomp/sync/sync_pair.h"

#include "anim/als/animation_logic_system.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/controller/animation_controller.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/motion_compensator.h"
#include "entity/actor/actor.h"

namespace als {

bool find_sync_pair(const motion_compensator& self, entity_base** first, entity_base** second) {
  *first = nullptr;
  *second = nullptr;
  actor* owner = self.owner;
  if (!owner) return false;
  animation_controller_handle* handle = owner->anim_controller;
  animation_controller* controller = handle ? handle->controller : nullptr;
  if (controller && controller->sync_master) {
    // If the master's handle has no controller, `first` stays null while `second` is set, so the
    // later sources are skipped and the result is false.
    animation_controller* master = controller->sync_master->controller;
    *first = master ? master->owner : nullptr;
    *second = owner;
  } else if (controller && handle->has_sync_slaves()) {
    const uint32_t own_class = self.get_class_hash();
    for (animation_controller_handle* slave : controller->sync_slaves) {
      // A slave without a controller has no owner to pair with.
      if (!slave || !slave->controller || !slave->controller->owner) continue;
      actor* e = slave->controller->owner;
      animation_logic_system* system = e->get_als();
      motion_compensator* theirs = system ? system->get_motion_compensator() : nullptr;
      // A slave of the same class finds this pair through its own master link, so the master
      // passes it over; otherwise both would move the pair in one frame.
      if (!theirs || theirs->get_class_hash() != own_class) {
        *first = owner;
        *second = e;
        break;
      }
    }
  }
  if (!*first && !*second) {
    if (entity_base* partner = als_ai_source().carry_partner(owner)) {
      *first = partner;
      *second = owner;
    }
  }
  if (!*first && !*second) {
    if (entity_base* target = als_owner().take_pending_target_actor(owner)) {
      *first = target;
      *second = owner;
    }
  }
  return *first != nullptr && *second != nullptr;
}

}  // namespace als
