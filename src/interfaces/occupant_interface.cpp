/*
 * Tracks who is heading for, sitting in or leaving an owner such as a vehicle, and from that
 * drives its doors, claims, team checks, car combat and ejections. An ordinary owner has numbered
 * seats, each with a reservation; a clown car queues entities in three lists and lets them through
 * one door in turn. The usual path is find_best_seat, reserve_seat, add_occupant, begin_exit,
 * remove_occupant, the doors being worked out again after each change. Seat operations take the
 * occupant lock, after the damage lock where both are needed. People are kept as handles, and one
 * that no longer resolves counts as nobody.
 */
#include "interfaces/occupant_interface.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "anim/als/animation_logic_system.h"
#include "audio/sounds/vehicle_sound.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/base/stub_log.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "script/events/script_event_raise.h"

// The clown doors are a state of the owner's layer 10; an owner without that
// layer, or whose layer lacks the state, keeps its doors as they are.
void request_clown_door_state(entity_base* owner, const char* name) {
  if (owner == nullptr || !owner->is_actor()) return;
  als::animation_logic_system* system = static_cast<actor*>(owner)->get_als();
  if (system == nullptr) return;
  als::state_machine* layer = system->get_layer_state_machine(10);
  if (layer == nullptr) return;
  const uint32_t state_name = compute_string_hash(name);
  const als::state* wanted = layer->find_state(state_name);
  // Nothing is requested when the layer is already in the wanted state, so repeated calls do not
  // ask for the same transition again.
  if (wanted == nullptr || layer->get_current_state() == wanted) return;
  layer->request(state_name, system, false);
}

namespace {

// Holds the occupant lock for one scope. Methods call each other while holding it (remove_occupant
// calls cancel_exit, for one), so the lock must be recursive. Copying is deleted because a copy
// would leave the lock a second time.
struct occupant_lock_scope {
  occupant_lock_scope() { occupant_lock_enter(); }
  ~occupant_lock_scope() { occupant_lock_leave(); }
  occupant_lock_scope(const occupant_lock_scope&) = delete;
  occupant_lock_scope& operator=(const occupant_lock_scope&) = delete;
};

// Zero means no entity. Callers test the resolved pointer rather than the handle, so a seat whose
// occupant no longer exists is free without anyone having cleared it.
entity_base* resolve(uint32_t handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }
uint32_t handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0; }

// The words peek_best_seat reads without the occupant lock (the seats, the
// reservations, the clown-car byte and the seat-marker byte) are written
// whole, through these, and read through them there.
template <class T>
void store_word(T& word, T value) {
  // Relaxed order gives an untorn word and nothing more; the order between a word and the version
  // comes from the release increment in store_seat_word.
  std::atomic_ref<T>(word).store(value, std::memory_order_relaxed);
}
// A change of those words, made through the interface's own store: the
// word first, then the seat version, so a reader that finds the version it
// took before reading has read the words that go with it.
template <class T>
void store_seat_word(occupant_interface* o, T& word, T value) {
  store_word(word, value);
  // The version moves even when the stored value equals the old one. It has 16 bits and wraps from
  // 65535 to 0, so compare two versions for equality only, not for which is newer.
  std::atomic_ref<uint16_t>(o->seat_version).fetch_add(1, std::memory_order_release);
}
template <class T>
T load_word(const T& word) {
  // atomic_ref wants a non-const object, hence the cast; the word is only read.
  return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_relaxed);
}

void erase_all(std::vector<uint32_t>* list, uint32_t handle) {
  if (list == nullptr) return;
  // Removes each copy of the handle: {7, 9, 7} without 7 becomes {9}. Copies can occur, because
  // the clown-car lists are pushed to without a check for duplicates.
  list->erase(std::remove(list->begin(), list->end(), handle), list->end());
}

void set_invulnerable(entity_base* e, bool on) {
  if (damage_interface* d = damage_interface_of(e)) d->set_flags(damage_interface::flag_invulnerable, on);
}

physical_interface* physical_of(entity_base* e) {
  return static_cast<physical_interface*>(entity_get_interface(e, interface_type_physical));
}

// Inside a clown car the occupant is carried, not simulated: flag 0x100 on,
// 0x1 off; out again the other way round.
void set_carried(entity_base* e, bool carried) {
  if (physical_interface* p = physical_of(e)) {
    p->set_bit(0x100, carried);
    p->set_bit(0x1, !carried);
  }
}

