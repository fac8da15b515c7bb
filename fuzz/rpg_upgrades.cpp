// The upgrade list ("global_upgrades"): the input is a list's mashed bytes,
// fixed up by the real reader, built into a store and driven through its
// availability passes, purchases, collectible levels and save block; an
// index the data names wrongly (a prerequisite outside the list, a cycle)
// must only lock the upgrade.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "interfaces/rpg_interface.h"
#include "resources/mash/mash_object.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {
rpg_interface* g_rpg = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  mission_game_services s = mission_game();
  s.hero_rpg = [] { return g_rpg; };
  s.hero_exists = [] { return true; };
  mission_game.install(s);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  rpg_upgrades* list = mash_fixup_resource<rpg_upgrades>(buf.data(), buf.size());
  if (list == nullptr) return 0;
  rpg_interface rpg;
  for (int i = 0; i < 4; ++i) rpg.stats.push_back(new rpg_stat());
  rpg.experience_pool = 1000.0f;
  g_rpg = &rpg;
  quest_manager quests;
  quests.quests.push_back({"quest", quest_manager::quest_completed});
  quest_manager* saved_quests = g_quest_manager;
  g_quest_manager = &quests;
  {
    upgrade_manager store;
    g_upgrade_manager = &store;
    store.load_from(list, "rovuvura");
    for (bool mode : {false, true}) {
      store.auto_upgrade = mode;
      store.dirty = true;
      store.frame(0.0f);
      store.frame(0.0f);
    }
    const int32_t count = store.get_upgrade_count();
    for (int32_t i = -1; i <= count && i < 256; ++i) {
      store.get_prerequisite(i, 0);
      store.get_prerequisite_count(i);
      store.try_to_purchase(i, i % 2 == 0);
      store.temporarily_purchase(i);
    }
    store.revert_temporary_purchases();
    for (int32_t n : {0, 5, 50, 1000}) {
      quests.collected_count = n;
      store.set_collected_count(n);
      store.get_collectible_level_fraction();
    }
    std::vector<int32_t> words(static_cast<size_t>(count) + 1);
    store.save_states(words.data());
    store.load_states(words.data(), static_cast<uint32_t>(words.size()));
    list->release_members();  // the store lets go of the records first
    g_upgrade_manager = nullptr;
  }
  g_quest_manager = saved_quests;
  g_rpg = nullptr;
  return 0;
}
