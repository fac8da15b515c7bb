#pragma once
// occupant_interface (interface type 16, "occupant", owner level 4): the seat
// map of a vehicle. Six seats (0 the driver's) with a reservation each for
// whoever is on the way to it, the count of characters inside, whom the car
// fights, and the vehicle-wide rules for its occupants. In clown-car mode the
// occupants are bound to no seat: they queue through the door one at a time.
//
// Every operation runs under one global recursive occupant lock. Handles
// that no longer resolve are skipped and cleared where they are met.

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "interfaces/base/conglomerate_interface.h"
#include "interfaces/base/team_numbers.h"
#include "resources/classes/mash_class_glue.h"

class entity_base;
class vehicle;

// What the seats need of the AI, the behaviour scripts, the animation system
// and the script events above them is part of interfaces_game
// (interfaces/base/interfaces_game.h).

// The global recursive lock every seat operation takes. The damage lock
// ranks before it: a seat operation that hurts its occupants takes the
// damage lock first, as a vehicle destroyed in a death already holds it.
// Entered and left in line: the car searches take it on most of their
// steps, around a few counter changes.
extern recursive_lock g_occupant_lock;
inline void occupant_lock_enter() { recursive_lock_enter(&g_occupant_lock); }
inline void occupant_lock_leave() { recursive_lock_release(&g_occupant_lock); }
// True when the calling thread holds it.
bool occupant_lock_held();

class occupant_interface : public conglomerate_interface {
  MASH_CLASS_GLUE(occupant_interface, "occupant_interface", conglomerate_interface)

 public:
  static constexpr uint32_t seat_count = 6;
  static constexpr uint32_t no_seat = 6;
  static constexpr uint32_t clown_door_seat = 5;  // the eject code through the clown-car door
  static constexpr int32_t no_team = static_cast<int32_t>(::no_team);

  static constexpr uint32_t ai_flag_entering = 965;
  static constexpr uint32_t ai_flag_exiting = 966;
  static constexpr uint32_t ai_flag_inside = 967;
  static constexpr uint32_t ai_flag_passenger = 1016;

  occupant_interface();
  // Loaded in place: nothing is touched.
  explicit occupant_interface(mash_in_place_t t) : conglomerate_interface(t) {}
  ~occupant_interface() override;

  void post_unmash() override;
  void release_members() override;
  // A new owner has its own seat markers: the ones found for the old one
  // are forgotten.
  entity_base* set_owner(entity_base* e) override;

  const char* get_name() const override { return "occupant"; }
  uint32_t get_type_id() const override { return interface_type_occupant; }

  // ---- claims ----
  void claim();
  void release_claim();
  // One holder's claim moved from `from`'s seats to `to`'s (either may be
  // null): the release, then the claim, in one section of the occupant lock.
  static void move_claim(occupant_interface* from, occupant_interface* to);
  // The same for a caller already inside the occupant lock.
  static void move_claim_held(occupant_interface* from, occupant_interface* to);

