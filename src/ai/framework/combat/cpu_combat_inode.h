#pragma once
// The combat brain of an AI fighter (behaviour module kind 3). It sits
// between the combat states and the fighter's combat script: the script,
// named by the parameters "script_exe" and "script_obj", is bound as one
// instance per fighter and its 20 callbacks (found by signature text) are
// started with a shared array of 27 numbers that both sides read and write.
// The brain keeps the attack chain the next attack state plays, the attacks
// coming at its fighter, the dodge and block it chose last and its place in
// the combat movement pie around its target.
//
// Its flag word (state_word) carries the move class and outcome bits the
// combat states write and the scripts read:
//   0x1        the combat idle state runs
//   0x2        an attack state runs
//   0x4, 0x20  an attack window opened
//   0x8, 0x10, 0x200  the move class at a move start
//   0x40       the fighter's attack was dodged
//   0x80       a hit landed; 0x100 the last attack was blocked
//   0x400      set and cleared by a locomotion state
//   bit 29 / 30  a dodge / block chain is ready; bit 31 pie movement on
//
// Lock order: the combat target lock, then a brain's module_lock, then the
// pie lock. A brain never calls into another fighter's brain while it holds
// its own lock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/combat/targets/combat_pie.h"
#include "ai/framework/actor_core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/manip/manip_search.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/resource_key.h"

class actor;
class als_inode;
class combat_target_inode;
class combo_move_data;
class entity_base;
struct combat_array_holder;
struct script_ref_item;

inline constexpr uint32_t ai_inode_cpu_combat = 3;

namespace cpu_combat_state_bits {
inline constexpr uint32_t combat_idle_running = 0x1;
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
// Set and cleared by a locomotion state; the combat idle state keeps out of
// every pie while it is set.
inline constexpr uint32_t locomotion_move = 0x400;
inline constexpr uint32_t dodge_chain_ready = 1u << 29;
inline constexpr uint32_t block_chain_ready = 1u << 30;
inline constexpr uint32_t pie_movement = 1u << 31;
}  // namespace cpu_combat_state_bits

// The script number array: 27 numbers; those the engine itself reads or
// writes.
namespace cpu_script_number {
inline constexpr uint32_t count = 27;
// The moves of the first and second move class started so far.
inline constexpr uint32_t counter_0 = 0;
inline constexpr uint32_t counter_1 = 1;
inline constexpr uint32_t hits_logged = 2;
inline constexpr uint32_t hit_amount_sum = 3;
inline constexpr uint32_t move_element = 4;
inline constexpr uint32_t incoming_flagged = 9;
inline constexpr uint32_t chain_value_a = 10;
inline constexpr uint32_t chain_value_b = 11;
inline constexpr uint32_t script_active = 18;
inline constexpr uint32_t attack_request = 20;
inline constexpr uint32_t chain_clear_request = 21;
inline constexpr uint32_t attack_timer = 22;
inline constexpr uint32_t pie_ring = 23;
inline constexpr uint32_t move_value_a = 24;
inline constexpr uint32_t move_value_b = 25;
inline constexpr uint32_t rope_engaged = 26;
// A request (elements 20 and 21) counts above this.
inline constexpr float request_threshold = 0.0001f;
}  // namespace cpu_script_number

// The combat script callbacks in lookup order.
namespace cpu_combat_callback {
enum index : uint32_t {
  frame_advance = 0,
  allow_dodge,
  allow_counter_attack,
  log_hit,
  fill_attack_chain,  // kinds 0..7 follow in order
  update_movement = 12,
  update_target_lists,
  adjust_strength_test_values,
  get_move_to_attack_pos,
  add_incoming_attack,
  remove_incoming_attack,
  begin_attack,
  finish_attack,
  count
};
}  // namespace cpu_combat_callback
extern const char* const cpu_combat_callback_signatures[cpu_combat_callback::count];

// The kinds of attack chain a fill asks the script for.
namespace attack_chain_kind {
inline constexpr int32_t plain = 0;
inline constexpr int32_t car_combat = 1;
inline constexpr int32_t car_shooting = 2;
inline constexpr int32_t civ_beat_up = 3;
inline constexpr int32_t vandalism = 4;
inline constexpr int32_t cover = 5;
inline constexpr int32_t block = 6;
inline constexpr int32_t dodge = 7;
}  // namespace attack_chain_kind

