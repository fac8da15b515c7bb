#include "app/demo/reports/story/quest_report.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/story_links/quest_link.h"
#include "core/saves/save_slot_info.h"
#include "world/missions/quests/quest_manager.h"

namespace {

struct tally {
  std::set<std::string> accepted, completed;
  uint32_t autosaves = 0;
  bool slot_was_used = false;
};
tally& state() {
  static tally t;
  return t;
}

const char* plural(uint32_t n, const char* one, const char* many) { return n == 1 ? one : many; }

}  // namespace

void quest_report_sample() {
  tally& t = state();
  if (g_quest_manager != nullptr)
    for (const quest_manager::quest_record& q : g_quest_manager->quests) {
      const uint32_t s = q.progress;
      if (s == quest_manager::quest_active || s == quest_manager::quest_awaiting_turn_in ||
          s == quest_manager::quest_completed)
        t.accepted.insert(q.name);
      if (s == quest_manager::quest_completed) t.completed.insert(q.name);
    }
  // The autosave's slot taking a save (a run starts with it empty).
  const game_data* d = g_game != nullptr ? g_game->storage : nullptr;
  if (d == nullptr) return;
  const bool used = d->get_slot_state(0) == save_slot_used;
  if (used && !t.slot_was_used) ++t.autosaves;
  t.slot_was_used = used;
}

int quest_report_line(char* out, size_t size) {
  const tally& t = state();
  const quest_link_counts counts = quest_link_counts_get();
  const uint32_t accepted = static_cast<uint32_t>(t.accepted.size());
  const uint32_t completed = static_cast<uint32_t>(t.completed.size());
  return std::snprintf(out, size, "quests: %u %s spawned, %u %s, %u accepted, %u completed, %u %s, %u %s",
                       counts.givers, plural(counts.givers, "giver", "givers"), counts.conversations,
                       plural(counts.conversations, "conversation", "conversations"), accepted, completed,
                       counts.rewards, plural(counts.rewards, "reward", "rewards"), t.autosaves,
                       plural(t.autosaves, "autosave", "autosaves"));
}
