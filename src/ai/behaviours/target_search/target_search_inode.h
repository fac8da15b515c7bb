#pragma once
// The behaviour module (kind 29) through which an AI actor chooses whom to
// fight, flee from or grab. It keeps one current target and, while a scan
// runs, a list of rated candidates; its subclasses (the combat target, the
// switch search, the civilian aggressor) supply the candidates through six
// enumeration operations and may rate them their own way.
//
// Other actors' behaviour machines read and set targets from their own jobs,
// so every operation takes the module's recursive lock.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/behaviours/target_search/target_flags.h"
#include "ai/framework/actor_core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "interfaces/manip/manip_search.h"

class actor;
class entity_base;
struct ai_core;

// What one search step measures its candidates against: the search volume,
// read from the parameters once per step, and the searcher where it stands.
struct target_scan_limits {
  float min_range;
  float max_range;
  float min_height;
  float max_height;
  float fov_cos;
  float vert_fov_cos;
  actor* searcher;
  vector3d searcher_position;
};

// The threat weight of each team (20 teams; index 20, no team, has none).
extern const float ai_team_threat_weights[20];

// A hit list holds no hit.
inline bool target_hit_list_is_empty(const std::vector<target_hit_info>& hits) { return hits.empty(); }
// The world transform of the hit's entity; a fixed identity when it is gone.
const matrix4x4& target_hit_transform(const target_hit_info& hit);
// The entity is an actor with an AI core of the true-neutral team.
bool entity_is_true_neutral_ai(entity_base* e);

class target_search_inode : public info_node {
  MASH_CLASS_GLUE(target_search_inode, "target_search_inode", info_node)

 public:
  // A module made at run time: no target, empty lists, not scanning.
  target_search_inode();
  // A loaded module: only the class table is written; post_unmash does the rest.
  explicit target_search_inode(mash_in_place_t t) : info_node(t) {}
  ~target_search_inode() override;

  // Target cleared, fresh lock and lists, not scanning.
  void post_unmash() override;
  // Target cleared and both lists freed.
  void release_members() override;

  // ---- info_node slots ----
  bool registers_for_pass(uint32_t pass) const override { return pass == 0; }
  // No frame when the byte is set; a scan always wants one; otherwise a live
  // actor does not, and a dead one does while it still has a target (so
  // that its frame can clear it).
  bool wants_frame(uint32_t frame_byte) const override;
  // Under the lock: a dead actor's scan is stopped and its target cleared;
  // then one scan step (not forced).
  void frame_advance(float dt) override;

  // ---- the module's own operations, in slot order ----
  // One step of the running scan: rates a bounded number of candidates,
  // and once they are exhausted adopts the best (finish_scan). Forced: the
  // whole scan in one call. True when the step ended the scan with a new
  // target.
  virtual bool scan_step(float dt, bool forced);
  // Drops candidates whose entity is gone, sorts the rest, swaps the two
  // lists and adopts the best when it is not the current target already.
  virtual bool finish_scan(uint32_t kind);
  // Copies the hit into the current target, marks it changed and stored,
  // and stops a running scan.
  virtual void set_target(const target_hit_info& hit);
  virtual bool has_target();
  virtual target_hit_info* get_target() { return &target; }
  // The current target's entity, null when it is gone.
  virtual entity_base* get_target_entity();
  // Current target := (0, -1, -10000, 0). The answer is the subclass's
  // (the switch search answers -1); the base answers 0.
  virtual int32_t clear_target();
  // The value of one candidate for this search (-1 when it fails). The
  // base rates it from the actor's viewpoint with the shared rating and the
  // given flags, or the search kind when they are 0.
  virtual float score_candidate(target_hit_info& hit, float min_range, float max_range, float min_height,
                                float max_height, float fov_cos, float vert_fov_cos, uint32_t kind);
  // The threat rating of the hit, also stored into its score.
  virtual float rate_threat(target_hit_info& hit);
  virtual void stop_scan();
  // Starts a scan of that kind at that pace (at least 1). A running scan of
  // the same kind only takes the new pace: its cursor and hits are kept.
  virtual void start_scan(int32_t interval, uint32_t kind);
  // Starts a scan of that kind with interval 1 (over again when restart is
  // non-zero, else as start_scan does) and runs one forced step; the
  // step's answer.
  virtual bool scan_now(uint32_t kind, uint32_t restart);
  virtual bool is_scanning() const { return scanning != 0; }
  // The candidate list by value, larger first.
  virtual void sort_candidates();
  // The subclass's candidates: the first is called when a scan starts, the
  // last when it stops. The base has none.
  virtual void start_candidates() {}
  virtual void next_candidate() {}
  virtual bool candidates_done() { return true; }
  virtual bool candidate_is_self() { return false; }
  virtual uint32_t current_candidate() { return 0; }
  virtual void end_candidates() {}