// The attack codes the brain makes itself.
namespace attack_code {
inline constexpr int32_t default_attack = 0;
inline constexpr int32_t counter_attack = 5;
inline constexpr int32_t dodge = 6;
inline constexpr int32_t car_shooting_default = 9;
inline constexpr int32_t pushed_block_move = 20;
inline constexpr int32_t parameterised = 21;  // block: parameter 101
inline constexpr int32_t block_parameter = 101;
}  // namespace attack_code

// One prepared attack: its code (0..21), its parameter and the entities it
// aims at (each once, only entities that resolved when added).
struct attack_chain_entry {
  int32_t code = 0;
  int32_t parameter = -1;
  std::vector<target_hit_info> targets;

  // False when the entity does not resolve or is in the list already.
  bool add_target(const target_hit_info& target);
};

// An attack under way against the fighter; valid while the attacker
// resolves and its animation module still plays that move.
struct cpu_incoming_attack {
  entity_handle attacker = 0;
  als_inode* attacker_als = nullptr;
  const combo_move_data* move = nullptr;
};

// A script number as an attack code: -2 ends the chain, -1 converts to
// nothing (also for NaN, infinities and values outside i32); code 21 writes
// its parameter.
inline constexpr int32_t attack_code_end = -2;
inline constexpr int32_t attack_code_none = -1;
int32_t attack_code_from_script_number(float number, bool allow_pushed_block_moves, int32_t* parameter);
// An attack code as the scripts see it (-1 for a code outside 0..21).
int32_t script_number_from_attack_code(int32_t code, int32_t parameter);

// The number of strength-test settings a move start hands the brain.
inline constexpr uint32_t strength_test_setting_count = 19;

// A list the brain keeps on the heap behind one pointer word, as its stored
// layout has it. Null only before the brain is set up and after it is
// released; reads then see an empty list and a write makes a new one.
template <class T>
struct cpu_heap_list {
  std::vector<T>* list;  // owned

  void make() { list = new std::vector<T>(); }
  void destroy() {
    delete list;
    list = nullptr;
  }
  std::vector<T>& own() {
    if (list == nullptr) make();
    return *list;
  }
  bool empty() const { return list == nullptr || list->empty(); }
  size_t size() const { return list != nullptr ? list->size() : 0; }
  T& operator[](size_t i) { return (*list)[i]; }
  const T& operator[](size_t i) const { return (*list)[i]; }
  T* begin() { return list != nullptr ? list->data() : nullptr; }
  T* end() { return list != nullptr ? list->data() + list->size() : nullptr; }
  const T* begin() const { return list != nullptr ? list->data() : nullptr; }
  const T* end() const { return list != nullptr ? list->data() + list->size() : nullptr; }
  void push_back(const T& value) { own().push_back(value); }
  void clear() {
    if (list != nullptr) list->clear();
  }
  void resize(size_t n) { own().resize(n); }
  void swap(std::vector<T>& other) { own().swap(other); }
};
static_assert(sizeof(cpu_heap_list<int>) == 4);

class cpu_combat_inode : public info_node {
  MASH_CLASS_GLUE(cpu_combat_inode, "cpu_combat_inode", info_node)

 public:
  // A brain made at run time: every field neutral, empty lists; the script
  // number array comes with the first owner.
  cpu_combat_inode();
  // A loaded brain: only the class table is written (post_unmash sets the
  // rest up).
  explicit cpu_combat_inode(mash_in_place_t t)
      : info_node(t), dodge_anim_name(mString::in_place_tag{}), block_anim_name(mString::in_place_tag{}) {}
  // Everything goes (the script number array too, or a deleted brain would
  // leak it); a brain still in a pie leaves it first.
  ~cpu_combat_inode() override;
  // Everything goes, the script number array too.
  void release_members() override;
  // A loaded brain: members set up, the script number array made.
  void post_unmash() override;
  // The parameters, then the two animation names (each a length prefix and
  // its text, used in place). The executable reference is a plain key that
  // the set-up clears, so nothing of it is read.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // Binds the owner; elements 0..3 of the script number array to 0 (the
  // array is made first when it is missing).
  void set_owner(ai_core* core) override;
  // A rebind empties the attack chain and keeps the owner.
  void rebind() override { clear_attack_chain(); }
  // Module pass 0, every frame.
  bool registers_for_pass(uint32_t pass) const override { return pass == 0; }
  bool wants_frame(uint32_t pass) const override { return pass == 0; }
  // Prunes the incoming attacks, binds the script, refreshes the script
  // data, runs "frame_advance(entity,num,num[])", drops a request the
  // script made while inactive, runs the attack timer, leaves the pie when
  // the membership no longer holds and runs the grapple cooldown down.
  void frame_advance(float dt) override;

