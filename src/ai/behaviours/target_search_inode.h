#pragma once
// The target-search module (kind 29): the one current target of an actor
// that chooses whom to fight, flee from or grab. Its subclasses (the combat
// target, the switch search, the civilian aggressor) add their own candidate
// sets. Other actors' jobs read and set the target, so every operation runs
// under the module's recursive lock.
//
// TODO(ai): the target search completes this class in place: the candidate
// lists and the scan (start, step, finish, sort, score), the threat rating,
// the scan interval and search kind. Until then the module keeps its target
// and a dead owner's frame clears it. The stored layout is not known yet, so
// the class is made at run time only (ai_core::add_inode).

#include <cstdint>

#include "ai/core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "interfaces/manip/manip_search.h"

class entity_base;

class target_search_inode : public info_node {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("target_search_inode");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<info_node>(hash); }
  uint32_t get_size() const override { return sizeof(target_search_inode); }

  target_search_inode() = default;

  bool registers_for_pass(uint32_t pass) const override { return pass == 0; }
  // No frame for the post-frame pass; while scanning; for a dead owner only
  // while it still has a target, so that its frame can clear it.
  bool wants_frame(uint32_t pass) const override;
  // A dead owner stops scanning and loses its target (the subclass's clear).
  void frame_advance(float dt) override;

  // Stores the record as the current target (target changed and target
  // stored set); a running scan stops.
  virtual void set_target(const target_hit_info& hit);
  // The current target's entity still exists.
  virtual bool has_target();
  virtual target_hit_info* get_target() { return &target; }
  // The current target's entity; null when it is gone (or none is set).
  virtual entity_base* get_target_entity();
  // Current target := (0, unset value, unset score, 0). The answer is the
  // subclass's; the base answers 0.
  virtual int32_t clear_target();
  virtual bool is_scanning() const { return scanning != 0; }
  // The subclass's candidates: the first is called when a scan starts, the
  // last when it stops. The base has none.
  virtual void start_candidates() {}
  virtual void next_candidate() {}
  virtual bool candidates_done() { return true; }
  virtual bool candidate_is_self() { return false; }
  virtual uint32_t current_candidate() { return 0; }
  virtual void end_candidates() {}
  // What the threat rating and the candidate tests read of a fighter's
  // combat target; the combat target answers them.
  virtual uint32_t threat_engager_count() { return 0; }
  virtual uint32_t grapple_holder_handle() { return 0; }

  target_hit_info target{0, target_hit_value_unset, target_hit_score_unset, 0};
  recursive_lock lock{};
  uint8_t target_changed = 0;
  uint8_t scanning = 0;
  uint8_t target_stored = 0;
};