  // What the threat rating and the candidate tests read of a fighter's
  // combat target module, which answers them from its engagement list and
  // grapple holder.
  virtual uint32_t threat_engager_count() { return 0; }
  virtual uint32_t grapple_holder_handle() { return 0; }

  // A cheap look at the candidate under the cursor before the step resolves
  // and rates it: true only where score_candidate would surely answer <= 0
  // without the candidate reaching the search volume's elevation test, so
  // that passing it by (still counted as rated) changes nothing but the
  // cost. The base knows no such test.
  virtual bool candidate_fails_early(const target_scan_limits& limits) {
    static_cast<void>(limits);
    return false;
  }

  // ---- parameters (defaults when absent) ----
  float get_search_min_range() const;
  float get_search_max_range() const;
  float get_search_min_vert_range() const;
  float get_search_max_vert_range() const;
  // cos(fov / 2) of the parameters in degrees.
  float get_search_fov_cos() const;
  float get_search_vert_fov_cos() const;
  float get_search_min_los_range() const;
  float get_time_to_lose_target() const;
  float get_time_to_forget_target() const;
  // The sticky time with its spread: sticky + (2r - 1) x var, r one draw
  // of the run time's generator over 32767.
  float get_target_sticky_time() const;
  int32_t get_auto_scan() const;
  uint32_t get_force_target() const;
  uint32_t get_desired_target() const;
  void set_search_min_range(float v);
  void set_search_max_range(float v);
  void set_search_min_vert_range(float v);
  void set_search_max_vert_range(float v);
  void set_search_fov(float degrees);
  void set_search_vert_fov(float degrees);

  target_hit_info target;                          // 48
  std::vector<target_hit_info>* candidates;        // 64: the running scan's
  std::vector<target_hit_info>* previous;          // 68: the last finished scan's, best first
  int32_t scan_interval;                           // 72: at least 1
  uint32_t search_kind;                            // 76
  recursive_lock lock;                             // 80
  uint8_t target_changed;                          // 96
  uint8_t scanning;                                // 97
  uint8_t target_stored;                           // 98
  uint8_t pad_99[5];

 protected:
  // The lists made and the scan fields at their start.
  void init_scan_state();
  // start_scan's work; a restart begins the walk over even for the same kind.
  void begin_scan(int32_t interval, uint32_t kind, bool restart);
  void free_lists();
};
static_assert(offsetof(target_search_inode, target) == 48);
static_assert(offsetof(target_search_inode, candidates) == 64);
static_assert(offsetof(target_search_inode, scan_interval) == 72);
static_assert(offsetof(target_search_inode, lock) == 80);
static_assert(offsetof(target_search_inode, target_changed) == 96);
static_assert(sizeof(target_search_inode) == 104);

// The core's module of that kind when it is a target search (kind 29, or
// 28 and 30 for the switch search and the combat target); else null.
target_search_inode* ai_target_search_of(const ai_core* core, uint32_t kind);
