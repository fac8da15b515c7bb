#pragma once
// The combat-target module (kind 30): the target search of fighting actors.
// Beside the current target it keeps
// - the threat level (0 none, 1 target down, 2 lost, 3 engaged, 4 engaged
//   and seen, 5 forced);
// - the hostile list: the modules of the actors that threaten this one,
//   whose "threat_value"s sum into "current_threat_level";
// - a grapple lock: the one attacker that may hold the actor;
// - for actors of the hero's team, the engagement list that decides how many
//   enemies may attack the actor at once;
// - a link in the world list of all combat targets, with a cursor through it.
//
// For the hero the module is the combat target lock: each frame it scans the
// actors in front of him, keeps the chosen one through the threat level with
// its lose, forget and sticky timers, honours "force_target" and
// "desired_target", and raises AI_NEW_THREAT, AI_CHANGE_THREAT and
// AI_LOST_THREAT on him as the threat comes, changes and goes. For every
// other actor it is a target record: whether the actor is on screen, who is
// engaged against it (its attackers) and who holds it in a grapple.
//
// Other actors' behaviour machines read and change these from parallel jobs.
// The target fields take the module's lock; the attackers, the hostile
// list, the grapple holder and the engagement list each a lock of their own,
// taken last (nothing that holds one of them takes another lock), so an
// attacker that joins a list while its own module is locked cannot deadlock
// with the target's. The world list's lock comes before every module lock:
// joining, leaving and a leaving module's fix-up of other modules' cursors
// take it first; a module walking the list under its own lock reads the
// links without it (see the cursor operations).
//
// TODO(ai): the layout of the optional serialised extension behind its tag
// byte is not known, so the class is made at run time only.

#include <cstdint>
#include <vector>

#include "ai/behaviours/target_search/target_search_inode.h"
#include "core/math/vector3d.h"

class combat_target_inode;

// What a module remembers of its target; searches for a lost target start
// from the position.
struct remembered_target {
  vector3d position{0.0f, 0.0f, 0.0f};
};

// The actors that want to attack one actor of the hero's team. Slots before
// reservists_begin are engaged; those from there to end wait their turn.
struct engagement_list {
  static constexpr uint32_t capacity = 160;

  explicit engagement_list(combat_target_inode* list_owner);

  combat_target_inode* slots[capacity];
  uint32_t count;
  combat_target_inode* owner;
  combat_target_inode** reservists_begin;
  combat_target_inode** end;
  uint32_t reserved[3];
  // Engagers refused because the list was full, since it was made.
  uint32_t dropped;
  recursive_lock lock{};

  // Under the list's lock: count 0, both bounds at the first slot.
  void clear();
  // Under the list's lock: appends the module unless it is listed already;
  // a full list refuses it (counted in dropped). True when it is listed.
  bool add(combat_target_inode* engager);
  // Under the list's lock: takes every slot of the module out, the order of
  // the rest and the engaged part kept.
  void remove(const combat_target_inode* engager);
  // Under the list's lock: drops engagers whose actor is gone or dead,
  // orders the rest (heavier "engagement_weight" first, then nearer
  // "slim_target_distance") and engages them while the running sum of
  // weights stays below the owner's "engagement_capacity": each engager's
  // AI flag "engage_flag" says whether it may attack.
  void update();
};

