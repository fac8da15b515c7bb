#pragma once
// The mission manager: the one object that decides, frame by frame, whether
// the game is between missions or inside one, which mission starts next and
// how a mission is loaded, run, failed, retried, quit and torn down. It also
// owns the story act, the time-of-day pack, the game clock and the real-world
// play timer, the missions offered on the map and their marker, and the
// checkpoint stores. Created by the app before the game flow starts and
// reached through `g_mission_manager`; every caller tests it for null.
//
// The code is split by concern over four files that share this class:
//   mission_manager.cpp     the frame, the state machine, the queries
//   mission_acts_clock.cpp  acts, the game clock and time of day
//   mission_eligibility.cpp the world's mission headers, eligibility, the
//                           map marker and the tally
//   mission_run.cpp         filling, ending, retrying and quitting a run,
//                           checkpoints, side scripts, the save record

#include <cstdint>
#include <list>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "core/time/hires_timer.h"
#include "world/missions/named_value_registry.h"
#include "world/missions/parked_entity_pool.h"

class script_executable;
class script_instance;
class resource_pack_slot;
struct region;

// Mission states.
enum mission_state_id : int32_t {
  ms_starting = 0,
  ms_between_missions = 1,
  ms_launch_prepare = 2,
  ms_launch_load = 3,
  ms_in_mission = 4,
  ms_after_mission_capture = 5,
  ms_after_mission_leave_area = 6,
  ms_teardown = 7,
  ms_unload_wait = 8,
  ms_restart_teleport = 9,
  ms_restart_settle = 10,
  ms_failure_dialog_open = 11,
  ms_failure_dialog_wait = 12,
  ms_success_pause = 13,
  ms_success_report = 14,
};

// Bits of `mission_manager::flags`; bits not listed are never set.
enum mission_flag : uint32_t {
  mf_launch_pending = 1u << 0,
  mf_mission_ended = 1u << 2,
  mf_started_by_trigger = 1u << 3,
  mf_restart_pending = 1u << 5,
  mf_ending = 1u << 12,
  mf_show_failure_dialog = 1u << 13,
  mf_in_end_region = 1u << 14,
  mf_near_end_position = 1u << 15,
  mf_traffic_was_enabled = 1u << 16,
  mf_peds_were_enabled = 1u << 17,
  mf_launched_from_queue = 1u << 18,
  mf_eligibility_continue = 1u << 21,
  mf_wait_leave_area = 1u << 22,
  mf_succeeded = 1u << 23,
  mf_entered_between_missions = 1u << 25,
  mf_clearing_selection = 1u << 26,
};

// The mission being run (or last run), and the one chosen to run next.
struct mission_run_record {
  mString name;  // the mission's script executable and pack name
  int32_t script_index = 0;  // index into "gv_missions"
  vector3d key_position{0.0f, 0.0f, 0.0f};
  script_instance* header = nullptr;  // the header the record was filled from
  mString label;                      // empty when filled from a header
  script_executable* executable = nullptr;  // the loaded executable while it runs
  int32_t retry_count = 0;
  int32_t retries_since_checkpoint = 0;
};

// A mission offered on the map or started by walking into it.
struct mission_entry {
  int32_t poi_id = -1;  // zoom-map point of interest, -1 for none
  script_instance* header = nullptr;
};

// The script executable of a loaded district, run beside the missions.
struct side_script_record {
  region* district = nullptr;  // also the record's id
  resource_pack_slot* pack_slot = nullptr;
  int32_t countdown = 0;  // whole seconds
  script_executable* executable = nullptr;
  string_hash key;  // hash of "_" + district name
};

// The five words the save game keeps for the manager.
struct mission_save_record {
  int32_t act_index;
  uint32_t mission_key;  // the running mission name's hash, 0 outside missions
  uint32_t reserved;     // always 0
  int32_t meter_one;     // game meter 1, truncated
  uint32_t clock_seconds;
};
static_assert(sizeof(mission_save_record) == 20);

class mission_manager {
 public:
  static constexpr int32_t max_side_scripts = 8;
  // Headers handled per eligibility refresh before it carries on next time.
  static constexpr int32_t headers_per_refresh = 33;

  mission_manager();
  ~mission_manager();
  mission_manager(const mission_manager&) = delete;
  mission_manager& operator=(const mission_manager&) = delete;

  // ---- the frame (mission_manager.cpp) ----
  // Called by the game frame once per frame with its smoothed frame time,
  // before the quest manager's frame.
  void update(float dt);

