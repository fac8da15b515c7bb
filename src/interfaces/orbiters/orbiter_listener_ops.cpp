/*
 * Turns a listener's owner and two attach names into entity handles and passes them to the single
 * tentacle orbiter manager. Adding an orbiter and adding strands share one resolve step, run
 * afresh on each call, so no handles are kept here. A non-negative answer from the add is the
 * record index that later calls pass back, first for more strands and finally for release.
 */
#include "interfaces/orbiters/orbiter_listener_ops.h"

#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "interfaces/orbiters/tentacle_orbiter_manager.h"

namespace {

// The entity the orbiter winds about: the block's own entity id when it
// names one that exists, else the listener's owner.
entity_base* orbited_entity(entity_base* owner, const Ise::ise_tentacle_orbiter_params& params) {
  if (params.orbit_entity_id.value != 0) {
    const uint32_t id = params.orbit_entity_id.value;
    if (entity_base* e = find_entity_any_flavor(&id)) return e;
  }
  return owner;
}

// A member's handle by name; 0 when the conglomerate has no such member.
uint32_t member_handle(entity_base* e, uint32_t name) {
  if (e == nullptr) return 0;
  // Tested before the cast, because static_cast checks nothing at run time.
  if (!e->is_conglomerate()) return 0;
  conglomerate* c = static_cast<conglomerate*>(e);
  const int16_t index = c->find_member_index(name);
  if (index < 0) return 0;
  entity_base* member = c->get_member_entity(index);
  return member != nullptr ? member->handle : 0;
}

struct attach_handles {
  uint32_t a, b, c;
};

attach_handles resolve(entity_base* owner, bool conglomerate_owner, const Ise::ise_tentacle_orbiter_params& params,
                       uint32_t attach_a, uint32_t attach_b) {
  entity_base* e = orbited_entity(owner, params);
  if (e == nullptr) return {0, 0, 0};
  if (!conglomerate_owner) return {e->handle, e->handle, e->handle};
  static const uint32_t parent_name = string_hash("entity_is_parent").value;
  // Unlike a and b, an unnamed third member stays 0 instead of falling back to the entity.
  uint32_t c = 0;
  if (params.third_member.value == parent_name)
    c = e->handle;
  else if (params.third_member.value != 0)
    c = member_handle(e, params.third_member.value);
  // An attach without a name is the entity itself.
  const uint32_t a = attach_a != 0 ? member_handle(e, attach_a) : e->handle;
  const uint32_t b = attach_b != 0 ? member_handle(e, attach_b) : e->handle;
  // A 0 in a does not fail the add: the strands then start at the block's attach_offset_a, taken
  // as a world position.
  return {a, b, c};
}

}  // namespace

int32_t orbiter_listener_add(entity_base* owner, bool conglomerate_owner,
                             const Ise::ise_tentacle_orbiter_params& params, uint32_t attach_a, uint32_t attach_b) {
  if (owner == nullptr) return -2;
  const attach_handles h = resolve(owner, conglomerate_owner, params, attach_a, attach_b);
  // The owner's handle goes along even when another entity is orbited, since the frame pass ends
  // strands whose owner is suspended.
  return tentacle_orbiter_manager::instance().create_orbiter(h.a, h.b, h.c, params, owner->handle);
}

void orbiter_listener_add_strands(entity_base* owner, bool conglomerate_owner, int32_t handle,
                                  const Ise::ise_tentacle_orbiter_params& params, uint32_t attach_a,
                                  uint32_t attach_b) {
  if (owner == nullptr || handle < 0) return;
  const attach_handles h = resolve(owner, conglomerate_owner, params, attach_a, attach_b);
  // The strands take their look from the parameters the record copied at creation; this block
  // supplies only the orbited entity, third member and count.
  tentacle_orbiter_manager::instance().add_strands(handle, h.a, h.b, h.c, static_cast<int32_t>(params.strand_count),
                                                   nullptr, owner->handle);
}

// Negative handles are ignored by the manager. A valid record is only marked here, and the frame
// pass frees it once its last strand has ended.
void orbiter_listener_release(int32_t handle) { tentacle_orbiter_manager::instance().release_orbiter(handle); }
