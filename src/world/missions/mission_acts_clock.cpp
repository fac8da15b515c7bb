#include "world/missions/mission_manager.h"

#include <strings.h>

#include <cstdint>

#include "audio/sound_banks.h"
#include "core/debug/debug.h"
#include "core/options/program_options.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/scene_nodes/sky_render.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/resource_system.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_var_container.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"
#include "world/peds/street_wreckage.h"

namespace {

// The time-of-day texture the manager holds is the sky the renderer paints.
void hold_sky(void*& held, nglTexture* texture) {
  held = texture;
  sky_texture = texture;
}

// The pack partitions of the act pack and of the time-of-day pack.
constexpr uint32_t act_pack_partition = 9;
constexpr uint32_t time_of_day_pack_partition = 11;

constexpr uint32_t seconds_per_day = 86400;

void raise_global(const char* name) { raise_event(compute_string_hash(name), 0); }

script_var_container* master_game_vars() { return g_script_manager != nullptr ? g_script_manager->game_vars : nullptr; }

// A bound variable stays bound only while it still lies in the master game
// variable file: a new session loads the file anew, and an address of the
// old one would write into freed memory.
bool still_bound(const float* var) {
  const script_var_container* vars = master_game_vars();
  if (var == nullptr || vars == nullptr || vars->data == nullptr) return false;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(var);
  return at >= vars->data && at + sizeof(float) <= vars->data + vars->data_size;
}

float* find_game_float(const char* name) {
  return g_script_manager != nullptr ? reinterpret_cast<float*>(g_script_manager->find_game_var(name)) : nullptr;
}

// The file keeps no length per variable: an array runs from its address to
// the next variable's address, or to the end of the file's data.
uint32_t array_entries(const float* var) {
  const script_var_container* vars = master_game_vars();
  if (var == nullptr || vars == nullptr || vars->data == nullptr) return 0;
  const uintptr_t start = reinterpret_cast<uintptr_t>(var);
  uintptr_t end = reinterpret_cast<uintptr_t>(vars->data) + vars->data_size;
  if (start >= end) return 0;
  for (uint32_t i = 0; i < vars->variables.size(); ++i) {
    const script_var_record* r = vars->variables[i];
    if (r == nullptr) continue;
    const uintptr_t at = static_cast<uintptr_t>(static_cast<uint32_t>(r->offset));
    if (at > start && at < end) end = at;
  }
  return static_cast<uint32_t>((end - start) / sizeof(float));
}

// The first slot of a pack partition, null when the layout has none.
worldly_pack_slot* first_slot(uint32_t partition) {
  return resource_partition_get(partition) != nullptr ? resource_partition_first_slot(partition) : nullptr;
}

bool pack_listed(const mString& name) {
  return g_ruvade_toc != nullptr && ruvade_toc_find(g_ruvade_toc, compute_string_hash(name.c_str())) != nullptr;
}

bool holds_pack(const worldly_pack_slot* slot, const mString& name, uint32_t state) {
  return slot != nullptr && slot->state == state && strcasecmp(slot->name.c_str(), name.c_str()) == 0;
}

// Drops what the partition holds and asks for the pack. The streamer opens
// a pack only into an empty slot, so while the old pack is still unloading
// the request waits for the machine's next step (request_when_empty).
void replace_pack(uint32_t partition, const mString& name) {
  resource_partition* p = resource_partition_get(partition);
  if (p == nullptr) return;
  p->unload_all();
  worldly_pack_slot* slot = first_slot(partition);
  if (slot != nullptr && slot->state == pack_slot_empty && p->streamer.state == pack_streamer_idle &&
      p->streamer.queued() == 0)
    p->streamer.queue_request(name.c_str(), 0);
}

// The request of a pack that is not resident yet, made again on a later
// frame once the slot is free and the streamer has nothing under way.
void request_when_empty(uint32_t partition, const mString& name) {
  resource_partition* p = resource_partition_get(partition);
  worldly_pack_slot* slot = first_slot(partition);
  if (p == nullptr || slot == nullptr) return;
  if (slot->state == pack_slot_empty && p->streamer.state == pack_streamer_idle && p->streamer.queued() == 0)
    p->streamer.queue_request(name.c_str(), 0);
}

// A variable's value as a whole count of seconds (NaN and negatives 0).
uint32_t whole_seconds(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967040.0f) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

}  // namespace

int32_t mission_manager::starting_act_option() { return option_starting_act.value; }

// ---- the game variables ----

