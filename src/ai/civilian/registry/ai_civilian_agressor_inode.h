#pragma once
// The civilian aggressor module (kind 16) of a pedestrian that commits
// street crimes: a target search whose candidates are the civilians of the
// civilian registry. It remembers the crime it commits (its mode), chooses
// a victim that suits the crime and alone changes the victim's record: the
// crime states call the writers below on their aggressor's module, never
// the victim's record itself.
//
// The find, go-to and hold states of the crimes (ai/civilian/crimes, the
// abduction hold) call claim_victim_search, the victim tests and the
// writers; the harassment hold and the beat-up states mark their victims
// on entry.
//
// Locks: the module's own lock (the target search's) before a victim's
// `lock`; the registry's read side may be taken inside the own lock; the
// aggressor list's lock is taken with no module lock held, and inside the
// registry's write side when a civilian leaves (see ai_civilian_inode.h).

#include <cstddef>
#include <cstdint>

#include "ai/behaviours/target_search/target_search_inode.h"
#include "core/locks/recursive_lock.h"

class ai_civilian_inode;
class ai_civilian_agressor_inode;

// The crime modes, with the animation state a victim must know.
enum aggression_mode : int32_t {
  AGGRESSION_NONE = 0,
  AGGRESSION_HOSTAGE = 1,       // "Hostage_Held"
  AGGRESSION_BEAT_UP = 3,       // "cower"
  AGGRESSION_ABDUCTION = 4,     // "Abductee_Held"
  AGGRESSION_HARASSMENT = 5,    // "Abductee_Held"
};

// The bit of the ai_core flag word that the hostage hold sets on the actor
// it holds.
inline constexpr uint32_t ai_core_held_hostage = 0x20000;

// The search flags a victim search runs with: only candidates whose hit
// points are above 0.
inline constexpr uint32_t victim_search_flags = 16;

// The intrusive list of aggressor modules, guarded by its recursive lock.
struct aggressor_list {
  ai_civilian_agressor_inode* head;
  ai_civilian_agressor_inode* tail;
  int32_t count;
  uint32_t pad_;
  recursive_lock lock;
};
extern aggressor_list ai_aggressors;

// Every cursor standing on the civilian steps to the one after it. The
// caller holds the civilian registry's write side.
void aggressor_list_step_cursors_past(const ai_civilian_inode* civilian);

class ai_civilian_agressor_inode : public target_search_inode {
  MASH_CLASS_GLUE(ai_civilian_agressor_inode, "ai_civilian_agressor_inode", target_search_inode)

 public:
  // A module made at run time: no mode, linked at the aggressor list's tail.
  ai_civilian_agressor_inode();
  explicit ai_civilian_agressor_inode(mash_in_place_t t) : target_search_inode(t) {}
  // Out of the aggressor list, then the target search's teardown.
  ~ai_civilian_agressor_inode() override;

  // The target search's fix-up, links and cursor cleared, mode 0; then,
  // with the module's lock released, linked at the list's tail.
  void post_unmash() override;
  // Out of the aggressor list, then the target search's release.
  void release_members() override;
  // The iteration ended and mode 0, the module linked again at the tail.
  void reset() override;

  // One search step under the civilian registry's read side.
  bool scan_step(float dt, bool forced) override;
  // Unless the found target is held as a hostage: the victim released, the
  // search stopped, mode 0 and the target cleared. Nothing without a target.
  int32_t clear_target() override;
  // The victim's score, -1 when it does not suit the crime (see the .cpp).
  float score_candidate(target_hit_info& hit, float min_range, float max_range, float min_height, float max_height,
                        float fov_cos, float vert_fov_cos, uint32_t kind) override;

  // The registry walk: the cursor from the head, one civilian on.
  void start_candidates() override;
  void next_candidate() override;
  bool candidates_done() override { return cursor == nullptr; }
  bool candidate_is_self() override;
  uint32_t current_candidate() override;
  void end_candidates() override;
  // The scoring's crime and range steps on the cursor's actor, with the
  // step's own position and range: no handle lookup, tether or lock.
  bool candidate_fails_early(const target_scan_limits& limits) override;

  // A search running in another mode: false. Otherwise the mode set and the
  // search started with `wanted` as its quota (only the quota changes for a
  // search already running in this mode).
  bool claim_victim_search(int32_t crime, int32_t wanted);
  bool is_searching_in(int32_t crime);
  bool search_finished_in(int32_t crime);

  // The found target's civilian module and its lock; null without either.
  ai_civilian_inode* get_victim_module();
  recursive_lock* get_victim_lock();
  // The victim may be claimed: available, or already bound to this module's actor.
  bool victim_is_claimable();
  // The victim is released when it is bound to this module's actor and not
  // in a medical emergency.
  void release_victim();
  // The found target's hit points to 0.
  void kill_victim();
  // The own fear module's scare: three spectacle points that follow the
  // aggressor and fade after 30, 45 and 60 s.
  void make_spectacle();

  // The victim-record writers (with the aggressor handle where an approach
  // binds the victim, and the spectacle where the crime is seen).
  void mark_victim_hostage_approached();
  void mark_victim_hostage_held();
  void mark_victim_beat_up_approached();
  void mark_victim_beaten();
  void mark_victim_abduction_approached();
  void mark_victim_abducted();
  void mark_victim_harassment_approached();
  void mark_victim_harassed();
  // The tests: the victim's state is that one and it is bound to this
  // module's actor. Callers hold the victim's lock already.
  bool victim_is_hostage_approached();
  bool victim_is_hostage_held();
  bool victim_is_beat_up_approached();
  bool victim_is_beaten();
  bool victim_is_abduction_approached();
  bool victim_is_abducted();
  bool victim_is_harassment_approached();
  bool victim_is_harassed();

  ai_civilian_agressor_inode* next;  // 104
  ai_civilian_agressor_inode* prev;  // 108
  aggressor_list* list;              // 112: null when unlinked
  ai_civilian_inode* cursor;         // 116: the civilian the search looks at
  int32_t mode;                      // 120
  uint8_t warned;                    // 124: the hostage taker has warned the hero off
  uint8_t pad_125[3];

 private:
  void join_list();
  void leave_list();
  void write_victim(int32_t state, bool bind, bool spectacle);
  bool victim_is(int32_t state);
};
static_assert(offsetof(ai_civilian_agressor_inode, next) == 104);
static_assert(offsetof(ai_civilian_agressor_inode, cursor) == 116);
static_assert(offsetof(ai_civilian_agressor_inode, mode) == 120);
static_assert(sizeof(ai_civilian_agressor_inode) == 128);

// The module as an aggressor module, or null.
ai_civilian_agressor_inode* as_aggressor_module(info_node* m);
