/*
 * Loads, finishes and releases the quest data that packs store as mashed blocks. For each root
 * type, unmash reads the variable data behind the fixed records, post_unmash counts the strings
 * and resolves references, and release_members undoes both. All reads advance one shared
 * mash_info, so the order of calls in an unmash is the stored format itself: a swapped or dropped
 * read shifts everything after it. install_quest_resource_handlers connects the three root types
 * to their resource type numbers.
 */
#include "world/missions/quests/quest_resources.h"

#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/record_vector_unmash.h"
#include "resources/packs/resource_context.h"
#include "world/missions/quests/quest_conversation.h"
#include "world/missions/quests/quest_giver_location.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

// The element count is read before the elements. The ownership flag is set in code, so the value
// stored in the block does not matter.
void unmash_lines(mash_string_array& lines, mash_info& info, void* owner, uint32_t section) {
  lines.owns_elements = 1;
  lines.unmash_count(info, owner, section);
  lines.unmash(info, owner, section);
}

void release_lines(mash_string_array& lines) {
  lines.owns_elements = 1;
  lines.clear();
}

// Leaves either a condition that was read or null. The slot is cleared before the first early
// return because the word stored there is not a usable pointer, and count_condition and
// release_condition go by null alone.
void read_condition(state_condition*& condition, mash_info& info, void* owner, uint32_t section) {
  condition = nullptr;
  if (!info.ok()) return;
  if (!unmash_optional_condition(info, owner, section, &condition)) condition = nullptr;
}

void count_condition(state_condition* condition) {
  if (condition != nullptr) condition->count_strings();
}

// Clearing the pointer makes a repeated call do nothing.
void release_condition(state_condition*& condition) {
  if (condition != nullptr) condition->release();
  condition = nullptr;
}

}  // namespace

// ---- quests ----

void quest_descriptor::unmash(mash_info& info, void* owner, uint32_t section) {
  // Nested data gets this as its owner, not the owner passed in. A new text or line array needs
  // its place in this sequence, in post_unmash if it is an mString, and in release_members.
  name.unmash(info, this, section);
  giver.unmash(info, this, section);
  turn_in_giver.unmash(info, this, section);
  title.unmash(info, this, section);
  start_text.unmash(info, this, section);
  unmash_lines(ask_lines, info, this, section);
  accept_text.unmash(info, this, section);
  decline_text.unmash(info, this, section);
  unmash_lines(turn_in_lines, info, this, section);
  reminder_text.unmash(info, this, section);
  restart_quest.unmash(info, this, section);
  unmash_lines(spawn_tables, info, this, section);
  reminder_giver.unmash(info, this, section);
  unmash_lines(reminder_lines, info, this, section);
  // Every pointer is cleared before any objective is read, since the loop below can stop early and
  // release_members would otherwise follow words left over from the file.
  for (quest_objective*& slot : objectives) slot = nullptr;
  condition = nullptr;
  for (quest_objective*& slot : objectives) {
    // Each slot has its own presence byte, so gaps are possible: present, absent, present, absent
    // fills slots 0 and 2. Code that walks objectives must therefore skip nulls instead of
    // stopping at the first one. After a failed read no further presence byte is consumed.
    if (!info.ok() || !info.read_presence()) continue;
    auto* o = reinterpret_cast<quest_objective*>(info.take(section, 4, sizeof(quest_objective)));
    // Ends the whole quest; this slot, the later ones and the condition are still null from above.
    if (o == nullptr) return;
    o->name.unmash(info, o, section);
    o->text.unmash(info, o, section);
    slot = o;
  }
  read_condition(condition, info, this, section);
}

void quest_descriptor::post_unmash() {
  // These are the ten single strings of the record, the same ten that release_members finalizes.
  for (mString* s : {&name, &giver, &turn_in_giver, &title, &start_text, &accept_text, &decline_text, &reminder_text,
                     &restart_quest, &reminder_giver})
    s->count_instance();
  // The line arrays' strings were counted as the reader placed them.
  for (quest_objective* o : objectives) {
    if (o == nullptr) continue;
    o->name.count_instance();
    o->text.count_instance();
  }
  count_condition(condition);
}

// Runs in the reverse order of unmash, apart from the objective slots, which go first to last.
// Objectives lie inside the loaded block, so only their strings are finalized and the slot
// cleared; the objective itself is not freed.
void quest_descriptor::release_members() {
  release_condition(condition);
  for (quest_objective*& o : objectives) {
    if (o == nullptr) continue;
    o->text.finalize();
    o->name.finalize();
    o = nullptr;
  }
  release_lines(reminder_lines);
  reminder_giver.finalize();
  release_lines(spawn_tables);
  restart_quest.finalize();
  reminder_text.finalize();
  release_lines(turn_in_lines);
  decline_text.finalize();
  accept_text.finalize();
  release_lines(ask_lines);
  for (mString* s : {&start_text, &title, &turn_in_giver, &giver, &name}) s->finalize();
}

void quest_descriptions::unmash(mash_info& info, void* owner, uint32_t section) {
  quests.owns_elements = 1;
  unmash_record_vector(quests, info, section, 4, [&](quest_descriptor& q) { q.unmash(info, &q, section); });
}

