#pragma once
// The quest manager: the side quests that givers hand out, their progress,
// and everything that reports to them. Nothing here polls: named quest
// events, damage, reset events and mission results come in through the
// entry points below, and the frame runs the timers, completion, failure,
// reminders and availability. Created by the app and reached through a
// process-wide pointer.
//
// The givers' markers are quest_markers.h's and follow the states from here;
// conversation with giver entities is `talk` (quest_conversation.h).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_conversation.h"

class entity_base;
struct quest_descriptor;
struct quest_descriptions;
struct quest_list;
struct quest_giver_descriptor;
struct state_condition;

// One quest's progress: the unit of the save block.
struct quest_progress {
  int32_t counter[4];
  int32_t reserved[4];
  int32_t state;
  float timer;
};
static_assert(sizeof(quest_progress) == 40);

// One giver's saved state.
struct quest_giver_state {
  uint8_t met;
  uint8_t pad[3];
  uint32_t marker_state;
};
static_assert(sizeof(quest_giver_state) == 8);

struct counted_entity_record {
  int16_t quest;
  int16_t objective;
  uint32_t entity;
};
static_assert(sizeof(counted_entity_record) == 8);

// What the quest manager needs of the areas above it (the heads-up display,
// the hero, the front end, the save system) is mission_game's
// (world/missions/mission_manager_hooks.h).

// What a damage brings for the quests' damage objectives.
struct quest_damage {
  uint32_t flags = 0;   // bit 15, 16, 17: damage types; 18 momentum; 19 swing kick
  uint32_t flags2 = 0;  // bit 4: the defeat kind 26 counts
};

class quest_manager {
 public:
  quest_manager();
  ~quest_manager();

  // ---- states: single bits, queried by mask ----
  static constexpr uint32_t quest_locked = 1;
  static constexpr uint32_t quest_available = 2;
  static constexpr uint32_t quest_active = 4;
  static constexpr uint32_t quest_awaiting_turn_in = 8;
  static constexpr uint32_t quest_completed = 16;
  static constexpr uint32_t quest_failed = 32;
  static constexpr uint32_t quest_retired = 64;
  static constexpr int32_t all_quests_mask = static_cast<int32_t>(0x8000007Fu);

  struct quest_record {
    std::string name;
    uint32_t progress;  // the state bit
    quest_descriptor* desc = nullptr;
    int32_t counter[4] = {};
    int32_t reserved[4] = {};
    float timer = 0.0f;
    // Set when the quest list names this quest: its availability record's
    // condition (null: always available) stands for the quest's own. Only
    // referenced: each condition stays with the resource it was loaded in,
    // which releases it once when its pack unloads, in either order.
    bool listed = false;
    state_condition* listed_condition = nullptr;
  };
  // The condition the frame tests for the quest's availability.
  static state_condition* availability_condition(const quest_record& q);
  std::vector<quest_record> quests;  // table order

  // Reads the quest list "quests" and builds the tables (any earlier ones
  // dropped first).
  void init();
  // The same from a list at hand.
  void init_with_list(quest_list* list);
  // The victim's two experience pools from the list's combat reward
  // records; false (the outputs untouched) without a list or a match.
  bool experience_pools(const entity_base* victim, uint32_t* pool_a, uint32_t* pool_b) const;
  // The list the quests were built from; null before and after.
  const quest_list* list = nullptr;
  // Drops the tables and the givers' records.
  void shutdown();

  // The per-frame update after the mission manager's.
  void frame(float dt);

  // A fighter started a combat move. Combat states run inside the AI jobs,
  // so the note is an atomic flag that the main thread's frame takes (as
  // reset event 3).
  void note_combat_move() { combat_move_noted.store(true, std::memory_order_relaxed); }
  std::atomic<bool> combat_move_noted{false};

  // ---- events ----
  void on_quest_event(int32_t kind, const char* name, uint32_t entity);
  void on_damage(const quest_damage* source, entity_base* victim, int32_t hit_points, bool defeated,
                 bool special);
  void on_game_event(int32_t event);
  void on_suit_changed(bool black);
  void on_mission_started(const char* mission_name);
  void on_mission_succeeded(const char* mission_name);
  void on_mission_failed(const char* mission_name);
  void advance_objective(int32_t quest, int32_t objective, uint32_t entity);

  // ---- quest operations ----
  void make_available(int32_t quest);
  void activate_quest(int32_t quest);
  void on_objectives_complete(int32_t quest);
  void finish_quest(int32_t quest);
  void fail_quest(int32_t quest);
  void retire_quest(int32_t quest);
  void release_quest_content(int32_t quest);
  void start_mission_objectives(int32_t quest);
  void grant_rewards(int32_t quest);
  void remind(int32_t quest, bool awaiting_turn_in);
  void show_objective_lines(int32_t quest);
  void refresh_availability();
  void watch_hero();
  bool is_quest_complete(int32_t quest);
  bool is_quest_failed(int32_t quest);
  bool is_quest_done(int32_t quest) const;
  bool is_quest_completed(int32_t quest) const;
  // The quest of exactly that name awaits its turn-in or is completed;
  // false for a name no quest has.
  bool is_finished(const char* name) const;
  void mark_availability_dirty() { availability_dirty = 1; }
  void reset_all();
  void remind_waiting_now();
  void give_quest(const char*) {}

