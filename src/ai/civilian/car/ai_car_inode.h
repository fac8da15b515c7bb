#pragma once
// The behaviour module that lets an AI actor use a car (module kind 7): the
// car taken and the seat in it, whether the actor sits inside, a pending car
// request for the car states, and an incremental search for the nearest
// usable car among the vehicles traffic drives. Cars are kept as entity
// handles, so a car removed from the world simply stops resolving.
//
// Locks: the seats' process-wide occupant lock first, then the module's
// car_lock, then the collision lock or the evil car list's lock.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/ai_world_services.h"
#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
class occupant_interface;
class vehicle;
struct ai_core;

// What the car module asks of a vehicle is part of ai_world.

class ai_car_inode : public info_node {
  MASH_CLASS_GLUE(ai_car_inode, "ai_car_inode", info_node)

 public:
  // Its kind among an ai_core's modules.
  static constexpr uint32_t module_kind = 7;
  static constexpr uint32_t no_seat = 6;

  // A module made at run time: nothing taken, no seat. It is not counted
  // among the live car modules until a reset counts it.
  ai_car_inode();
  // A loaded module: only the class table is written.
  explicit ai_car_inode(mash_in_place_t t) : info_node(t) {}
  // release_all, then the base's.
  ~ai_car_inode() override;

  // The base's, a fresh car_lock, then reset.
  void post_unmash() override;
  // release_all, then the base's.
  void release_members() override;

  bool registers_for_pass(uint32_t pass) const override { return pass == 0; }
  // Only in the frame pass; while a car is taken, the actor sits inside or
  // a search runs.
  bool wants_frame(uint32_t pass) const override;
  // The stray-actor check, one search step, and a lost car released.
  void frame_advance(float dt) override;
  // Clears the request, the search, the car and the seat, stores entity 0
  // as "current_car" and, once per module, counts it among the live car
  // modules (under the collision lock).
  void reset() override;

  // ---- the search ----
  // False while a search runs; else the car held is released and the search
  // starts at the first vehicle of the live vehicle list.
  bool start_car_search();
  bool begin_car_search() { return start_car_search(); }
  // Removes the candidate's claim and clears the search (end: always; stop:
  // only while one runs).
  void finish_car_search();
  void stop_car_search();
  void end_car_search() { finish_car_search(); }
  void drop_car_search() { stop_car_search(); }
  bool search_running() const { return search_cursor != 0; }
  // One frame's step of a running search: the next two live vehicles.
  void search_step();
  // The step for the cursor and candidate just read under car_lock; true
  // when it may have changed the car held (the search ended, or started
  // over).
  bool search_step_from(entity_handle cursor, entity_handle candidate);

  // ---- taking, boarding and leaving ----
  // Releases what is held; then, for a usable car, takes it with the seat
  // reserved (and claimed unless the actor is a civilian).
  bool take_car(entity_base* car_entity, uint32_t wanted_seat, bool force);
  // take_car's taking, for a car already found usable under the locks, with
  // its occupant interface (or null) at hand, by a module that holds no car
  // and is not inside one.
  void take_usable_car(entity_base* car_entity, occupant_interface* seats, uint32_t wanted_seat);
  // Leaves the car (announced) and gives it back.
  void release_car();
  // Boards or leaves `car`; nothing when `inside` already has the value.
  void set_inside_car(bool now_inside, bool announce);
  void set_in_car(bool now_inside, bool announce) { set_inside_car(now_inside, announce); }
  // The search cleared, out of the car, the car released and, for a counted
  // module, the live count lowered (the last frees the evil car list).
  void release_all();

