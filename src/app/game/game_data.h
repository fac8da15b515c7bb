#pragma once
// The game's keeper of the save game. It owns the save state, observes the
// platform services (profile, storage, online) and the subjects whose
// changes must reach the save, writes saves (save_game), applies a loaded
// save and runs the soft load after it, and once per frame drives the
// sign-in and storage flow, loads a requested slot and writes the autosave
// when the game has changed. The game creates it with itself and deletes it
// with itself.

#include <cstdint>
#include <string>

#include "app/game/save_flow_services.h"
#include "app/game/save_state.h"
#include "core/services/subject.h"

struct localized_string_table;
struct save_payload_view;

// A slot's name from its text: the first "%d" (or "%i", "%u") becomes the
// number and "%%" a percent sign; any other "%" stands as it is, so a text
// from the data can never read arguments that are not there.
std::string save_slot_name_text(const char* pattern, uint32_t number);

class game_data : public soap::observer {
 public:
  // Builds the save state (the option "ENABLE_AUTO_SAVE" of "StorageOnline"
  // gives autosave) and attaches to the profile, storage and online services.
  game_data();
  // Detaches from all three.
  ~game_data() override;
  game_data(const game_data&) = delete;
  game_data& operator=(const game_data&) = delete;

  // A notice of a subject: the services' are ignored; any other subject
  // that is watched makes the save dirty while autosave is on.
  void on_notify(soap::subject* source) override;
  // The same without the service check (the quest, collectible and
  // statistics subjects call it when they change).
  void mark_dirty_if_watched(soap::subject* source);
  // Autosave changes only while the option allows it.
  void set_autosave_enabled(bool enabled);

  // Hands the storage the slots' names: slot 0 text 3457, slots 1 to 3 text
  // 3456 with the slot's number, as wide text of at most 64 characters.
  void name_storage_slots(const localized_string_table* strings);

  // ---- saving ----
  // Stamps the slot's header, builds the payload and, with `write`, hands
  // it to the storage, which writes the slot file. False, changing nothing,
  // while a save is being made, the storage is not ready or the achievement
  // tracker is not, and for a slot of 4 or more or a slot that cannot be
  // saved to. An autosave goes to slot 0.
  bool save_game(bool autosave, bool write);
  // Bytes of the payload a save would build now; -1 while the achievement
  // tracker is not ready.
  int32_t save_data_size() const;
  // That size plus the length word (what a storage device must hold), or -1.
  int32_t save_needed_size() const;

  // ---- loading ----
  // Checks the whole payload first (every length against what is left, the
  // script variables against the game's block, the achievement record) and
  // only then applies it: the slot record, the game header, the achievement
  // tracker, the script variables, the quest givers, the mission manager,
  // the hero's stats and progression, and the spawn tables. A damaged
  // payload is reported and changes nothing (false).
  bool restore_payload(const uint8_t* payload, uint32_t size);
  // A loaded save applied: restore_payload, and when it took the payload,
  // the game's systems reset before and the soft load after. The save
  // buffer then holds the payload; a refused payload leaves it as it was.
  bool apply_loaded_save(const uint8_t* payload, uint32_t size);
  // The step after a save was applied: the hero's state and the options
  // again, the hero's attachments, standing and held controls made neutral,
  // and the script function "on_soft_load()" run at once.
  void on_soft_load();

  // ---- the save flow ----
  // Once per frame, from the platform services' frame.
  void frame_advance();
  void sign_in_step();
  // True when it handled something; *keep_pending says whether the storage
  // operation is still to be waited for.
  bool handle_storage_result(bool* keep_pending);
  // Asks for a slot to be loaded when the storage device is ready.
  void load_request(int32_t slot);
  // The save dialog's part: once a written save's storage request has
  // finished, the save is no longer being made; a request of the menus
  // that the flow is done with is no longer pending.
  void end_finished_save();

  // ---- requests of the menus and scripts ----
  // Each starts the flow over at its first step and marks the request
  // pending until the flow has carried it out (or given it up). A slot of 4
  // or more is reported and asks for nothing.
  void request_load(uint32_t slot);
  // A save chosen in the menu.
  void request_save(uint32_t slot);
  // An automatic save to slot 0; ignored while another automatic save runs.
  void request_autosave(bool flag);
  // A save to `slot` that carries the save panel's time stamp and a value.
  void request_timed_save(uint32_t time_stamp, uint32_t value, uint32_t slot);

  // A scan of the slots for the menus: the storage enumerates them and the
  // next frame at rest files what it found (slots_known set).
  void request_slot_scan();

  // ---- the slots as the storage knows them ----
  // The storage re-reads its list; a slot whose entry it cannot give (or
  // that holds no save) reads as empty and its record as not valid.
  void refresh_slots();
  // The first call that finds the storage ready marks it checked and
  // present and starts the enumeration of the slots (its result); every
  // other call answers false.
  bool begin_storage_enumeration();
  // The same, starting the read of the request's slot (the time-stamped
  // save's slot for such a request).
  bool begin_storage_read();
  // 0 for a slot of 4 or more.
  int32_t get_slot_state(uint32_t slot) const;
  // The slot's record while it holds a save that the storage still
  // describes; null otherwise (and for a slot of 4 or more).
  const save_slot_record* get_slot(uint32_t slot) const;

  // ---- flags and settings ----
  bool is_storage_present() const { return state.storage_present; }
  bool storage_missing() const { return state.storage_checked && !state.storage_present; }
  bool storage_ready() const { return state.storage_checked && state.storage_present; }
  bool get_option_flag() const { return state.option_flag; }
  bool get_menu_busy_flag() const { return state.menu_busy_flag; }
  void set_quest_switch_flag() { state.quest_switch_flag = true; }
  // Where the settings live: the callers read and write through these.
  bool* vibration_setting() { return &state.options.rumble; }
  bool* camera_ud_setting() { return &state.camera_ud_inverted; }
  bool* camera_lr_setting() { return &state.camera_lr_inverted; }

  save_state state;
  // The platform services the flow asks (never null).
  save_flow_services* services = save_flow_services_windows();
  // A save, load or slot scan that the user interface started has not been
  // finished by the storage service yet.
  bool request_pending = false;
  // What the save flow did over the run, for the run's summary: saves the
  // storage took to write (and of them the autosaves), loaded saves
  // applied, and saves refused as damaged: a loaded payload that fails its
  // checks, and a slot whose file the storage finds damaged, counted as it
  // is found (a slot already known to be damaged is not counted again).
  struct tally {
    uint32_t written = 0;
    uint32_t autosaves = 0;
    uint32_t loaded = 0;
    uint32_t refused = 0;
  } counts;

 private:
  // The storage found the slot's file damaged: the slot is listed so, and
  // counted refused unless it already was.
  void note_damaged_slot(uint32_t slot);
  void fill_hero_state();
  void apply_hero_state();
  void snapshot_options();
  void apply_options();
  void build_payload(uint32_t slot, bool autosave);
  void apply_payload(const save_payload_view& view);
  // The common start of the requests: the flow back to its first step.
  void start_request(bool is_save, uint32_t slot, uint32_t op);
  // A request the flow has finished with is no longer pending.
  void end_request_when_done();
};