  // New empty lists, every field neutral, no script binding; with
  // create_array a new script number array (all 0, elements 24 and 25 -1).
  void init_members(bool create_array);
  // Out of the pie, chain and lists emptied, the script instance ended and
  // its executable released; with full the script number array too.
  void release(bool full);
  // Makes the bound instance match "script_exe" / "script_obj": rebinds on
  // a change (the executable is released only when "script_exe" changed),
  // unbinds when the actor is dead.
  void bind_script();
  // Elements 5..9, 12..19, 23 and 26 from the flag word, the incoming
  // attacks, the pie, the rope and script_active.
  void refresh_script_data(combat_target_inode* ct, info_node* weapon);
  // Whether the fighter's script may make decisions now.
  bool script_active(combat_target_inode* ct, info_node* weapon);
  // Drops incoming attacks whose attacker is gone or plays another move.
  void prune_incoming_attacks();
  void set_move_value_a(float v) { set_script_number(cpu_script_number::move_value_a, v); }
  void set_move_value_b(float v) { set_script_number(cpu_script_number::move_value_b, v); }

  // ---- the script number array (each under the module lock) ----
  // 0 outside the array (or without one).
  float script_number(uint32_t index) const;
  void set_script_number(uint32_t index, float value);
  void add_to_counter_0(int32_t n);
  void add_to_counter_1(int32_t n);
  void set_move_element(int32_t n) { set_script_number(cpu_script_number::move_element, static_cast<float>(n)); }
  void clear_move_element() { set_script_number(cpu_script_number::move_element, 0.0f); }
  // Element 20 above 0.0001.
  bool has_attack_request() const;
  // Elements 20 and 21 to 0; answers 106.
  uint32_t clear_attack_requests();
  // x = retry + variance x (2u - 1) with u = rand() / 32767; the attack timer
  // becomes x when forced or when x is greater.
  void reset_attack_timer(float retry, float variance, bool force);
  // Runs "update_movement(cpu_combat_movement,num,num[])" with the brain's
  // movement object (made on first use), dt and the numbers; false when
  // the callback is unbound or the instance gone, so the built-in movement
  // runs instead.
  // Virtual so that a test can stand in for a bound script.
  virtual bool run_update_movement(float dt);
  // The parameter "global_grapple_cooldown" (default -1).
  float get_global_grapple_cooldown() const;
  void set_global_grapple_cooldown(float value);
  // The array itself, for callers that hand it to a script.
  const combat_array_holder* get_script_data() const { return script_data; }

  // ---- the attack chain ----
  // Asks the script of that kind for the chain (the current chain shown
  // as script numbers; the common prefix kept, at most 25 values read);
  // with nothing left and keep_empty false the kind's default attack.
  // True when the chain is not empty afterwards.
  virtual bool fill_attack_chain(combat_target_inode* ct, bool reset, int32_t kind, entity_handle target,
                                 bool keep_empty);
  void append_attack(int32_t code, const target_hit_info& target, int32_t parameter);
  // Frees every entry (ending a running attack's script side unless an
  // attack state runs) and clears the chain-ready bits.
  void clear_attack_chain();
  // Bit 29 (30), cleared first when the chain is empty.
  bool has_dodge_chain(float unused = 0.0f);
  bool has_block_chain(float unused = 0.0f);
  // Runs "update_target_lists(num[],num,entity[],entity[])"; the script may
  // rewrite both entity arrays.
  // Virtual so that a test can stand in for a bound script.
  virtual void update_target_lists(const attack_chain_entry* entry, combat_array_holder* a, combat_array_holder* b);
  // Hands the whole chain over (the caller owns the entries); the chain is
  // left empty. The one way entries leave the brain.
  std::vector<attack_chain_entry*> take_chain();
  bool attack_chain_empty() const {
    recursive_lock_guard own(&module_lock);
    return attack_chain.empty();
  }

  // ---- the pie (under the module lock, then the pie lock) ----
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

