// The save flow's frame: sign-in and storage device, the slot list, loading
// a requested slot and the autosave.
#include <string>

#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/game/game_flow.h"
#include "core/debug/debug.h"
#include "core/saves/storage.h"
#include "core/services/notification_manager.h"
#include "core/services/online.h"
#include "core/services/profile.h"
#include "entity/model/services/game_state.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_manager.h"
#include "world/missions/cutscenes/toa_cutscene.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/summon_manager.h"

namespace {

// The online service's entry that the first step announces, and its value.
constexpr uint32_t online_announce_key = 1;
constexpr uint32_t online_announce_value = 4;
// Frames a change waits outside a break in the missions before it is saved.
constexpr uint32_t autosave_wait_frames = 3600;
// The scrapbook's save and load page.
constexpr int32_t scrapbook_storage_page = 2;


// Either flag is enough to keep the scrapbook from opening over a scene.
bool cut_scene_running() {
  return g_game_state.cut_scene_playing || toa_cutscene::instance()->is_running();
}

// Asking for the existing tracker lets a destroyed one come back as null, which counts as not
// ready.
bool achievements_ready() {
  achievement_tracker* tracker = achievement_tracker::existing();
  return tracker != nullptr && tracker->is_ready();
}

}  // namespace

namespace {

// Only the four slots have files the game made.
bool is_save_slot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(game_save_slot_count); }

}  // namespace

// Posts a load without touching request_pending, menu_request_active or request_op, unlike
// request_load. Four calls of frame_advance carry it out when the user is signed in and a device
// is there: state 0 to 3, 3 to 7, 7 to ready with the storage asked, then the result is handled.
void game_data::load_request(int32_t slot) {
  if (!is_save_slot(slot)) {
    debug_printf("game_data: no save slot %d to load (there are %u)\n", slot, game_save_slot_count);
    return;
  }
  state.sign_in_state = 0;
  state.load_requested = true;
  state.load_flag = true;
  state.requested_slot = slot;
  state.storage_state = 0;
  state.operation_pending = true;
}

// The busy flag has to go before end_request_when_done runs, because that method leaves the
// request open while a save is busy. In this order one call can close both.
void game_data::end_finished_save() {
  // The save dialog's part of the save: the busy flag goes once the storage
  // has finished the request. The dialog's own states run in its update.
  if (state.busy && !services->storage_busy()) {
    state.busy = false;
    request_pending = false;
  }
  end_request_when_done();
}

