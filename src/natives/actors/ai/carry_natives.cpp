#include "natives/actors/ai/carry_natives.h"

#include <cstdint>

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "core/strings/string_hash.h"
#include "natives/ai/ai_param_natives.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "natives/native_entity_argument.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;


// The carrier picks the carried up, making it a slave when it is none.
void carry_pickup(script_stack*, const uint8_t* at) {
  std_carry_inode* carrier = carry_inode_of(native_entity_at(at, 0));
  std_carry_inode* carried = carry_inode_of(native_entity_at(at, n));
  if (carrier == nullptr || carried == nullptr) return;
  carrier->pick_up_ai(carried, true);
}

// The carrier puts the carried down with release; handle 0 (or an actor
// without a carry module) means its first carried actor.
void carry_putdown(script_stack*, const uint8_t* at) {
  std_carry_inode* carrier = carry_inode_of(native_entity_at(at, 0));
  const uint32_t handle = script_native_word(at, n);
  entity_base* carried = native_entity_at(at, n);
  if (carrier == nullptr || (handle != 0 && carried == nullptr)) return;
  carrier->put_down_ai(carry_inode_of(carried), true);
}

// TODO(hero): player_interface::drop_manip_obj (what the actor's action
// module holds) before the carry module lets everything go; the player
// interface does not offer it yet.
void drop_manip_obj(script_stack*, const uint8_t* at) {
  entity_base* e = native_entity_at(at, 0);
  if (e == nullptr || !e->is_actor() || !static_cast<actor*>(e)->has_ai()) return;
  if (std_carry_inode* carry = carry_inode_of(e)) carry->drop_all();
}

// Neither may be carried or carrying already: one actor carries one other.
void can_carry(script_stack* s, const uint8_t* at) {
  const std_carry_inode* carrier = carry_inode_of(native_entity_at(at, 0));
  const std_carry_inode* other = carry_inode_of(native_entity_at(at, n));
  auto free = [](const std_carry_inode* c) { return !c->is_carried() && !c->holds_actor(); };
  script_native_push_bool(s, carrier != nullptr && other != nullptr && free(carrier) && free(other));
}

void is_carrying(script_stack* s, const uint8_t* at) {
  const std_carry_inode* c = carry_inode_of(native_entity_at(at, 0));
  script_native_push_bool(s, c != nullptr && (c->holds_actor() || !c->carried_objects.empty()));
}

void is_carried(script_stack* s, const uint8_t* at) {
  const std_carry_inode* c = carry_inode_of(native_entity_at(at, 0));
  script_native_push_bool(s, c != nullptr && c->is_carried());
}

// An empty name clears the graph an AI walks; a name no loaded graph has
// changes nothing.
void set_path_graph(script_stack* stack, const uint8_t* at) {
  bool found = false;
  param_list* params = ai_params_of(script_native_word(at, 0), &found);
  if (params == nullptr) return;
  const char* name = script_native_str(stack, at, n);
  static const uint32_t key = compute_string_hash("PATH_GRAPH");
  if (name == nullptr || name[0] == '\0')
    params->set_string(key, "");
  else if (loaded_path_graph_lookup(name) != nullptr)
    params->set_string(key, name);
}

// The AI class of an actor is fixed by its template: scripts change nothing.
void set_ai_subclass(script_stack*, const uint8_t*) {}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    entry<2 * n, carry_pickup>({6, 392, "slf__entity__ai_carry_pickup__entity__t"}),
    entry<2 * n, carry_putdown>({6, 538, "slf__entity__ai_carry_putdown__entity__t"}),
    entry<n, drop_manip_obj>({6, 434, "slf__entity__drop_manip_obj__t"}),
    entry<2 * n, can_carry>({6, 245, "slf__entity__ai_can_carry__entity__t"}),
    entry<n, is_carrying>({6, 98, "slf__entity__ai_is_carrying__t"}),
    entry<n, is_carried>({6, 246, "slf__entity__ai_is_carried__t"}),
    entry<2 * n, set_path_graph>({6, 97, "slf__entity__set_path_graph__str__t"}),
    entry<2 * n, set_ai_subclass>({6, 393, "slf__entity__set_ai_subclass__str__t"}),
};

}  // namespace

std::span<const script_core_native> carry_natives() { return all; }
