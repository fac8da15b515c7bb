#pragma once
// Short, self-contained actions an actor runs beside its state machine (play
// an animation, wait for an animation signal, pick something up or put it
// down, handle a weapon, hit a switch) and the behaviour module of kind 0
// that queues and advances them.
//
// Whoever wants an actor to do such a thing makes a nugget, hands it to the
// actor's processor and keeps its id to cancel it by. The processor starts
// it at once, updates it every AI frame until it answers exactly 1 and then
// stops it; an owned nugget (the default) is deleted after its stop.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/framework/actor_core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "resources/mash/mash_vector.h"

class actor;
class manip_obj_interface;
class std_carry_inode;
struct ai_core;

// ---- the nuggets --------------------------------------------------------------------------------

// What an action acts on: a carried or to-be-carried actor's carry module,
// or a manipulable object.
struct ai_action_target {
  std_carry_inode* carry = nullptr;
  manip_obj_interface* object = nullptr;
};

// The base of every action. A nugget is born suspended: it may stand in a
// queue whose frame walk runs on another thread before its start has run,
// and only the processor's resume, after the start, lets the walk reach it.
// One made with `owned` cleared stays with its maker, who must take it off
// the processor before deleting it.
class ai_action_nugget {
 public:
  // An empty id is replaced by a unique "AUTO_ACTION_ID_<n>" (n counts from
  // 1 over the whole process).
  ai_action_nugget(ai_core* owner, string_hash id);
  virtual ~ai_action_nugget();
  ai_action_nugget(const ai_action_nugget&) = delete;
  ai_action_nugget& operator=(const ai_action_nugget&) = delete;

  // One AI frame; exactly 1 means finished.
  virtual int32_t update(float dt) = 0;
  virtual void start() { active = 1; }
  // Ends a run: interrupted is false when the action finished by itself,
  // true when it was cancelled or its module went.
  virtual void stop(bool interrupted) { active = 0; }
  virtual void resume() { suspended = 0; }
  virtual void suspend() { suspended = 1; }

  virtual uint32_t get_class_hash() const = 0;
  // Gives the action its target; each class keeps what it acts on.
  virtual void set_target(const ai_action_target& target) {}

  // The actor of the owning core (null without one).
  actor* get_actor() const;

  // Nuggets alive in the process (made and not yet deleted), for the
  // ownership checks of their makers' tests.
  static uint32_t live_count();

  string_hash id;
  ai_core* owner;
  uint32_t suspended = 1;  // non-zero: the processor passes it over
  uint8_t active = 0;      // started and not yet stopped
  uint8_t owned = 1;       // the processor deletes it once stopped
};

// The carry actions (pick up an actor or an object, put an object down) are
// the civilian AI's (ai/civilian/carry/carry_actions.h).

// ---- the action processor (kind 0) --------------------------------------------------------------

// The queue is a mash vector of nugget pointers on the heap, made when the
// first action arrives and freed (the pointer null again) when the last one
// leaves; it grows to (count rounded down to 8) + 8 places when full. A
// loaded module carries no queue: its words are pack bytes until
// post_unmash. Every queue access holds `queue_lock`, but for wants_frame's
// look at the pointer alone (written whole, never to an empty queue).
class ai_action_processor_inode : public info_node {
  MASH_CLASS_GLUE(ai_action_processor_inode, "ai_action_processor_inode", info_node)

 public:
  using action_queue = mash_vector<ai_action_nugget*>;

  ai_action_processor_inode() : queue(nullptr), unused_word(0), queue_lock() {}
  explicit ai_action_processor_inode(mash_in_place_t t) : info_node(t) {}
  // Stops (interrupted) every action of its own core still queued.
  ~ai_action_processor_inode() override;
  // The base's, then a fresh lock and no queue.
  void post_unmash() override;
  // Every action of its own core stopped (interrupted), then the base's.
  void release_members() override;

  // Under the lock: the queue holds at least one action.
  bool is_busy();
  // Under the lock: a queued action has that id.
  bool has_action(string_hash id);
  // Under the lock: the action itself is queued.
  bool holds(const ai_action_nugget* action);
  // The queued actions, oldest first (a copy taken under the lock).
  std::vector<ai_action_nugget*> queued();

  // Appends the action (null, or one already queued, is refused), then
  // starts and resumes it outside the lock and writes its id to *out_id
  // (when given).
  void add_action(string_hash* out_id, ai_action_nugget* action);
  // Takes the first queued action with that id off the queue, stops it with
  // the flag and deletes it when it is owned; false when none has the id.
  bool cancel_action(const string_hash* id, bool interrupted);
  // The same for every queued action of that core.
  void remove_owner_actions(const ai_core* core, bool interrupted);
  void remove_actions_of(const ai_core* core, bool interrupted) { remove_owner_actions(core, interrupted); }
  // The common removal step: the action at that place leaves the queue (the
  // queue freed when it is the last), is stopped with the flag and, when
  // owned, deleted. Answers the place of the action that now stands there.
  uint32_t remove_action(uint32_t position, bool interrupted);

  // It stands in the frame pass, which asks it for a frame only while
  // actions are queued (asked without the lock).
  bool registers_for_pass(uint32_t pass) const override { return pass == 0; }
  bool wants_frame(uint32_t pass) const override;
  // Updates every action that is not suspended, in queue order; one that
  // answers 1 leaves the queue, is stopped and, when owned, deleted.
  void frame_advance(float dt) override;

  action_queue* queue;        // 48: null while no action is queued
  uint32_t unused_word;       // 52: kept with the record; nothing reads it
  recursive_lock queue_lock;  // 56
};
static_assert(offsetof(ai_action_processor_inode, queue) == 48);
static_assert(offsetof(ai_action_processor_inode, unused_word) == 52);
static_assert(offsetof(ai_action_processor_inode, queue_lock) == 56);
static_assert(sizeof(ai_action_processor_inode) == 72);

// Binds the module class to the class registry (world start-up).
void bind_action_processor_mash_classes();