void mission_manager::bind_game_vars() {
  if (!still_bound(real_timer_var)) {
    real_timer_var = find_game_float("gv_real_world_timer");
    if (real_timer_var != nullptr) *real_timer_var = 0.0f;
  }
  if (!still_bound(clock_var)) clock_var = find_game_float("gv_game_clock_timer");
  if (!still_bound(days_var)) days_var = find_game_float("gv_game_days");
  if (!still_bound(day_of_week_var)) day_of_week_var = find_game_float("gv_game_day_of_the_week");
  if (!still_bound(missions_var)) {
    missions_var = find_game_float("gv_missions");
    missions_count = array_entries(missions_var);
  }
  if (!still_bound(upgrades_var)) {
    upgrades_var = find_game_float("gv_upgrades");
    upgrades_count = array_entries(upgrades_var);
  }
}

void mission_manager::reload_clocks() {
  real_timer_var = find_game_float("gv_real_world_timer");
  clock_var = find_game_float("gv_game_clock_timer");
  real_fraction = 0.0f;
  real_seconds = real_timer_var != nullptr ? whole_seconds(*real_timer_var) : 0;
  last_mission_time = last_success_time = last_destination_time = real_seconds;
  if (clock_var != nullptr) clock_seconds = whole_seconds(*clock_var);
}

// ---- the world and its pack names ----

bool mission_manager::in_default_world() const { return strcasecmp(world_name.c_str(), "rovuvura") == 0; }

mString mission_manager::world_pack_prefix() const {
  return in_default_world() ? mString() : mString(0, "%s_", world_name.c_str());
}

mString mission_manager::act_pack_name() const {
  return mString(0, "%sACT%d", world_pack_prefix().c_str(), act_index + 1);
}

mString mission_manager::time_of_day_pack_name() const {
  return mString(0, "%s%s", world_pack_prefix().c_str(), tod_current.c_str());
}

// ---- acts ----

void mission_manager::set_current_act(int32_t act, bool force) {
  // Only ACT1 to ACT5 exist; any other number would leave the game in an
  // act that nothing knows, so the request goes no further.
  if (act < 0 || act > 4) {
    debug_printf("mission manager: act %d is not an act of the game (0 to 4); the act stays %d\n", act,
                 act_index);
    return;
  }
  if (act == act_index && !force) return;
  if (act_step != 0) return;
  act_step = 1;
  act_force = force ? 1 : 0;
  pending_act = act;
  act_step_frame();
  if (force) {
    act_step = 3;
    act_step_frame();
  }
}

void mission_manager::act_step_frame() {
  switch (act_step) {
    case 1:
      raise_global("CURRENT_ACT_PRE_UPDATE");
      act_countdown = 3;
      act_step = 2;
      mission_ui().black_screen_on(0.1f, 1, 45.0f);
      break;
    case 2:
      if (--act_countdown <= 0) act_step = 3;
      break;
    case 3: {
      if (current_act == 2) clear_all_wreckage();
      act_index = pending_act;
      current_act = pending_act > 2 ? 2 : pending_act;
      // Which quests are on offer follows the act.
      if (g_quest_manager != nullptr) g_quest_manager->mark_availability_dirty();
      raise_global("CURRENT_ACT_UPDATED");
      const mString name = act_pack_name();
      // A layout without the act partition is handled as an act without a
      // pack: the change completes and nothing waits for a load.
      worldly_pack_slot* slot = first_slot(act_pack_partition);
      if (!pack_listed(name) || slot == nullptr) {
        raise_global("CURRENT_ACT_POST_UPDATE");
        act_step = 6;
        break;
      }
      if (act_force != 0 || !holds_pack(slot, name, pack_slot_loaded)) replace_pack(act_pack_partition, name);
      act_step = 4;
      break;
    }
    case 4: {
      const mString name = act_pack_name();
      worldly_pack_slot* slot = first_slot(act_pack_partition);
      if (!holds_pack(slot, name, pack_slot_loaded)) {
        request_when_empty(act_pack_partition, name);
        break;
      }
      if (in_default_world() && current_act == 2) place_wreckage_in_all_regions();
      act_step = 5;
      break;
    }
    case 5:
      if (tod_step != 0) break;
      sound_set_act(act_index);
      raise_global("CURRENT_ACT_POST_UPDATE");
      act_step = 6;
      break;
    case 6:
      if (!sound_bank_loader_is_idle()) break;
      // A load's black screen still to be lifted is the quest manager's to
      // lift, once the world has settled.
      if (!is_launch_pending() && !is_in_mission() && request_queue.empty() &&
          !(g_quest_manager != nullptr && g_quest_manager->pending_fade_in != 0))
        mission_ui().black_screen_off(0.25f);
      act_step = 0;
      break;
    default:
      break;
  }
}

// ---- time of day ----