  // Quests whose state has a bit of the mask, silent kinds left out unless
  // the mask is negative; get_quest counts from the last backwards.
  int32_t count_quests(int32_t mask) const;
  // Whether a filtered query of that mask lists the quest (not for the mask
  // of all quests, which lists every one).
  static bool passes_filter(const quest_record& q, int32_t mask);
  const quest_descriptor* get_quest(int32_t mask, int32_t k) const;
  const quest_record* get_quest_record(int32_t mask, int32_t k) const;
  // Whether the giver has a quest available or awaiting turn-in.
  bool giver_offers_quest(const quest_giver_descriptor* giver) const;

  // ---- the save block ----
  // Without a quest list the bytes given are kept and handed back as they
  // were, so a save taken before a game starts loses nothing.
  uint32_t save_data_size() const;
  void write_save_data(uint8_t* out) const;
  void read_save_data(const uint8_t* in, uint32_t size);
  std::vector<uint8_t> saved_quest_data;

  // ---- names ----
  // The first quest of exactly that name, or null; its index or -1; and
  // the state of an index, 0 outside the table.
  const quest_record* find_quest(const char* name) const;
  int32_t find_quest_index(const char* name) const;
  // Whether the quest of exactly that name lists the point's name among its
  // map points (letter case aside, as the city-life events keep their quest
  // events upper-cased); false for a name no quest has.
  // TODO(world): the stored 276-byte quest has no list of map points of its
  // own; its objectives' names, which the events on the radar answer, stand
  // for it.
  bool name_belongs_to_quest(const char* quest, const char* point) const;
  // Whether an objective of the quest is named so, letter case aside.
  static bool objective_named(const quest_descriptor* desc, const char* name);
  uint32_t quest_progress(int32_t index) const {
    return index >= 0 && static_cast<uint32_t>(index) < quests.size() ? quests[index].progress : 0;
  }

  // ---- collectibles, as the upgrade store and the orbs read them ----
  int32_t collected_count = 0;  // collectibles picked up
  // Objective lines held back because a menu was busy, since start-up.
  uint32_t objective_lines_held = 0;
  // Since start-up: objective lines handed to the message box, completion
  // sounds posted, and swing-kick or momentum events raised at victims.
  uint32_t objective_lines_shown = 0;
  uint32_t completion_sounds = 0;
  uint32_t victim_events = 0;
  int32_t total_collectibles = 0;
  void on_collectible_collected();
  // The orb spawner sorts every uncollected position in one fixed buffer of
  // this many entries, so no list is kept longer.
  static constexpr uint32_t max_collectibles = 2160;
  // A longer list is cut to max_collectibles with one report.
  void set_collectible_positions(const std::vector<vector3d>& positions);
  const std::vector<vector3d>& get_collectible_positions() const { return collectible_positions; }
  uint32_t collectible_count() const { return static_cast<uint32_t>(collectible_positions.size()); }
  uint8_t is_collected(uint32_t index) const { return index < collected.size() ? collected[index] : 0; }
  // Takes collectible `index` with `value` (non-zero), once, with the
  // pick-up sound, the tier messages and effect, the zoom map's refresh and
  // the achievements (collectibles.h).
  void take_collectible(uint32_t index, uint8_t value);
  std::vector<vector3d> collectible_positions;
  std::vector<uint8_t> collected;  // one per position

  // ---- the rest of the manager's state ----
  uint8_t pending_fade_in = 1;
  uint8_t first_frame = 1;
  uint8_t availability_dirty = 0;
  uint8_t hero_grounded_before = 0;
  uint8_t hero_condition_before = 0;
  uint8_t list_loaded = 0;
  // A load from the pause menu raised the black screen: it stays up until
  // the quests have settled in the loaded game.
  uint8_t hold_blackscreen = 0;
  int32_t final_quest = -1;
  std::vector<quest_giver_descriptor*> givers;
  std::vector<quest_giver_state> giver_states;
  static constexpr uint32_t max_counted = 64;
  uint32_t counted_count = 0;
  counted_entity_record counted_entities[max_counted] = {};
  std::vector<std::string> pending_missions;
  // Development options of section "QUEST", one-shot.
  bool complete_active_quests = false;
  bool pick_up_available_quests = false;
  // The registered giver entities and their conversations.
  quest_giver_talk talk{*this};

 private:
  void drop_counted(int32_t quest);
  void show_line(int32_t quest, int32_t objective, int32_t text_index, int32_t c, float t1);
  // The sound event of a quest done, on the global sound object.
  void post_completion_sound();
  void localize_texts(int32_t quest);
  void apply_loaded_state();
  bool objective_counts_damage(int32_t kind, const quest_damage* source, bool defeated, bool special) const;
};

extern quest_manager* g_quest_manager;

// Quest kinds 3, 4, 6 and 7 show nothing; 8 and 9 are counted series.
inline bool quest_kind_is_silent(int32_t kind) { return kind == 3 || kind == 4 || kind == 6 || kind == 7; }
inline bool quest_kind_is_series(int32_t kind) { return kind == 8 || kind == 9; }
// Installs the manager's answer to whether a giver offers a quest.
void quest_manager_install_giver_offer_test();