vector3d position_of(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

// Reads one row of the world matrix as an axis. Without an entity or a matrix the fallback stands
// in, so callers have a direction to work with even then.
vector3d axis_of(const entity_base* e, int row, const vector3d& fallback) {
  if (e == nullptr || e->world_po == nullptr) return fallback;
  return vector3d(e->world_po->m[row][0], e->world_po->m[row][1], e->world_po->m[row][2]);
}

// Indexed by seat, so this order is the seat numbering. The 0 entry is a seat without a marker:
// the member look-ups reject that name, so has_seat_member is false for it.
const uint32_t* seat_names() {
  static const uint32_t names[occupant_interface::seat_count] = {
      compute_string_hash("AI_DF"), compute_string_hash("AI_PF"),
      compute_string_hash("AI_DR"), compute_string_hash("AI_PR"),
      compute_string_hash("UNDEFINED_TURRET_1_DOOR"), 0};
  return names;
}

}  // namespace

// The traffic AI's driving controls hold no door state: no vehicle has one.
const service_default_declared occupant_control_doors{interfaces_game, "vehicle_control_doors",
                                                      "the driving controls hold no doors"};
const service_default_declared occupant_vehicle_animation{interfaces_game, "play_vehicle_animation",
                                                          "the owner's own layer 10"};
const service_default_declared vehicle_body_sound_stop{interfaces_game, "sound_stop",
                                                       "the sound block's own stop"};

recursive_lock g_occupant_lock{};

