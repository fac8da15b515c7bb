/*
 * Samples the game and the quest manager while they exist and turns what it gathered into two text
 * lines. quest_report_sample copies running counters into one shared tally and compares each
 * quest's progress with the previous sample to find acceptances and completions. The line
 * functions read that tally, the first adding the quest link's counts, so neither looks at g_game
 * or g_quest_manager.
 */
#include "app/demo/reports/story/quest_report.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/story_links/quest_link.h"
#include "world/missions/quests/quest_manager.h"

namespace {

struct tally {
  // Sets of quest names, so a quest accepted or completed twice in a run still counts once.
  std::set<std::string> accepted, completed;
  // Each quest's progress as last sampled, and the game's loads seen: a
  // load puts its quests where the save had them, which is no event of
  // this run.
  std::map<std::string, uint32_t> progress;
  uint32_t loads_seen = 0;
  // The save flow's autosaves as last sampled: the summary is written
  // after the game has gone.
  uint32_t autosaves = 0;
  // The quest manager's notices as last sampled, for the same reason.
  uint32_t lines_shown = 0, sounds = 0, victim_events = 0;
};
tally& state() {
  static tally t;
  return t;
}

const char* plural(uint32_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Completed counts as accepted too, so a quest that goes from its offer to completed between two
// samples enters both sets.
bool is_accepted(uint32_t progress) {
  return progress == quest_manager::quest_active || progress == quest_manager::quest_awaiting_turn_in ||
         progress == quest_manager::quest_completed;
}

const game_data* storage_of_game() { return g_game != nullptr ? g_game->storage : nullptr; }

}  // namespace

void quest_report_sample() {
  tally& t = state();
  const game_data* d = storage_of_game();
  if (d != nullptr) t.autosaves = d->counts.autosaves;
  // Without storage the last seen count stands in, so a missing game does not register as a load.
  const uint32_t loads = d != nullptr ? d->counts.loaded : t.loads_seen;
  const bool loaded = loads != t.loads_seen;
  t.loads_seen = loads;
  if (g_quest_manager == nullptr) return;
  t.lines_shown = g_quest_manager->objective_lines_shown;
  t.sounds = g_quest_manager->completion_sounds;
  t.victim_events = g_quest_manager->victim_events;
  for (const quest_manager::quest_record& q : g_quest_manager->quests) {
    const uint32_t now = q.progress;
    uint32_t& seen = t.progress.try_emplace(q.name, 0u).first->second;
    const uint32_t before = seen;
    seen = now;
    // The new progress is already stored above, so loaded values become the baseline. If a load
    // brings a quest in as completed, this pass adds nothing, and the next sees completed before
    // and after. Skipping ahead of the store would count it one frame later.
    if (loaded) continue;
    if (is_accepted(now) && !is_accepted(before)) t.accepted.insert(q.name);
    if (now == quest_manager::quest_completed && before != quest_manager::quest_completed) t.completed.insert(q.name);
  }
}

int quest_report_line(char* out, size_t size) {
  const tally& t = state();
  const quest_link_counts counts = quest_link_counts_get();
  const uint32_t accepted = static_cast<uint32_t>(t.accepted.size());
  const uint32_t completed = static_cast<uint32_t>(t.completed.size());
  const uint32_t autosaves = t.autosaves;
  return std::snprintf(out, size, "quests: %u %s spawned, %u %s, %u accepted, %u completed, %u %s, %u %s",
                       counts.givers, plural(counts.givers, "giver", "givers"), counts.conversations,
                       plural(counts.conversations, "conversation", "conversations"), accepted, completed,
                       counts.rewards, plural(counts.rewards, "reward", "rewards"), autosaves,
                       plural(autosaves, "autosave", "autosaves"));
}

int quest_report_notices_line(char* out, size_t size) {
  const tally& t = state();
  // The result is the whole line's length, so a value of size or more means the text in out was
  // cut short.
  return std::snprintf(out, size, "quest notices: %u objective %s shown, %u completion %s posted, %u %s at victims",
                       t.lines_shown, plural(t.lines_shown, "line", "lines"), t.sounds,
                       plural(t.sounds, "sound", "sounds"), t.victim_events,
                       plural(t.victim_events, "swing-kick or momentum event", "swing-kick or momentum events"));
}
