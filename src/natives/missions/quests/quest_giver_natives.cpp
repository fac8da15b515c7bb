/*
 * Lets scripts register a quest giver, unregister it and attach a conversation to it, all through
 * the quest manager's talk member. Each function checks g_quest_manager first, resolves the handle
 * in its first argument slot to an entity and passes the result on, null included. The table at
 * the end ties each function to its argument size and script name.
 */
#include "natives/missions/quests/quest_giver_natives.h"

#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/missions/quests/quest_manager.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The entity behind the script's handle, or null when it is gone.
entity* giver_at(const uint8_t* at) {
  // A handle can resolve to an object that is not an entity, so is_entity() must answer before the
  // downcast.
  keld_base* object = entity_from_handle(script_native_word(at, 0));
  return object != nullptr && object->is_entity() ? static_cast<entity*>(object) : nullptr;
}

// Scripts register their givers without auto-accept.
void register_giver(script_stack*, const uint8_t* at) {
  if (g_quest_manager != nullptr) g_quest_manager->talk.register_quest_giver_entity(giver_at(at), 0);
}

void unregister_giver(script_stack*, const uint8_t* at) {
  if (g_quest_manager != nullptr) g_quest_manager->talk.unregister_quest_giver_entity(giver_at(at));
}

// (entity, conversation name): the caller flag of a script's conversation
// is 1.
void attach_conversation(script_stack* stack, const uint8_t* at) {
  if (g_quest_manager != nullptr)
    g_quest_manager->talk.attach_quest_conversation(giver_at(at), script_native_str(stack, at, n), 1);
}

// The byte count must agree with the arguments in the name: one slot for an entity, two when a
// string follows at offset n.
constexpr script_core_native all[] = {
    entry<n, register_giver>({0, 260, "slf__register_quest_giver__entity__t"}),
    entry<n, unregister_giver>({0, 491, "slf__unregister_quest_giver__entity__t"}),
    entry<2 * n, attach_conversation>({0, 492, "slf__attach_quest_conversation__entity__str__t"}),
};

}  // namespace

std::span<const script_core_native> quest_giver_natives() { return all; }