  // ---- queries (mission_manager.cpp) ----
  bool is_between_missions() const { return state == ms_between_missions; }
  bool is_in_mission() const { return state == ms_in_mission; }
  int32_t get_state() const { return state; }
  bool is_launch_pending() const { return (flags & mf_launch_pending) != 0; }
  bool is_failure_dialog_pending() const { return (flags & mf_show_failure_dialog) != 0; }
  bool is_restart_pending() const { return (flags & mf_restart_pending) != 0; }
  bool is_restarting() const { return state == ms_restart_teleport || state == ms_restart_settle; }
  int32_t get_running_script_index() const;
  const char* get_running_mission_name() const;
  script_executable* get_running_executable() const;
  int32_t get_mission_script_retry_count() const;
  int32_t get_total_times_script_has_been_successfully_completed() const;
  vector3d get_current_key_position() const;
  int32_t get_current_act() const { return current_act; }
  int32_t get_act_index() const { return act_index; }
  int32_t get_pending_act() const { return pending_act; }
  bool is_act_transitioning() const { return act_step != 0; }
  bool has_queued_requests() const { return !request_queue.empty(); }
  // The three condition counters, 0 for an index outside them (never raised).
  int32_t get_condition_counter(uint32_t index) const { return index < 3 ? condition_counters[index] : 0; }
  // Game meter 1 (the hero's meter), 0 without a meter manager or meter.
  float get_meter_one_value() const;

  // ---- gv_missions and gv_upgrades, bounds-checked (mission_manager.cpp) ----
  // Reads give 0 outside the array (or while it is unbound); writes outside
  // it are dropped.
  float mission_count_at(int32_t index) const;
  void set_mission_count_at(int32_t index, float value);
  float upgrade_value_at(int32_t index) const;

  // ---- acts, clock, time of day (mission_acts_clock.cpp) ----
  void bind_game_vars();
  void reload_clocks();
  void set_current_act(int32_t act, bool force);
  void set_time_of_day(const char* name, bool force);
  void set_game_clock(uint32_t hours, uint32_t minutes);
  void game_time_advance(uint32_t hours, uint32_t minutes);
  float get_game_time() const;
  uint32_t get_hour() const;
  uint32_t get_seconds_since_midnight() const;
  bool is_daytime() const;
  mString get_time_of_day_name() const;
  // One step of each machine; the frame calls them first, every frame.
  void act_step_frame();
  void time_of_day_step_frame();
  // The clock step of the play-time block, with the real seconds measured
  // since the previous update (clamped to one second per frame).
  void clock_step(float real_seconds_elapsed);
  // The pack-name prefix ("" in the default world, else world name + "_").
  mString world_pack_prefix() const;
  bool in_default_world() const;
  // The act pack of `act_index` and the time-of-day pack of `tod_current`,
  // with the world's prefix.
  mString act_pack_name() const;
  mString time_of_day_pack_name() const;
  // The "STARTING_ACT" development option (section "MissionManager").
  static int32_t starting_act_option();
  // The current world's name, which the game sets as the front end chose
  // it; the default world's packs have no prefix.
  mString world_name{"rovuvura"};

  // ---- headers and eligibility (mission_eligibility.cpp) ----
  void load_world_missions(const char* world_name, resource_pack_slot* slot);
  void refresh_eligibility();
  void refresh_eligibility_fully();
  void update_map_marker();
  void clear_selection(bool deselect_on_map);
  void select_poi();
  void unselect_poi();
  void draw_map_marker();
  void tally_missions();
  void check_start_points();
  script_instance* find_district_instance(script_instance* header, bool flush);
  void unlock_child(bool succeeded);
  // Registers the zoom-map callbacks and creates the marker, once each.
  void register_map_callbacks();
  // Puts the header into eligible_list when it is not filed yet.
  void file_eligible(script_instance* header);
  void withdraw_header(script_instance* header);

  // ---- start, end and clean-up (mission_run.cpp) ----
  void fill_run_record(script_instance* header, mission_run_record& record) const;
  void start_from_queue(script_instance* header);
  void request_mission(const char* mission_name);
  void end_mission(bool success, bool silent);
  void retry_mission();
  void quit_mission();
  void restart_mission_core();
  void request_hero_start_restart();
  bool find_hero_start(vector3d& position, vector3d& facing) const;
  bool restart_from_checkpoint(vector3d& position, vector3d& facing);
  void save_checkpoint(const vector3d& position, const vector3d& facing, float number);
  float registry_get_number(uint32_t scope, uint32_t name, float def, bool reset);
  vector3d registry_get_vector(uint32_t scope, uint32_t name, const vector3d& def, bool reset);
  void write_save_record(mission_save_record& record);
  void read_save_record(const mission_save_record& record);
  void award_meter_points(int32_t amount);
  void reset_game_vars();
  void side_script_loaded(const char* district_name, region* district, resource_pack_slot* slot);
  void side_script_unloaded(region* district, resource_pack_slot* slot);
  void run_side_scripts();
  void restore_city_music();
  void play_failure_stinger();
  // The mission's act from its pack's parent ("act<digit>"), -1 for none.
  int32_t find_mission_act(const char* mission_name) const;
  // What launching (state 2) does once the act is right.
  void launch_bookkeeping();
  // The load of state 3: the executable from the mission's pack slot;
  // false while it cannot be loaded yet.
  bool launch_load_executable();
  // The 20-byte block the save payload keeps (the save record's words).
  static constexpr uint32_t save_block_size = sizeof(mission_save_record);
  void write_save_block(uint8_t* out);
  void read_save_block(const uint8_t* in);