mString mission_manager::get_time_of_day_name() const {
  const uint32_t h = get_hour();
  const char* act = current_act == 2 ? "Act3" : "Act1";
  const char* part = h >= 18 ? "sunset" : h >= 12 ? "noon" : h >= 6 ? "dawn" : "midnight";
  return mString(0, "%s_%s", act, part);
}

void mission_manager::set_time_of_day(const char* name, bool force) {
  const mString wanted = name != nullptr && *name != 0 ? mString(name) : get_time_of_day_name();
  if (wanted == tod_current.c_str() && !force) return;
  if (tod_step != 0) return;
  tod_step = 1;
  tod_force = force ? 1 : 0;
  tod_wanted = wanted;
  if (sound_bank_loader_is_idle()) tod_step = 2;
  if (force) {
    tod_step = 2;
    time_of_day_step_frame();
  }
}

void mission_manager::time_of_day_step_frame() {
  switch (tod_step) {
    case 0:
      // Nothing starts here before the first load: the renderer asks for
      // it while no time-of-day texture is current.
      if (!tod_current.empty()) {
        mString now = get_time_of_day_name();
        if (!(now == tod_current.c_str())) {
          tod_wanted = now;
          tod_step = 1;
        }
      }
      break;
    case 1:
      if (sound_bank_loader_is_idle()) tod_step = 2;
      break;
    case 2: {
      tod_current = tod_wanted;
      const mString name = time_of_day_pack_name();
      worldly_pack_slot* slot = first_slot(time_of_day_pack_partition);
      // A missing pack keeps the old one and the new name, so step 0 does
      // not ask again until the hour or the act moves on.
      if (!pack_listed(name) || slot == nullptr) {
        tod_step = 0;
        break;
      }
      if (tod_force != 0 || !holds_pack(slot, name, pack_slot_loaded)) {
        hold_sky(sky_set, ngl_default_texture);
        replace_pack(time_of_day_pack_partition, name);
      }
      tod_step = 3;
      break;
    }
    case 3: {
      const mString name = time_of_day_pack_name();
      worldly_pack_slot* slot = first_slot(time_of_day_pack_partition);
      if (!holds_pack(slot, name, pack_slot_loaded)) {
        request_when_empty(time_of_day_pack_partition, name);
        break;
      }
      mString texture = tod_current;
      texture.to_lower();
      {
        resource_context_scope scope(slot);
        hold_sky(sky_set, nglGetTexture(compute_string_hash(texture.c_str())));
      }
      tod_step = 0;
      break;
    }
    default:
      break;
  }
}

// ---- the game clock ----

void mission_manager::set_game_clock(uint32_t hours, uint32_t minutes) { clock_seconds = (minutes + hours * 60) * 60; }

void mission_manager::game_time_advance(uint32_t hours, uint32_t minutes) {
  const int64_t m = clock_seconds / 60;
  const int64_t d = m / 1440;
  int64_t delta = (static_cast<int64_t>(hours) + 24 * d) * 60 - m + minutes;
  if (delta < 0) delta += 1440;
  clock_seconds += static_cast<uint32_t>(60 * delta);
}

float mission_manager::get_game_time() const { return static_cast<float>(clock_seconds) + clock_fraction; }
uint32_t mission_manager::get_hour() const { return clock_seconds / 60 / 60 % 24; }
uint32_t mission_manager::get_seconds_since_midnight() const { return clock_seconds % seconds_per_day; }
bool mission_manager::is_daytime() const { return get_hour() >= 6 && get_hour() <= 18; }

void mission_manager::clock_step(float real_seconds_elapsed) {
  // A stall (a load, a debugger, a slow frame) counts as one second at
  // most: making the whole stall up at once would raise minutes of clock
  // events in one frame.
  float e = real_seconds_elapsed;
  if (!(e > 0.0f)) return;
  if (e > 1.0f) e = 1.0f;
  clock_fraction += e * static_cast<float>(clock_rate);
  // The step publishes the clock and raises its events; the clock itself
  // moves only by set_game_clock, game_time_advance, loads and cut scenes.
  while (clock_fraction >= 1.0f) {
    if (clock_seconds % 60 == 0) {
      raise_global("TIME_MINUTE_INC");
      if (clock_seconds / 60 % 60 == 0) raise_global("TIME_HOUR_INC");
    }
    if (clock_seconds > seconds_per_day) {
      clock_seconds -= seconds_per_day;
      if (days_var != nullptr) *days_var += 1.0f;
      raise_global("TIME_DAY_INC");
      if (day_of_week_var != nullptr) {
        *day_of_week_var += 1.0f;
        if (*day_of_week_var > 6.0f) *day_of_week_var = 0.0f;
      }
    }
    if (clock_var != nullptr) *clock_var = static_cast<float>(clock_seconds);
    clock_fraction -= 1.0f;
  }
}
