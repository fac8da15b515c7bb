/*
 * Answers each question by a linear scan of the quest manager's quests or givers, with no cache,
 * so a result reflects the tables at the moment of the call. Quests are looked up through
 * find_quest and givers through find_giver; a lookup that fails ends in a neutral value rather
 * than an error. Three functions also change something: mark_giver_met writes into giver_states,
 * attach_conversation_entity goes through g_quest_manager, and add_active_quest_items feeds
 * g_spawn_table_manager. Those two globals may be null, and the work that needs them is then
 * skipped.
 */
#include "world/missions/quests/quest_queries.h"

#include <cctype>
#include <cstring>

#include "entity/model/entity.h"
#include "world/missions/quests/quest_conversation.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_markers.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// Progress values are tested as bits here, so one AND accepts either state.
constexpr uint32_t offered_mask = quest_manager::quest_available | quest_manager::quest_failed;

// Case-sensitive. The lengths are compared first, so memcmp never reads past the end of the
// shorter string. b must not be null, because strlen reads it; callers check that beforehand.
bool same(const mString& a, const char* b) {
  const size_t n = std::strlen(b);
  return static_cast<size_t>(a.length()) == n && std::memcmp(a.c_str(), b, n) == 0;
}

// Slots in givers may be null and are skipped. With duplicate names the first one in table order
// wins.
const quest_giver_descriptor* find_giver(const quest_manager& qm, const char* name) {
  if (name == nullptr) return nullptr;
  for (const quest_giver_descriptor* g : qm.givers)
    if (g != nullptr && same(g->name, name)) return g;
  return nullptr;
}

// The position matters because giver_states is indexed in step with givers. Callers still check
// the result against giver_states.size(), since the two are separate containers.
int32_t find_giver_index(const quest_manager& qm, const char* name) {
  const quest_giver_descriptor* g = find_giver(qm, name);
  if (g == nullptr) return -1;
  for (size_t i = 0; i < qm.givers.size(); ++i)
    if (qm.givers[i] == g) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

// Only the low byte of progress is looked at; higher bits do not affect whether a quest counts as
// on offer. get_available_quest has to use the same test, or its n would no longer line up with
// this count.
int32_t available_quest_count(const quest_manager& qm) {
  int32_t n = 0;
  for (const quest_manager::quest_record& q : qm.quests)
    if ((q.progress & 0xFFu & offered_mask) != 0) ++n;
  return n;
}

// n is lowered only on a matching quest, because && stops before n-- otherwise. With n = 1 the
// first match compares 1 and leaves 0, and the second match compares 0 and is returned. A negative
// n, or one past the last match, gives empty text.
std::string get_available_quest(const quest_manager& qm, int32_t n) {
  for (const quest_manager::quest_record& q : qm.quests)
    if ((q.progress & 0xFFu & offered_mask) != 0 && n-- == 0) return q.name;
  return {};
}

int32_t completed_quest_count(quest_manager& qm) {
  int32_t n = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(qm.quests.size()); ++i)
    if (qm.is_quest_complete(i)) ++n;
  return n;
}

// Uses the same completeness test and order as completed_quest_count, so n from 0 to that count
// minus 1 finds a quest as long as nothing changes between the calls.
std::string get_completed_quest(quest_manager& qm, int32_t n) {
  for (int32_t i = 0; i < static_cast<int32_t>(qm.quests.size()); ++i)
    if (qm.is_quest_complete(i) && n-- == 0) return qm.quests[i].name;
  return {};
}

// An unknown name reads as locked, so the caller cannot tell it from a quest that really is
// locked. The failed test compares the whole progress word, not just the low byte, and the word is
// returned unmasked.
uint32_t get_quest_state(const quest_manager& qm, const char* name, bool failed_as_available) {
  const quest_manager::quest_record* q = qm.find_quest(name);
  if (q == nullptr) return quest_manager::quest_locked;
  if (failed_as_available && q->progress == quest_manager::quest_failed) return quest_manager::quest_available;
  return q->progress;
}

// Turns the state into the position of its highest set bit: 8 is shifted to 4, 2 and 1, giving 3.
// State 1 gives 0, the same answer as an unknown name, while a known quest whose state is 0 gives
// -1.
int32_t get_quest_state_index(const quest_manager& qm, const char* name, bool failed_as_available) {
  if (qm.find_quest(name) == nullptr) return 0;
  uint32_t s = get_quest_state(qm, name, failed_as_available);
  if (s == 0) return -1;
  int32_t bit = 0;
  while (s >>= 1) ++bit;
  return bit;
}

// The sign is checked before the cast, as a negative index would otherwise become a huge size_t.
bool quest_is_kind_8(const quest_manager& qm, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < qm.quests.size() && qm.quests[index].desc != nullptr &&
         qm.quests[index].desc->kind == 8;
}

