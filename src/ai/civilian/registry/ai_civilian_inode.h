#pragma once
// The civilian module (kind 17): every pedestrian that runs civilian AI has
// one. It puts the civilian into the one process-wide civilian registry that
// street aggressors search for victims, keeps the civilian's victim record
// (free, wandering, in a medical emergency, approached or held by which
// aggressor) and answers whether the civilian may be chosen as a victim.
//
// Locks, in the order they may be taken:
//   an aggressor's own lock  ->  the registry's read side  ->  a civilian's `lock`
//   the registry's write side  ->  the aggressor list's lock
// Aggressors move their cursors only while they hold the registry's read
// side, so the write side alone keeps every cursor still: unregistering
// fixes cursors up under it and never takes an aggressor's own lock (an
// aggressor holding its lock may be waiting for the read side).
//
// The read side is recursive per thread (a search step that ends its scan
// reads again), and a thread that holds the write side may read. A thread
// must never ask for the write side while it reads.
//
// Searches on many threads read at once, each for a whole step, and
// civilians come and go in bursts: the readers count themselves on stripes
// of their own (no count line passed between the searchers), and a writer
// lets in the readers that waited through the last write before it takes
// the write side again, so a run of writes cannot keep the searches out.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "core/locks/striped_rw_lock.h"
#include "core/math/vector3d.h"

class ai_civilian_inode;
class entity_base;

// The victim states of the record.
enum civilian_victim_state : int32_t {
  CIV_FREE = 0,
  CIV_WANDERING = 1,
  CIV_MEDICAL_EMERGENCY = 2,
  CIV_HOSTAGE_APPROACHED = 3,
  CIV_HOSTAGE_HELD = 4,
  CIV_BEAT_UP_APPROACHED = 6,
  CIV_BEATEN = 7,
  CIV_ABDUCTION_APPROACHED = 8,
  CIV_ABDUCTED = 9,
  CIV_HARASSMENT_APPROACHED = 10,
  CIV_HARASSED = 11,
};

// The intrusive list of civilian modules, guarded by a reader-writer lock.
struct civilian_registry {
  ai_civilian_inode* head;
  ai_civilian_inode* tail;
  int32_t count;
  uint32_t pad_;
  // Readers that found a writer inside and wait for it to leave; on a line
  // of its own, touched only while a writer holds the lock or just left.
  alignas(64) uint32_t readers_waiting;
  striped_rw_lock lock;
};
extern civilian_registry ai_civilians;

// The read side's depth on this thread: a nested read must not count in
// again, or a writer that arrived in between would wait on us forever.
inline thread_local uint32_t civilian_registry_read_depth = 0;

// The registry's outermost read on this thread; a reader that finds a
// writer inside counts itself waiting until it is in.
void civilian_registry_lock_read();

// The registry's read side for a scope (recursive on one thread). Written
// out here: a search step takes it for each candidate it looks at, nested
// in the step's own hold, where it is a counter and no more.
struct civilian_registry_read_guard {
  civilian_registry_read_guard() {
    if (civilian_registry_read_depth++ == 0) civilian_registry_lock_read();
  }
  ~civilian_registry_read_guard() {
    if (--civilian_registry_read_depth == 0) ai_civilians.lock.unlock_read();
  }
  civilian_registry_read_guard(const civilian_registry_read_guard&) = delete;
  civilian_registry_read_guard& operator=(const civilian_registry_read_guard&) = delete;
};

// The registry's write side for a scope, taken once the readers that
// waited through the last write are in.
struct civilian_registry_write_guard {
  civilian_registry_write_guard();
  ~civilian_registry_write_guard();
  civilian_registry_write_guard(const civilian_registry_write_guard&) = delete;
  civilian_registry_write_guard& operator=(const civilian_registry_write_guard&) = delete;
};

class ai_civilian_inode : public info_node {
  MASH_CLASS_GLUE(ai_civilian_inode, "ai_civilian_inode", info_node)