class combat_target_inode : public target_search_inode {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("combat_target_inode");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<target_search_inode>(hash); }
  uint32_t get_size() const override { return sizeof(combat_target_inode); }

  // Joins the world list of combat targets.
  combat_target_inode();
  // Under the world list's lock: the grapple holder and the target cleared
  // (under the module's lock), the world list left, then every other
  // module's cursor standing on this one moved on (under that module's
  // lock), and this module taken out of their engagement, hostile and
  // attacker lists; last its own engagement list freed.
  ~combat_target_inode() override;
  combat_target_inode(const combat_target_inode&) = delete;
  combat_target_inode& operator=(const combat_target_inode&) = delete;

  // An owner of the hero's team (0) gets an engagement list.
  void set_owner(ai_core* core) override;
  bool wants_frame(uint32_t pass) const override;
  // Validates the grapple holder and writes "on_screen"; for the hero then
  // the forced target, the threat update, the automatic scan and
  // AI_PUPPET_THREAT while engaged; last the target search's frame.
  void frame_advance(float dt) override;

  // Leaves the old target's attackers, raises AI_CHANGE_THREAT (there was a
  // target) or AI_NEW_THREAT, then the target search's; a target that exists
  // is engaged and seen (level 4), joins its attackers and has its position
  // remembered; none gives level 0. The flags in force are kept for the
  // hit order and the threat update, and the sticky time starts.
  void set_target(const target_hit_info& hit) override;
  // Level 0 (AI_LOST_THREAT when it was engaged), then no target.
  int32_t clear_target() override;
  // The target search's choice; failing that, a module without a target
  // takes "desired_target" (never a true-neutral one, nor for a true-neutral
  // module).
  bool finish_scan(uint32_t kind) override;
  // The candidates in the order the kept flags select (hit_before).
  void sort_candidates() override;

  // The threat level set: levels 3 to 5 join the target's attackers and
  // raise AI_NEW_THREAT when coming from below 3; levels 0 to 2 leave them
  // and raise AI_LOST_THREAT when coming from 3 or more (events only when
  // raise_events is set). Without a target the level is 0.
  void set_threat_level(uint32_t level, bool raise_events);
  // The hero's hostile list pruned to the attackers that still fight him
  // (alive, with an AI whose behaviour target is the hero, that needs
  // tactics and is not wounded); "current_threat_level" becomes the sum of
  // their "threat_value"s.
  void update_threat_level();
  // Engaged with a target (threat level 3 or more); the combat states ask
  // this before they fight.
  bool has_target() override { return in_combat(); }

  // ---- threat level ----
  static constexpr uint32_t status_dead = 1;
  static constexpr uint32_t status_lost = 2;
  static constexpr uint32_t status_in_combat = 3;
  static constexpr uint32_t status_seen = 4;
  static constexpr uint32_t status_forced = 5;
  uint32_t get_threat_level();
  bool is_target_forced() const { return target_status == status_forced; }
  bool is_target_seen() const { return target_status >= status_seen; }
  bool in_combat() const { return target_status >= status_in_combat; }
  bool is_target_lost() const { return target_status == status_lost; }
  bool is_target_dead() const { return target_status == status_dead; }
  bool is_target_down() const { return is_target_dead(); }
  bool is_engaged() const { return in_combat(); }
  remembered_target* get_record() { return &record; }
  vector3d* get_last_target_position() { return &record.position; }

  // ---- attackers: the modules engaged against this module's actor ----
  // Added when absent; every equal entry removed. Under attackers_lock.
  void add_attacker(combat_target_inode* other);
  void remove_attacker(combat_target_inode* other);
  bool has_attacker(const combat_target_inode* other);
  uint32_t attacker_count();

  // ---- desired target and grapple lock ----
  // An existing entity (or 0) becomes "desired_target"; an existing one is
  // also made the current target when the module has none.
  void set_desired_target(uint32_t handle);
  // Takes (lock set) or drops (lock clear) the grapple hold for that
  // attacker: only a free actor (no holder, or one that is gone) can be
  // taken, and only the holder can let go.
  void set_grapple_lock(uint32_t attacker, bool lock_it);
  // The holder keeps its hold only while it is alive, has an AI with a
  // basic module and that module's target (slot 2, else 13, else 11: the
  // first that holds an actor) is this actor.
  void validate_grapple_holder();
  uint32_t get_grapple_holder();

  // ---- hostile list ----
  // Adds the module when it is not listed yet; "current_threat_level"
  // grows by its "threat_value".
  void add_hostile(combat_target_inode* other);
  // Takes the first equal entry off ("current_threat_level" unchanged);
  // false when none.
  bool remove_hostile(combat_target_inode* other);
  bool is_on_hostile_list(const combat_target_inode* other);
  uint32_t hostile_count();
  // "current_threat_level" (0 when absent) + threat <= "threat_capacity".
  bool has_threat_capacity(int32_t threat) const;

  // ---- engagement (only for the hero's team; callers check get_engagement) ----
  engagement_list* get_engagement() const { return engagement; }
  // Appends an engager to this actor's list (once; none past 160). False
  // without a list, or when the list is full.
  bool add_engager(combat_target_inode* engager);
  void clear_engagement();
  void update_engagement();
  // The engaged part and the waiting part of the list.
  combat_target_inode** engaged_begin() const;
  combat_target_inode** engaged_end() const;
  combat_target_inode** waiting_end() const;
  int32_t engaged_count() const;
  int32_t waiting_count() const;
  int32_t num_engagers() const { return engaged_count(); }
  int32_t num_reservists() const { return waiting_count(); }
  combat_target_inode** get_reservists_begin() const { return engaged_end(); }
  combat_target_inode** get_reservists_end() const { return waiting_end(); }

  // ---- the world list and its cursor: a scan's candidates ----
  // The links are read without the world list's lock (the walker holds its
  // own module's lock, which comes after it): a leaving module unlinks
  // itself first and only then moves the cursors standing on it, each under
  // its walker's lock, so a cursor never keeps a module that has gone.
  static combat_target_inode* list_head();
  void start_candidates() override;
  // The cursor moves to the next module of the world list (null at the end).
  combat_target_inode* next_in_list();
  void next_candidate() override { next_in_list(); }
  bool candidates_done() override { return cursor == nullptr; }
  bool candidate_is_self() override { return cursor == this; }
  // The handle of the cursor's actor; 0 at the end.
  uint32_t current_candidate() override;
  void end_candidates() override { cursor = nullptr; }

  // What the threat rating reads: the engaged actors (none without a list);
  // and what the candidate tests read: the grapple holder.
  uint32_t threat_engager_count() override { return static_cast<uint32_t>(num_engagers()); }
  uint32_t grapple_holder_handle() override { return get_grapple_holder(); }

  // ---- candidate order ----
  // Flag bit 0: score highest first; bit 1: lowest first; neither: by
  // value. In the score orders an unrated score goes last and scores within
  // 0.0001 count as equal, then ordered by value. A value that is not
  // finite counts as failed (-1), a score that is not finite as unrated.
  static bool hit_before(uint32_t mode, const target_hit_info& a, const target_hit_info& b);
  void sort_candidates(std::vector<target_hit_info>& hits) const;

  // ---- parameters ----
  int32_t get_threat_capacity() const;
  void set_threat_capacity(int32_t n);
  void set_threat_value(int32_t n);
  void set_engagement_capacity(int32_t n);
  void set_target_distance(float d);
  int32_t get_targeting_weight() const;
  void set_targeting_weight(int32_t n);
  bool is_on_screen() const;

  // The threat level (kept under this name by the combat states).
  uint32_t target_status = 0;
  // The search flags when the current target was set: they choose the hit
  // order and the tests the kept target must go on passing.
  uint32_t target_flags = 0;
  float lose_timer = 0.0f;
  float forget_timer = 0.0f;
  float sticky_timer = 0.0f;
  remembered_target record;
  combat_target_inode* next_combat_target = nullptr;
  combat_target_inode* cursor = nullptr;
  engagement_list* engagement = nullptr;
  recursive_lock hostiles_lock{};
  std::vector<combat_target_inode*> hostiles;
  recursive_lock grapple_lock{};
  uint32_t grapple_holder = 0;
  recursive_lock attackers_lock{};
  std::vector<combat_target_inode*> attackers;

 private:
  // The threat update of the hero's frame (levels, timers, events).
  void update_threat(float dt);
  // Takes the entity as target with the unset rating, unless it or this
  // module is true-neutral (then the target is cleared).
  void take_imposed_target(uint32_t handle);
};

// For every module of the world list: empties its engagement list (the AI
// frame, before the behaviour machines add this frame's engagers) or orders
// and engages it (after them).
void combat_targets_clear_engagement();
void combat_targets_update_engagement();
