#pragma once
// The read-only questions scripts and the interface ask of the quest
// manager: how many quests are on offer or completed and which, what state a
// named quest is in, who gives it and where that giver stands; plus the
// conversation attached to a giver's entity. Names that nothing holds give
// the neutral answers (empty text, 0, 1, -1, the origin, false).

#include <cstdint>
#include <string>

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class quest_manager;

// Quests whose state is AVAILABLE or FAILED, and the n-th of them in table
// order.
int32_t available_quest_count(const quest_manager& qm);
std::string get_available_quest(const quest_manager& qm, int32_t n);
// Quests whose objectives are all met, whatever their state.
int32_t completed_quest_count(quest_manager& qm);
std::string get_completed_quest(quest_manager& qm, int32_t n);

uint32_t get_quest_state(const quest_manager& qm, const char* name, bool failed_as_available);
int32_t get_quest_state_index(const quest_manager& qm, const char* name, bool failed_as_available);
bool quest_is_kind_8(const quest_manager& qm, int32_t index);
bool quest_has_objective_named(const quest_manager& qm, const char* quest, const char* objective);
// The reward factors of the first quest with a mission objective of that
// (upper-cased) name; (0, 0) when none.
void get_mission_quest_reward_factors(const quest_manager& qm, const char* mission, float out[2]);

std::string get_questgiver_display_name(const quest_manager& qm, const char* giver);
// The turn-in giver's display name while the quest awaits its turn-in, the
// giver's otherwise.
std::string get_questgiver_name(const quest_manager& qm, const char* quest);
// Where the quest's turn-in giver stands, whatever the quest's state.
vector3d get_questgiver_loc(const quest_manager& qm, const char* quest);
bool quest_giver_offers_quest_named(const quest_manager& qm, const char* giver);
// Sets the giver's met flag; whether it was set before.
bool mark_giver_met(quest_manager& qm, const char* giver);

// The registered givers whose entity is `entity` take a quest conversation
// made from the conversation record of that name, with the flag; the
// record itself is only read. The record, or null when it is not found;
// then nothing changes.
const void* attach_conversation_entity(entity_handle entity, const char* conversation, uint8_t flag);

// Every ACTIVE quest's spawn item names handed to the spawn table selection,
// in table and list order.
void add_active_quest_items(const quest_manager& qm);
