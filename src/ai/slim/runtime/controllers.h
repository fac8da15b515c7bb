// The controllers: what runs one behaviour machine for one owner and is the
// context every sense and command receives. The generic controller adds
// the owner context to the runner (its name, its place in a chain of
// controllers, the owner's AI node); three kinds bind it to an owner: an AI
// actor (main, "*STRATEGY*" and "*TACTICS*"), a fight group's director and a
// vehicle. A controller owns its child controller (a sub-machine runner for
// the same owner); chains are at most max_depth deep below their root.
#pragma once

#include <cstdint>

#include "ai/slim/runtime/slim_machine_runner.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"

class actor;
class entity_base;
class enhanced_state;
class info_node;
class ai_root_inode;
struct ai_vehicle_record;

namespace slim {

enum slim_controller_kind : uint32_t {
  SLIM_CONTROLLER_GENERIC = 0,
  SLIM_CONTROLLER_ACTOR = 1,
  SLIM_CONTROLLER_FIGHT_DIRECTOR = 2,
  SLIM_CONTROLLER_VEHICLE = 3,
};

// role_flags bits.
inline constexpr uint32_t slim_role_strategy = 1;
inline constexpr uint32_t slim_role_tactics = 2;
// debug_flags bits: selected for debugging, and the bit the AI core's jobs
// copy from the main controller's root to its strategy and tactics ones.
inline constexpr uint32_t slim_debug_selected = 0x01;
inline constexpr uint32_t slim_debug_watched = 0x80;

// The exit code a controller hands back while its host should stay.
inline constexpr uint32_t slim_no_exit = 106;

// The AI-state-graph request record of an actor's basic AI node: the words
// of its behaviour request, read in place. The fifth and sixth words are
// the node's desired and combat animation layers, which the ASG protocol
// leaves alone.
struct slim_asg_request {
  int32_t requested_type;  // eStateASGType the machine asks for
  int32_t current_type;    // type of the hosting slim AI state; -3 after it ended under a running machine
  int32_t saved_type;      // type to go back to
  class slim_generic_controller* requester;
  uint32_t desired_als_layer;
  uint32_t combat_als_layer;
  uint32_t flags;  // slim_asg_* bits
};
static_assert(sizeof(slim_asg_request) == 28);

inline constexpr uint32_t slim_asg_pending = 0x01;
inline constexpr uint32_t slim_asg_held = 0x02;
inline constexpr uint32_t slim_asg_restore = 0x04;
inline constexpr uint32_t slim_asg_ran = 0x08;
inline constexpr uint32_t slim_asg_idle_no_step = 0x10;
inline constexpr uint32_t slim_asg_state_left = 0x20;
inline constexpr uint32_t slim_asg_combat_no_step = 0x40;

// The request record of a node: an actor's basic AI node has one; any other
// node (or null) has none.
slim_asg_request* asg_request_of(ai_root_inode* node);

// The machine an owner node keeps for a machine type: the override when set,
// else the default; null for a type the node does not keep (actor nodes
// keep 0-26) or a node that keeps none.
const slim_machine* node_machine_for_type(ai_root_inode* node, int32_t type);

class slim_generic_controller : public slim_machine_runner {
 public:
  // Controllers deeper than this below their root run no sub-machine.
  static constexpr uint32_t max_depth = 16;

  // A root of null makes the controller its own root; a child copies its
  // root's role flags.
  slim_generic_controller(const char* controller_name, uint32_t controller_depth, slim_generic_controller* root_controller);
  // Frees the cache (the runner) and the child. The queue entries of the
  // controller are cancelled by each kind's destructor, while the whole
  // object still stands.
  ~slim_generic_controller() override;

  // A controller of the same kind and owner, one level deeper, named after
  // this one with "*sub*" appended.
  virtual slim_generic_controller* create_child_controller() = 0;
  virtual void draw_debug();
  void update_debug_flags(bool force) override;

  // Exits the current state (its exit commands and every command's
  // on_state_exit), clears the state and rebuilds the sense cache for the
  // machine. The machine, the child and the pending state stay.
  void reset();
  // Cancels the controller's delayed commands (running those that ask to),
  // resets and drops the machine: what a creator does before deleting it.
  void reset_and_clear_machine();
  // Stores a machine that differs from the current one and resets.
  void set_machine(const slim_machine* new_machine);
  // True when this controller or one below it ran that machine type (a
  // child that handled it is deleted); true whenever a child exists.
  bool stop_machine_type(int32_t type);
  void set_owner_node(ai_root_inode* node, bool bind);
  bool is_background() const { return (role_flags & (slim_role_strategy | slim_role_tactics)) != 0; }
  // -2 gives this controller; a slot of the owner node holding an actor
  // gives that actor's main controller; anything else null.
  slim_generic_controller* resolve_target_controller(int32_t target_type, const char* name = nullptr);
  void cancel_delayed_commands();

