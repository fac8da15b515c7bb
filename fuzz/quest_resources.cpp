// The quest data through its handlers' steps: the input's first byte picks
// the type, the rest is the resource's bytes loaded in place as a pack
// entry.
//   0: quest descriptions (type 57), every quest's texts, lines, objectives
//      and condition read;
//   1: the quest list (type 58), read the same way, then built into a quest
//      manager's tables, run for a few frames, its save block written and
//      read back, and the tables dropped;
//   2: environment progression (type 71), its records read.
// Each is released again; a refused image keeps no object, a loaded one
// gives back every string it counted.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

void read(const mString& s) { (void)s.c_str()[s.length()]; }

void read(const mash_string_array& lines) {
  for (uint32_t i = 0; i < lines.count; ++i)
    if (lines.data[i] != nullptr) read(*lines.data[i]);
}

void read(state_condition* condition) {
  if (condition != nullptr) condition->evaluate();
}

void read_quests(const quest_descriptions& group) {
  for (uint32_t i = 0; i < group.quests.count; ++i) {
    const quest_descriptor* q = group.quests.data[i];
    if (q == nullptr) continue;
    for (const mString* s : {&q->name, &q->giver, &q->turn_in_giver, &q->title, &q->start_text, &q->accept_text,
                             &q->decline_text, &q->reminder_text, &q->restart_quest, &q->reminder_giver})
      read(*s);
    for (const mash_string_array* lines : {&q->ask_lines, &q->turn_in_lines, &q->spawn_tables, &q->reminder_lines})
      read(*lines);
    for (const quest_objective* o : q->objectives)
      if (o != nullptr) {
        read(o->name);
        read(o->text);
      }
    read(q->condition);
  }
}

void drive_list(quest_list& list) {
  for (uint32_t i = 0; i < list.availability.count; ++i)
    if (const quest_availability_record* r = list.availability.data[i]) {
      for (const mString* s : {&r->label, &r->quest_name, &r->third}) read(*s);
      read(r->condition);
    }
  for (uint32_t i = 0; i < list.givers.count; ++i)
    if (const quest_giver_descriptor* g = list.givers.data[i])
      for (const mString* s : {&g->name, &g->display_name, &g->text_a, &g->text_b, &g->conversation,
                               &g->intro_text, &g->greeting_text, &g->hero_goodbye_text, &g->giver_goodbye_text})
        read(*s);
  for (uint32_t i = 0; i < list.combat_rewards.count; ++i)
    if (const quest_combat_reward_record* r = list.combat_rewards.data[i]) read(r->name);

  quest_manager quests;
  quest_manager* saved = g_quest_manager;
  g_quest_manager = &quests;
  quests.init_with_list(&list);
  for (int frame = 0; frame < 3; ++frame) quests.frame(0.5f);
  for (uint32_t i = 0; i < list.givers.count && i < 256; ++i) quests.giver_offers_quest(list.givers.data[i]);
  quests.count_quests(quest_manager::all_quests_mask);
  std::vector<uint8_t> block(quests.save_data_size());
  quests.write_save_data(block.data());
  quests.read_save_data(block.data(), static_cast<uint32_t>(block.size()));
  quests.shutdown();
  g_quest_manager = saved;
}

void read_environment(const environment_progression& p) {
  for (uint32_t i = 0; i < p.records.count; ++i)
    if (const environment_progression_record* r = p.records.data[i]) {
      read(r->first_name);
      read(r->second_name);
      read(r->condition);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  bind_quest_mash_classes();
  register_mash_classes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_buffer buf(data + 1, size - 1);
  resource_entry entry = fuzz_mashed_entry(buf, 0x5155u);
  switch (data[0] % 3) {
    case 0:
      if (auto* group = unmash_resource<quest_descriptions>(&entry)) read_quests(*group);
      release_resource<quest_descriptions>(&entry);
      break;
    case 1:
      if (auto* list = unmash_resource<quest_list>(&entry)) drive_list(*list);
      release_resource<quest_list>(&entry);
      break;
    default:
      if (auto* p = unmash_resource<environment_progression>(&entry)) read_environment(*p);
      release_resource<environment_progression>(&entry);
      break;
  }
  return 0;
}