 public:
  // A module made at run time: a free record, linked at the registry's tail.
  ai_civilian_inode();
  explicit ai_civilian_inode(mash_in_place_t t) : info_node(t) {}
  // Out of the registry.
  ~ai_civilian_inode() override;

  // The base fix-up; links and lock cleared; linked at the tail; the record
  // cleared.
  void post_unmash() override;
  // Out of the registry, then the base release.
  void release_members() override;
  // Stores the owner and marks its core as civilian.
  void set_owner(ai_core* core) override;

  // Leaves the registry without leaving any aggressor's cursor on the
  // module; a module not linked changes nothing.
  void unregister();

  // May be chosen as a new victim (free or wandering, shown, alive, placed,
  // and not busy with a puppet, carry, standing, wander or car module).
  bool is_available();
  // Available, or already bound to that aggressor.
  bool is_available_to(uint32_t aggressor_handle);
  // In no crime, service or carry (the ped manager asks before taking the
  // civilian out of play).
  bool is_unengaged();

  // Ends whatever victim state the record holds: "MEDICAL_EMERGENCY_EXITED"
  // for an emergency, the beaten mark cleared, the hero's item exchange with
  // the civilian dropped, the record free.
  void release();
  // A placed ped's fresh record: "MEDICAL_EMERGENCY_EXITED" on the entity
  // of the handle for an emergency, its beaten mark cleared, the record
  // free (no aggressor). Unlike release, the hero's item exchange is left
  // alone, and the walking byte is the placement's to set.
  void reset_state(uint32_t owner_handle);
  // The record beaten (7) and the beaten mark set; the aggressor kept.
  void mark_beaten();
  // With a live hospital: "MEDICAL_EMERGENCY_ENTERED" unless already in an
  // emergency, then the emergency bound to the handle. Without one a
  // civilian in any state but free is released instead.
  void enter_medical_emergency(uint32_t handle);
  // The wander state's entry: any other victim state ended first.
  void set_wandering();
  // Writes the record (the aggressor's writers, under this module's lock).
  void set_victim(int32_t state, bool write_aggressor, uint32_t aggressor_handle);

  // The handle of the module's actor, 0 without one.
  uint32_t actor_handle() const;

  ai_civilian_inode* next;        // 48
  ai_civilian_inode* prev;        // 52
  civilian_registry* list;        // 56: null when unlinked
  uint32_t pad_60;
  recursive_lock lock;            // 64: guards the record below
  int32_t victim_state;           // 80
  uint32_t aggressor;             // 84: entity handle, 0 none
  uint8_t resume_wander;          // 88: the ped manager's hand-back
  uint8_t pad_89[7];

 private:
  void clear_record();
  void link_at_tail();
};
static_assert(offsetof(ai_civilian_inode, next) == 48);
static_assert(offsetof(ai_civilian_inode, lock) == 64);
static_assert(offsetof(ai_civilian_inode, victim_state) == 80);
static_assert(offsetof(ai_civilian_inode, resume_wander) == 88);
static_assert(sizeof(ai_civilian_inode) == 96);

// The module as a civilian module, or null (null, or another class).
ai_civilian_inode* as_civilian_module(info_node* m);
// The civilian module of an entity's core, or null.
ai_civilian_inode* civilian_module_of_entity(entity_base* e);

// Hospitals belong to the world; the civilian asks through these (under the
// hospital list's own lock). Without the world there is none.
bool hospital_list_has_hospital();
bool hospital_list_is_near(const vector3d& position, float radius);

// The yes-or-no parameters other modules keep for the civilian AI (int,
// default 0, "not 0"); false for a null module.
bool carry_is_being_web_saved(const info_node* carry);
bool carry_is_scaring_informant(const info_node* carry);
bool carry_is_dropping_informant(const info_node* carry);
bool car_is_force_car_shooting(const info_node* car);
bool puppet_combat_react_in_service(const info_node* puppet);

// Binds the class to the class registry (world start-up).
void bind_civilian_registry_mash_classes();
