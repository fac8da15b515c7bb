#pragma once
// The combat brain of an AI fighter (behaviour module kind 3). The shared
// combat state tells it when an attack state begins and ends, what kind of
// move starts and how the move went; the hit path asks it whether the
// fighter dodges or blocks an incoming attack and tells it of hits it
// received. Its state word carries the move class and outcome bits that
// the combat states write and the brain's scripts read:
//   0x2        an attack state runs
//   0x4, 0x20  an attack window opened
//   0x8, 0x10, 0x200  the move class at a move start
//   0x40       the fighter's attack was dodged
//   0x80       a hit landed; 0x100 the last attack was blocked
//
// TODO(ai): the brain itself (its attack chain, the script callbacks
// "begin_attack(entity,num[])" and "finish_attack(entity,num,num[])", the
// dodge and block decisions from "dodged_attack_types" / "dodge_anim" /
// "dodge_type" and "blocked_attack_types" / "block_anim" / "block_type",
// the hit callback, the strength-test adjustment and the stored layout of a
// loaded module) comes with the CPU combat brain; these entry points are
// where the combat states call it.

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/combat/combat_pie.h"
#include "ai/core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/manip/manip_search.h"
#include "resources/classes/mash_name_hash.h"

class actor;
class combat_target_inode;
class combo_move_data;
class entity_base;
struct combat_array_holder;

inline constexpr uint32_t ai_inode_cpu_combat = 3;

namespace cpu_combat_state_bits {
inline constexpr uint32_t attack_running = 0x2;
inline constexpr uint32_t window_opened = 0x4;
inline constexpr uint32_t move_class_a = 0x8;
inline constexpr uint32_t move_class_b = 0x10;
inline constexpr uint32_t window_opened_b = 0x20;
inline constexpr uint32_t attack_dodged = 0x40;
inline constexpr uint32_t attack_hit = 0x80;
inline constexpr uint32_t last_attack_blocked = 0x100;
inline constexpr uint32_t move_class_c = 0x200;
// Bits 1 to 9: the ones the combat states own.
inline constexpr uint32_t combat_state_owned = 0x3FE;
// The combat idle state runs.
inline constexpr uint32_t combat_idle_running = 0x1;
// Set and cleared by a locomotion state; the combat idle state keeps out of
// every pie while it is set.
inline constexpr uint32_t keep_out_of_pie = 0x400;
inline constexpr uint32_t dodge_chain_ready = 1u << 29;
inline constexpr uint32_t block_chain_ready = 1u << 30;
// The combat idle state moves the fighter in the pie; falls and other
// reactions clear it.
inline constexpr uint32_t pie_movement = 1u << 31;
}  // namespace cpu_combat_state_bits

// The numbers the brain shares with its scripts, by element.
inline constexpr uint32_t cpu_script_number_count = 27;
namespace cpu_script_number {
inline constexpr uint32_t counter_0 = 0;
inline constexpr uint32_t counter_1 = 1;
inline constexpr uint32_t move_element = 4;
inline constexpr uint32_t attack_request = 20;
inline constexpr uint32_t chain_clear_request = 21;
inline constexpr uint32_t attack_timer = 22;
// A request or a clear counts above this.
inline constexpr float request_threshold = 0.0001f;
}  // namespace cpu_script_number

// One attack the brain prepared: the move kind the combat state asks for
// (0 to 21), its parameter and the candidates it aims at, in order. Whoever
// holds the entry owns it: the brain's chain, then the combat state's queue.
struct attack_chain_entry {
  int32_t code = 0;
  int32_t parameter = -1;
  std::vector<target_hit_info> targets;

  // False when the entity does not resolve or is in the list already.
  bool add_target(const target_hit_info& target);
};
using attack_chain_list = std::vector<std::unique_ptr<attack_chain_entry>>;

// The number of strength-test settings a move start hands the brain.
inline constexpr uint32_t strength_test_setting_count = 19;

