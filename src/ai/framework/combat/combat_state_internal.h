#pragma once
// What the combat state's source files share and nothing outside them needs.

#include <cstdint>

#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combo_move_data.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "resources/classes/mash_name_hash.h"

class actor;
class ai_core;
class als_inode;
class entity_base;
class generic_interface;
class info_node;
class time_interface;
class physical_interface;
class player_interface;
struct entity_interface_table;
namespace als {
class state_machine;
}

namespace combat_detail {

// Module kinds in an actor's ai_core.
inline constexpr uint32_t als_module_kind = 10;
inline constexpr uint32_t cpu_combat_module_kind = 3;

// Flag bits the state sets and clears on the actor's interfaces and core.
inline constexpr uint32_t physical_flag_in_combat = 0x400;
inline constexpr uint32_t physical_flag_gravity_suppressed = 0x200;
inline constexpr uint32_t damage_flag_in_combat = 0x20000000;
inline constexpr uint32_t damage_flag_reaction_passes = 0x08000000;
inline constexpr uint32_t damage_flag_invulnerable = 0x10000000;
inline constexpr uint32_t core_flag_attack_connected = 0x40000;
inline constexpr uint32_t core_flag_ai_combat_move = 0x4000;
inline constexpr uint32_t standing_flags_cleared_at_end = 0x800 | 0x1000;

// A parameter name's hash, worked out by the compiler: the frame asks the
// animation logic and the move for a dozen parameters by name every frame.
consteval uint32_t name_hash(const char* text) { return mash_name_hash(text); }

// The entity's time interface, made when it has none. One that exists is
// found through the entity's own table: making one goes through the
// process-wide link lock, which every fighter's job would otherwise take
// several times a frame.
time_interface* time_interface_on_demand(entity_base* e);

// The entity behind a handle, or null.
entity_base* resolve(entity_handle handle);
// An entity's world position; the origin without one.
vector3d position_of(const entity_base* e);
// A vector given in the entity's own frame, in the world's (unchanged
// without an entity or its transform).
vector3d rotate_by(const entity_base* e, const vector3d& v);
als_inode* als_of_core(ai_core* core);
// The actor's combat brain module (kind 3), or null.
info_node* cpu_of_core(ai_core* core);
// A move flag, word 1..6 bit 0..31; false without a move.
inline bool move_flag(const combo_move_data* move, uint32_t word, uint32_t bit) {
  return move != nullptr && move->flag(word, bit);
}

// A fresh owning holder of an empty script array, or null when the table
// has no room (or no table exists).
combat_array_holder* make_array_holder();
// Drops the holder's reference (when it owns the array) and frees it.
void free_array_holder(combat_array_holder* holder);
// The element count (0 for a null holder or array).
uint32_t array_count(const combat_array_holder* holder);
uint32_t array_word(const combat_array_holder* holder, uint32_t index);
void array_push_word(combat_array_holder* holder, uint32_t word);
void array_clear(combat_array_holder* holder);

// The idle values of the combat layer's variables, written at the end.
void write_idle_combat_variables(als_inode* als, actor* self, int32_t moves_with_same_primary_target);

// One combat hit through the victim's damage interface, from the attacker's
// position toward the victim's; the damage taken (0 when nothing was done or
// the victim has no damage interface). The ground and air reactions are
// the attacking state's records for this victim, null where it gives none.
int32_t deal_damage(actor* attacker, entity_base* victim, const combo_move_data* move, int32_t damage, int32_t kind,
                    const vector3d& blast = vector3d(0.0f, 0.0f, 0.0f), const quat3_record* ground_react = nullptr,
                    const quat3_record* air_react = nullptr);

// The time dilation record's rest values.
void reset_time_dilation(float* record);

}  // namespace combat_detail

// While a frame's move work runs on this thread: the state and where its
// frame read the move record (a frame of another state, run from inside
// the work, puts back the outer one when it ends).
struct combat_frame_record {
  const combat_state* state = nullptr;
  const combat_move_source* source = nullptr;
  // The fighter's physical interface as the frame found it, with the
  // generation its interface table had just before: while the table still
  // has it, the set of interfaces is the same and so is the answer.
  const entity_interface_table* table = nullptr;
  uint32_t generation = 0;
  physical_interface* physical = nullptr;
  // The fighter's damage, time and player interfaces, each looked up once
  // the first time the frame asks (bit n of asked: slot n holds the answer);
  // like the physical one, they stand while the table's generation does.
  uint32_t asked = 0;
  generic_interface* interfaces[3] = {};
};
extern thread_local combat_frame_record combat_frame_record_now;

// The entity's interface of the type: while the running frame's record
// holds the entity's table and the table is unchanged since, the answer
// the frame got (asked of the table the first time); otherwise asked of
// the table. The damage, time and player types are kept; any other is
// always asked.
generic_interface* combat_frame_interface(const entity_base* e, uint32_t type);
// The entity's player interface, asked as above (null for none).
player_interface* combat_frame_player(const entity_base* e);

// The record the state's running frame read, when the layer's machine now
// still shows the state and lists it was read from; null otherwise (and
// for no record).
const combo_move_data* combat_frame_record_answer(const combat_state* state, const als::state_machine* now);
// The state's fighter's physical interface: the running frame's, while its
// table stands, else looked up.
physical_interface* combat_frame_physical(const combat_state* state, entity_base* self);