  // ---- seats (seat numbers outside 0-5 do nothing or answer none) ----
  void reserve_seat(entity_base* e, uint32_t seat);
  void add_occupant(entity_base* e, uint32_t seat);
  void remove_occupant(entity_base* e, uint32_t seat);
  void begin_exit(entity_base* e, uint32_t seat);
  void cancel_reservation(entity_base* e);
  void cancel_exit(entity_base* e);
  // Seat 0-3, or no_seat.
  uint32_t find_best_seat(uint32_t preferred) const;
  // find_best_seat's answer read without the occupant lock: the seats as
  // they stand, which a seat operation on another thread may change at any
  // moment (an actor moving from its reservation into the seat can even
  // look gone for an instant). For the AI's car searches, which look at
  // many cars each frame and check the car they act on again under the
  // lock. The first read of a car's seat markers still takes the lock.
  uint32_t peek_best_seat(uint32_t preferred) const;
  // The seat version as it stands now; a reader takes it before it reads
  // the seats.
  uint16_t seat_version_now() const {
    return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(seat_version)).load(std::memory_order_acquire);
  }
  // Seat codes 0-5, 5 through the clown-car door.
  void eject_occupant(entity_base* e, uint32_t seat_code);
  void eject_all_occupants();
  void kill_all_occupants();
  void align_occupants();
  // The occupants flee the car (interfaces_game().leave_vehicle each) and
  // leave its seats, or its clown-car list through the door; entries whose
  // entity has gone are dropped. False, and nobody told, when the occupants
  // may not leave, or with check_tilt when the owner is tilted more than 30
  // degrees (they would climb out upside down).
  bool make_occupants_run_away(bool check_tilt);
  // Whether the seat or its reservation holds a live entity; false outside 0-5.
  bool is_seat_taken(uint32_t seat) const;
  // The live entity in the seat; null when free or outside 0-5.
  entity_base* get_actor_in_seat(uint32_t seat) const;
  bool is_occupied() const { return occupant_count > 0; }

  // ---- teams ----
  bool accepts_team(int32_t team) const;
  // True when a seated occupant with an AI has a team other than none that
  // the given team hates.
  bool has_hated_occupant(int32_t team) const;

  // ---- car combat ----
  void set_car_combat_target(entity_base* e, bool on);

  // ---- the doors ----
  // After every seat operation: whether the doors stand open. In clown-car
  // mode ("loading") open while forced or while someone holds the door; in
  // seat mode open while forced or someone is on the way to a seat, else
  // open only without a driver. Whenever nobody is loading the owner hears
  // VEHICLE_LOADING_DONE. A change plays the clown-door animation.
  void update_doors(uint8_t force);
  // Clown-car mode: who takes the door next.
  void advance_door_queue();

  // ---- settings (the script functions) ----
  void set_clown_car(bool on);
  void set_disabled_escape_enabled(bool on) { disabled_escape_enabled = on ? 1 : 0; }
  void set_eject_kills_occupants(bool on) { eject_kills_occupants = on ? 1 : 0; }
  void set_damage_tolerance_percentage(float percent) { damage_tolerance = percent * 0.01f; }

  // ---- layout (generic_interface: table 0, constructed 4, owner 8) ----
  uint32_t reservations[seat_count];  // 12
  uint32_t seats[seat_count];         // 36
  int32_t claims;                     // 60
  int32_t occupant_count;             // 64
  uint32_t car_combat_target;         // 68
  uint8_t disabled_escape_enabled;    // 72
  uint8_t eject_kills_occupants;      // 73
  // 74: moves on (wrapping) after every change of the words peek_best_seat
  // reads (the seats, the reservations, the clown-car byte, the seat markers
  // forgotten), so that what a reader learned of them can be known to stand. A
  // holder's entity going away changes no word: it only ever frees a seat.
  uint16_t seat_version;
  float damage_tolerance;             // 76: the fraction of damage occupants accept
  uint8_t clown_car;                  // 80
  uint8_t door_busy;                  // 81
  uint8_t doors_open;                 // 82: what the last door update decided
  // 83: which seat markers the owner has (bit n for seat n), valid while
  // seat_members_known is set. A vehicle's members come with its image and
  // never change while it lives, and every AI car search asks for them on
  // each candidate, so they are looked up once per owner. Filled under the
  // occupant lock.
  mutable uint8_t seat_members;
  std::vector<uint32_t>* entering;    // 84: clown-car queue, handles
  std::vector<uint32_t>* inside;      // 88: clown-car occupants, handles
  std::vector<uint32_t>* exiting;     // 92: clown-car queue, handles

 private:
  static constexpr uint8_t seat_members_known = 0x80;

  void set_up(bool loaded);
  void free_lists();
  bool seat_free(uint32_t seat) const;
  // Whether the owner has the seat's marker; the caller holds the occupant
  // lock.
  bool has_seat_member(uint32_t seat) const;
};
static_assert(offsetof(occupant_interface, reservations) == 12);
static_assert(offsetof(occupant_interface, seats) == 36);
static_assert(offsetof(occupant_interface, claims) == 60);
static_assert(offsetof(occupant_interface, car_combat_target) == 68);
static_assert(offsetof(occupant_interface, seat_version) == 74);
static_assert(offsetof(occupant_interface, damage_tolerance) == 76);
static_assert(offsetof(occupant_interface, clown_car) == 80);
static_assert(offsetof(occupant_interface, seat_members) == 83);
static_assert(offsetof(occupant_interface, entering) == 84);
static_assert(sizeof(occupant_interface) == 96);

// The entity's occupant interface, or null.
occupant_interface* occupant_interface_of(const entity_base* e);
// The entity's occupant interface, made with its defaults when it has none.
occupant_interface* create_occupant_interface_on_demand(entity_base* e);

class damage_interface;

// How far the entity's up axis leans from straight up, in degrees (0 to
// 180); 0 without a transform.
float occupant_vehicle_tilt_degrees(const entity_base* vehicle);
inline constexpr float occupant_flee_max_tilt_degrees = 30.0f;

// The push of an ejection by seat code, from the vehicle's first (A) and
// third (C) axes: 1 A, 2 -A, 3 -C, 5 a random mix of C and A (normalised),
// any other C. Without a vehicle A = (1, 0, 0) and C = (0, 0, 1).
vector3d occupant_eject_direction(const entity_base* vehicle, uint32_t seat_code);
// What the ejection's hit asks for: 1, or every hit point and overkill point
// when ejection kills.
int32_t occupant_eject_damage(const damage_interface& d, bool kills);

// The seat member names: "AI_DF", "AI_PF", "AI_DR", "AI_PR",
// "UNDEFINED_TURRET_1_DOOR", and for the clown-car door "AI_CD".
uint32_t occupant_seat_member_name(uint32_t seat);
uint32_t occupant_clown_door_member_name();