  // ---- queries ----
  // The entity of the chosen car; null without one or when the handle is
  // stale.
  entity_base* get_car_entity() const;
  // The world position of the seat's marker on the car, else the actor's.
  vector3d& get_seat_position(vector3d& out) const;
  // The seat's exit point: its exit member in world space, else the actor's
  // position.
  vector3d car_exit_point() const;
  bool car_is_usable(entity_base* candidate, uint32_t from_seat, uint32_t* out_seat, bool force) const;
  // car_is_usable's checks after the car is seen in view, with the car's
  // occupant interface (or null) already at hand; `peek` reads the seats
  // without the occupant lock (occupant_interface::peek_best_seat).
  bool seats_usable(entity_base* candidate, occupant_interface* seats, uint32_t from_seat, bool force,
                    bool peek) const;
  // The same for a candidate already known to be a vehicle or not; a peek
  // from seat 0 may keep in `free_seat_seen` (a word of the searches' view
  // of the cars) that the seats had a free one, under their seat version.
  bool seats_usable_as(entity_base* candidate, bool is_vehicle, occupant_interface* seats, uint32_t from_seat,
                       bool force, bool peek, uint32_t* free_seat_seen = nullptr) const;
  void set_car_stopped_purpose(uint32_t ignored = 0);
  bool car_is_parked() const;
  bool car_has_stopped() const;
  bool car_state_is_one() const;
  bool car_is_disabled() const;
  void set_driving(bool on);
  bool car_has_combat_rider() const;
  bool car_has_rider() const { return car_has_combat_rider(); }
  bool force_car_shooting_set() const;

  // ---- layout after the info_node fields ----
  matrix4x4 saved_transform;  // 48: the actor's local transform when it got in
  union {
    uint32_t car_state;    // 112: 0 none, 1 get in, 2 placed inside, 3 get out
    uint32_t car_request;  // the same word, as the default transition reads it
  };
  entity_handle search_cursor;  // 116: the next live vehicle to look at; 0 = no search
  union {
    entity_handle search_candidate;  // 120: the nearest usable car found so far (claimed)
    entity_handle search_best;
  };
  entity_handle car;             // 124: the car taken; 0 none
  uint32_t seat;                 // 128: 0-5 (0 the driver's), 6 none
  uint32_t unused_132;           // 132
  recursive_lock car_lock;       // 136
  uint32_t unused_152;           // 152
  union {
    uint8_t inside;  // 156: the actor sits in `car`
    uint8_t in_car;
  };
  uint8_t counted;   // 157: this module is among the live car modules
  uint8_t pad_158[2];
  int32_t index_word;  // 160: -1 after a reset
};
static_assert(offsetof(ai_car_inode, saved_transform) == 48);
static_assert(offsetof(ai_car_inode, car_state) == 112);
static_assert(offsetof(ai_car_inode, search_cursor) == 116);
static_assert(offsetof(ai_car_inode, search_candidate) == 120);
static_assert(offsetof(ai_car_inode, car) == 124);
static_assert(offsetof(ai_car_inode, seat) == 128);
static_assert(offsetof(ai_car_inode, car_lock) == 136);
static_assert(offsetof(ai_car_inode, inside) == 156);
static_assert(offsetof(ai_car_inode, index_word) == 160);

// The car module of a core, or null (null core, none, or a module of another
// class in that kind).
ai_car_inode* ai_car_of(const ai_core* core);

// Scripted placement: see the module's comments in the source. Both take the
// occupant lock, then the module's lock.
bool ai_force_enter_car(ai_car_inode* module, entity_handle car_handle, uint32_t seat, bool at_once);
bool ai_force_exit_car(ai_car_inode* module, bool animated);
// An actor whose car module says it sits in a vehicle leaves it at once,
// unanimated (one that dies, is blown up or is taken into a fighter's sync
// move); any other is left as it is.
void ai_force_out_of_car(const ai_core* core);

// Process-wide counters of the AI's use of cars.
struct ai_car_counters {
  int32_t live_modules;  // counted modules (changed under the collision lock)
  int32_t searching;     // modules with a search running
  int32_t cars_taken;    // cars held by car modules
  int32_t in_cars;       // actors sitting in cars
};
ai_car_counters ai_car_counts();

// Binds the module class to the class registry (world start-up).
void bind_ai_car_mash_classes();
