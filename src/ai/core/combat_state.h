#pragma once
// The shared combat state of the hero and the AI fighters: it runs combat
// moves. Moves are states of the actor's animation layer 0 that carry a
// combo_move_data record; the state tells the animation which move it wants
// (COMBAT_DESIRED_MOVE and COMBAT_SCRIPT_DESIRED_MOVE), watches the layer
// enter each move, takes the move's targets, lands its hit and ends when the
// layer leaves the moves. The subclasses say which move to ask for and add
// what only they know (the hero's pending attack, his targets, his controls).
//
// What is here is the move machinery the hero's combat and trick states
// stand on: move start and end, the target list, the move's weapons, the hit
// through the target's damage interface, the move arguments and the
// momentum.
// TODO(combat): the move scripts, the self and target syncs, time dilation,
// strength tests, the animated camera, jump launches and the block, jump and
// prop-throw early exits come with the full combat state.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/core/enhanced_state.h"
#include "ai/locomotion/target_search.h"
#include "audio/sound_response.h"
#include "core/math/float_spring.h"
#include "core/strings/string_hash.h"
#include "core/time/countdown_timer.h"
#include "entity/handles/entity_handle.h"
#include "resources/keys/resource_key.h"

class als_inode;
class combo_move_data;
class entity_base;
struct recursive_lock;

// One of the combat state's two heap records (its current and previous
// target bookkeeping). TODO(combat): the records' contents come with the
// full combat state; constructed empty, destroyed trivially.
struct combat_state_record {
  uint32_t words[4];
  combat_state_record() : words{} {}
};

// The weapons the running move uses, by name.
struct combat_weapon_pair {
  string_hash weapon_to_use;
  string_hash weapon_to_use_2;
};

// An entry of the state's target list; the entity's handle comes first.
struct combat_target_entry {
  entity_handle handle;
};

// A numeric entry the move scripts receive in their num[] argument.
struct combat_move_arg {
  float number;
};

// The move arguments: 0-40 the shared state's, 41-47 the hero's, 50 the
// move request's script number.
inline constexpr uint32_t combat_move_arg_count = 64;

// The move the state asks for when it has none to ask for.
inline constexpr int32_t combat_no_move_request = 38;

// ALS float parameters the state writes on layer 0.
inline constexpr uint32_t als_param_combat_desired_move = 13;
inline constexpr uint32_t als_param_combat_script_desired_move = 26;

// The shared combat state.
class combat_state : public enhanced_state {
  MASH_CLASS(combat_state, "combat_state", enhanced_state)

 public:
  combat_state();
  ~combat_state() override;

  // ---- the state's life ----
  // Clears the chain, the targets, the move and its flags.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Releases the targets and ends the move; the hero lets go of his webs
  // unless the next state is a swing.
  void deactivate(const state_graph_node* next) override;
  // The shared move update: the base frame; the move request written on
  // layer 0 (get_attack_kind until the first move starts, query_attack_kind
  // for the next move of a chain while a move plays); a move entered by the
  // layer taken (take_pending_attack, begin_move, the targets through
  // supply_special_targets or the state's own gathering, the move
  // arguments); the hit landed once per move when the layer's clip passes
  // its "ATTACK" signal (hit_target for each target); the move's momentum
  // and the per-frame ALS updates; and the exit once the layer leaves the
  // moves (EXIT_WITH_FAILURE when no move ever started).
  uint32_t frame_advance(float dt) override;
  bool is_combat_state() override { return true; }

  // ---- what the subclasses answer ----
  // Every fighter's state answers these; the base asks for no move (the
  // state is abstract for the factory, which never makes one).
  // The move to ask for at the start of the state (38: none); *script_move
  // receives the scripted move number of a scripted move (the caller
  // presets -1).
  virtual int32_t get_attack_kind(int32_t* script_move) { return combat_no_move_request; }
  // The move to ask for as the next move of a chain.
  virtual int32_t query_attack_kind(int32_t* script_move) { return combat_no_move_request; }
  // A new move has started: the subclass takes what it chose for it.
  virtual void take_pending_attack() {}

  // ---- the move machinery ----
  // Starts a move from its record (may be null): reads its flags, fills
  // move_weapons, clears the direct-hit and attack-applied flags and counts
  // the move in the chain.
  virtual void begin_move(const combo_move_data* move, uint32_t argument);
  // Ends the collision ignorance between the actor and its targets and
  // empties the target list.
  virtual void release_targets();
  // 3, or 4 for an explosive move.
  virtual int32_t get_damage_type(const combo_move_data* move);
  // The damage a hit of the move does to the target: the move's int
  // parameter "damage" (0 without a move).
  virtual int32_t get_damage(const combo_move_data* move, entity_base* target);
  // Applies one hit of the move through the target's damage interface; true
  // when damage was taken.
  virtual bool hit_target(entity_base* target, const combo_move_data* move, uint32_t a, uint32_t b, uint32_t c);
  // Pushes the actor along the move; false when nothing was applied.
  virtual bool apply_move_momentum(const combo_move_data* move);
  // The two direct hits: a target hit through its damage interface outside
  // the move's own hit; each sets its direct-hit flag.
  virtual bool direct_hit_a(entity_base* target, int32_t damage);
  virtual bool direct_hit_b(entity_base* target, int32_t damage);

