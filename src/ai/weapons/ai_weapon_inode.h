#pragma once
// The weapon module (behaviour-module kind 32): the weapons an AI actor
// carries, per hand (0 right, 1 left) and category (0-3), spawned as
// entities when enabled, drawn and holstered through the draw and holster
// actions it queues on itself (one weapon action a frame), aimed through
// the "AIM_WEAPON" animation with the gun's aim beam, and reclaimed from the
// loose list when the actor comes back to life.
//
// Every operation takes the module's recursive lock: behaviour scripts,
// script functions and combat states on other threads call in while its
// frame runs as a module job. The action queue's own lock is taken inside.
//
// The module loads in place with the actor's AI resource: `unmash` sets
// its run-time fields up (only the record's tuning words are taken as they
// lie) and reads its parameters, its weapon table, its loose list and its
// action-id arrays from the stream behind its record, and `post_unmash`
// readies them. A module made at run time (ai_core::add_inode) starts with
// empty lists of its own.

#include <cstdint>
#include <deque>

#include "ai/combat/moves/move_weapon_fire.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/weapons/ai_weapon_entry.h"
#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "resources/classes/mash_class_glue.h"

class entity_base;

inline constexpr uint32_t ai_inode_weapon = 32;

class ai_weapon_inode : public ai_action_processor_inode {
  MASH_CLASS_GLUE(ai_weapon_inode, "ai_weapon_inode", ai_action_processor_inode)

 public:
  // Empty lists, no weapons, and the run-time state reset.
  ai_weapon_inode();
  // The class registry's: a loaded record gets only the class table.
  explicit ai_weapon_inode(mash_in_place_t t) : ai_action_processor_inode(t) {}
  // Every weapon destroyed, the lists emptied, nothing left queued for it.
  ~ai_weapon_inode() override;
  void release_members() override;
  // For a loaded record: every run-time field emptied (the record's bytes
  // there are not trusted), then reads, each item at the next 4-aligned
  // place of the section: the parameters; the weapon table (two row
  // pointers, then per row its four list headers followed by their lists);
  // the loose list (its count a prefix word, then its pointers and
  // entries); the aim and the weapon action ids (two words each). Entries out of range are dropped with a
  // report. The image must outlive the module.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // The parameters readied, a fresh lock, every loaded entry's run-time
  // fields cleared (no entity, holstered, not enabled, not owned) and the
  // run-time state reset.
  void post_unmash() override;

  // The first module pass only.
  bool registers_for_pass(uint32_t pass) const override { return pass == 0; }
  bool wants_frame(uint32_t pass) const override { return pass == 0; }
  bool all_want_frame(uint32_t pass) const override { return false; }
  void frame_advance(float dt) override;
  void post_frame_advance(float dt) override {}
  // Binds the module, then spawns and equips the start weapons.
  void set_owner(ai_core* core) override;

  // ---- the lists (run-time set-up)
  // Appends the entry to the list of its hand and category; an entry out of
  // range is refused with a report (false; the caller keeps it). With
  // `owned` the module frees it when it leaves.
  bool add_entry(ai_weapon_entry* entry, bool owned);
  void add_loose_entry(ai_weapon_entry* entry, bool owned);
  ai_weapon_entry_vector& list(uint32_t hand, uint32_t category) { return hands[hand][category]; }
  ai_weapon_entry_vector& loose_list() { return loose; }

  // ---- enabling and look-ups
  void set_weapon_enabled(ai_weapon_entry* entry, bool on);
  void enable_weapon_by_name(uint32_t name, bool on);
  void enable_all_weapons(bool on);
  // First in hand, category and list order; the loose list is not searched.
  ai_weapon_entry* find_weapon(uint32_t name);
  // The enabled byte of the first live entry of that name (hands, then the
  // loose list); false when none.
  bool is_weapon_available(uint32_t name);

  // ---- equipping
  void equip_weapons(ai_weapon_entry* primary, ai_weapon_entry* secondary, bool immediate);
  void equip_weapons_by_name(uint32_t name, uint32_t second_name, bool immediate);
  // Hand 0, 1, or 2 for both.
  void unequip_hand(uint32_t hand, bool immediate);
  void unequip_weapons(ai_weapon_entry* a, ai_weapon_entry* b, bool immediate);
  void unequip_weapons_by_name(uint32_t name, uint32_t second_name, bool immediate);

  // ---- aiming
  void set_aim_wanted(uint32_t hand, bool on);
  bool is_aiming(uint32_t hand);
  void cancel_aim_action(uint32_t hand);
  bool start_aim_action(uint32_t hand);
  void set_aim_target(const entity_base* e);

