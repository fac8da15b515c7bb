#pragma once
// The switch search (module kind 28): a target search whose candidates are
// the world's switches, for the alarm, web and active switches an actor
// runs to. It walks the one registry of switches, under that registry's
// lock, and rates the nearer switches higher.

#include <cstddef>
#include <cstdint>

#include "ai/behaviours/target_search/target_search_inode.h"

class ai_switch_inode : public target_search_inode {
  MASH_CLASS_GLUE(ai_switch_inode, "ai_switch_inode", target_search_inode)

 public:
  ai_switch_inode();
  explicit ai_switch_inode(mash_in_place_t t) : target_search_inode(t) {}

  // The base's post-load step with the cursor cleared.
  void post_unmash() override;

  // The target search's frame and scan step, each under the switch
  // registry's lock so that no switch comes or goes during a step.
  void frame_advance(float dt) override;
  bool scan_step(float dt, bool forced) override;
  // Starting a scan walks the registry too: the registry's lock is taken
  // before the module's, in the same order as the frame.
  void start_scan(int32_t interval, uint32_t kind) override;
  bool scan_now(uint32_t kind, uint32_t word) override;
  // Cursor and its word cleared, then the target; answers -1.
  int32_t clear_target() override;
  // -1 unless the switch passes the search kind (no extra flags, team 20)
  // and lies strictly inside the height band and, horizontally, strictly
  // between the squares of the two ranges; then 1 + 1/s for s the squared
  // distance, 100 when s is within 0.01.
  float score_candidate(target_hit_info& hit, float min_range, float max_range, float min_height,
                        float max_height, float fov_cos, float vert_fov_cos, uint32_t kind) override;

  // The enumeration over the switch registry.
  void start_candidates() override;
  void next_candidate() override { next_switch(); }
  bool candidates_done() override { return cursor == 0; }
  bool candidate_is_self() override;
  uint32_t current_candidate() override { return cursor; }
  void end_candidates() override { cursor = 0; }
  // The switch after the cursor's (0 after the last). When the cursor's
  // switch has gone the walk starts again from the first switch, once per
  // step: a second loss in the same step ends the walk, so a step can
  // never go round for ever.
  void next_switch();

  uint32_t cursor;       // 104: entity handle of the switch reached; 0 at the end
  uint32_t cursor_word;  // 108: cleared with the cursor
  uint8_t restarted;     // 112: the walk went back to the first switch this step
  uint8_t pad_113[7];
};
static_assert(offsetof(ai_switch_inode, cursor) == 104);
static_assert(sizeof(ai_switch_inode) == 120);

// Binds the switch search to the class registry (world start-up).
void bind_target_search_mash_classes();
