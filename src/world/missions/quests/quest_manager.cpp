#include "world/missions/quests/quest_manager.h"

#include <cstring>
#include <string>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "world/peds/upgrades/upgrade_manager.h"

quest_manager* g_quest_manager = nullptr;

quest_manager::quest_manager() { platform::call_log_record("engine", "quest_manager::quest_manager"); }
quest_manager::~quest_manager() { platform::call_log_record("engine", "quest_manager::~quest_manager"); }

namespace {

// The game event that a started combat move raises.
constexpr int32_t game_event_combat_move = 3;

}  // namespace

void quest_manager::frame(float dt) {
  frame_trace("quest_manager::frame", dt);
  if (combat_move_noted.exchange(false, std::memory_order_relaxed)) on_game_event(game_event_combat_move);
}

void quest_manager::on_game_event(int32_t event) { stub_call("quest_manager::on_game_event", std::to_string(event)); }

void quest_manager::write_save_data(uint8_t* out) const {
  if (!saved_quest_data.empty()) std::memcpy(out, saved_quest_data.data(), saved_quest_data.size());
}

void quest_manager::read_save_data(const uint8_t* in, uint32_t size) { saved_quest_data.assign(in, in + size); }

const quest_manager::quest_record* quest_manager::find_quest(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const quest_record& q : quests)
    if (q.name == name) return &q;
  return nullptr;
}

int32_t quest_manager::find_quest_index(const char* name) const {
  const quest_record* q = find_quest(name);
  return q != nullptr ? static_cast<int32_t>(q - quests.data()) : -1;
}

void quest_manager::on_collectible_collected() {
  ++collected_count;
  if (g_upgrade_manager != nullptr) g_upgrade_manager->set_collected_count(collected_count);
}

void quest_manager::set_collectible_positions(const std::vector<vector3d>& positions) {
  size_t count = positions.size();
  if (count > max_collectibles) {
    debug_printf("quest_manager: %u collectibles listed, only the first %u are kept\n",
                 static_cast<unsigned>(count), max_collectibles);
    count = max_collectibles;
  }
  collectible_positions.assign(positions.begin(), positions.begin() + count);
  collected.assign(count, 0);
  total_collectibles = static_cast<int32_t>(count);
}

void quest_manager::take_collectible(uint32_t index, uint8_t value) {
  if (index >= collected.size() || collected[index] != 0) return;
  collected[index] = value;
  on_collectible_collected();
}