  // ---- hands and entries
  ai_weapon_entry* get_hand_weapon(uint32_t hand);
  uint32_t get_hand_weapon_state(uint32_t hand);
  static uint32_t get_weapon_state(const ai_weapon_entry* entry);
  static weapon_ref get_weapon_interface(const ai_weapon_entry* entry);
  static gun_ref get_gun_interface(const ai_weapon_entry* entry);
  static bool has_thrown_interface(const ai_weapon_entry* entry);
  static bool has_live_entity(const ai_weapon_entry* entry);
  static bool is_usable(const ai_weapon_entry* entry);
  // "FIRE_WEAPON_R" for hand 0, "FIRE_WEAPON_L" for hand 1.
  static string_hash get_fire_action_name(uint32_t hand);
  // The firing code's stop for the entry's hand, when it is that hand's
  // current weapon.
  void stop_firing_for(ai_weapon_entry* entry);
  // The string parameters "weapon_name_00" to "weapon_name_03"; "" else.
  const char* get_weapon_name(uint32_t index) const;
  bool has_weapon_name(uint32_t index) const;

  // ---- lifecycle
  void destroy_all_weapons();
  void reclaim_loose_weapons();
  void reset_runtime();

  // Action ids on the queue (0: none).
  uint32_t get_weapon_action(uint32_t hand) const { return weapon_actions[hand]; }
  uint32_t get_aim_action(uint32_t hand) const { return aim_actions[hand]; }
  void set_weapon_action(uint32_t hand, uint32_t id) { weapon_actions[hand] = id; }
  // The combat states' item of a weapon name, made on first use and kept
  // as long as the module (the caller holds the lock).
  combat_weapon_item* combat_item_for(uint32_t name);

  recursive_lock weapon_lock{};
  uint32_t aim_target = 0;
  ai_weapon_entry_vector loose{};
  ai_weapon_entry* wanted[2] = {};
  ai_weapon_entry* current[2] = {};
  // Carried with the module, not read by it; a loaded record keeps its own.
  float tuning_floats[4];
  int32_t tuning_ints[12];
  uint32_t reserved[4] = {};
  uint8_t drawn_category[4] = {};
  uint8_t aim_wanted[2] = {};
  uint8_t aiming[2] = {};
  uint8_t reserved_bytes[2] = {};
  uint8_t kept = 0;
  uint8_t dead = 0;
  uint8_t busy = 0;
  ai_weapon_entry_vector** hands = nullptr;  // two rows of four lists
  uint32_t* aim_actions = nullptr;     // [2]
  uint32_t* weapon_actions = nullptr;  // [2]
  // Made on first use (the items' addresses stay put as it grows); freed
  // with the module's members.
  std::deque<combat_weapon_item>* combat_items = nullptr;
  // The hand rows and action-id arrays were allocated here (not loaded).
  uint8_t runtime_blocks = 0;

 private:
  bool holds_id(uint32_t id);
  void remove_id(uint32_t id, bool interrupted);
  // Queues the action and answers its id (0 when refused).
  uint32_t queue(ai_action_nugget* action);
  uint32_t start_weapon_action(bool draw, uint32_t weapon_a, uint32_t hand_a, uint32_t weapon_b, uint32_t hand_b);
  void spawn_weapon(ai_weapon_entry* entry);
  void place_enabled_weapon(ai_weapon_entry* entry);
  void clear_entry_weapon(ai_weapon_entry* entry);
  void remove_entries(ai_weapon_entry_vector& v);
  void beam_off_if_on(uint32_t hand);
  void settle_hand(uint32_t hand);
  void start_weapon_actions();
  void update_aim(uint32_t hand);
  bool under_biped_physics() const;
  void allocate_runtime_blocks();
  void free_runtime_blocks();
  void free_combat_items();

  friend void ai_weapons_run_queued();
};

// Binds the module's class to the class registry (its records load in
// place with the actor's AI resource).
void bind_ai_weapon_mash_class();

// The weapon module of a core, or null.
ai_weapon_inode* ai_weapon_inode_of(const ai_core* core);
ai_weapon_inode* ai_weapon_inode_of(const entity_base* actor);


// Weapon spawns and destructions asked for from a job thread wait here for
// the main thread (the world's entity list is the main thread's); the AI
// frame runs them after its first module pass. A module going away takes
// its own waiting spawns with it.
void ai_weapons_run_queued();
uint32_t ai_weapons_queued_count();