// Compares the lock's owner words with this thread's id. The loads give no ordering, so the answer
// is of use only to a thread asking about itself, not for watching another one.
bool occupant_lock_held() {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&g_occupant_lock.owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == recursive_lock_thread_id() &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

// A seat out of range gives 0, the same name the member look-ups treat as no member.
uint32_t occupant_seat_member_name(uint32_t seat) { return seat < occupant_interface::seat_count ? seat_names()[seat] : 0; }
uint32_t occupant_clown_door_member_name() {
  static const uint32_t name = compute_string_hash("AI_CD");
  return name;
}

// ---- life ----

occupant_interface::occupant_interface() : entering(nullptr), inside(nullptr), exiting(nullptr) {
  set_up(false);
  car_combat_target = 0;
}

occupant_interface::~occupant_interface() { free_lists(); }

void occupant_interface::post_unmash() {
  constructed = 0;
  owner = nullptr;
  // The pack's words for the three lists are not lists.
  entering = inside = exiting = nullptr;
  set_up(true);
}

void occupant_interface::release_members() {
  // The lists stay null from here until set_up runs again. The clown-car paths use them without a
  // null check, so no seat operation may come in between.
  free_lists();
  owner = nullptr;
  store_seat_word<uint8_t>(this, seat_members, 0);
}

// The cached seat markers describe the old owner's members. Clearing them makes the next
// has_seat_member look them up on the new owner.
entity_base* occupant_interface::set_owner(entity_base* e) {
  // No occupant lock: an owner is given while the interface is made or
  // bound, before any seat operation can reach it, and under the entity
  // link lock, which seat operations take after the occupant lock.
  store_seat_word<uint8_t>(this, seat_members, 0);
  return conglomerate_interface::set_owner(e);
}

void occupant_interface::set_up(bool) {
  // Deletes whatever the three pointers hold, so they must be null or real lists by now. The
  // constructor and post_unmash null them before calling here for that reason.
  free_lists();
  entering = new std::vector<uint32_t>();
  inside = new std::vector<uint32_t>();
  exiting = new std::vector<uint32_t>();
  claims = 0;
  occupant_count = 0;
  eject_kills_occupants = 0;
  door_busy = 0;
  doors_open = 0;
  store_seat_word<uint8_t>(this, clown_car, 0);
  disabled_escape_enabled = 1;
  damage_tolerance = 1.0f;
  store_seat_word<uint8_t>(this, seat_members, 0);
  for (uint32_t i = 0; i < seat_count; ++i) {
    store_seat_word(this, reservations[i], 0u);
    store_seat_word(this, seats[i], 0u);
  }
}

void occupant_interface::free_lists() {
  // Works on the addresses of the members so that each can be set to null. The destructor may run
  // this again after release_members, and deleting null does nothing.
  for (std::vector<uint32_t>** list : {&entering, &inside, &exiting}) {
    if (*list != nullptr) (*list)->clear();
    delete *list;
    *list = nullptr;
  }
}

void occupant_interface::set_clown_car(bool on) { store_seat_word<uint8_t>(this, clown_car, on ? 1 : 0); }

// ---- claims ----

namespace {

// The claim counts' changes, made under the occupant lock by the callers.
void add_claim(occupant_interface* o) {
  // A vehicle owner is told of each change as well, so a claim has to be released under the same
  // owner it was made with, or the two sides no longer match.
  ++o->claims;
  if (o->owner != nullptr && o->owner->is_vehicle()) vehicle_claim(static_cast<vehicle*>(o->owner));
}
void drop_claim(occupant_interface* o) {
  --o->claims;
  if (o->owner != nullptr && o->owner->is_vehicle()) vehicle_release_claim(static_cast<vehicle*>(o->owner));
}

}  // namespace

void occupant_interface::claim() {
  occupant_lock_scope lock;
  add_claim(this);
}

void occupant_interface::release_claim() {
  occupant_lock_scope lock;
  drop_claim(this);
}

// For callers that already hold the occupant lock. Either side may be null: a null from only adds
// a claim, a null to only drops one.
void occupant_interface::move_claim_held(occupant_interface* from, occupant_interface* to) {
  if (from != nullptr) drop_claim(from);
  if (to != nullptr) add_claim(to);
}

void occupant_interface::move_claim(occupant_interface* from, occupant_interface* to) {
  // Both halves happen within one hold of the lock, so another thread that takes it finds the
  // claim on one interface or the other, not on neither.
  occupant_lock_scope lock;
  move_claim_held(from, to);
}

// ---- members of the vehicle ----

namespace {

bool owner_has_member(const entity_base* owner, uint32_t name) {
  if (owner == nullptr || name == 0 || !owner->is_conglomerate()) return false;
  // The look-up answers -2 for no such member. An answer of -1 stands for the owner itself, as
  // member_position shows, and counts as present.
  return static_cast<const conglomerate*>(owner)->find_member_index(name) != -2;
}

bool member_position(const entity_base* owner, uint32_t name, vector3d& out) {
  if (owner == nullptr || name == 0 || !owner->is_conglomerate()) return false;
  const auto* c = static_cast<const conglomerate*>(owner);
  // One look-up answers both whether the member exists and where.
  const int16_t index = c->find_member_index(name);
  if (index == -2) return false;
  if (index == -1) {
    out = position_of(owner);
    return true;
  }
  return c->get_member_abs_position(index, out);
}

}  // namespace

// The caller holds the occupant lock and passes a seat below seat_count; neither is checked here.
// A reservation blocks the seat for everyone, including the entity that made it.
bool occupant_interface::seat_free(uint32_t seat) const {
  return resolve(seats[seat]) == nullptr && resolve(reservations[seat]) == nullptr;
}

bool occupant_interface::is_seat_taken(uint32_t seat) const {
  // An index past the end reads as not taken, which does not mean it can be used.
  if (seat >= seat_count) return false;
  occupant_lock_scope lock;
  return !seat_free(seat);
}

entity_base* occupant_interface::get_actor_in_seat(uint32_t seat) const {
  if (seat >= seat_count) return nullptr;
  occupant_lock_scope lock;
  return resolve(seats[seat]);
}

bool occupant_interface::has_seat_member(uint32_t seat) const {
  // The markers are looked up once per owner and kept as bits, bit s for seat s. The
  // seat_members_known bit tells "looked up, none found" from "not looked up yet". With members
  // for seats 0 and 2, the seat bits are binary 101.
  if ((seat_members & seat_members_known) == 0) {
    const uint32_t* names = seat_names();
    uint8_t found = seat_members_known;
    for (uint32_t s = 0; s < seat_count; ++s)
      if (owner_has_member(owner, names[s])) found |= static_cast<uint8_t>(1u << s);
    // Finding the markers changes no answer (before, they are found under
    // the lock on each ask): the seat version stays.
    store_word(seat_members, found);
  }
  return seat < seat_count && (seat_members & (1u << seat)) != 0;
}

uint32_t occupant_interface::find_best_seat(uint32_t preferred) const {
  occupant_lock_scope lock;
  // A clown car has no limit per seat: seat 0 is the answer however many are inside, as long as
  // its marker member exists. Without that member the ordinary search below runs.
  if (clown_car != 0 && has_seat_member(0)) return 0;
  if (preferred < seat_count && seat_free(preferred) && has_seat_member(preferred)) return preferred;
  // The preferred seat, when it is one of the first three, was just found
  // unusable: it is not asked again.
  for (uint32_t s = 0; s < 3; ++s)
    if (s != preferred && seat_free(s) && has_seat_member(s)) return s;
  // Seat 3 is the last resort. With 0 preferred, 0 and 1 occupied and 2 lacking its member, the
  // loop finds nothing and 3 is returned if it is free and has its member. Higher seats are given
  // only when asked for as the preferred one.
  if (resolve(seats[3]) != nullptr) return no_seat;
  if (resolve(reservations[3]) == nullptr && has_seat_member(3)) return 3;
  return no_seat;
}

uint32_t occupant_interface::peek_best_seat(uint32_t preferred) const {
  // Same tests in the same order as find_best_seat, without the lock; change both together or
  // their answers part. The words are loaded one at a time and may change in between, so the
  // result is a hint that a caller can check against the seat version.
  const uint8_t members = load_word(seat_members);
  // Until the markers are known they are found under the lock, once.
  if ((members & seat_members_known) == 0) return find_best_seat(preferred);
  const auto has = [members](uint32_t s) { return s < seat_count && (members & (1u << s)) != 0; };
  const auto free_now = [this](uint32_t s) {
    return resolve(load_word(seats[s])) == nullptr && resolve(load_word(reservations[s])) == nullptr;
  };
  if (load_word(clown_car) != 0 && has(0)) return 0;
  if (preferred < seat_count && free_now(preferred) && has(preferred)) return preferred;
  for (uint32_t s = 0; s < 3; ++s)
    if (s != preferred && free_now(s) && has(s)) return s;
  if (resolve(load_word(seats[3])) != nullptr) return no_seat;
  if (resolve(load_word(reservations[3])) == nullptr && has(3)) return 3;
  return no_seat;
}

// ---- seat operations ----

void occupant_interface::reserve_seat(entity_base* e, uint32_t seat) {
  if (e == nullptr) return;
  occupant_lock_scope lock;
  // A clown car does not use the seat number, so any value passes. Otherwise it indexes the seat
  // arrays and has to be in range.
  if (clown_car == 0 && seat >= seat_count) return;
  // Nobody is hurt on the way to a seat.
  set_invulnerable(e, true);
  // Starts as the entity's own position, which remains the target when the owner lacks the member:
  // member_position leaves the vector untouched in that case.
  vector3d approach = position_of(e);
  if (clown_car != 0) {
    // Queued before the queue is advanced, so that with an idle door and nobody ahead this entity
    // is itself the head that gets asked.
    entering->push_back(e->handle);
    member_position(owner, occupant_clown_door_member_name(), approach);
    advance_door_queue();
  } else {
    store_seat_word(this, reservations[seat], e->handle);
    member_position(owner, seat_names()[seat], approach);
    interfaces_game().set_ai_flag(e, ai_flag_entering, true);
  }
  // Runs after the reservation is stored, because a live reservation is what makes an ordinary car
  // open its doors.
  update_doors(0);
  interfaces_game().set_target_location(e, 1, &approach);
}

void occupant_interface::add_occupant(entity_base* e, uint32_t seat) {
  if (e == nullptr) return;
  occupant_lock_scope lock;
  if (clown_car == 0 && seat >= seat_count) return;
  if (seat == 0 && owner != nullptr && owner->is_vehicle()) vehicle_hide_driver_member(static_cast<vehicle*>(owner));
  interfaces_game().set_ai_flag(e, ai_flag_inside, true);
  ++occupant_count;
  // Ends what reserve_seat began: the invulnerability, the entering flag, the target location and
  // the reservation or queue entry. It must precede update_doors, which would otherwise still see
  // somebody boarding.
  cancel_reservation(e);
  if (clown_car != 0) {
    inside->push_back(e->handle);
    // Hidden, without collisions and carried while inside; remove_occupant reverses all three.
    e->set_visible(false, false);
    e->enable_collisions(0, 1);
    set_carried(e, true);
    advance_door_queue();
  } else {
    store_seat_word(this, seats[seat], e->handle);
  }
  if (seat == 0 || clown_car != 0) interfaces_game().set_ai_flag(e, ai_flag_passenger, true);
  update_doors(0);
}

void occupant_interface::remove_occupant(entity_base* e, uint32_t seat) {
  if (e == nullptr) return;
  occupant_lock_scope lock;
  // Both cancels come first, so someone taken out halfway through boarding or leaving stays in no
  // queue and keeps no reservation.
  cancel_exit(e);
  cancel_reservation(e);
  interfaces_game().set_ai_flag(e, ai_flag_inside, false);
  if (clown_car != 0) {
    // Each add_occupant pushed one entry and raised the count by one, so the copies found are the
    // additions to undo: listed twice, the count falls by 2. An entity not in the list leaves the
    // count alone.
    const auto n = std::count(inside->begin(), inside->end(), e->handle);
    for (auto i = 0; i < n; ++i) {
      e->set_visible(true, false);
      e->enable_collisions(1, 1);
      set_carried(e, false);
      --occupant_count;
    }
    erase_all(inside, e->handle);
    // Freed before the queue moves on, since advance_door_queue returns at once while the door is
    // busy.
    door_busy = 0;
    advance_door_queue();
  } else if (seat < seat_count && seats[seat] != 0) {
    // The seat is emptied by its number without comparing handles, so the caller must pass the
    // seat this entity really sits in.
    store_seat_word(this, seats[seat], 0u);
    --occupant_count;
  }
  update_doors(0);
}

void occupant_interface::begin_exit(entity_base* e, uint32_t seat) {
  if (e == nullptr) return;
  occupant_lock_scope lock;
  if (clown_car == 0 && seat >= seat_count) return;
  cancel_reservation(e);
  // The occupant keeps the seat, or the place in the inside list, and still counts until
  // remove_occupant. In a clown car the exiting flag waits until the entity heads the queue;
  // elsewhere it is set at once.
  if (clown_car != 0) {
    exiting->push_back(e->handle);
    advance_door_queue();
  } else {
    interfaces_game().set_ai_flag(e, ai_flag_exiting, true);
  }
  update_doors(0);
}

void occupant_interface::cancel_reservation(entity_base* e) {
  if (e == nullptr) return;
  occupant_lock_scope lock;
  // Done whether or not the entity held a reservation, so each path through here, remove_occupant
  // included, ends its invulnerability.
  set_invulnerable(e, false);
  if (clown_car != 0) {
    erase_all(entering, e->handle);
  } else {
    for (uint32_t& r : reservations)
      if (r == e->handle) store_seat_word(this, r, 0u);
  }
  interfaces_game().set_ai_flag(e, ai_flag_entering, false);
  interfaces_game().set_target_location(e, 1, nullptr);
}

void occupant_interface::cancel_exit(entity_base* e) {
  if (e == nullptr) return;
  occupant_lock_scope lock;
  if (clown_car != 0) erase_all(exiting, e->handle);
  interfaces_game().set_ai_flag(e, ai_flag_exiting, false);
}

// ---- doors ----

void occupant_interface::update_doors(uint8_t force) {
  // Doors open when forced, when a clown car's door is busy, or when an ordinary car has a live
  // reservation. Failing those, an ordinary car's doors are open exactly when seat 0 is empty:
  // with a driver and nobody boarding they close.
  occupant_lock_scope lock;
  const bool loading = clown_car != 0;
  bool open = force != 0;
  if (loading) {
    open = open || door_busy != 0;
  } else {
    for (uint32_t i = 0; i < seat_count && !open; ++i) open = resolve(reservations[i]) != nullptr;
  }
  if (!open) {
    // Raised on each update that finds no reason to open, not just the first, so listeners must
    // bear repeats.
    if (owner != nullptr && event_registry_ready()) raise_event(event_id::VEHICLE_LOADING_DONE, owner->handle);
    // Without anyone boarding a car stands ready to be entered unless it
    // has a driver.
    if (!loading) open = resolve(seats[0]) == nullptr;
  }
  const uint8_t now = open ? 1 : 0;
  bool changed;
  if (owner != nullptr && owner->is_vehicle()) {
    int32_t before = interfaces_game().vehicle_control_doors(owner, open);
    // A vehicle without its control object: what the last update decided.
    if (before < 0) before = doors_open;
    changed = before != now;
  } else {
    changed = !(force == 0 && open);
  }
  // Stored only after the comparison, which may need the previous value.
  doors_open = now;
  if (loading && changed && owner != nullptr)
    interfaces_game().play_vehicle_animation(owner, open ? "OPEN_CLOWN_DOORS" : "CLOSE_CLOWN_DOORS");
}

void occupant_interface::advance_door_queue() {
  occupant_lock_scope lock;
  if (door_busy != 0) return;
  // Those leaving go first.
  for (std::vector<uint32_t>* queue : {exiting, entering}) {
    while (!queue->empty()) {
      entity_base* head = resolve(queue->front());
      // Handles that no longer resolve are dropped until a live head turns up. With a dead entry
      // and then 5 in exiting, and 9 in entering, the dead one is erased, 5 is flagged and 9
      // waits.
      if (head == nullptr) {
        queue->erase(queue->begin());
        continue;
      }
      interfaces_game().set_ai_flag(head, queue == exiting ? ai_flag_exiting : ai_flag_entering, true);
      // The head stays in its queue either way. If it refuses, the door remains idle and the next
      // call asks it again; if it accepts, nobody else is let through until door_busy is cleared,
      // as remove_occupant does.
      if (interfaces_game().behaviour_accepts_door(head)) door_busy = 1;
      return;
    }
  }
}

// ---- teams ----

bool occupant_interface::accepts_team(int32_t team) const {
  occupant_lock_scope lock;
  // An empty vehicle accepts any team, and an entity without a team may join any occupants.
  if (occupant_count <= 0 || team == no_team) return true;
  for (uint32_t h : seats) {
    entity_base* e = resolve(h);
    if (e == nullptr || !interfaces_game().has_ai(e)) continue;
    const int32_t t = interfaces_game().ai_team(e);
    if (t == no_team) continue;
    // One disliked occupant is enough to refuse. The question is whether the newcomer's team likes
    // the occupant's, not the reverse, and occupants of team 3 are not asked about.
    if (t != 3 && !interfaces_game().team_likes(team, t)) return false;
  }
  return true;
}

bool occupant_interface::has_hated_occupant(int32_t team) const {
  occupant_lock_scope lock;
  if (occupant_count <= 0 || team == no_team) return false;
  for (uint32_t h : seats) {
    entity_base* e = resolve(h);
    if (e == nullptr || !interfaces_game().has_ai(e)) continue;
    const int32_t t = interfaces_game().ai_team(e);
    // Not the reverse of accepts_team: an occupant's team that is neither liked nor hated can
    // cause a refusal there, yet is not reported here.
    if (t != no_team && interfaces_game().team_hates(team, t)) return true;
  }
  return false;
}

// ---- car combat ----

namespace {

// Tells the target twice, by a named event and by a script library event that carries the car's
// handle, 0 when there is no car.
void tell_car_combat(entity_base* target, entity_base* car, bool engaged) {
  if (target == nullptr) return;
  static const uint32_t engaged_name = compute_string_hash("CAR_COMBAT_ENGAGED");
  static const uint32_t disengaged_name = compute_string_hash("CAR_COMBAT_DISENGAGED");
  target->raise_event(engaged ? engaged_name : disengaged_name);
  if (engaged)
    raise_script_library_event<brisc_sle_EXTENDED_CAR_COMBAT_ENGAGED_t>(target->handle, {handle_of(car)});
  else
    raise_script_library_event<brisc_sle_EXTENDED_CAR_COMBAT_DISENGAGED_t>(target->handle, {handle_of(car)});
}

}  // namespace

void occupant_interface::set_car_combat_target(entity_base* e, bool on) {
  occupant_lock_scope lock;
  if (on && e != nullptr) {
    // Setting the current target again sends no events.
    if (e->handle == car_combat_target) return;
    // The old target lets go before the new one hears of it.
    tell_car_combat(resolve(car_combat_target), owner, false);
    tell_car_combat(e, owner, true);
    car_combat_target = e->handle;
    return;
  }
  // Reached when switching off or when given no entity: the current target is let go, whoever was
  // passed in.
  tell_car_combat(resolve(car_combat_target), owner, false);
  car_combat_target = 0;
}

// ---- alignment, ejection and killing ----

void occupant_interface::align_occupants() {
  occupant_lock_scope lock;
  for (uint32_t h : seats)
    if (entity_base* e = resolve(h)) interfaces_game().sync_align(e, owner);
}

bool occupant_interface::make_occupants_run_away(bool check_tilt) {
  occupant_lock_scope lock;
  // False means nobody was asked to leave, because escape is disabled or the owner is tilted too
  // far. True comes back even when there was nobody inside.
  if (disabled_escape_enabled == 0) return false;
  if (check_tilt && owner != nullptr && occupant_vehicle_tilt_degrees(owner) > occupant_flee_max_tilt_degrees)
    return false;
  if (clown_car != 0) {
    if (inside == nullptr) return true;
    // A copy: each removal edits the list.
    const std::vector<uint32_t> queue = *inside;
    for (uint32_t h : queue) {
      entity_base* e = resolve(h);
      if (e == nullptr) {
        // The entity is gone, so remove_occupant cannot do this and the count is corrected by
        // hand. If the copy holds a dead handle twice, the first pass erases both and subtracts 2,
        // and the second finds none and subtracts 0.
        const auto n = std::count(inside->begin(), inside->end(), h);
        erase_all(inside, h);
        occupant_count -= int32_t(n);
        continue;
      }
      interfaces_game().leave_vehicle(e, owner);
      remove_occupant(e, clown_door_seat);
    }
    return true;
  }
  for (uint32_t i = 0; i < seat_count; ++i) {
    entity_base* e = resolve(seats[i]);
    if (e == nullptr) continue;
    interfaces_game().leave_vehicle(e, owner);
    remove_occupant(e, i);
  }
  return true;
}

float occupant_vehicle_tilt_degrees(const entity_base* vehicle) {
  if (vehicle == nullptr || vehicle->world_po == nullptr) return 0.0f;
  // The axis of a tumbling body drifts a little off unit length: its dot
  // with up can pass 1 either way, where the arc cosine has no answer.
  float c = vehicle->world_po->m[1][1];
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  // The cosine is the upward part of the body's own up axis: 1 gives 0 degrees, 0 gives 90 and -1,
  // upside down, gives 180.
  return std::acos(c) * degrees_per_float_pi_radian;
}

void occupant_interface::kill_all_occupants() {
  // The damage lock ranks before the seat lock (a vehicle destroyed in a
  // death empties its seats under the damage lock).
  damage_lock_scope damage_lock;
  occupant_lock_scope lock;
  for (uint32_t i = 0; i < seat_count; ++i) {
    if (entity_base* e = resolve(seats[i])) {
      interfaces_game().leave_vehicle(e, owner);
      if (damage_interface* d = damage_interface_of(e)) {
        // Saved before the points are zeroed: it becomes the damage in the death record and
        // decides whether there is a death at all. With 40 points the record says 40 and on_death
        // runs; with 0 it does not.
        const int32_t before = d->hit_points.current;
        damage_info death;
        death.position = position_of(e);
        const vector3d z = axis_of(e, 2, vector3d(0.0f, 0.0f, 1.0f));
        death.direction = vector3d(-z.x, -z.y, -z.z);
        death.damage_kind = 2;
        death.damage = before;
        d->hit_points.set(0);
        if (before >= 1) d->on_death(death);
        d->overkill.set(0);
      }
    }
    store_seat_word(this, seats[i], 0u);
    store_seat_word(this, reservations[i], 0u);
  }
}

void occupant_interface::eject_occupant(entity_base* e, uint32_t seat_code) {
  if (e == nullptr || resolve(e->handle) == nullptr) return;
  // The ejection's hit takes the damage lock: before the seat lock.
  damage_lock_scope damage_lock;
  occupant_lock_scope lock;
  entity_base* car = owner;

  interfaces_game().leave_vehicle(e, car);
  // Ends the invulnerability by way of cancel_reservation, so it has to come before both the hit
  // and the grace period set at the end.
  remove_occupant(e, seat_code);
  if (car != nullptr) interfaces_game().remove_collision_ignorance(car, e);

  // Needed for ordinary seats as well, where remove_occupant does not touch collisions or the
  // physical flags.
  e->enable_collisions(1, 1);
  set_carried(e, false);
  e->set_parent_rel(nullptr);
  interfaces_game().orient_to(e, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), false);

  damage_interface* d = damage_interface_of(e);
  // Without a damage interface the entity is still out of the car, but takes no hit and gets no
  // grace.
  if (d == nullptr) return;
  const vector3d direction = occupant_eject_direction(car, seat_code);
  const int32_t damage = occupant_eject_damage(*d, eject_kills_occupants != 0);
  const quat3_record reaction(4, 0.0f);
  d->receive_damage(nullptr, nullptr, damage, 0.0f, 8, 3, &reaction, &reaction, position_of(e), direction, 0,
                    string_hash(), direction, damage_zone_none, 0, nullptr, 0);

  // A short grace so the landing does not hurt again at once.
  const bool running = d->invulnerability_timer > 0.0f;
  // A sixth of a second, replacing whatever time was left. Whether a timer was running is read
  // before this line, as afterwards it would be true in any case; the flag is set only if none
  // was.
  d->invulnerability_timer = 0.16666667f;
  if (!running) d->flags |= damage_interface::flag_invulnerable;
}

