#pragma once
// Fight groups and the fight director. A fight group is a squad of AI
// actors that one behaviour controller directs as a whole: scripts gather
// actors into a group, give it targets and start a squad machine on it; the
// machine's commands hand the group's targets out to its members. The
// director is the process-wide pool of 50 groups.
//
// Groups belong to the main thread and take no lock: debug builds check
// the thread, and a call made on a job thread (a native run by a job) is
// queued and applied by the next fight-group update, in the order made.
//
// The natives of the fight-group script class (natives/ai) make their
// changes through fight_groups_call.
// The squad command that sets attack targets (slim_fight_director.h) resets
// the assignments, adds a request per accepted target and assigns them.

#include <cstdint>
#include <functional>
#include <vector>

#include "ai/slim/runtime/controllers.h"
#include "core/base/singleton.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/keld_base.h"

class ai_fd_inode;

struct fight_group_member {
  entity_handle actor = 0;
  uint32_t group_flags = 0;  // set and cleared by scripts
  uint8_t engaged = 0;
  uint8_t supporting = 0;
  float distance_squared = 0.0f;  // to the current request's target
};

struct fight_target_request {
  entity_handle target = 0;
  int32_t capacity = 0;            // how many attackers the target takes
  float distance_squared = 0.0f;   // from the reference point of the command that made it
  std::vector<fight_group_member*> chosen;
};

class fight_group : public keld_base, public slim::slim_fight_group_view {
 public:
  static constexpr uint32_t flag_in_use = 0x1;
  static constexpr uint32_t flag_paused = 0x2;
  // The AI flag a member's behaviour module carries while it attacks.
  static constexpr int32_t engage_flag = 380;
  // The target slot of a member's behaviour module that names its target.
  static constexpr int32_t attack_target_slot = 2;

  fight_group();
  ~fight_group() override;

  bool is_fight_group() const override { return true; }

  // Back to a free slot: no members, no requests, a reset controller and
  // module.
  void release();
  void add_actor(entity_handle actor, uint32_t flags);
  void set_actor_flags(entity_handle actor, uint32_t flags);
  void clear_actor_flags(entity_handle actor, uint32_t flags);
  // Sorted by capacity, larger first, then by distance, nearer first; equal
  // requests keep their order of arrival.
  void add_target_request(entity_handle target, int32_t capacity, float distance_squared);
  // Engage pass over every request, then the support pass.
  void assign_targets();
  void assign_request(fight_target_request* request, bool engage);
  void reset_assignments();
  // The controller's root machine by name (restarted when it differs); a
  // name that is not loaded leaves the controller without one.
  void set_root_machine(const char* machine_name);
  // Drops the members whose actor no longer resolves or is not alive,
  // keeping the order of the rest; true when the group had members and has
  // none now.
  bool prune_members();

  // The view the group's controller works through.
  uint32_t member_count() const override { return static_cast<uint32_t>(members.size()); }
  uint32_t member_sub_groups(uint32_t index) const override;
  slim::slim_actor_controller* member_controller(uint32_t index) const override;
  const slim::slim_machine* machine_for_type(int32_t type) const override;

  slim::slim_fight_director_controller* controller = nullptr;  // owned
  uint32_t flags = 0;
  // Raised by each activation, so whoever activated the group can tell its
  // own activation from a later one of the same group (same handle).
  uint32_t activation_serial = 0;
  std::vector<fight_group_member*> members;            // owned
  std::vector<fight_target_request*> target_requests;  // owned
  ai_fd_inode* module = nullptr;                       // owned
};

class fight_director : public singleton {
 public:
  static constexpr uint32_t group_count = 50;

  fight_director();
  ~fight_director() override;

  // The first free group (slot order) goes in use with the named root
  // machine; its handle, or 0 when all are in use. The first text is not
  // used.
  entity_handle activate_fight_group(const char* unused, const char* machine_name);

  fight_group groups[group_count];
};

// The group behind a handle, or null for anything else.
fight_group* fight_group_from_handle(entity_handle handle);

// Whether fight groups may be touched here: the main thread, outside the
// job workers.
bool fight_groups_thread_ok();
// Runs the call now on the main thread, or queues it when made on a job
// thread; queued calls run at the next fight_groups_run_queued.
void fight_groups_call(std::function<void()> call);
// Runs the queued calls in the order made (main thread).
void fight_groups_run_queued();
// How many calls wait.
uint32_t fight_groups_queued_count();

// The process-wide director; null until fight_director_create.
extern fight_director* g_fight_director;
void fight_director_create();
