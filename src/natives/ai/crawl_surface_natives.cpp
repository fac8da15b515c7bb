/*
 * Script natives for how an entity moves and stands, whether its surface can be crawled on and
 * whether it may be yanked. A native resolves the entity from its first argument, finds the
 * interface or AI part it needs, and gives zero or false when that is missing; the setters then do
 * nothing. The longest path is velocity_of, which picks one source of motion out of several by a
 * fixed order of tests.
 */
#include "natives/ai/crawl_surface_natives.h"

#include <cstdint>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/teleporting_layer_inode.h"
#include "core/math/vector3d.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "natives/native_entity_argument.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"
#include "resources/classes/mash_name_hash.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
// The second flag word's bit for a surface nothing may crawl on.
constexpr uint32_t not_crawlable = 0x8000;
constexpr uint32_t allow_web_yank = mash_name_hash("allow_web_yank");

entity_base* self(const uint8_t* at) { return native_entity_at(at, 0); }
// Folds a missing entity and a missing interface into one null, so callers test once.
standing_interface* standing_of(entity_base* e) {
  return e != nullptr ? static_cast<standing_interface*>(entity_get_interface(e, interface_type_standing)) : nullptr;
}

void set_crawlable(script_stack*, const uint8_t* at) {
  // The flag is the opposite of the argument: exactly 0.0 sets it and forbids crawling, while any
  // other value, even -1, clears it.
  if (entity_base* e = self(at)) e->set_flags2(not_crawlable, script_native_num(at, n) == 0.0f);
}
// An actor's AI may forbid the yank; one that says nothing allows it.
void can_be_web_yanked(script_stack* s, const uint8_t* at) {
  const ai_core* core = ai_core_of(self(at));
  // The default of 1 makes an absent parameter count as allowed, so only a stored 0 forbids. An
  // entity without a core answers false.
  script_native_push_bool(s, core != nullptr && core->params.get_int(allow_web_yank, 1, nullptr) != 0);
}
// (entity, use the override): the override when asked for and set, else
// the entity's own offset.
void get_floor_offset(script_stack* s, const uint8_t* at) {
  standing_interface* st = standing_of(self(at));
  float offset = 0.0f;
  if (st != nullptr) {
    const bool use_override = script_native_above(script_native_num(at, n), 0.0001f);
    // An override of 0 or less counts as not set. With a base offset of 1.0, an override of 0.5
    // gives 0.5 when asked for, and an override of 0 gives 1.0.
    offset = use_override && st->floor_offset_override > 0.0f ? st->floor_offset_override : st->get_base_floor_offset();
  }
  script_stack_push_num(s, offset);
}
void set_floor_offset_override(script_stack*, const uint8_t* at) {
  if (standing_interface* st = standing_of(self(at))) st->set_floor_offset_override(script_native_num(at, n));
}

// The velocity the rest of the game sees: the physics body's while physics
// moves the entity (a prop, a ragdoll, or an actor's own physics while no
// standing keeps it on a floor), else what the player interface averages or
// the entity's own motion.
vector3d velocity_of(entity_base* e) {
  vector3d v(0.0f, 0.0f, 0.0f);
  if (e == nullptr) return v;
  if (physical_interface* pi = find_physical_interface(e)) {
    if (pi->is_prop_physics_running() || (pi->flags & physical_interface::flag_biped_running) != 0) {
      pi->get_velocity(v);
      return v;
    }
    // Both bits are masked and compared with the enabled one alone, so a body that is enabled but
    // suspended doesn't qualify.
    const uint32_t on = physical_interface::flag_enabled | physical_interface::flag_suspended;
    if ((pi->flags & on) == physical_interface::flag_enabled) {
      const standing_interface* st = find_standing_interface(e);
      // Both flags are needed to count as held on a floor. With just one of them, or no standing
      // interface, the body's velocity is used.
      const uint32_t held = standing_interface::flag_allow_manage | standing_interface::flag_standing;
      if (st == nullptr || (st->flags & held) != held) {
        pi->get_velocity(v);
        return v;
      }
    }
  } else {
    // Without a physical interface a non-actor answers zero here and never reaches its own motion
    // below.
    if (!e->is_actor()) return v;
    if (phys_entity_record* record = phys_entity_map_find(e)) {
      if (record->first != nullptr && record->first->body != nullptr) {
        // The lock covers the read of the body; the values are copied into v, so nothing refers to
        // the body once the scope ends.
        physics_lock_scope lock;
        const vector4& w = record->first->body->velocity;
        v = vector3d(w.x, w.y, w.z);
      }
      // An actor that has a record stops here even if there is no body, and then answers zero.
      return v;
    }
  }
  if (player_interface* player = player_interface_of(e)) return player->get_velocity();
  e->get_abs_velocity(v);
  return v;
}
void get_velocity(script_stack* s, const uint8_t* at) {
  script_native_push_vector(s, velocity_of(entity_base_from_handle(script_native_word(at, 0))));
}

void get_teleport_target_position(script_stack* s, const uint8_t* at) {
  const teleporting_layer_inode* layer = find_teleporting_layer(ai_core_of(self(at)));
  // A zero vector can mean no teleporting layer or a target at the origin.
  script_native_push_vector(s, layer != nullptr ? layer->get_teleport_target_pos() : vector3d(0.0f, 0.0f, 0.0f));
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    entry<2 * n, set_crawlable>({6, 93, "slf__entity__set_crawlable__num__t"}),
    entry<n, can_be_web_yanked>({6, 388, "slf__entity__can_be_web_yanked__t"}),
    entry<2 * n, get_floor_offset>({6, 92, "slf__entity__get_floor_offset__num__t"}),
    entry<2 * n, set_floor_offset_override>({6, 241, "slf__entity__set_floor_offset_override__num__t"}),
    entry<n, get_velocity>({6, 534, "slf__entity__get_velocity__t"}),
    entry<n, get_teleport_target_position>({6, 96, "slf__entity__get_teleport_target_position__t"}),
};

}  // namespace

std::span<const script_core_native> crawl_surface_natives() { return all; }
