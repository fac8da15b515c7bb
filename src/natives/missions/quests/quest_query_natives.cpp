/*
 * Answers script questions about quests by reading the arguments, asking the query functions of
 * the quest manager and pushing a number, a text or a vector. The functions that answer push
 * something even without a manager, so the script finds a result of the expected size. Texts go
 * through push_text, which hands out a copy made for the calling script instance, and quest
 * indexes go through whole.
 */
#include "natives/missions/quests/quest_query_natives.h"

#include <cstdint>
#include <string>

#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_queries.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr char no_text[] = "";

// Truncates toward zero and clamps to the int32_t range: 1.9 gives 1, and -0.5 gives 0, which
// therefore counts as index 0 and not as a negative one.
int32_t whole(float value) {
  // Only NaN differs from itself, and casting it to an integer would be undefined.
  if (!(value == value)) return 0;
  // The largest int32_t has no exact float; the literal rounds up to 2147483648, the first value
  // out of range, so equality must clamp too.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The answer outlives the quest table's strings only as the script's own
// copy.
void push_text(script_stack* s, const std::string& text) {
  // An empty answer, or a string that could not be created, leaves the pointer on static text, so
  // the script gets an empty string and not null.
  const char* out = no_text;
  if (!text.empty()) {
    script_instance* owner = script_native_caller(s);
    if (char* copy = create_script_string(owner)) out = script_string_append(copy, text.c_str());
  }
  // A stack word has 32 bits, so the address has to fit in them.
  script_stack_push_word(s, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out)));
}

void available_count(script_stack* s, const uint8_t*) {
  script_stack_push_num(s, g_quest_manager != nullptr ? static_cast<float>(available_quest_count(*g_quest_manager)) : 0.0f);
}

void completed_count(script_stack* s, const uint8_t*) {
  script_stack_push_num(s, g_quest_manager != nullptr ? static_cast<float>(completed_quest_count(*g_quest_manager)) : 0.0f);
}

// An index below 0 answers the first quest of the table, whatever its state.
std::string first_quest() {
  // An empty table gives the empty text, so element 0 is read only when it exists.
  return g_quest_manager != nullptr && !g_quest_manager->quests.empty() ? g_quest_manager->quests[0].name : std::string();
}

void available_quest(script_stack* s, const uint8_t* at) {
  const int32_t i = whole(script_native_num(at, 0));
  if (g_quest_manager == nullptr) return push_text(s, {});
  push_text(s, i < 0 ? first_quest() : get_available_quest(*g_quest_manager, i));
}

void completed_quest(script_stack* s, const uint8_t* at) {
  const int32_t i = whole(script_native_num(at, 0));
  if (g_quest_manager == nullptr) return push_text(s, {});
  push_text(s, i < 0 ? first_quest() : get_completed_quest(*g_quest_manager, i));
}

void giver_name(script_stack* s, const uint8_t* at) {
  const char* quest = script_native_str(s, at, 0);
  push_text(s, g_quest_manager != nullptr ? get_questgiver_name(*g_quest_manager, quest) : std::string());
}

// A vector takes three stack words, and the origin pushed without a manager takes the same three.
void giver_loc(script_stack* s, const uint8_t* at) {
  const char* quest = script_native_str(s, at, 0);
  script_native_push_vector(s, g_quest_manager != nullptr ? get_questgiver_loc(*g_quest_manager, quest)
                                                          : vector3d(0.0f, 0.0f, 0.0f));
}

// Scripts always attach with the flag set.
void attach_conversation(script_stack* stack, const uint8_t* at) {
  // This function has no answer to give, so it returns without pushing anything.
  if (g_quest_manager == nullptr) return;
  attach_conversation_entity(script_native_word(at, 0), script_native_str(stack, at, n), 1);
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    entry<0, available_count>({0, 262, "slf__available_quest_count__t"}),
    entry<n, available_quest>({0, 493, "slf__get_available_quest__num__t"}),
    entry<0, completed_count>({0, 716, "slf__completed_quest_count__t"}),
    entry<n, completed_quest>({0, 23, "slf__get_completed_quest__num__t"}),
    entry<n, giver_name>({0, 717, "slf__get_questgiver_name__str__t"}),
    entry<n, giver_loc>({0, 24, "slf__get_questgiver_loc__str__t"}),
    entry<2 * n, attach_conversation>({0, 261, "slf__attach_conversation__entity__str__t"}),
};

}  // namespace

std::span<const script_core_native> quest_query_natives() { return all; }
