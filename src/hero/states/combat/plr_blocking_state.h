#pragma once
// The hero's guard. While a block state runs the player interface records
// each attack that reaches the hero instead of letting it land (the
// blocking-active byte brackets that); every frame the state reads the
// record and absorbs the attack with a hit reaction turned toward the
// attacker, lets a guard-beating one through as damage, or, when the guard
// went up just in time and the hero owns "COUNTER_ATTACK", opens a counter:
// the world slows down for a moment and the next attack press leaves with
// EXIT_WITH_ATTACK. A grenade that reaches the guard is caught, held in the
// right hand and thrown back by the counter.
//
// plr_wall_blocking_state is the same guard clinging to a wall: gravity is
// off while it runs, and letting go ends in a crawl or a fall, never a stand.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/smoothing/float_spring.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class actor;
class entity_base;
class quellan_dvx_player_interface;

class plr_blocking_state : public enhanced_state {
  MASH_CLASS(plr_blocking_state, "plr_blocking_state", enhanced_state)

 public:
  plr_blocking_state();

  // Loaded in place: the base's reset, then the facing spring's.
  void post_unmash() override;
  void release_members() override;

  // The base activation; the facing centred, hero state 19, the record
  // cleared and the blocking-active byte set, the timers at their starts,
  // and the guard animation entered at once.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The base deactivation; both block bytes cleared, a held grenade let go
  // with its countdown started, the physical interface's bit 8 cleared.
  void deactivate(const state_graph_node* next) override;
  // The guard's frame: the hold time, letting go (a stand once the guard
  // has been held 1/3 s), the evade, a running counter's attack, and while
  // nothing exits the facing, the guard timers and the answer to the attack
  // registered since the last frame. The record's flag is cleared last.
  uint32_t frame_advance(float dt) override;
  // The animation layer.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The ALS state the guard plays ("Blocking").
  virtual uint32_t get_als_state_name() const;
  // Hero state 19 (the always form).
  virtual void set_player_state(actor* hero);

  // The answer to the registered attack: the hit reaction parameters, a
  // counter, the damage of a beaten guard or the turn toward the attacker;
  // then the caught grenade's hold.
  void respond_to_attack();
  // The counter taken (EXIT_WITH_ATTACK): the combat type, the caught
  // grenade thrown back, the crawl-entry flag and quest event 31.
  uint32_t start_counter_attack();
  // While a counter runs the caught grenade stays hidden in the right
  // hand; after it (or with none) it is let go with its countdown started.
  void hold_caught_projectile();
  // The facing blend follows the direction of the threat: the registered
  // attacker, else the current target, else straight ahead.
  void update_facing_blend(float dt);
  // Seconds of the hit reaction for an attack kind (0-6) times the
  // record's scale; -1 for any other kind (no reaction, no turn).
  float hit_react_time_for_attack(uint32_t kind) const;
  // The entity of the handle is a grenade.
  static bool is_grenade(entity_handle h);

  // The facing blend's value for a threat along d (any length) seen from a
  // hero facing `forward` with side axis `side`: 0.5 straight ahead, 0.75
  // on the side axis, 0.25 opposite it, 0 or 1 behind.
  static float facing_blend_for(const vector3d& forward, const vector3d& side, const vector3d& d);

  // Fields. Plain members only: the in-place constructor writes none of
  // them but the spring's.
  float_spring facing_blend;
  float counter_window;    // seconds in which a counterable attack opens a counter
  float counter_time;      // seconds left of an open counter; 0 none
  float guard_decay_rate;  // guard timer 1 runs down at this rate (0)
  float min_block_time;    // seconds the guard is still held at least
  uint8_t min_block_elapsed;
  uint8_t pad_[3];
  entity_handle caught_projectile;  // the grenade held in the hand; 0 none
  float hit_react_time;             // the current hit reaction's strength; -1 none
};
static_assert(sizeof(plr_blocking_state) == 120);

class plr_wall_blocking_state : public plr_blocking_state {
  MASH_CLASS(plr_wall_blocking_state, "plr_wall_blocking_state", plr_blocking_state)

 public:
  plr_wall_blocking_state() {}

  // The base activation; the hero held on the wall (standing flag 0x8 set,
  // gravity off).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The base deactivation; flag 0x8 cleared, gravity back on, the
  // surface-lost flag cleared.
  void deactivate(const state_graph_node* next) override;
  // The base frame, then the wall's own ends: a lost surface falls, letting
  // go crawls when a crawlable surface lies under him (else falls), and a
  // wall that no longer supports him on either side falls.
  uint32_t frame_advance(float dt) override;
  // "Wall_Blocking".
  uint32_t get_als_state_name() const override;
};
static_assert(sizeof(plr_wall_blocking_state) == 120);