  // The per-frame ALS updates of the current move, in this order.
  virtual void update_destination_params(als_inode* als, const combo_move_data* move);
  virtual void update_facing_param(als_inode* als, const combo_move_data* move);
  virtual void update_up_param(als_inode* als, const combo_move_data* move);
  virtual void update_target_params(als_inode* als, const combo_move_data* move);
  // Fills move argument entries 0-40 before the move's scripts run.
  virtual void fill_move_args(const combo_move_data* move, als_inode* als, float value);
  // The targets a move hits, asked before the state's own search: true
  // when the list was filled and the search is to be skipped.
  virtual bool supply_special_targets(const combo_move_data* move, std::vector<target_hit_info>& out) {
    return false;
  }
  // The move's animation set-up on the layer.
  virtual void set_move_animation(als_inode* als, uint32_t argument);

  // ---- the target list ----
  // Under the process-wide combat lock: appends the handle unless it does
  // not resolve or is the actor itself.
  void add_target(entity_handle handle);
  void clear_targets();
  bool targets_empty() const { return target_list.empty(); }
  // The entries, read under the combat lock.
  uint32_t target_count() const;
  entity_handle first_target() const { return target_list.empty() ? entity_handle(0) : target_list.front().handle; }

  // The animation state the layer must be in for the moves: the node's
  // "combat_als_category" (a hash), else "Combat".
  string_hash get_combat_als_category() const;

  // The move record of the actor's layer 0 now, or null.
  const combo_move_data* current_move_data() const;

  // The hero hanging from his webs when the state ends lets go of them,
  // drops their pendulums and falls, managed by his standing again (the
  // webs' attachment is what tells): unless the next state is a swing,
  // which goes on with them. Nothing for an actor without a player
  // interface.
  void let_go_of_webs_unless_swinging(const state_graph_node* next);

  // ---- the frame's steps ----
  // A move entered by the layer: the pending attack, the move's start, its
  // targets and arguments.
  void start_move(const combo_move_data* move, als_inode* als, float dt);
  // Whether layer 0's clip has passed its "ATTACK" signal.
  bool attack_signal_passed(const als_inode* als) const;
  // The exit once the layer has left the moves (or never had one).
  uint32_t finish_code();

  // ---- fields ----
  uint32_t throw_target;
  resource_key move_script_key;
  uint32_t move_script_instance;
  sound_response attack_sound;
  countdown_timer strength_test_timer;
  uint32_t sync_target;
  uint8_t flags_a[31];
  uint8_t pad_a_;
  float_spring facing_spring;
  uint8_t flags_b[9];
  uint8_t pad_b_[3];
  combat_state_record* records;  // two, on the heap

  std::vector<combat_target_entry> target_list;
  combat_move_arg move_args[combat_move_arg_count];
  int32_t chain_size;              // moves started in this activation
  const combo_move_data* move;     // the running move's record, or null
  combat_weapon_pair weapons;      // what move_weapons points at
  combat_weapon_pair* move_weapons;
  uint8_t attack_applied;          // the running move's hit has landed
  uint8_t direct_hit[2];           // set by direct_hit_a and direct_hit_b
  uint8_t in_move;                 // the layer is in a move
};

// The process-wide recursive lock around every combat state's target list:
// other fighters' jobs read the lists while their owners change them.
recursive_lock* combat_lock();

// Whether the attacker may fight the target: false for a null or dead
// target and for one without a damage interface or whose interface's second
// flag word lacks bit 4; then the teams: between two fighters with teams,
// only a target whose team the attacker's team hates may be fought.
// TODO(combat): the full relation tests.
bool combat_target_test(entity_base* target, entity_base* attacker);
// Whether the entity is an actor with an AI whose layer 0 is in state
// "Combat_QN_Grapple_Grab" (the tackle: "Combat_BS_Tackle_Grab").
bool combat_target_in_grapple_grab(entity_base* entity);
bool combat_target_in_tackle_grab(entity_base* entity);
// The shared momentum-attack test.
bool combat_target_allows_momentum(entity_base* target, entity_base* attacker);
// Whether the entity is an actor whose AI flag set has allow_old_web_fire.
bool combat_target_allows_old_web_fire(entity_base* entity);
