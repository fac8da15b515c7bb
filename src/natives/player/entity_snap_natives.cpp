#include "natives/player/entity_snap_natives.h"

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity.h"
#include "hero/interface/hero_frame.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "natives/entity/entity_transform_natives.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/objects/triggers/trigger.h"
#include "world/objects/triggers/trigger_manager.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

entity_base* entity_of(const uint8_t* at, uint32_t offset = 0) {
  return entity_base_from_handle(script_native_word(at, offset));
}

// ---- snapping ----

// (other): the entity takes the other's world transform, as its local one
// (snap_to) or as its world one (abs_snap_to), with what a move needs after
// it: standing let go, regions and collision brought up to date.
template <bool absolute>
void snap_to(script_stack* stack, const uint8_t* at) {
  entity_base* e = entity_of(at);
  entity_base* other = entity_of(at, n);
  if (e == nullptr || other == nullptr || other->world_po == nullptr || !script_native_debug_camera_allows(stack, e))
    return;
  actor* a = e->is_actor() ? static_cast<actor*>(e) : nullptr;
  if (a != nullptr && a->get_ai_core() != nullptr)
    if (standing_interface* standing = find_standing_interface(e)) standing->set_standing_parent(nullptr);
  if (a != nullptr) a->reset_pending_motion();
  if (!entity_runs_biped_physics(e)) {
    const matrix4x4 placement = *other->world_po;
    if (absolute)
      e->set_abs_po(placement);
    else
      e->set_rel_po(placement);
    entity_refresh_actor_facing(e);
  }
  if (e->is_entity()) {
    static_cast<entity*>(e)->request_region_update();
    e->refresh_region_entries(nullptr);
  }
  if (a != nullptr) a->mark_colgeom_dirty(nullptr);
}

// ---- the hero onto a wall ----

// The zip-on-wall request (the flag on, no time left to wait).
// TODO(hero): then the player interface's desired mode 2, asked while the
// entity is held (suspended, unless it already is) so that its AI and
// updates wait for the change; the hero takes no desired mode yet, and the
// zip-on-wall request alone puts him on the wall.
void request_wall(entity_base*, player_interface& pi) { pi.set_timed_flag_a(true, 0.0f); }

void attach_to_wall_here(script_stack*, const uint8_t* at) {
  entity_base* e = entity_of(at);
  if (player_interface* pi = e != nullptr ? player_interface_of(e) : nullptr) request_wall(e, *pi);
}

// (point): the hero is taken to the point first, and the streaming's cached
// viewpoint forgotten so that the districts round him are looked at again.
void attach_to_wall_at(script_stack*, const uint8_t* at) {
  entity_base* e = entity_of(at);
  if (e == nullptr || !e->is_hero()) return;
  player_interface* pi = player_interface_of(e);
  if (pi == nullptr) return;
  hero_world().teleport_hero(script_native_vector(at, n), false, true);
  if (region_table* table = world_region_table()) table->invalidate_viewpoint();
  request_wall(e, *pi);
}

// ---- members ----

conglomerate* conglomerate_of(const uint8_t* at) {
  entity_base* e = entity_of(at);
  return e != nullptr && e->is_conglomerate() ? static_cast<conglomerate*>(e) : nullptr;
}

uint32_t member_name(script_stack* stack, const uint8_t* at) {
  const char* name = script_native_str(stack, at, n);
  return name != nullptr ? compute_string_hash(name) : 0;
}

uint32_t handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0; }

// The member entity (the conglomerate itself for its own id); a bone is no
// member entity.
void get_member(script_stack* stack, const uint8_t* at) {
  conglomerate* c = conglomerate_of(at);
  const int16_t index = c != nullptr ? c->find_member_index(member_name(stack, at)) : -2;
  script_stack_push_word(stack, c != nullptr && index != -2 ? handle_of(c->get_member(index)) : 0u);
}

void has_member(script_stack* stack, const uint8_t* at) {
  const conglomerate* c = conglomerate_of(at);
  script_native_push_bool(stack, c != nullptr && c->has_member(member_name(stack, at)));
}

// A member entity, or the linking marker that stands for a bone.
entity_base* member_for_linking(script_stack* stack, const uint8_t* at) {
  conglomerate* c = conglomerate_of(at);
  if (c == nullptr) return nullptr;
  const int16_t index = c->find_member_index(member_name(stack, at));
  return index >= 0 ? c->get_member_entity(index) : nullptr;
}

void get_member_for_linking(script_stack* stack, const uint8_t* at) {
  script_stack_push_word(stack, handle_of(member_for_linking(stack, at)));
}

void get_trigger_member_for_linking(script_stack* stack, const uint8_t* at) {
  entity_base* member = member_for_linking(stack, at);
  const trigger* t = member != nullptr ? trigger_find_for_entity(member) : nullptr;
  script_stack_push_word(stack, t != nullptr ? t->handle : 0u);
}

void has_member_for_linking(script_stack* stack, const uint8_t* at) {
  const conglomerate* c = conglomerate_of(at);
  script_native_push_bool(stack, c != nullptr && c->has_member_for_linking(member_name(stack, at)));
}

void get_member_abs_position(script_stack* stack, const uint8_t* at) {
  const conglomerate* c = conglomerate_of(at);
  vector3d out{0.0f, 0.0f, 0.0f};
  if (c == nullptr || !c->get_member_abs_position_by_name(member_name(stack, at), out)) out = vector3d{0.0f, 0.0f, 0.0f};
  script_native_push_vector(stack, out);
}

// (point): the target member nearest to it, the first of equals.
// TODO(entity): only the conglomerate's active target members; which target
// members are active is not known, so every target member may answer.
void get_target_member(script_stack* stack, const uint8_t* at) {
  conglomerate* c = conglomerate_of(at);
  const vector3d p = script_native_vector(at, n);
  script_stack_push_word(stack, c != nullptr ? handle_of(c->find_nearest_bone(p.x, p.y, p.z, true)) : 0u);
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    entry<2 * n, snap_to<false>>({6, 330, "slf__entity__snap_to__entity__t"}),
    entry<2 * n, snap_to<true>>({6, 476, "slf__entity__abs_snap_to__entity__t"}),
    entry<n + script_vector3d_bytes, attach_to_wall_at>({6, 328, "slf__entity__attach_to_wall__vector3d__t"}),
    entry<n, attach_to_wall_here>({6, 474, "slf__entity__attach_to_wall__t"}),
    entry<2 * n, get_member>({6, 185, "slf__entity__get_member__str__t"}),
    entry<2 * n, has_member>({6, 332, "slf__entity__has_member__str__t"}),
    entry<2 * n, get_member_for_linking>({6, 478, "slf__entity__get_member_for_linking__str__t"}),
    entry<2 * n, get_trigger_member_for_linking>({6, 37, "slf__entity__get_trigger_member_for_linking__str__t"}),
    entry<2 * n, has_member_for_linking>({6, 186, "slf__entity__has_member_for_linking__str__t"}),
    entry<2 * n, get_member_abs_position>({6, 333, "slf__entity__get_member_abs_position__str__t"}),
    entry<n + script_vector3d_bytes, get_target_member>({6, 479, "slf__entity__get_target_member__vector3d__t"}),
};

}  // namespace

std::span<const script_core_native> entity_snap_natives() { return all; }
