#pragma once
// The summon manager: allies the hero calls in during a fight. It keeps the
// summons the game's progression has unlocked, works out each frame which
// of them may be called in, lets the player cycle through them and call one
// in, brings the ally's pack into the region pack manager's shared
// character slot, runs the ally's script, drains the summon meter while the
// ally is there, and ends the summon when the meter runs out, when the
// player dismisses it, near a quest giver or when a script asks.
//
// The region spawn manager creates it; callers reach it through a
// process-wide pointer and do nothing while it is null. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "world/missions/mission_manager_hooks.h"
#include "core/strings/mstring.h"
#include "resources/mash/mash_string_array.h"
#include "resources/packs/pack_format.h"

struct mash_info;
struct state_condition;
struct script_executable;
struct script_object;
class script_instance;
struct vm_thread;

// ---- the summon progression resource ("JSON_SUMMONPROGRESSION", type 70) ----
//
// Provisional layout: the authoring tool's own, until the packs tell us
// otherwise (tools/fixtures/missions/summon_progression_writer.h writes it).

inline constexpr uint32_t summon_progression_resource_type = 70;

// One level of a summon: its name and the condition that reaches it.
struct summon_level {
  mString name;
  state_condition* condition;  // behind its presence byte; null: holds
};
static_assert(sizeof(summon_level) == 16);

// One summon, in place in the loaded data. Its name is also its pack's,
// its script executable's and its key in the manager's name map.
struct summon_descriptor {
  mString name;
  float recharge_time;  // seconds of recharge after use
  mash_record_vector<summon_level> levels;
  uint8_t alignment_flag;  // offered only when it equals the alignment test
  uint8_t allow_traversing;
  uint8_t allow_low;    // at most 5.0 above height 0
  uint8_t allow_other;  // neither traversing nor low
  float special_cost;   // summon meter the special move needs
  float meter_per_damage_dealt;
  float meter_per_damage_taken;
  float drain_rate;  // summon meter per second while present
  uint32_t level;    // last level whose condition holds (0 when none)
  float recharge;    // grows by the frame time up to recharge_time; 0 after use
};
static_assert(sizeof(summon_descriptor) == 64);
static_assert(offsetof(summon_descriptor, recharge_time) == 12);
static_assert(offsetof(summon_descriptor, levels) == 16);
static_assert(offsetof(summon_descriptor, alignment_flag) == 36);
static_assert(offsetof(summon_descriptor, allow_other) == 39);
static_assert(offsetof(summon_descriptor, special_cost) == 40);
static_assert(offsetof(summon_descriptor, drain_rate) == 52);
static_assert(offsetof(summon_descriptor, level) == 56);
static_assert(offsetof(summon_descriptor, recharge) == 60);

// One stage: when its condition holds, its remove names go, then its add
// names come.
struct summon_stage {
  state_condition* condition;  // behind its presence byte; null: holds
  mash_string_array add;
  mash_string_array remove;
};
static_assert(sizeof(summon_stage) == 44);

struct summon_progression {
  uint32_t name_word;
  mash_record_vector<summon_stage> stages;
  mash_record_vector<summon_descriptor> descriptors;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(summon_progression) == 44);

void install_summon_progression_handler();

// What the manager asks of the game above the world (the hero's meters and
// controls, his traversal states, the front end) is mission_game's
// (world/missions/mission_manager_hooks.h).

class summon_manager {
 public:
  static constexpr int32_t control_next_id = 24;
  static constexpr int32_t control_call_id = 22;
  static constexpr int32_t control_dismiss_id = 21;
  static constexpr int32_t control_previous_id = 23;
  static constexpr float giver_radius = 200.0f;
  static constexpr float low_height = 5.0f;
  static constexpr float special_cooldown_time = 3.0f;
  static constexpr float availability_event_period = 5.0f;

  summon_manager();
  ~summon_manager();
  summon_manager(const summon_manager&) = delete;
  summon_manager& operator=(const summon_manager&) = delete;

  // Session end: the summon goes at once, with its script.
  void clear();
  // Its start once the boot packs are in (nothing to do: load does it).
  void start();
  // progression := the "global" summon progression of the current resource
  // context, and its name map.
  void load();
  // The same over a given resource (load's work; tests use it directly).
  void load_from(summon_progression* p);
  // The unlocked summons rebuilt from the stages whose conditions hold, then
  // each one's level.
  void update_progression();
  void frame_advance(float dt);
  void update_availability(float dt);

  // A summon is being called in or is there.
  bool is_summon_running() const { return current != nullptr; }
  // end_request := 1: the summon ends on the next frame that may.
  void end_summon();
  // Thread, instance and executable gone, current null: the region pack
  // manager's call before it unloads a resident summon pack.
  void release_summon();
  // A script's call-in: no meter drain.
  void call_in_summon(const char* name);
  void deduct_special_cost();
  void force_availability(const char* name, bool allowed);
  void reset_mission_overrides();
  void summon_meter_on_damage(bool dealt, int32_t amount);

  // ---- script queries ----
  bool can_summon() const { return near_giver == 0 && current == nullptr; }
  bool is_enabled() const { return enabled != 0; }
  void set_enabled(bool on) { enabled = on ? 1 : 0; }
  bool is_summon_summoned(const char* name) const;
  void set_stored_actor(uint32_t handle) { stored_actor = handle; }
  bool is_stored_actor(uint32_t handle) const { return handle != 0 && handle == stored_actor; }

  // ---- what the summon widget and the allies page read ----
  int32_t get_summon_count() const { return static_cast<int32_t>(available.size()); }
  // The available summon at i; null outside [0, count).
  const summon_descriptor* get_available(int32_t i) const;
  // The available summon at i is the current one; false outside.
  bool is_current_summon(int32_t i) const;
  // The unlocked summon at i; null outside.
  const summon_descriptor* get_unlocked(int32_t i) const;
  // A summon's id: its place in the progression's list of summons; -1 for
  // null or a summon not in that list.
  int32_t summon_id(const summon_descriptor* d) const;

  summon_descriptor* find(const char* name) const;

  // ---- fields ----
  summon_progression* progression = nullptr;
  std::vector<summon_descriptor*> unlocked;
  summon_descriptor* current = nullptr;
  int32_t selected = 0;
  uint8_t select_latch = 0;
  script_executable* executable = nullptr;
  script_object* object = nullptr;
  vm_thread* thread = nullptr;
  script_instance* instance = nullptr;
  uint8_t end_request = 0;
  uint8_t call_pending = 0;
  float call_timer = 0.0f;
  uint8_t near_giver = 0;
  uint8_t enabled = 1;
  uint8_t ending = 0;
  float special_cooldown = 0.0f;
  uint8_t scripted_call = 0;
  std::vector<summon_descriptor*> available;
  struct forced_record {
    std::string name;
    uint8_t allowed;
  };
  std::vector<forced_record> forced;
  uint8_t all_forbidden = 0;
  uint32_t stored_actor = 0;  // the entity's handle
  float event_timer = 0.0f;

 private:
  bool meter_full() const;
  bool situation_allows(const summon_descriptor& d, bool traversing, bool low, bool other) const;
  void end_now();
  void start_summon();
  void kill_script();
  void read_input(float dt_unused);
  std::unordered_map<std::string, summon_descriptor*> names;
};

extern summon_manager* g_summon_manager;