  // ---- the attack state's life ----
  // An attack state starts: runs "begin_attack(entity,num[])".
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
  // The animation names and attack types of the dodge (block) chosen last:
  // empty and -1 when none. The dodge and block meta animations play the
  // names.
  const char* get_dodge_anim_name() const { return dodge_anim_name.c_str(); }
  const char* get_block_anim_name() const { return block_anim_name.c_str(); }
  void set_dodge_anim_name(const char* text) { dodge_anim_name = text != nullptr ? text : ""; }
  void set_block_anim_name(const char* text) { block_anim_name = text != nullptr ? text : ""; }
  int32_t get_dodge_type() const { return dodge_type; }
  int32_t get_block_type() const { return block_type; }
  void set_dodge_type(int32_t t) { dodge_type = t; }
  void set_block_type(int32_t t) { block_type = t; }

  // ---- incoming attacks, defence and hits ----
  // The decisions (no chain change): "allow_dodge", "allow_counter_attack"
  // and "allow_block" with the state checks, the scripts for the first two
  // (an answer above 0.5 is yes).
  bool allow_dodge(actor* attacker, int32_t number, const combo_move_data* move);
  bool allow_counter_attack(actor* attacker, int32_t number, const combo_move_data* move);
  bool allow_block(actor* attacker, int32_t number, const combo_move_data* move);
  // An attacker's move is coming at this fighter (count: the attacker's
  // chain size, the new move included): recorded, and the script told with
  // the attack's time ("ATTACK", else "ATTACK_BEGIN", else "ANIM_ACTION").
  virtual void on_incoming_attack(actor* attacker, const combo_move_data* move, int32_t count);
  // The attacker dropped this fighter as its target: its records go (a
  // null move drops every one of that attacker).
  virtual void on_attack_released(actor* attacker, int32_t value);
  void remove_incoming_attack(actor* attacker, const combo_move_data* move);
  // Replaces the chain by a dodge (block) chain: the dodge (block) code,
  // a counter attack when allowed, then the dodge (block) fill script; an
  // empty result puts the old chain back. The dodge needs the slim actor
  // module's "dodged_attack_types"; a block is refused by
  // "blocked_attack_types" and by allow_block.
  virtual bool try_dodge(actor* attacker, int32_t chain_size, const combo_move_data* move, int32_t a, int32_t b,
                         int32_t c);
  virtual bool try_block(actor* attacker, int32_t chain_size, const combo_move_data* move, int32_t ground_reaction,
                         int32_t a, int32_t b, int32_t c);
  // A hit of the attacker's move landed on this fighter: counted in
  // elements 2 and 3 and passed to "log_hit(entity,num,num,num,num[])".
  virtual void on_hit_received(actor* attacker, const combo_move_data* move, int32_t a, int32_t b, int32_t c,
                               int32_t damage_result);
  // May change the strength-test settings before the challenge is made
  // ("adjust_strength_test_values(num,entity[],num[])").
  virtual void adjust_strength_test(const combo_move_data* move, const std::vector<entity_handle>& targets,
                                    float settings[strength_test_setting_count]);

  // When `target` is an actor run by a brain, tells that brain of the
  // incoming attack; anything else is passed over.
  static void notify_incoming_attack(entity_base* target, actor* attacker, const combo_move_data* move,
                                     int32_t count);
  // The same for a release.
  static void notify_attack_released(entity_base* target, actor* attacker, int32_t value);

  // What the fighter does against an attack now (the bits of
  // defence_flags) and the attacker it evades (0: every attacker).
  // TODO(ai): which states set them is not known; tests and scripts do.
  static constexpr uint32_t defence_dodging = 1u << 3;
  static constexpr uint32_t defence_blocking = 1u << 4;

  // The value the movement script receives as its cpu_combat_movement:
  // the owner and this brain (read by natives through
  // cpu_combat_movement_live).
  struct movement_object {
    ai_core* core;
    cpu_combat_inode* module;
  };