  slim_generic_controller* child() const;
  void set_child(slim_generic_controller* c) { child_controller = c; }
  // Deletes the child (exiting its state first when exit_state).
  void delete_child(bool exit_state);

  mString name;
  string_hash name_hash;
  uint32_t role_flags = 0;
  uint32_t debug_flags = 0;
  uint32_t kind = SLIM_CONTROLLER_GENERIC;
  int32_t machine_type = 0;  // eAIMachineType a child runs; -1 for a machine named by its command
  slim_generic_controller* root = nullptr;
  ai_root_inode* owner_node = nullptr;
};

class slim_actor_controller : public slim_generic_controller {
 public:
  slim_actor_controller(const char* controller_name, actor* owner_actor, uint32_t controller_depth,
                        slim_generic_controller* root_controller);
  ~slim_actor_controller() override;

  slim_generic_controller* create_child_controller() override;
  // A top-level controller clears the frame's "ran" and "state left" bits
  // of the request record first.
  void frame_update(float dt) override;
  bool is_ready() const override;
  // The ASG protocol: entering a state asks for its AI state type, leaving
  // one withdraws the request (background controllers take no part).
  void on_state_enter(const slim_state* state) override;
  void on_state_exit(const slim_state* state) override;

  // Sets ancestor_value and return_value here and down the child chain.
  void set_ancestor_value(uint32_t code);
  // The requested type while a request is pending, else -1.
  int32_t get_requested_asg_type() const;
  void mark_frame_ran();
  void invalidate_asg_state_if_ran();
  // Binds the main controller to a newly active generic slim AI state of
  // type t (ai/states/slim_run_states.h hosts it).
  void begin_asg_state(int32_t t);

  actor* owner = nullptr;
  enhanced_state* host = nullptr;
  info_node* als_node = nullptr;
  uint32_t ancestor_value = slim_no_exit;
  uint32_t return_value = slim_no_exit;
};

// A fight group as its director's controller sees it; fight_group
// (ai/framework/fight_director.h) is the one the game makes.
class slim_fight_group_view {
 public:
  virtual ~slim_fight_group_view() = default;
  virtual uint32_t member_count() const = 0;
  // The member's sub-group mask.
  virtual uint32_t member_sub_groups(uint32_t index) const = 0;
  // The member actor's main controller; null when it has none.
  virtual slim_actor_controller* member_controller(uint32_t index) const = 0;
  // The group node's machine of a type (0-4); null outside.
  virtual const slim_machine* machine_for_type(int32_t type) const = 0;
};

class slim_fight_director_controller : public slim_generic_controller {
 public:
  slim_fight_director_controller(const char* controller_name, slim_fight_group_view* group, uint32_t controller_depth,
                                 slim_generic_controller* root_controller);
  ~slim_fight_director_controller() override;

  slim_generic_controller* create_child_controller() override;
  uint32_t get_subgroup() const { return subgroup; }
  void set_subgroup(uint32_t value) { subgroup = value; }

  uint32_t subgroup = static_cast<uint32_t>(-1);
  slim_fight_group_view* host = nullptr;
};

// The vehicle AI state "slim" (ai_vehicle_state_slim) makes one (empty name,
// its traffic record as host), gives it "base_vehicle_brain", steps it every
// frame and deletes it after reset_and_clear_machine.
class slim_vehicle_controller : public slim_generic_controller {
 public:
  slim_vehicle_controller(const char* controller_name, entity_base* vehicle, uint32_t controller_depth,
                          slim_generic_controller* root_controller);
  ~slim_vehicle_controller() override;

  slim_generic_controller* create_child_controller() override;
  void update_debug_flags(bool force) override;
  bool is_ready() const override;

  entity_base* owner = nullptr;
  ai_vehicle_record* host = nullptr;  // set by the creator after construction
};

// The AI core's jobs copy the debug bit 0x80 of the main controller's root
// into a strategy or tactics controller before stepping it.
void copy_watched_bit(const slim_generic_controller* main, slim_generic_controller* background);

// The name of an ASG state type, for log texts.
const char* asg_state_type_name(int32_t type);

// The controller name that selects controllers for debugging (empty by
// default, which selects the controllers with an empty name).
void set_debug_controller_name(const char* name);

}  // namespace slim
