#include "natives/player/entity_identity_natives.h"

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "natives/entity/entity_transform_natives.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The first flag word's bits scripts switch.
constexpr uint32_t flag_walkable = entity_base::flag_mesh_collider;  // 0x80
constexpr uint32_t flag_special_target = entity_base::flag_special_target;      // 0x1000
constexpr uint32_t flag_allow_lockon = 0x20000000;

// Handles index a table of this many entries (the low 15 bits).
constexpr uint32_t handle_index_mask = 0x7FFF;
constexpr uint32_t handle_table_entries = 25600;

entity_base* entity_of(const uint8_t* at) { return entity_base_from_handle(script_native_word(at, 0)); }

void get_name(script_stack* stack, const uint8_t* at) {
  const entity_base* e = entity_of(at);
  script_stack_push_word(stack, e != nullptr ? e->id : 0u);
}

void is_valid(script_stack* stack, const uint8_t* at) {
  const uint32_t h = script_native_word(at, 0);
  script_native_push_bool(stack, h != 0 && (h & handle_index_mask) < handle_table_entries &&
                                     entity_base_from_handle(h) != nullptr);
}

void is_alive(script_stack* stack, const uint8_t* at) {
  const entity_base* e = entity_of(at);
  script_native_push_bool(stack, e != nullptr && e->is_alive());
}

template <uint32_t bit>
void set_flag(script_stack*, const uint8_t* at) {
  entity_base* e = entity_of(at);
  if (e == nullptr) return;
  if (script_native_flag(script_native_num(at, n)))
    e->flags |= bit;
  else
    e->flags &= ~bit;
}

// (text, number, colour): the debug text is shown nowhere in this game.
void set_actor_debug_text(script_stack*, const uint8_t*) {}

// Which way the up axis points: the floor above 0.7, the ceiling below
// -0.7, the wall between (both bounds in). A gone entity passes all three,
// as a script that tests a surface it stood on expects.
enum class surface { floor, wall, ceiling };
template <surface kind>
void orientation(script_stack* stack, const uint8_t* at) {
  const entity_base* e = entity_of(at);
  if (e == nullptr || e->world_po == nullptr) {
    script_native_push_bool(stack, true);
    return;
  }
  const float up_y = e->world_po->m[1][1];
  bool is = false;
  switch (kind) {
    case surface::floor: is = up_y > 0.7f; break;
    case surface::wall: is = up_y >= -0.7f && up_y <= 0.7f; break;
    case surface::ceiling: is = up_y < -0.7f; break;
  }
  script_native_push_bool(stack, is);
}

// (centre, distance, yaw, pitch): the entity moves to the orbit's point and
// faces the centre; an actor's animation hears of its new facing.
void orbit(script_stack*, const uint8_t* at) {
  entity_base* e = entity_of(at);
  if (e == nullptr) return;
  const vector3d centre = script_native_vector(at, n);
  const float distance = script_native_num(at, n + v);
  const float yaw = script_native_num(at, 2 * n + v), pitch = script_native_num(at, 3 * n + v);
  const vector3d point = orbit_point(centre, distance, yaw, pitch);
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = point.x;
  m.m[3][1] = point.y;
  m.m[3][2] = point.z;
  matrix4x4_look_at(m, centre);
  e->set_rel_po(m);
  entity_refresh_actor_facing(e);
}

void set_targeting_weight(script_stack*, const uint8_t* at) {
  if (combat_target_inode* ct = ai_combat_target_of(ai_core_of(entity_of(at))))
    ct->set_targeting_weight(script_number_to_int(script_native_num(at, n)));
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    entry<n, get_name>({6, 131, "slf__entity__get_name__t"}),
    entry<n, is_valid>({6, 572, "slf__entity__is_valid__t"}),
    entry<n, is_alive>({6, 132, "slf__entity__is_alive__t"}),
    entry<2 * n, set_flag<flag_special_target>>({6, 279, "slf__entity__set_special_target__num__t"}),
    entry<2 * n, set_flag<flag_allow_lockon>>({6, 426, "slf__entity__set_allow_lockon__num__t"}),
    entry<2 * n, set_flag<flag_walkable>>({6, 578, "slf__entity__set_walkable__num__t"}),
    entry<3 * n + v, set_actor_debug_text>({6, 133, "slf__entity__set_actor_debug_text__str__num__vector3d__t"}),
    entry<n, orientation<surface::floor>>({6, 580, "slf__entity__orientation_floor__t"}),
    entry<n, orientation<surface::wall>>({6, 140, "slf__entity__orientation_wall__t"}),
    entry<n, orientation<surface::ceiling>>({6, 288, "slf__entity__orientation_ceiling__t"}),
    entry<n + v + 3 * n, orbit>({6, 435, "slf__entity__orbit__vector3d__num__num__num__t"}),
    entry<2 * n, set_targeting_weight>({6, 291, "slf__entity__set_entity_targeting_weight__num__t"}),
};

}  // namespace

std::span<const script_core_native> entity_identity_natives() { return all; }