  // ---- what the game flow and the game frame read ----
  // Places the hero when a loaded save holds no position for it.
  void place_hero();
  // The renderer's request while no time-of-day texture is current.
  void ensure_sky_set(const char* name, bool force) { set_time_of_day(name, force); }
  // The current time-of-day texture; null until one is installed.
  void* sky_set = nullptr;
  // The flow's post-load restart request, carried out with the restart
  // call (given 1). TODO(app): what that restart does is not known, so the
  // call does nothing.
  bool restart_pending = false;
  void restart_mission(int flag);
  // Saving allowed during a mission: the first for the autosave, the second
  // for the save flow's storage handling.
  bool autosave_allowed = false;
  bool storage_save_allowed = false;

  // ---- fields, in the order the manager declares them ----
  script_executable* world_executable = nullptr;
  string_hash world_executable_key;
  side_script_record side_scripts[max_side_scripts];
  int32_t side_script_count = 0;
  float startup_delay = 1.0f;
  uint32_t real_seconds = 0;
  float* real_timer_var = nullptr;
  float real_fraction = 0.0f;
  uint32_t clock_seconds = 0;
  float* clock_var = nullptr;
  float clock_fraction = 0.0f;
  uint32_t clock_rate = 10;
  uint32_t saved_clock_rate = 10;
  float* days_var = nullptr;
  float* day_of_week_var = nullptr;
  int32_t condition_counters[3] = {};
  uint32_t last_mission_time = 0, last_mission_interval = 300;
  uint32_t last_success_time = 0, last_success_interval = 300;
  uint32_t last_destination_time = 0, last_destination_interval = 300;
  int32_t state = ms_starting;
  mission_run_record running;
  mission_run_record pending;
  uint32_t flags = 0;
  std::vector<mission_entry> eligible_list;
  std::vector<mission_entry> start_point_list;
  float* missions_var = nullptr;
  uint32_t missions_count = 0;  // entries of "gv_missions"
  float* upgrades_var = nullptr;
  uint32_t upgrades_count = 0;  // entries of "gv_upgrades"
  named_value_registry checkpoint_snapshot;
  named_value_registry checkpoint_live;
  float refresh_timer = 0.0f;
  float reminder_countdown = 0.0f;
  vector3d restart_position{0.0f, 0.0f, 0.0f};
  vector3d restart_facing{0.0f, 0.0f, 0.0f};
  vector3d end_position{0.0f, 0.0f, 0.0f};
  region* end_region = nullptr;
  int32_t restart_settle_frames = 0;
  uint8_t in_battle = 0;
  std::vector<script_instance*> collected_headers;
  std::list<script_instance*> request_queue;
  uint32_t next_sequence_number = 0;
  float saved_traffic_density = 0.0f;
  hires_timer frame_timer;
  uint32_t poi_selected_callback = 0xFFFFFFFFu;
  uint32_t poi_unselected_callback = 0xFFFFFFFFu;
  bool poi_marker = false;  // the marker widget was created (the ui keeps it)
  // While set, no experience is credited (mission_experience_blocked).
  uint8_t experience_block = 0;
  mission_entry selected_entry;
  parked_entity_pool* marker_clone_pool = nullptr;
  int32_t hero_freeze_count = 0;
  int32_t hero_ai_disable_count = 0;
  int32_t hero_suspend_count = 0;
  int32_t hero_invulnerable_count = 0;
  int32_t act_index = 2;
  int32_t current_act = 2;
  int32_t pending_act = 0;
  int32_t act_step = 0;
  int32_t act_countdown = 0;
  uint8_t act_force = 0;
  mString tod_current;
  mString tod_wanted;
  int32_t tod_step = 0;
  uint8_t tod_force = 0;
  uint8_t final_mission_done = 0;
  float leave_radius_sq = 40000.0f;
  int32_t checkpoint_number = 0;
  string_hash saved_mission_key;
  uint8_t is_quitable = 0;
  int32_t success_screen_mode = 0;
  int32_t success_screen_value = 0;
  uint8_t finished_screen_shown = 0;
  uint8_t act_not_yet_set = 1;
  // 1 after the game and shared variables were re-initialised, 0 after a
  // load. The game flow and the game frame read it.
  int32_t game_vars_reset = 0;
  // Frames spent waiting in states 2, 3 and 8 (diagnostics only: those
  // states wait without limit).
  uint32_t wait_frames = 0;

 private:
  // State handlers (mission_manager.cpp).
  void state_starting(float dt);
  void state_between_missions(float dt);
  void state_launch_prepare();
  void state_launch_load();
  void state_in_mission();
  void state_after_mission_capture();
  void state_after_mission_leave_area();
  void state_teardown();
  void state_unload_wait();
  void state_restart_teleport();
  void state_restart_settle();
  void state_failure_dialog_open();
  void state_failure_dialog_wait();
  void battle_check();
  void last_mission_area_check();
  void record_end_position();
};

// The online service's presence id of a mission script: for kind 1 the id
// of the script index in the fixed table, -1 for an index not in it; -1 for
// another kind.
int32_t mission_presence_id(int32_t kind, int32_t script_index);

extern mission_manager* g_mission_manager;

