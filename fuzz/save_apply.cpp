// A loaded save applied to the game: the input is a save payload (what a
// slot file holds after its length word) handed to the game's storage as a
// load hands it. The app is made once on the driven clock with its storage
// in the fuzz folder, the achievement tracker started, two script game
// variables, a global script object and two upgrades, as a game in play has
// them. A payload the game refuses changes neither its save buffer nor the
// current slot's header; one it takes is applied in full (the game's systems
// reset, the parts restored, the soft load run) and is what the save buffer
// then holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/start_list_test_support.h"
#include "app/demo/drives/demo_front_end.h"
#include "app/game/game.h"
#include "app/game/game_data.h"
#include "common/game_clock.h"
#include "core/base/process_flags.h"
#include "core/saves/storage.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/entities/upgrades_writer.h"
#include "fixtures/game_data/save_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fuzz_support.h"
#include "resources/mash/mash_object.h"
#include "script/calls/script_calls.h"
#include "script/vm/instances/script_object.h"
#include "script/vm/script_library.h"
#include "twl/twl_control.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_manager.h"
#include "world/peds/upgrades/rpg_upgrades.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

const char* const global_source = R"asm(
executable savegame
object savegame global size=4
function savegame() args=4 ctor
  return
function on_soft_load() args=4
  return
globals savegame
)asm";

std::unique_ptr<script_machine> g_machine;
std::vector<uint8_t> g_upgrade_bytes;
rpg_upgrades* g_upgrades = nullptr;
game_data* g_data = nullptr;

void shut_down() {
  if (g_upgrades != nullptr) g_upgrades->release_members();
  script_clear_global_object();
  g_machine.reset();
  destroy_script_library();
  achievement_tracker::destroy();
  app_test_stop();
  entity_handle_table_free();
  twl_control_reset();
  platform::game_clock_set_driven(false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  platform::game_clock_set_driven(true, 1000000000);
  entity_handle_table_init();
  pack_mode = false;
  demo_front_end_drive_enable(true);
  if (!app_test_start()) __builtin_trap();
  if (g_app == nullptr || g_game == nullptr || g_game->storage == nullptr) __builtin_trap();
  twl_control_reset();
  twl_control_set_user_folder(fuzz_folder());
  soap::storage::get()->init(4, 10, save_writer::max_payload);
  achievement_tracker::get()->start();
  destroy_script_library();
  g_machine = std::make_unique<script_machine>();
  g_machine->game_vars.num("gv_real_world_timer", 3725.75f);
  g_machine->game_vars.num("gv_score", 12.0f);
  g_machine->load_master_vars();
  if (g_machine->load_source(global_source) == nullptr) __builtin_trap();
  script_object* global = script_find_object(compute_string_hash("savegame"), "savegame");
  if (global == nullptr) __builtin_trap();
  script_set_global_object(global, global->global_instance);
  g_data = g_game->storage;
  g_mission_manager->state = ms_between_missions;
  upgrades_writer list;
  list.upgrades.resize(2);
  list.upgrades[0].name = "WEB_UPGRADE_RANGE_1";
  list.upgrades[0].cost = 10.0f;
  list.upgrades[1].name = "COUNTER_ATTACK";
  list.upgrades[1].cost = 20.0f;
  g_upgrade_bytes = list.finish();
  g_upgrades = mash_fixup_resource<rpg_upgrades>(g_upgrade_bytes.data(), static_cast<uint32_t>(g_upgrade_bytes.size()));
  if (g_upgrades == nullptr) __builtin_trap();
  g_upgrade_manager->load_from(g_upgrades, "docks");
  std::atexit(shut_down);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  fuzz_buffer payload(data, size);
  const std::vector<uint8_t> buffer_before = g_data->state.save_buffer;
  const uint32_t slot = g_data->state.current_slot;
  save_slot_header header_before{};
  if (slot < 4) header_before = g_data->state.slot_headers[slot];
  const bool taken = g_data->apply_loaded_save(payload.data(), payload.size());
  if (!taken) {
    if (g_data->state.save_buffer != buffer_before || g_data->state.current_slot != slot) __builtin_trap();
    if (slot < 4 && std::memcmp(&g_data->state.slot_headers[slot], &header_before, sizeof header_before) != 0)
      __builtin_trap();
  } else if (g_data->state.save_buffer.size() < size ||
             std::memcmp(g_data->state.save_buffer.data(), payload.data(), size) != 0) {
    __builtin_trap();
  }
  return 0;
}