void quest_descriptions::post_unmash() {
  name_word = 0;
  for (uint32_t i = 0; i < quests.count; ++i) {
    quest_descriptor* q = quests.data[i];
    if (q == nullptr) continue;
    q->post_unmash();
    // A group act of 2 turns a quest stored with act 1 into act 2; a group act of 0 leaves that
    // quest at 1.
    if (act != 0) q->act = act;
  }
}

void quest_descriptions::release_members() {
  release_record_vector(quests, [](quest_descriptor& q) { q.release_members(); });
}

// ---- the list ----

void quest_list::unmash(mash_info& info, void* owner, uint32_t section) {
  availability.owns_elements = 1;
  unmash_record_vector(availability, info, section, 4, [&](quest_availability_record& r) {
    r.label.unmash(info, &r, section);
    r.quest_name.unmash(info, &r, section);
    r.third.unmash(info, &r, section);
    read_condition(r.condition, info, &r, section);
  });
  // The sections follow one another without markers, so after a failure the next count would be
  // read from the wrong place. The same check stands between all five sections.
  if (!info.ok()) return;
  // Groups are plain eight-byte entries with no strings behind them, so they need no callback for
  // each record; the collectible positions are read the same way.
  groups.unmash_count(info, this, section);
  groups.unmash(info, this, section);
  if (!info.ok()) return;
  givers.owns_elements = 1;
  unmash_record_vector(givers, info, section, 4, [&](quest_giver_descriptor& g) { g.unmash(info, &g, section); });
  if (!info.ok()) return;
  collectibles.unmash_count(info, this, section);
  collectibles.unmash(info, this, section);
  if (!info.ok()) return;
  combat_rewards.owns_elements = 1;
  // Only the name has data behind the record. The six words need no reading step.
  unmash_record_vector(combat_rewards, info, section, 4,
                       [&](quest_combat_reward_record& r) { r.name.unmash(info, &r, section); });
}

void quest_list::post_unmash() {
  name_word = 0;
  for (uint32_t i = 0; i < availability.count; ++i) {
    quest_availability_record* r = availability.data[i];
    if (r == nullptr) continue;
    r->label.count_instance();
    r->quest_name.count_instance();
    r->third.count_instance();
    count_condition(r->condition);
  }
  // The descriptions pointer is overwritten for every group, so the stored word never survives
  // loading. A zero hash skips the lookup. The result is kept, not looked up again here, so a
  // group whose descriptions cannot be found at this moment stays null.
  for (quest_group_reference& g : groups)
    g.descriptions = g.name_hash != 0 ? static_cast<quest_descriptions*>(resource_get_by_type(
                                            nullptr, quest_descriptions_resource_type, g.name_hash))
                                      : nullptr;
  givers.owns_elements = 1;
  for (uint32_t i = 0; i < givers.count; ++i)
    if (givers.data[i] != nullptr) givers.data[i]->post_unmash();
  for (uint32_t i = 0; i < combat_rewards.count; ++i)
    if (combat_rewards.data[i] != nullptr) combat_rewards.data[i]->name.count_instance();
}

void quest_list::release_members() {
  release_record_vector(givers, [](quest_giver_descriptor& g) { g.release_members(); });
  // Drops the references only. The quest_descriptions they point to are resources of their own and
  // are released through their own handler.
  groups.release();
  release_record_vector(availability, [](quest_availability_record& r) {
    release_condition(r.condition);
    r.third.finalize();
    r.quest_name.finalize();
    r.label.finalize();
  });
  collectibles.release();
  release_record_vector(combat_rewards, [](quest_combat_reward_record& r) { r.name.finalize(); });
}

// ---- environment progression ----

void environment_progression::unmash(mash_info& info, void* owner, uint32_t section) {
  records.owns_elements = 1;
  // As in the other records, the condition comes last, behind both names; the two plain words are
  // left as they were stored.
  unmash_record_vector(records, info, section, 4, [&](environment_progression_record& r) {
    r.first_name.unmash(info, &r, section);
    r.second_name.unmash(info, &r, section);
    read_condition(r.condition, info, &r, section);
  });
}

void environment_progression::post_unmash() {
  name_word = 0;
  for (uint32_t i = 0; i < records.count; ++i) {
    environment_progression_record* r = records.data[i];
    if (r == nullptr) continue;
    r->first_name.count_instance();
    r->second_name.count_instance();
    count_condition(r->condition);
  }
}

void environment_progression::release_members() {
  // Members go in the reverse of the order they were read: the condition first, then the second
  // name, then the first.
  release_record_vector(records, [](environment_progression_record& r) {
    release_condition(r.condition);
    r.second_name.finalize();
    r.first_name.finalize();
  });
}

void install_quest_resource_handlers() {
  // The handler lays its struct directly over the block, so each type number must stay paired with
  // the struct that matches its stored layout.
  resource_handler_table_set(quest_descriptions_resource_type,
                             &make_resource_handler<mashable_resource_handler<quest_descriptions>>);
  resource_handler_table_set(quest_list_resource_type, &make_resource_handler<mashable_resource_handler<quest_list>>);
  resource_handler_table_set(environment_progression_resource_type,
                             &make_resource_handler<mashable_resource_handler<environment_progression>>);
}

// Only the giver locations go through the class registry; the three root structs are reached by
// resource type instead.
void bind_quest_mash_classes() { bind_quest_giver_location_mash_classes(); }