// Runs one frame in a fixed order: events, gate, reset, sign-in, storage result, scrapbook,
// autosave. An early return leaves everything below it untouched, so the autosave count stands
// still while a service is busy or a sign-in step is taken.
void game_data::frame_advance() {
  save_state& s = state;
  if (const std::vector<uint32_t>* events = soap::notification_manager::get()->get_events()) {
    // The events are applied in order, so an opening followed by a closing within one list leaves
    // the flag false.
    for (uint32_t e : *events) {
      if (e == 0) s.system_ui_open = true;
      if (e == 1) s.system_ui_open = false;
    }
  }
  if (!s.online_announced) {
    s.online_announced = true;
    soap::online::get()->set_value(online_announce_key, online_announce_value);
    soap::online::get()->commit(0);
  }
  // The steps below read box results and storage outcomes, so none may run until the box is closed
  // and the services have finished.
  if (s.system_ui_open || services->box_showing() || services->profile_busy() || services->storage_busy()) return;

  // State 7 sets this flag when it starts a load. Dropping dirty here keeps a change in the game
  // being left from starting an autosave while the load waits for its result.
  if (s.reset_requested) {
    s.dirty = false;
    s.frames_since_save = 0;
    s.reset_requested = false;
    s.operation_pending = false;
    if (s.slot_recheck) {
      services->refresh();
      for (uint32_t slot = 0; slot < game_save_slot_count; ++slot) {
        const save_slot_info* info = soap::storage::get()->get_slot_info(0, slot);
        // No other condition is taken over, so a slot the storage calls used or empty keeps the
        // state it has here.
        if (info != nullptr && info->state == save_slot_unwritable) s.slot_state[slot] = save_slot_unwritable;
      }
    }
    s.slot_recheck = false;
  }

  // A device to reselect goes ahead of whichever step was due. Box 2 is shown and state 4 reads
  // its answer once the box is closed; storage_state 3 makes a following load pass list the slots
  // instead of reading one.
  if (s.sign_in_state != sign_in_ready) {
    if (services->reselect_needed()) {
      services->show_box(2);
      s.sign_in_state = 4;
      s.storage_state = 3;
      services->set_reselect_needed(false);
    } else {
      sign_in_step();
    }
    return;
  }

  // State 2 is left behind by handle_storage_result after the alternate slot was read. Posting the
  // load here sends the flow back to state 0 for requested_slot.
  if (s.storage_state == 2) load_request(s.requested_slot);

  if (s.slot_check_pending) {
    if (services->operation_abandoned()) {
      s.slot_check_pending = false;
      s.storage_state = 0;
    } else {
      // A listing replaces nothing in the running game, so it skips the waits that a load has to
      // pass.
      if (s.storage_state != 3) {
        // A load waits until the game is at rest.
        if (g_summon_manager != nullptr && g_summon_manager->is_summon_running()) {
          g_summon_manager->end_summon();
          return;
        }
        if (g_region_spawn_manager != nullptr && g_region_spawn_manager->is_special_pack_loaded()) return;
        // The mission is asked to end on each frame until the manager no longer reports one.
        // slot_check_pending stays set meanwhile, so the load is taken up again afterwards.
        if (g_mission_manager != nullptr && g_mission_manager->is_in_mission()) {
          g_mission_manager->end_mission(0, 1);
          return;
        }
        // A mission manager still starting has run no mission yet and is at
        // rest too: the main menu's load comes while the world loads under
        // the front end, and play (which takes the manager on to between
        // missions) waits for that load, so waiting here would never end.
        if (g_mission_manager != nullptr && !g_mission_manager->storage_save_allowed &&
            !g_mission_manager->is_between_missions() && g_mission_manager->state != ms_starting)
          return;
      }
      bool keep_pending = false;
      handle_storage_result(&keep_pending);
      if (!keep_pending) s.slot_check_pending = false;
    }
  }

  // Here no sign-in step was due this frame, so the player is taken to the storage page instead of
  // being shown a box. The flag is left set, and the next request then finds it and goes to state
  // 4.
  if (services->reselect_needed() && g_game != nullptr && game_flow_current_state(g_game) != flow_state_world_load) {
    IGO3DScrapbook& scrapbook = IGO3DScrapbook::instance();
    if (!cut_scene_running() && !scrapbook.is_active()) {
      scrapbook.open(0);
      scrapbook.SelectTabPage(scrapbook_storage_page, 0, 1);
    }
  }

  // The count also runs while the game is paused or nothing is dirty, so a change made long after
  // the last save can be written on the first frame that allows it.
  ++s.frames_since_save;
  bool paused = g_game != nullptr && g_game_state.paused;
  if (s.dirty && !paused) {
    // Outside a break in the missions (unless the mission allows it) a
    // change waits; in one the count runs on at two a frame until it passes
    // the limit. A forced save does not wait.
    const bool may_save = g_mission_manager == nullptr || g_mission_manager->is_between_missions() ||
                          g_mission_manager->autosave_allowed;
    // With autosave off the change is dropped rather than kept, so turning the option on later
    // does not write it.
    if (!s.autosave_enabled) {
      s.dirty = false;
      s.frames_since_save = 0;
    } else if (!s.save_now && (!may_save || s.frames_since_save <= autosave_wait_frames)) {
      if (may_save) ++s.frames_since_save;
    } else if (s.slot_state[0] == save_slot_unwritable) {
      // Clearing dirty stops the flow from trying an unwritable slot again on each frame.
      s.dirty = false;
      s.frames_since_save = 0;
    } else if (save_game(true, true)) {
      s.dirty = false;
      s.frames_since_save = 0;
    }
    s.save_now = false;
  }
}

