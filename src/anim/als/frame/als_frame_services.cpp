/*
 * Builds the owner table's default answers at compile time and declares which defaults stand as
 * real answers. Four entries get working functions that read the owner or the system's definition;
 * the rest keep what answering_nothing gives them.
 */
#include "anim/als/frame/als_frame_services.h"

#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/animation_logic_system.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

bool owner_pack_ready(actor* owner, void** slot) {
  // The tests short-circuit left to right, so a null owner or pack slot is never dereferenced. On
  // false *slot stays unwritten.
  if (!owner || !owner->pack_slot || !owner->pack_slot->is_searchable()) return false;
  *slot = owner->pack_slot;
  return true;
}

void find_state_animation(als::animation_logic_system* system, const hashed_name* name, const nalAnim** anim,
                          als::als_nal_meta_anim** meta) {
  // A null wrapper list is passed on as a null array with count 0.
  const als::meta_anim_wrapper_list* wrappers = als::build_meta_anim_wrappers(system->definition);
  als::state_animation found = als::resolve_state_animation(wrappers ? wrappers->pointers : nullptr,
                                                            wrappers ? wrappers->count : 0, *name,
                                                            system->get_owner(), nullptr);
  *anim = found.anim;
  *meta = found.meta;
}

constexpr als_owner_services owner_defaults = [] {
  als_owner_services s = answering_nothing<als_owner_services>();
  s.pack_ready = owner_pack_ready;
  s.find_animation = find_state_animation;
  s.is_conglomerate = [](actor* owner) { return owner && owner->is_conglomerate(); };
  // Must not be zero: update_walked raises smaller scales to 0.01, turning a 1/30 s step into
  // 1/3000 s.
  s.time_scale = [](actor*) { return 1.0f; };
  return s;
}();

}  // namespace

// constinit rules out dynamic initialisation, so static initialisers elsewhere can use the table
// in any order.
constinit service_table<als_owner_services> als_owner{owner_defaults};
// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared als_owner_lod_forbidden_declared{
    als_owner, "lod_forbidden", "no render mode forbids animation detail levels"};

// The game asks the owner's pack slot and the definition's animations as
// these do, and an entity knows whether it is a conglomerate.
const service_default_declared als_owner_pack_ready{als_owner, "pack_ready", "the owner's own pack slot"};
const service_default_declared als_owner_find_animation{als_owner, "find_animation", "the definition's own look-up"};
const service_default_declared als_owner_conglomerate{als_owner, "is_conglomerate", "the entity's own answer"};