  // ---- the stored layout, after the info_node fields ----
  // A pack holds these words as they were when the brain was written out;
  // post_unmash sets every one of them up again, so none is read from it.
  uint32_t state_word;                             // 48: the flag word, bits above
  cpu_heap_list<attack_chain_entry*> attack_chain;  // 52: front first; entries owned
  cpu_heap_list<cpu_incoming_attack> incoming_attacks;  // 56
  mString dodge_anim_name;                         // 60: of the last dodge ("" none)
  int32_t dodge_type;                              // 72: -1 none
  mString block_anim_name;                         // 76
  int32_t block_type;                              // 88
  uint32_t move_value;                             // 92: stored by the shared combat state at a move start
  // 96: the place in the pie of the target (its own defaults, written again
  // by post_unmash).
  pie_membership pie_member;
  combat_array_holder* script_data;                // 140: the 27 numbers
  movement_object* movement;                       // 144: made on first use
  uint32_t script_exe_hash;                        // 148: last bound "script_exe" (0 none)
  uint32_t script_obj_hash;                        // 152
  resource_key script_exe_key;                     // 156: the executable held for the actor
  uint32_t script_instance_handle;                 // 164: 0 none
  int32_t callbacks[cpu_combat_callback::count];   // 168: function indices, -1 none
  // 248: guards the brain's own fields; taken before the pie lock.
  mutable recursive_lock module_lock;

  // ---- run-time words the combat states keep on the brain ----
  uint32_t attack_request;  // 264: the move the brain asks the combat state for
  entity_handle current_target;
  int32_t chain_size;
  float recovery_time;
  bool recovery_flag;
  uint8_t pad_281[3];
  float strength_test_progress;
  float strength_test_result;
  uint32_t defence_flags;
  entity_handle evaded_attacker;
  uint32_t pad_300;

 private:
  // The brain's own lock, lists, script array and movement object empty and
  // the words only the combat states use neutral: in a fresh brain and in a
  // loaded one, whose pack words are no pointers of ours.
  void start_own_words();
  // A new script number array: all 0, elements 24 and 25 at -1.
  void make_script_array();
  bool dodge_or_block(bool block, actor* attacker, int32_t number, const combo_move_data* move);
  // The defence script (1 or 2) with the move's numbers; its answer.
  bool ask_defence_script(uint32_t callback, actor* attacker, int32_t number, const combo_move_data* move);
};

// The brain of a core, or null (null core, none, or a module of another
// class in that kind).
cpu_combat_inode* ai_cpu_combat_of(const ai_core* core);
// The brain of an entity that is an actor with an ai_core, or null.
cpu_combat_inode* cpu_combat_inode_of(entity_base* e);

static_assert(sizeof(pie_membership) == 44);
static_assert(offsetof(cpu_combat_inode, state_word) == 48);
static_assert(offsetof(cpu_combat_inode, attack_chain) == 52);
static_assert(offsetof(cpu_combat_inode, incoming_attacks) == 56);
static_assert(offsetof(cpu_combat_inode, dodge_anim_name) == 60);
static_assert(offsetof(cpu_combat_inode, dodge_type) == 72);
static_assert(offsetof(cpu_combat_inode, block_anim_name) == 76);
static_assert(offsetof(cpu_combat_inode, block_type) == 88);
static_assert(offsetof(cpu_combat_inode, move_value) == 92);
static_assert(offsetof(cpu_combat_inode, pie_member) == 96);
static_assert(offsetof(cpu_combat_inode, script_data) == 140);
static_assert(offsetof(cpu_combat_inode, movement) == 144);
static_assert(offsetof(cpu_combat_inode, script_exe_hash) == 148);
static_assert(offsetof(cpu_combat_inode, script_obj_hash) == 152);
static_assert(offsetof(cpu_combat_inode, script_exe_key) == 156);
static_assert(offsetof(cpu_combat_inode, script_instance_handle) == 164);
static_assert(offsetof(cpu_combat_inode, callbacks) == 168);
static_assert(offsetof(cpu_combat_inode, module_lock) == 248);
static_assert(offsetof(cpu_combat_inode, attack_request) == 264);
static_assert(offsetof(cpu_combat_inode, evaded_attacker) == 296);
static_assert(sizeof(cpu_combat_inode) == 304);
static_assert(alignof(cpu_combat_inode) == 8);

// Binds the brain's class to the class registry (world start-up), so a core
// AI resource can carry it in its module block.
void bind_cpu_combat_mash_class();

// The movement object behind a script's cpu_combat_movement value while a
// brain holds it; null for null, for a value whose brain has gone or let it
// go, and for any other word.
cpu_combat_inode::movement_object* cpu_combat_movement_live(uint32_t word);