bool quest_has_objective_named(const quest_manager& qm, const char* quest, const char* objective) {
  const quest_manager::quest_record* q = qm.find_quest(quest);
  if (q == nullptr || q->desc == nullptr || objective == nullptr) return false;
  for (const quest_objective* o : q->desc->objectives)
    if (o != nullptr && same(o->name, objective)) return true;
  return false;
}

void get_mission_quest_reward_factors(const quest_manager& qm, const char* mission, float out[2]) {
  // Written before the search so that the caller has defined values when nothing matches.
  out[0] = out[1] = 0.0f;
  std::string name = mission != nullptr ? mission : "";
  // same() is case-sensitive, so an objective is found only if its stored name is in upper case.
  // The cast to unsigned char is needed because toupper is undefined for negative char values
  // other than EOF.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const quest_manager::quest_record& q : qm.quests) {
    if (q.desc == nullptr) continue;
    for (const quest_objective* o : q.desc->objectives)
      if (o != nullptr && o->kind == 2 && same(o->name, name.c_str())) {
        out[0] = q.desc->reward_factors[0];
        out[1] = q.desc->reward_factors[1];
        return;
      }
  }
}

std::string get_questgiver_display_name(const quest_manager& qm, const char* giver) {
  const quest_giver_descriptor* g = find_giver(qm, giver);
  return g != nullptr ? std::string(g->display_name.c_str()) : std::string();
}

std::string get_questgiver_name(const quest_manager& qm, const char* quest) {
  const quest_manager::quest_record* q = qm.find_quest(quest);
  if (q == nullptr || q->desc == nullptr) return {};
  // The quest holds a giver's key, not the text to show; the key still has to match a registered
  // giver, otherwise the result is empty.
  const mString& who = q->progress == quest_manager::quest_awaiting_turn_in ? q->desc->turn_in_giver : q->desc->giver;
  return get_questgiver_display_name(qm, who.c_str());
}

vector3d get_questgiver_loc(const quest_manager& qm, const char* quest) {
  const quest_manager::quest_record* q = qm.find_quest(quest);
  if (q == nullptr || q->desc == nullptr) return vector3d{0.0f, 0.0f, 0.0f};
  const quest_giver_descriptor* g = find_giver(qm, q->desc->turn_in_giver.c_str());
  // A giver can be registered without a record to take a position from. That gives the origin,
  // just as an unknown quest does, so the origin alone does not prove that a giver was found.
  if (g == nullptr || g->record == nullptr) return vector3d{0.0f, 0.0f, 0.0f};
  return g->record->get_position();
}

bool quest_giver_offers_quest_named(const quest_manager& qm, const char* giver) {
  const int32_t g = find_giver_index(qm, giver);
  return g >= 0 && static_cast<size_t>(g) < qm.giver_states.size() &&
         (qm.giver_states[g].marker_state & 0xFFu) == giver_marker_offers;
}

// False means either a first meeting or a giver that is not known; in the second case nothing is
// written.
bool mark_giver_met(quest_manager& qm, const char* giver) {
  const int32_t g = find_giver_index(qm, giver);
  if (g < 0 || static_cast<size_t>(g) >= qm.giver_states.size()) return false;
  const bool before = qm.giver_states[g].met != 0;
  qm.giver_states[g].met = 1;
  return before;
}

const void* attach_conversation_entity(entity_handle entity, const char* conversation, uint8_t flag) {
  // Looked up first, so an unknown conversation leaves the givers untouched. Once it is found the
  // record is returned even if there is no quest manager or the handle leads to no entity.
  const quest_conversation_record* r = find_quest_conversation_record(conversation);
  if (r == nullptr) return nullptr;
  // The record is the ui's and stays as loaded: the flag goes with the
  // quest conversations the registered giver entities of that entity take.
  if (g_quest_manager != nullptr) {
    keld_base* object = entity_from_handle(entity);
    // The is_entity check must come before the downcast, since a handle may lead to an object of
    // another kind.
    if (object != nullptr && object->is_entity())
      g_quest_manager->talk.attach_quest_conversation(static_cast<::entity*>(object), conversation, flag);
  }
  return r;
}

void add_active_quest_items(const quest_manager& qm) {
  if (g_spawn_table_manager == nullptr) return;
  for (const quest_manager::quest_record& q : qm.quests) {
    // The whole progress word must equal quest_active, unlike the low-byte mask used for quests on
    // offer.
    if (q.progress != quest_manager::quest_active || q.desc == nullptr) continue;
    for (uint32_t s = 0; s < q.desc->spawn_tables.count; ++s)
      g_spawn_table_manager->selection.add_quest_item(q.desc->spawn_tables.data[s]->c_str());
  }
}
