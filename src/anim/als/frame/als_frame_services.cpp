#include "anim/als/frame/als_frame_services.h"

#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/animation_logic_system.h"
#include "anim/mocomp/movement/biped_physics/biped_physics_mocomp.h"
#include "anim/mocomp/motion_compensator.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

using als::motion_compensator;

constexpr als_mocomp_services mocomp_defaults = [] {
  als_mocomp_services s = answering_nothing<als_mocomp_services>();
  s.construct = [](uint32_t class_hash, void* storage) -> motion_compensator* {
    return als::construct_motion_compensator(class_hash, storage, als::motion_compensator_buffer_size);
  };
  s.initialize = [](motion_compensator* m, als::animation_logic_system* system, uint32_t layer_id) {
    m->initialize(system, layer_id);
  };
  s.destroy = [](motion_compensator* m) { m->~motion_compensator(); };
  s.activate = [](motion_compensator* m) { m->activate(); };
  s.deactivate = [](motion_compensator* m) { m->deactivate(); };
  s.pre_update = [](motion_compensator* m, float dt) { m->pre_update(dt); };
  s.update = als::motion_compensator_job_update;
  s.needs_fresh_instance = [](motion_compensator* m) { return m->needs_fresh_instance(); };
  s.is_biped_physics = [](motion_compensator* m) {
    constexpr uint32_t biped = als::biped_physics_mocomp::mash_class_hash;
    return m->get_class_hash() == biped || m->derives_from(biped);
  };
  s.is_synchronised = [](motion_compensator* m) { return m->is_synchronised(); };
  return s;
}();

bool owner_in_world(actor* owner) {
  return owner && (owner->flags & entity_base::flag_in_limbo) == 0 && owner->get_primary_region() != nullptr;
}

bool owner_pack_ready(actor* owner, void** slot) {
  if (!owner || !owner->pack_slot || !owner->pack_slot->is_searchable()) return false;
  *slot = owner->pack_slot;
  return true;
}

void find_state_animation(als::animation_logic_system* system, const hashed_name* name, const nalAnim** anim,
                          als::als_nal_meta_anim** meta) {
  const als::meta_anim_wrapper_list* wrappers = als::build_meta_anim_wrappers(system->definition);
  als::state_animation found = als::resolve_state_animation(wrappers ? wrappers->pointers : nullptr,
                                                            wrappers ? wrappers->count : 0, *name,
                                                            system->get_owner(), nullptr);
  *anim = found.anim;
  *meta = found.meta;
}

constexpr als_owner_services owner_defaults = [] {
  als_owner_services s = answering_nothing<als_owner_services>();
  s.in_world = owner_in_world;
  s.pack_ready = owner_pack_ready;
  s.find_animation = find_state_animation;
  s.is_conglomerate = [](actor* owner) { return owner && owner->is_conglomerate(); };
  s.time_scale = [](actor*) { return 1.0f; };
  return s;
}();

}  // namespace

constinit service_table<als_mocomp_services> als_mocomps{mocomp_defaults};
constinit service_table<als_owner_services> als_owner{owner_defaults};