void occupant_interface::eject_all_occupants() {
  // Same lock order as in eject_occupant, which takes both locks again inside, so both have to be
  // re-entrant.
  damage_lock_scope damage_lock;
  occupant_lock_scope lock;
  if (clown_car != 0) {
    // Each ejection takes its entry out of the list; the dead are dropped.
    while (!inside->empty()) {
      const uint32_t h = inside->front();
      entity_base* e = resolve(h);
      if (e == nullptr) {
        inside->erase(inside->begin());
        continue;
      }
      eject_occupant(e, clown_door_seat);
      // Guarantees that the loop moves on: the handle is out of the list whatever the ejection did
      // with it.
      erase_all(inside, h);
    }
    return;
  }
  for (uint32_t i = 0; i < seat_count; ++i)
    if (entity_base* e = resolve(seats[i])) eject_occupant(e, i);
}

vector3d occupant_eject_direction(const entity_base* car, uint32_t seat_code) {
  const vector3d a = axis_of(car, 0, vector3d(1.0f, 0.0f, 0.0f));
  const vector3d c = axis_of(car, 2, vector3d(0.0f, 0.0f, 1.0f));
  // For a car with unrotated axes, seat 1 gives (1, 0, 0), seat 2 (-1, 0, 0), seat 3 (0, 0, -1),
  // and seat 0 or an unlisted code (0, 0, 1). The clown door picks a random direction in the plane
  // of those two axes.
  switch (seat_code) {
    case 1: return a;
    case 2: return vector3d(-a.x, -a.y, -a.z);
    case 3: return vector3d(-c.x, -c.y, -c.z);
    case occupant_interface::clown_door_seat: {
      const float s = random_range(-1.0f, 1.0f);
      const float t = random_range(-1.0f, 1.0f);
      vector3d d(s * c.x + t * a.x, s * c.y + t * a.y, s * c.z + t * a.z);
      const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // Scaled to unit length: with unrotated axes, s = 0.3 and t = 0.4 give length 0.5 and the
      // direction (0.8, 0, 0.6). A zero vector is returned as it is, to avoid dividing by zero.
      if (len > 0.0f) d = vector3d(d.x / len, d.y / len, d.z / len);
      return d;
    }
    default: return c;
  }
}

int32_t occupant_eject_damage(const damage_interface& d, bool kills) {
  // A killing ejection deals the hit points plus the overkill, so 100 and 25 make 125; an ordinary
  // one deals 1.
  return kills ? d.hit_points.current + d.overkill.current : 1;
}

// ---- lookups ----

occupant_interface* occupant_interface_of(const entity_base* e) {
  return static_cast<occupant_interface*>(entity_get_interface(e, interface_type_occupant));
}

occupant_interface* create_occupant_interface_on_demand(entity_base* e) {
  // An interface made by this factory already has empty seats and its three lists allocated,
  // through set_up in the constructor.
  return static_cast<occupant_interface*>(interface_table_get_or_create(
      e, interface_type_occupant, []() -> generic_interface* { return new occupant_interface(); }));
}