class cpu_combat_inode : public info_node {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("cpu_combat_inode");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<info_node>(hash); }
  uint32_t get_size() const override { return sizeof(cpu_combat_inode); }

  cpu_combat_inode() { pie_member.module = this; }
  // A brain still in a pie leaves it first.
  ~cpu_combat_inode() override;
  void release_members() override;
  void set_owner(ai_core* core) override;

  // ---- the combat movement pie (under the module lock, then the pie lock) ----
  // TODO(ai): the brain's own frame leaves the pie when the lifetime has run
  // out, pie movement is off, the target is gone or out of combat, or the
  // actor dies.
  // Joins the pie of the target (made when the target has none), leaving
  // any other pie first; in the target's pie already it only takes the
  // distances and restarts the lifetime. False when the target is gone.
  bool join_pie(entity_handle target, float pie_min_dist, float pie_max_dist, float pie_min_ring_dist,
                float pie_max_ring_dist, float pie_angle_buffer_percent);
  // Takes the distances and restarts the lifetime.
  void refresh_pie_params(float pie_min_dist, float pie_max_dist, float pie_min_ring_dist, float pie_max_ring_dist,
                          float pie_angle_buffer_percent);
  // In a live membership of the pie of that target.
  bool is_in_pie_of(entity_handle target) const;
  // Out of the pie; the pie goes with its last member.
  void leave_pie();

  // ---- the script numbers (each access under the module lock) ----
  // The element, 0 outside the array.
  float get_script_number(uint32_t index) const;
  void set_script_number(uint32_t index, float value);
  void add_to_counter_0(int32_t n);
  void add_to_counter_1(int32_t n);
  void set_move_element(int32_t n);
  void clear_move_element();
  // The attack request is above the threshold.
  bool has_attack_request() const;
  // Both requests dropped; answers 106 (no exit).
  uint32_t clear_attack_requests();
  // x = retry + variance x (2u - 1), u a draw in [0, 1]; the attack timer
  // becomes x when forced or when x is greater.
  void reset_attack_timer(float retry, float variance, bool force);

  // ---- the attack chain (under the module lock) ----
  // Makes the chain of that kind (0 plain, 1 car combat, ... 7 dodge) for
  // `target` (else the combat-target module's target); reset drops the old
  // chain first. Unless keep_empty, an empty chain gets the kind's default
  // attack. True when the chain is not empty afterwards.
  // TODO(ai): the fill callbacks of the script ("fill_attack_chain(entity,
  // num[],num[])" and the others by kind) and their numbers; until they are
  // bound the chain is the default attack.
  virtual bool fill_attack_chain(combat_target_inode* ct, bool reset, int32_t kind, entity_handle target,
                                 bool keep_empty);
  // A new entry at the back, aimed at the target when it resolves.
  void append_attack(int32_t code, const target_hit_info& target, int32_t parameter);
  // Frees every entry; a chain that held any and no running attack state
  // ends the attack (completed). Clears both chain-ready bits.
  void clear_attack_chain();
  // A dodge (block) chain is ready; an empty chain clears the bit first.
  virtual bool has_dodge_chain(float dt);
  virtual bool has_block_chain(float dt);
  // Appends every entry to `out` in order and leaves the chain empty; the
  // entries are out's now.
  void hand_over_attack_chain(attack_chain_list& out);
  bool attack_chain_empty() const;
  // The script's say on the targets of the attack starting now: it may
  // rewrite both lists. Called under the combat lock.
  // TODO(ai): the "update_target_lists(num[],num,entity[],entity[])" callback.
  virtual void update_target_lists(const attack_chain_entry* entry, combat_array_holder* current,
                                   combat_array_holder* previous) {}
  // Runs the "update_movement(cpu_combat_movement,num,num[])" callback; false
  // when it is not bound (the built-in movement runs instead).
  // TODO(ai): the movement callback and its cpu_combat_movement value.
  virtual bool run_update_movement(float dt) { return false; }

  // ---- the attack state's life ----
  // An attack state starts: runs the "begin_attack(entity,num[])" callback.
  virtual void begin_attack();
  // An attack state ends: runs "finish_attack(entity,num,num[])" with
  // 1.0 (completed) or 0.0.
  virtual void finish_attack(bool completed);
  // The pause before the next attack: time + variance x a draw in [-1, 1]
  // (the draw is made even with no variance, as the order of draws counts).
  virtual void set_recovery_time(float time, float variance, bool flag);
  // The chain size the brain shows its scripts.
  virtual void set_chain_size(int32_t size) { chain_size = size; }
  void clear_chain_size() { set_chain_size(0); }
  virtual void set_strength_test_progress(float value) { strength_test_progress = value; }
  virtual void set_strength_test_result(float value) { strength_test_result = value; }
  // State word bit 0x100.
  void set_last_attack_blocked(bool on);
  // The animation names and attack types of the dodge (block) the fighter
  // is making now: empty and -1 when none. The dodge and block meta
  // animations play the names.
  const char* get_dodge_anim_name() const { return dodge_anim_name != nullptr ? dodge_anim_name : ""; }
  const char* get_block_anim_name() const { return block_anim_name != nullptr ? block_anim_name : ""; }
  int32_t get_dodge_type() const { return dodge_type; }
  int32_t get_block_type() const { return block_type; }

  // ---- incoming attacks, defence and hits ----
  // An attacker's move is coming at this fighter (count: the attacker's
  // chain size, the new move included).
  virtual void on_incoming_attack(actor* attacker, const combo_move_data* move, int32_t count);
  // The attacker that held this fighter in a sync released it.
  virtual void on_attack_released(actor* attacker, int32_t value);
  // Whether the fighter dodges (blocks) the attacker's move.
  virtual bool try_dodge(actor* attacker, int32_t chain_size, const combo_move_data* move, int32_t a, int32_t b,
                         int32_t c);
  virtual bool try_block(actor* attacker, int32_t chain_size, const combo_move_data* move, int32_t ground_reaction,
                         int32_t a, int32_t b, int32_t c);
  // A hit of the attacker's move landed on this fighter.
  virtual void on_hit_received(actor* attacker, const combo_move_data* move, int32_t a, int32_t b, int32_t c,
                               int32_t damage_result);
  // May change the strength-test settings before the challenge is made.
  virtual void adjust_strength_test(const combo_move_data* move, const std::vector<entity_handle>& targets,
                                    float settings[strength_test_setting_count]);

  // When `target` is an actor run by a brain, tells that brain of the
  // incoming attack; anything else is passed over.
  static void notify_incoming_attack(entity_base* target, actor* attacker, const combo_move_data* move,
                                     int32_t count);
  // The same for a release.
  static void notify_attack_released(entity_base* target, actor* attacker, int32_t value);

  uint32_t state_word = 0;      // the bits above
  uint32_t attack_request = 0;  // the move the brain asks the combat state for
  entity_handle current_target = 0;
  int32_t chain_size = 0;
  float recovery_time = 0.0f;
  bool recovery_flag = false;
  float strength_test_progress = 0.0f;
  float strength_test_result = 0.0f;
  // Set when a dodge (block) starts, from the brain's "dodge_anim" /
  // "dodge_type" ("block_anim" / "block_type"); the texts lie in the
  // brain's parameters. TODO(ai): the decisions that set them.
  const char* dodge_anim_name = nullptr;
  int32_t dodge_type = -1;
  const char* block_anim_name = nullptr;
  int32_t block_type = -1;
  // What the fighter does against an attack now (the bits below) and the
  // attacker it evades (0: every attacker). TODO(ai): set by the dodge and
  // block decisions.
  static constexpr uint32_t defence_dodging = 1u << 3;
  static constexpr uint32_t defence_blocking = 1u << 4;
  uint32_t defence_flags = 0;
  entity_handle evaded_attacker = 0;

  // The chain of attacks prepared for the next combat state, front first.
  attack_chain_list attack_chain;
  // The numbers the scripts read and write. TODO(ai): the script array the
  // callbacks receive views this buffer.
  float script_numbers[cpu_script_number_count] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0};

  // Guards the brain's own fields; taken before the pie lock. All zero is
  // free, so a loaded brain needs no set-up of it.
  mutable recursive_lock module_lock{};
  pie_membership pie_member;
};

// The brain of a core, or null (null core, none, or a module of another
// class in that kind).
cpu_combat_inode* ai_cpu_combat_of(const ai_core* core);
// The brain of an entity that is an actor with an ai_core, or null.
cpu_combat_inode* cpu_combat_inode_of(entity_base* e);
