#pragma once
// The locomotion layer of actors that do not walk but flit from perch to
// perch. They sit on poles (electrical swing objects, or poles with a
// "PoleTip" marker placed for them) and every few seconds pick the pole
// nearest their target and dash to it in a straight line with collisions
// off. The ground variant ("teleporting_on_ground") hops along the actor's
// path instead, in invisible straight dashes of at most 30 units.
//
// Behaviour scripts and animation graphs see the pole state through the
// core's parameters "pole_locomotion", "pole_topmount", "pole_facing" and
// "pole_in_transit", and through the events "TELEPORTING_ENABLED",
// "TELEPORTING_DISABLED", "TELEPORT_STARTED" and "TELEPORT_FINISHED".
//
// Poles are shared world entities: the claim that keeps two actors off one
// pole is a mark in the pole conglomerate's flag word, read and written
// under one process-wide lock.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "ai/locomotion/swift/swift_stationary_layer_inode.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"

class event;

// The claim mark on the pole conglomerate's flag word.
inline constexpr uint32_t pole_claim_mark = 0x800;

// The lock of every pole claim test and change, shared by all actors.
recursive_lock& teleport_pole_lock();

// Claim marks of pole entities (the handle of a pole or of a member of one):
// the mark sits on the entity's conglomerate owner. A handle that does not
// resolve, or an entity without a conglomerate owner, is never claimed and
// cannot be claimed.
bool pole_is_claimed(uint32_t handle);
void set_pole_claim(uint32_t handle, bool on);
// Test and set in one hold of the lock: true when this call took the mark
// (it was clear), false when another actor holds it or there is no owner.
bool try_claim_pole(uint32_t handle);

class teleporting_layer_inode : public swift_stationary_layer_inode {
  MASH_CLASS_GLUE(teleporting_layer_inode, "teleporting_layer_inode", swift_stationary_layer_inode)

 public:
  teleporting_layer_inode();
  explicit teleporting_layer_inode(mash_in_place_t t) : swift_stationary_layer_inode(t) {}
  // Drops the pole before the stationary layer goes.
  ~teleporting_layer_inode() override;

  // The stationary layer's set-up; the damage callback id belongs to no one
  // in this run.
  void post_unmash() override;
  // Drops the pole, then the base's release.
  void release_members() override;
  void frame_advance(float dt) override;
  // Clears the flag word, the pole, the timer and the transit bytes, asks
  // the swift surface layer for a re-path in the ground variant and
  // listens for "DAMAGED" on the actor.
  void set_owner(ai_core* core) override;
  // "Pole_Idle_Walk_Run", layer type 8 (no state reset).
  void make_active() override;
  resource_key get_machine_id() const override;
  bool is_surface_based() const override { return true; }
  // Both routes emptied and the point appended; no distance test.
  void set_destination(const vector3d& point) override;

  // Stops listening for "DAMAGED"; the ground variant asks the swift
  // surface layer for a re-path.
  void release_damage_callback();
  // A fresh path request from the actor to its final destination.
  void replan();

  // Binds the pole of the handle (0 or a handle that does not resolve: no
  // pole). The old pole is let go first. False when the new pole is held by
  // another actor: then the layer holds no pole.
  bool set_pole(uint32_t handle);
  // Teleporting mode: the actor bound to poles, physics off.
  void set_in_transit(bool on);
  // The actor was damaged: mode and pole dropped, the next choice delayed by
  // "damage_recovery_time".
  void on_damaged();
  // The "PoleTip" marker of a pole conglomerate (or of a clone's source), 0
  // when there is none or the pole is claimed.
  uint32_t find_pole_tip(uint32_t handle) const;
  // The pole choice among the search's candidates (nearest the search
  // centre first): the nearest the focus, but a pole that another actor
  // claimed since the search is passed over only after the first; the
  // current pole is kept while it lies within "teleport_max_target_radius"
  // of the focus. The recharge timer restarts when there are candidates.
  void choose_pole_among(const std::vector<uint32_t>& candidates);
  // Where the actor's target stands (an actor in target slot 2), else the
  // actor's own position.
  vector3d get_teleport_focus() const;
  vector3d get_search_centre() const;
  // Whether the base animation layer's state lets a dash run.
  bool als_allows_teleport() const;
  bool has_destination() const { return goal_points.count != 0 || path_points.count != 0; }

  // The ground variant and the search tunables, with their defaults.
  bool teleporting_on_ground() const;
  vector3d get_teleport_base_position() const;
  float get_teleport_search_radius() const;
  int32_t get_teleport_search_count() const;
  float get_teleport_max_target_radius() const;
  vector3d get_teleport_target_pos() const;
  uint32_t get_teleport_override_pole() const;

  uint32_t pole;           // the pole held or dashed to; 0 for none
  uint8_t in_transit;      // teleporting mode on
  uint8_t moving;          // a dash under way
  uint8_t keep_standing;   // set: a dash leaves the standing flag alone
  uint8_t pad_191;
  float recharge_timer;    // seconds since the last choice; negative after damage
  uint8_t hop_pending;     // a ground hop under way
  uint8_t pad_197[3];
  vector3d hop_goal;
  uint32_t damage_callback;  // id of the "DAMAGED" callback, 0 when none

 private:
  static void on_damaged_callback(event* e, uint32_t recipient, uint32_t data);
  void remove_damage_listener();
  void choose_pole();
  void choose_hop();
  void dash(float dt);
  void hop(float dt);
  void take_pole(uint32_t handle);
  void set_target_pos(const vector3d& p);
};
static_assert(sizeof(teleporting_layer_inode) == 216);
static_assert(offsetof(teleporting_layer_inode, pole) == 184);
static_assert(offsetof(teleporting_layer_inode, in_transit) == 188);
static_assert(offsetof(teleporting_layer_inode, keep_standing) == 190);
static_assert(offsetof(teleporting_layer_inode, recharge_timer) == 192);
static_assert(offsetof(teleporting_layer_inode, hop_goal) == 200);
static_assert(offsetof(teleporting_layer_inode, damage_callback) == 212);

// The state that runs on the layer: the layer does the work.
class teleporting_locomotion_state : public enhanced_state {
  MASH_CLASS(teleporting_locomotion_state, "teleporting_locomotion_state", enhanced_state)

 public:
  teleporting_locomotion_state() {}
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// The actor's teleporting layer (kind 42), or null.
teleporting_layer_inode* find_teleporting_layer(ai_core* core);

void bind_teleporting_layer_classes();