// Takes one step per call, and frame_advance calls it until sign_in_ready is reached. States 2, 4
// and 6 read the answer to a box shown by an earlier step, and 1 means something else in each:
// sign in again, go on without the device, choose a device again.
void game_data::sign_in_step() {
  save_state& s = state;
  const uint32_t result = services->box_result();
  switch (s.sign_in_state) {
    case 0:
      if (services->is_signed_in()) {
        s.sign_in_state = 3;
      } else {
        services->show_sign_in();
        s.sign_in_state = 1;
      }
      break;
    case 1:
      if (services->is_signed_in()) {
        s.sign_in_state = 3;
      } else {
        services->show_box(0);
        s.sign_in_state = 2;
      }
      break;
    case 2:
      if (result == 1) {
        services->show_sign_in();
        s.sign_in_state = 1;
      } else {
        // Giving up ends the steps without saving or loading. end_request_when_done then sees the
        // flow at rest and releases the request.
        s.storage_state = 0;
        s.sign_in_state = sign_in_ready;
        s.operation_pending = false;
      }
      break;
    case 3:
      if (services->has_device()) {
        s.sign_in_state = 7;
      } else {
        services->choose_device(s.force_device_choice, save_needed_size());
        s.sign_in_state = 5;
      }
      break;
    case 4:
      services->set_reselect_needed(false);
      if (result == 1) {
        s.storage_state = 0;
        s.sign_in_state = sign_in_ready;
        s.operation_pending = false;
      } else {
        // The force flag makes state 3 pass a forced choice to choose_device when no device is
        // there.
        s.force_device_choice = true;
        s.sign_in_state = 3;
      }
      break;
    case 5:
      if (services->has_device()) {
        // A true answer from check_device means the device must be chosen again, so the state
        // stays at 5 until a device passes or none is left.
        if (!services->check_device()) {
          s.sign_in_state = 7;
        } else {
          services->choose_device(true, save_needed_size());
          s.sign_in_state = 5;
        }
      } else {
        services->show_box(1);
        s.sign_in_state = 6;
      }
      break;
    case 6:
      if (result == 1) {
        s.sign_in_state = 3;
      } else {
        services->set_device_chosen(false);
        // Without a device no slot can be offered, so the states of an earlier listing are wiped.
        for (int32_t& slot : s.slot_state) slot = save_slot_empty;
        s.storage_state = 0;
        s.sign_in_state = sign_in_ready;
        s.operation_pending = false;
      }
      break;
    case 7:
      if (s.load_requested) {
        if (!s.reset_requested && services->has_device()) {
          s.reset_requested = true;
          s.slot_check_pending = true;
          soap::storage* storage = soap::storage::get();
          // In storage_state 1 the alternate slot is read first, and requested_slot follows
          // through state 2.
          const int32_t slot = s.storage_state == 1 ? s.alternate_slot : s.requested_slot;
          if (s.storage_state == 3) {
            storage->request_enumerate(0);
          } else if (is_save_slot(slot)) {
            storage->request_load(0, static_cast<uint32_t>(slot));
          } else {
            debug_printf("game_data: no save slot %d to load (there are %u)\n", slot, game_save_slot_count);
            // The three flags go back, or the next frame would handle a result for an operation
            // that was not started.
            s.reset_requested = false;
            s.slot_check_pending = false;
            s.operation_pending = false;
          }
        }
      } else if (!save_game(s.request_op == save_request_automatic, true)) {
        s.operation_pending = false;
      }
      s.sign_in_state = sign_in_ready;
      break;
    default:
      break;
  }
}

// Counts a slot when it turns corrupt and not again while it stays so. Two listings in a row that
// find the same bad file add 1 to refused, not 2.
void game_data::note_damaged_slot(uint32_t slot) {
  if (slot >= game_save_slot_count || state.slot_state[slot] == save_slot_corrupt) return;
  state.slot_state[slot] = save_slot_corrupt;
  ++counts.refused;
}

bool game_data::handle_storage_result(bool* keep_pending) {
  save_state& s = state;
  if (!achievements_ready()) return false;
  if (services->storage_busy()) {
    *keep_pending = true;
    return true;
  }
  soap::storage* storage = soap::storage::get();
  if (s.storage_state == 3) {
    *keep_pending = false;
    s.slots_known = true;
    for (uint32_t slot = 0; slot < game_save_slot_count; ++slot) {
      save_slot_record& record = s.slot_records[slot];
      const save_slot_info* info = storage->get_slot_info(0, slot);
      // The record's old info stays in place for an unused slot, so valid must be read before
      // info.
      if (!storage->is_slot_used(0, slot) || info == nullptr) {
        record.valid = 0;
        s.slot_state[slot] = save_slot_empty;
        continue;
      }
      record.info = *info;
      // Corrupt and unwritable slots get a valid record too, because they still hold a file to
      // show.
      record.valid = 1;
      if (info->state == save_slot_corrupt)
        note_damaged_slot(slot);
      else
        s.slot_state[slot] = info->state == save_slot_unwritable ? static_cast<int32_t>(save_slot_unwritable)
                                                                 : static_cast<int32_t>(save_slot_used);
    }
    s.storage_state = 0;
    return true;
  }
  if (s.storage_state == 1) {
    // The slot asked for is loaded next.
    s.storage_state = 2;
    s.sign_in_state = 0;
    s.load_requested = false;
  } else if (s.load_flag) {
    const uint32_t length = storage->get_payload_length();
    if (length == 0) {
      // The message counts slots from 1, so requested_slot 0 is reported as slot 1.
      debug_printf("game_data: save slot %d holds no save to load\n", s.requested_slot + 1);
      const save_slot_info* info = storage->get_slot_info(0, storage->get_slot());
      if (info != nullptr && info->state == save_slot_corrupt) note_damaged_slot(storage->get_slot());
    } else {
      apply_loaded_save(storage->get_payload(), length);
    }
  }
  *keep_pending = false;
  return true;
}
