#include "ai/civilian/car/ai_car_inode.h"

#include <atomic>
#include <cfloat>
#include <mutex>
#include <vector>

#include "ai/civilian/car/action_ai_vehicles.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "ai/traffic/evil_car_list.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/vehicle_ai.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/mocomp/sync/sync_alignment.h"
#include "core/debug/debug.h"
#include "core/jobs/job_checker.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "resources/params/param_list.h"

namespace {

const uint32_t current_car_key = compute_string_hash("current_car");
const uint32_t force_car_shooting_key = compute_string_hash("force_car_shooting");
constexpr uint32_t physics_in_car_bit = 0x100;
constexpr float forced_update_dt = 0.0001f;

std::atomic<int32_t> g_searching{0};
std::atomic<int32_t> g_cars_taken{0};
std::atomic<int32_t> g_in_cars{0};
int32_t g_live_modules = 0;  // under the collision lock

entity_base* resolve(entity_handle h) { return h != 0 ? entity_base_from_handle(h) : nullptr; }

// A module word read outside its lock (the writers hold it): whole, as
// it stands.
template <class T>
T load_word(const T& word) {
  return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_relaxed);
}

vehicle* as_vehicle(entity_base* e) { return e != nullptr && e->is_vehicle() ? static_cast<vehicle*>(e) : nullptr; }

vector3d position_of(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

float distance2(const vector3d& a, const vector3d& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// The flags the car code reads for a car in view: visible, not suspended.
bool visible_now(const entity_base* e) {
  return (e->flags & entity_base::flag_visible) != 0 && (e->flags2 & entity_base::flags2_suspended) == 0;
}

void remove_interest(entity_base* e) {
  if (occupant_interface* o = e != nullptr ? occupant_interface_of(e) : nullptr) o->release_claim();
}


// The seats' occupant lock, then the module's own: every operation that
// takes the module's lock may reach the seats, so it takes both in this one
// order.
struct car_scope {
  explicit car_scope(recursive_lock* car_lock) : lock(car_lock) {
    occupant_lock_enter();
    recursive_lock_enter(lock);
  }
  ~car_scope() {
    recursive_lock_release(lock);
    occupant_lock_leave();
  }
  car_scope(const car_scope&) = delete;
  car_scope& operator=(const car_scope&) = delete;
  recursive_lock* lock;
};

// The entity a live list entry names: its cached pointer while that still
// resolves to the entry's handle, else looked up again. AI jobs on several
// threads refresh the cache at once, so it is a relaxed atomic word.
// (The look-ups again are kept out of line: the searches call these for
// every car they look at, and almost always the cache stands.)
__attribute__((noinline)) entity_base* entry_entity_again(live_vehicle& v) {
  entity_base* e = resolve(v.handle);
  v.entity.store(e);
  return e;
}
// The cached entity still stands when the handle's slot still holds that very
// object: the handle's generation changes whenever the slot is handed out
// again, so the object it was found as an entity under is still that entity,
// and the kind check of a fresh look-up need not be made again.
inline bool still_names(entity_handle handle, const entity_base* e) {
  return e != nullptr && entity_from_handle(handle) == static_cast<const keld_base*>(e);
}
inline entity_base* entry_entity(live_vehicle& v) {
  entity_base* e = v.entity.load();
  if (__builtin_expect(still_names(v.handle, e), 1)) return e;
  return entry_entity_again(v);
}

// The occupant interface of a live list entry's entity `e` (the entry's
// entity, just resolved): the entry's cached one while the entity's table
// still carries the generation it was found under, else looked up again.
// The generation is read before the lookup: a lookup that races a change of
// the table then keeps the old generation with it and is simply made again
// next time, never the new generation with the old answer.
__attribute__((noinline)) occupant_interface* entry_occupant_again(live_vehicle& v, entity_base* e,
                                                                  uint32_t generation) {
  occupant_interface* seats = occupant_interface_of(e);
  v.occupant.set(generation, seats);
  return seats;
}
inline occupant_interface* entry_occupant(live_vehicle& v, entity_base* e) {
  const uint32_t generation = interface_table_generation(e->interfaces);
  occupant_interface* seats = nullptr;
  if (__builtin_expect(v.occupant.get(generation, seats), 1)) return seats;
  return entry_occupant_again(v, e, generation);
}

// The seats of a car a search step looked at: those its live list entry
// keeps when it has one, else looked up.
__attribute__((always_inline)) inline occupant_interface* seats_of(live_vehicle* entry, entity_base* e) {
  if (e == nullptr) return nullptr;
  return entry != nullptr ? entry_occupant(*entry, e) : occupant_interface_of(e);
}

// The first checks of car_is_usable, which need no seats: an animated car
// in view.
bool car_in_view(entity_base* candidate) {
  return candidate != nullptr && ai_world().has_animation(candidate) && visible_now(candidate);
}

// ---- the frame pass's view of the live cars ----
// Every running search looks at two or three of the same few cars each
// frame, so what a search reads of a car that a frame pass does not change
// (where it stands, whether it is animated and shown, whether it is a
// vehicle) is read once per pass for all of them. The view belongs to the
// module pass it was made in (module_pass_serial, odd exactly while a pass
// is open, never the same for two passes): the first search of a pass makes
// it, and each later pass makes it again, so a car that moved, showed or hid
// between passes is seen as it is now. Outside a pass (a module stepped on
// its own) the searches read the cars themselves.
//
// An entry stands only for the live list entry at its own index with the
// same handle, and only while that handle still names the entity it read: a
// vehicle that left the list or came into it, or one destroyed, in the pass
// is read afresh. The car a search ends on is checked again, in full and
// under the locks, before it is taken.
//
// Of the seats the view keeps only that the car had a free one, with the
// seat version it was seen under, for the seats the car had when the view
// was made: any change of a seat or a reservation moves the version on, so
// a seat taken in the pass is seen by the very next search. That a car had
// no free seat is never kept: a holder's entity that goes away frees its
// seat without a change of the seats' words.
struct car_view_entry {
  entity_handle handle;
  entity_base* entity;
  vector3d position;
  bool in_view;     // animated and shown
  bool is_vehicle;
  occupant_interface* seats;  // the car's seats, and the generation of its
  uint32_t seats_generation;  // interface table they were found under
};
// free_seat_stamp | the seat version: a free seat was seen under that
// version; 0 nothing known. Searches on several threads write it (relaxed),
// so each has a cache line of its own, apart from the entries they only read.
struct alignas(64) free_seat_word {
  uint32_t word;
};
constexpr uint32_t free_seat_stamp = 0x10000u;
// Every search step of every worker reads the view's words, so they keep to
// cache lines of their own: the counters beside them change as cars are
// taken.
struct alignas(64) car_view {
  // The pass the entries were made in; 0 none. Published after the entries.
  std::atomic<uint32_t> serial{0};
  std::mutex making;
  std::vector<car_view_entry> entries;
  std::vector<free_seat_word> free_seat_seen;  // by entry
};
car_view g_car_view;

// The view of the open pass, made now if this is its first search; null
// outside a pass, and while another search is making it.
std::vector<car_view_entry>* pass_car_view() {
  const uint32_t pass = module_pass_serial();
  if ((pass & 1u) == 0) return nullptr;
  if (__builtin_expect(g_car_view.serial.load(std::memory_order_acquire) != pass, 0)) {
    // A search that finds another making the view does not wait for it (a
    // module job would sleep in the lock): it reads the cars itself.
    std::unique_lock<std::mutex> hold(g_car_view.making, std::try_to_lock);
    if (!hold.owns_lock()) return nullptr;
    if (g_car_view.serial.load(std::memory_order_relaxed) != pass) {
      std::vector<car_view_entry>& view = g_car_view.entries;
      view.clear();
      g_car_view.free_seat_seen.assign(g_live_vehicle_list.size(), free_seat_word{0});
      for (live_vehicle& v : g_live_vehicle_list) {
        entity_base* e = entry_entity(v);
        car_view_entry seen{v.handle, e, vector3d(0.0f, 0.0f, 0.0f), false, false, nullptr, 0};
        if (e != nullptr) {
          seen.position = position_of(e);
          seen.in_view = car_in_view(e);
          seen.is_vehicle = e->is_vehicle();
          seen.seats_generation = interface_table_generation(e->interfaces);
          seen.seats = entry_occupant(v, e);
        }
        view.push_back(seen);
      }
      // The entries change hands through the serial alone, which a thread
      // checker does not take for synchronisation.
      jq_checker::happens_before(&g_car_view);
      g_car_view.serial.store(pass, std::memory_order_release);
    }
  }
  jq_checker::happens_after(&g_car_view);
  return &g_car_view.entries;
}

// The view's entry for the live list entry at `index`, while it still stands
// for that entry and its entity lives; else null.
inline car_view_entry* view_entry(std::vector<car_view_entry>* view, size_t index, entity_handle handle) {
  if (view == nullptr || index >= view->size()) return nullptr;
  car_view_entry& seen = (*view)[index];
  return seen.handle == handle && still_names(handle, seen.entity) ? &seen : nullptr;
}

// What a search step reads of a car it looks at: through the view's entry
// when there is one, else from the car itself.
struct car_look {
  entity_base* entity;
  car_view_entry* seen;
  size_t index;  // the view entry's (and the live list entry's) index, with `seen`
  // The car's seats (those of its live list `entry` when it came from one)
  // and in `free_seat_seen` where the view keeps what it saw of them, when
  // they are the seats it was made with, else null. While the entity's
  // table still carries the generation the view found them under, they are
  // the view's: a generation names one state of one table, so any look-up
  // made under it, the entry's cached one too, gives the same interface.
  occupant_interface* seats(live_vehicle* entry, uint32_t*& free_seat_seen) const {
    if (seen != nullptr && interface_table_generation(entity->interfaces) == seen->seats_generation) {
      free_seat_seen = &g_car_view.free_seat_seen[index].word;
      return seen->seats;
    }
    free_seat_seen = nullptr;
    return seats_of(entry, entity);
  }
  vector3d position() const { return seen != nullptr ? seen->position : position_of(entity); }
  bool in_view() const { return seen != nullptr ? seen->in_view : car_in_view(entity); }
  bool is_vehicle() const { return seen != nullptr ? seen->is_vehicle : entity->is_vehicle(); }
};

void play_base_state(actor* a, const char* state) {
  als_inode* als = a != nullptr ? ai_core_als_of(a->get_ai_core()) : nullptr;
  if (als == nullptr) return;
  als->request_state(string_hash(state), 0, 0, false, false, 0);
  als::als_force_update(als->get_system(), forced_update_dt, true);
}

}  // namespace

ai_car_counters ai_car_counts() {
  recursive_lock_guard hold(&collision_lock);
  return {g_live_modules, g_searching.load(), g_cars_taken.load(), g_in_cars.load()};
}

ai_car_inode::ai_car_inode()
    : saved_transform(),
      car_state(0),
      search_cursor(0),
      search_candidate(0),
      car(0),
      seat(no_seat),
      unused_132(0),
      car_lock(),
      unused_152(0),
      inside(0),
      counted(0),
      pad_158{},
      index_word(-1) {
  saved_transform.set_identity();
}

ai_car_inode::~ai_car_inode() { release_all(); }

void ai_car_inode::post_unmash() {
  info_node::post_unmash();
  car_lock = recursive_lock{};
  // A loaded module's byte is pack data: it was never counted.
  counted = 0;
  reset();
}

void ai_car_inode::release_members() {
  release_all();
  info_node::release_members();
}

void ai_car_inode::reset() {
  {
    recursive_lock_guard hold(&collision_lock);
    // Counted once, however often the module is reset, so that release_all
    // takes back exactly what was given.
    if (counted == 0) {
      counted = 1;
      ++g_live_modules;
    }
  }
  car_state = 0;
  search_cursor = 0;
  search_candidate = 0;
  car = 0;
  inside = 0;
  seat = no_seat;
  index_word = -1;
  params().set_entity(current_car_key, 0);
}

bool ai_car_inode::wants_frame(uint32_t pass) const {
  if (pass != 0) return false;
  // The search first: it is what most car modules are doing.
  return search_cursor != 0 || car != 0 || inside != 0;
}

entity_base* ai_car_inode::get_car_entity() const { return resolve(car); }

// ---- the search ----

bool ai_car_inode::start_car_search() {
  car_scope hold(&car_lock);
  if (search_cursor != 0) return false;
  release_car();
  search_candidate = 0;
  search_cursor = g_live_vehicle_list.empty() ? 0 : g_live_vehicle_list.front().handle;
  if (search_cursor != 0) ++g_searching;
  return true;
}

void ai_car_inode::finish_car_search() {
  car_scope hold(&car_lock);
  remove_interest(resolve(search_candidate));
  if (search_cursor != 0) --g_searching;
  search_cursor = 0;
  search_candidate = 0;
}

void ai_car_inode::stop_car_search() {
  car_scope hold(&car_lock);
  if (search_cursor != 0) finish_car_search();
}

namespace {

// The team a module's seats are asked for: its core's, else none.
inline uint32_t team_of(const ai_core* core) { return core != nullptr ? core->team : occupant_interface::no_team; }

// seats_usable_as for the team of the module's actor (team_of its core).
__attribute__((always_inline)) inline bool seats_usable_for(uint32_t team, entity_base* candidate, bool is_vehicle,
                                                           occupant_interface* seats, uint32_t from_seat, bool force,
                                                           bool peek, uint32_t* free_seat_seen) {
  constexpr uint32_t no_seat = ai_car_inode::no_seat;
  if (is_vehicle) {
    if (!ai_world().available_to(static_cast<vehicle*>(candidate), force, team, from_seat)) return false;
  } else if (seats == nullptr || !seats->accepts_team(static_cast<int32_t>(team))) {
    return false;
  }
  if (seats == nullptr) return false;
  if (!peek) return seats->find_best_seat(from_seat) < no_seat;
  if (free_seat_seen == nullptr || from_seat != 0) return seats->peek_best_seat(from_seat) < no_seat;
  // The version is taken before the seats are read: a change meanwhile
  // leaves what is kept under the old version, which no later read matches.
  const uint32_t now = free_seat_stamp | seats->seat_version_now();
  std::atomic_ref<uint32_t> seen(*free_seat_seen);
  if (seen.load(std::memory_order_relaxed) == now) return true;
  if (seats->peek_best_seat(0) >= no_seat) return false;
  seen.store(now, std::memory_order_relaxed);
  return true;
}

}  // namespace

// Inline here: every car a search step looks at comes through it.
__attribute__((always_inline)) inline bool ai_car_inode::seats_usable(entity_base* candidate, occupant_interface* seats,
                                                                     uint32_t from_seat, bool force,
                                                                     bool peek) const {
  return seats_usable_as(candidate, candidate != nullptr && candidate->is_vehicle(), seats, from_seat, force, peek);
}

__attribute__((always_inline)) inline bool ai_car_inode::seats_usable_as(entity_base* candidate, bool is_vehicle,
                                                                        occupant_interface* seats, uint32_t from_seat,
                                                                        bool force, bool peek,
                                                                        uint32_t* free_seat_seen) const {
  return seats_usable_for(team_of(get_owner()), candidate, is_vehicle, seats, from_seat, force, peek, free_seat_seen);
}

bool ai_car_inode::car_is_usable(entity_base* candidate, uint32_t from_seat, uint32_t* out_seat, bool force) const {
  if (!car_in_view(candidate) ||
      !seats_usable(candidate, occupant_interface_of(candidate), from_seat, force, false))
    return false;
  if (out_seat != nullptr) *out_seat = from_seat;
  return true;
}

bool ai_car_inode::search_step_from(entity_handle cursor, entity_handle candidate) {
  std::vector<live_vehicle>& list = g_live_vehicle_list;
  if (list.empty()) {
    stop_car_search();
    return false;
  }
  if (cursor == 0) return false;
  // The actor's place and team, for every car the step asks about. The
  // place is read first: the reads it takes (the actor, its motion) then
  // overlap the walk below rather than wait for its end.
  const ai_core* const core = get_owner();
  const actor* const self = core != nullptr ? core->get_actor() : nullptr;
  vector3d here(0.0f, 0.0f, 0.0f);
  if (self != nullptr) self->get_abs_position(here);
  const uint32_t team = team_of(core);
  // The cursor's entry and, passed on the way there, the candidate's (whose
  // cached seats then serve its check).
  // Once the candidate's first entry is passed, only the cursor is looked for.
  live_vehicle* candidate_entry = nullptr;
  auto at = list.begin();
  for (; at != list.end() && at->handle != cursor; ++at)
    if (at->handle == candidate) {
      candidate_entry = &*at;
      for (++at; at != list.end() && at->handle != cursor;) ++at;
      break;
    }
  bool started_over = false;
  if (at == list.end()) {
    // The cursor's vehicle left traffic: start over from the first.
    stop_car_search();
    start_car_search();
    started_over = true;
    candidate_entry = nullptr;
    recursive_lock_guard hold(&car_lock);
    cursor = search_cursor;
    candidate = search_candidate;
    if (cursor == 0) return true;
    at = list.begin();
    // Starting over may have let a car go, and the actor with it.
    if (self != nullptr) self->get_abs_position(here);
  }
  // The nearest usable car of the two entries and the candidate, strictly.
  // An entry no nearer than the best so far cannot win, so its seats are
  // not asked. The seats are read without the occupant lock (peeked): the
  // step only moves its claim on what it sees, and the car the search ends
  // on is checked again under the lock before it is taken.
  //
  // Within a module pass the cars' places and looks come from the pass's
  // view; the seats are always read as they are now.
  std::vector<car_view_entry>* view = pass_car_view();
  const auto look_at = [&](live_vehicle& entry) -> car_look {
    const size_t index = static_cast<size_t>(&entry - list.data());
    car_view_entry* seen = view_entry(view, index, entry.handle);
    return {seen != nullptr ? seen->entity : entry_entity(entry), seen, index};
  };
  const car_look held_look =
      candidate_entry != nullptr ? look_at(*candidate_entry) : car_look{resolve(candidate), nullptr, 0};
  entity_base* const held = held_look.entity;
  entity_base* best = held;
  live_vehicle* best_entry = candidate_entry;
  entity_handle best_handle = candidate;
  float best_d = FLT_MAX;
  // The seats found for the held car and for the best, once asked for.
  bool held_seats_known = false;
  occupant_interface* held_seats = nullptr;
  occupant_interface* best_seats = nullptr;
  if (held != nullptr && held_look.in_view()) {
    uint32_t* free_seat_seen = nullptr;
    held_seats = held_look.seats(candidate_entry, free_seat_seen);
    held_seats_known = true;
    if (seats_usable_for(team, held, held_look.is_vehicle(), held_seats, 0, false, true, free_seat_seen))
      best_d = distance2(held_look.position(), here);
  }
  uint32_t looked = 0;
  for (; at != list.end() && looked < 2; ++at, ++looked) {
    const car_look seen = look_at(*at);
    entity_base* v = seen.entity;
    if (v == nullptr) continue;
    const float d = distance2(seen.position(), here);
    if (!(d < best_d) || !seen.in_view()) continue;
    uint32_t* free_seat_seen = nullptr;
    occupant_interface* seats = seen.seats(&*at, free_seat_seen);
    if (!seats_usable_for(team, v, seen.is_vehicle(), seats, 0, false, true, free_seat_seen)) continue;
    best_d = d;
    best = v;
    best_entry = &*at;
    best_handle = at->handle;
    best_seats = seats;
  }
  const entity_handle next = at != list.end() ? at->handle : 0;
  const bool claim_moves = best_handle != candidate;
  if (!claim_moves && next != 0) {
    recursive_lock_guard hold(&car_lock);
    // Unless someone else changed the search meanwhile: then its own
    // result stands and this step's is dropped.
    if (search_cursor == cursor && search_candidate == candidate) search_cursor = next;
    return started_over;
  }
  car_scope hold(&car_lock);
  if (search_cursor != cursor || search_candidate != candidate) return started_over;
  if (claim_moves) {
    // The claim moves between the seats the step found (the occupant lock
    // guards the seats, not which interface a car has, so asking again
    // here would tell nothing new); the held car's only while it still
    // lives, and asked for now when the step did not ask.
    entity_base* was = still_names(candidate, held) ? held : resolve(candidate);
    occupant_interface* const from =
        was == held && held_seats_known ? held_seats : seats_of(was == held ? candidate_entry : nullptr, was);
    search_candidate = best_handle;
    occupant_interface::move_claim_held(from, best_seats);
  }
  search_cursor = next;
  if (next != 0) return started_over;
  // The cursor ran off the list's end: the search is over. The counter was
  // raised for a running search; keep it in step.
  //
  // What finish_car_search and take_car would each look up again is
  // looked up once, under the locks held from here to the end: the car
  // found and its seats, through its entry when it came from one.
  search_cursor = 1;
  entity_base* found = still_names(search_candidate, best) ? best : resolve(search_candidate);
  occupant_interface* found_seats = seats_of(found == best ? best_entry : nullptr, found);
  if (found_seats != nullptr) found_seats->release_claim();
  --g_searching;
  search_cursor = 0;
  search_candidate = 0;
  const bool usable = car_in_view(found) && seats_usable(found, found_seats, 0, false, false);
  if (usable && car == 0 && inside == 0) {
    take_usable_car(found, found_seats, 0);
  } else if (usable) {
    // Something is held still: take_car lets it go and asks again.
    take_car(found, 0, false);
  } else {
    set_inside_car(false, true);
    release_car();
  }
  return true;
}

void ai_car_inode::frame_advance(float) {
  // Every module of the pass runs this in its own job, and the seats'
  // occupant lock is process-wide: held across the whole step it would let
  // only one car module of the frame run at a time. So the step reads its
  // fields under car_lock alone, looks at the cars with no module lock held
  // (the seat reads take the occupant lock for themselves, briefly), and
  // takes both locks, in their order, only to change claims or seats.
  //
  // The fields are read once, and without the lock, as wants_frame reads
  // them: each is one word, and whatever the step does with one is checked
  // under the lock before anything changes (the cursor and the candidate
  // before the search moves on, the car before it is let go), so a step
  // that raced a change is dropped, as one read just before the change
  // would be. Only the stray-actor check needs two words together: it asks
  // again under the lock, and reads the rest there too. The car held is
  // read again only after a step that may have changed it (a search that
  // ended or started over; a stray actor put out).
  bool stray = false;
  entity_handle cursor = load_word(search_cursor), candidate = load_word(search_candidate), held = load_word(car);
  if (load_word(inside) != 0 && load_word(car_state) == 0) {
    recursive_lock_guard hold(&car_lock);
    // An actor left inside by a state that is not a car state is put out.
    if (inside != 0 && car_state == 0) {
      const ai_core* core = get_owner();
      stray = core == nullptr || (core->flags & ai_core_flags::inside_car) == 0;
    }
    cursor = search_cursor;
    candidate = search_candidate;
    held = car;
  }
  bool car_may_have_changed = false;
  if (stray) {
    ai_force_exit_car(this, false);
    // Leaving raises events, whose handlers may do anything to the module.
    recursive_lock_guard hold(&car_lock);
    candidate = search_candidate;
    car_may_have_changed = true;
  }
  if (cursor != 0) car_may_have_changed |= search_step_from(cursor, candidate);
  if (car_may_have_changed) held = load_word(car);
  if (held != 0 && resolve(held) == nullptr) {
    car_scope hold(&car_lock);
    if (car == held) release_car();
  }
}

void ai_car_inode::search_step() {
  if (g_live_vehicle_list.empty()) {
    stop_car_search();
    return;
  }
  entity_handle cursor = 0, candidate = 0;
  {
    recursive_lock_guard hold(&car_lock);
    cursor = search_cursor;
    candidate = search_candidate;
  }
  search_step_from(cursor, candidate);
}

// ---- taking, boarding and leaving ----

bool ai_car_inode::take_car(entity_base* car_entity, uint32_t wanted_seat, bool force) {
  car_scope hold(&car_lock);
  if (search_cursor != 0) finish_car_search();
  release_car();
  if (!car_in_view(car_entity)) return false;
  occupant_interface* seats = occupant_interface_of(car_entity);
  if (!seats_usable(car_entity, seats, wanted_seat, force, false)) return false;
  take_usable_car(car_entity, seats, wanted_seat);
  return true;
}

void ai_car_inode::take_usable_car(entity_base* car_entity, occupant_interface* seats, uint32_t wanted_seat) {
  car_scope hold(&car_lock);
  car = car_entity->handle;
  seat = wanted_seat;
  ++g_cars_taken;
  action_ai_vehicles_add(car);
  actor* self = get_actor();
  if (seats != nullptr && self != nullptr) seats->reserve_seat(self, wanted_seat);
  const ai_core* core = get_owner();
  if (core == nullptr || !core->is_civilian()) {
    if (seats != nullptr) seats->claim();
  }
}

void ai_car_inode::release_car() {
  car_scope hold(&car_lock);
  set_inside_car(false, true);
  if (entity_base* e = resolve(car)) {
    occupant_interface* seats = occupant_interface_of(e);
    if (seats != nullptr && get_actor() != nullptr) seats->cancel_reservation(get_actor());
    const ai_core* core = get_owner();
    if (core == nullptr || !core->is_civilian()) remove_interest(e);
  }
  if (car != 0) {
    --g_cars_taken;
    action_ai_vehicles_remove(car);
  }
  car = 0;
  seat = no_seat;
}

void ai_car_inode::set_inside_car(bool now_inside, bool announce) {
  car_scope hold(&car_lock);
  if ((inside != 0) == now_inside) return;
  actor* self = get_actor();
  entity_base* e = resolve(car);
  if (e == nullptr || self == nullptr) {
    // Nothing to board: only the way out is taken.
    inside = 0;
    if (now_inside) return;
  } else {
    inside = now_inside ? 1 : 0;
    if (occupant_interface* seats = occupant_interface_of(e)) {
      if (now_inside)
        seats->add_occupant(self, seat);
      else
        seats->remove_occupant(self, seat);
      vehicle_ai* brain = vehicle_ai_of(e);
      if (brain != nullptr && seats->occupant_count <= 0) traffic_vehicle_set_purpose(brain, vehicle_purpose_stop);
    }
    if (now_inside)
      ++g_in_cars;
    else
      --g_in_cars;
  }
  if (self == nullptr) return;
  physical_interface* physics = find_physical_interface(self);
  if (now_inside) {
    if (e->is_actor()) static_cast<actor*>(e)->add_collision_ignorance(self->handle);
    self->enable_collisions(0, 1);
    params().set_entity(current_car_key, e->handle);
    if (announce) self->raise_event(event_id::AI_GET_IN_CAR_FINISHED);
    if (physics != nullptr) physics->set_bit(physics_in_car_bit, true);
    if (self->local_po != nullptr) saved_transform = *self->local_po;
  } else {
    if (e != nullptr && e->is_actor()) static_cast<actor*>(e)->remove_collision_ignorance(self->handle);
    self->enable_collisions(1, 1);
    params().set_entity(current_car_key, 0);
    if (announce) self->raise_event(event_id::AI_GET_OUT_OF_CAR_FINISHED);
    if (physics != nullptr) physics->set_bit(physics_in_car_bit, false);
    if (e == nullptr || self->parent == e) self->set_parent_rel(nullptr);
  }
  if (physics != nullptr) physics->set_physics_enabled(!now_inside);
  update_evil_car_list(e);
}

void ai_car_inode::release_all() {
  {
    car_scope hold(&car_lock);
    if (search_cursor != 0) finish_car_search();
    set_inside_car(false, true);
    release_car();
  }
  recursive_lock_guard hold(&collision_lock);
  // Only a module that was counted lowers the count: a module made at run
  // time and never reset, or one released twice, leaves it alone.
  if (counted == 0) return;
  counted = 0;
  if (--g_live_modules == 0) evil_car_list_clear();
}

// ---- queries ----

vector3d& ai_car_inode::get_seat_position(vector3d& out) const {
  entity_base* e = resolve(car);
  if (e != nullptr && e->is_conglomerate()) {
    const auto* c = static_cast<const conglomerate*>(e);
    const int16_t member = c->find_member_index(occupant_seat_member_name(seat));
    if (member >= 0 && c->get_member_abs_position(member, out)) return out;
  }
  out = position_of(get_actor());
  return out;
}

vector3d ai_car_inode::car_exit_point() const {
  vector3d p(0.0f, 0.0f, 0.0f);
  return get_seat_position(p);
}

void ai_car_inode::set_car_stopped_purpose(uint32_t) {
  if (vehicle_ai* brain = vehicle_ai_of(as_vehicle(resolve(car)))) traffic_vehicle_set_purpose(brain, vehicle_purpose_stop);
}

bool ai_car_inode::car_is_parked() const {
  vehicle* v = as_vehicle(resolve(car));
  if (v == nullptr) return true;
  const vehicle_ai* brain = vehicle_ai_of(v);
  if (brain == nullptr || brain->record == nullptr) return false;
  return brain->record->held != 0 || brain->record->purpose == vehicle_purpose_stop;
}

bool ai_car_inode::car_has_stopped() const {
  vehicle* v = as_vehicle(resolve(car));
  if (v == nullptr) return true;
  if (!car_is_parked()) return false;
  const vector3d vel = ai_world().velocity(v);
  return vel.x * vel.x + vel.z * vel.z < 0.25f;
}

bool ai_car_inode::car_state_is_one() const {
  entity_base* e = resolve(car);
  if (e == nullptr) return true;
  vehicle* v = as_vehicle(e);
  return v != nullptr && ai_world().state_word(v) == 1;
}

bool ai_car_inode::car_is_disabled() const {
  vehicle* v = as_vehicle(resolve(car));
  return v != nullptr && ai_world().condition(v) == 1;
}

void ai_car_inode::set_driving(bool on) {
  vehicle_ai* brain = vehicle_ai_of(as_vehicle(resolve(car)));
  if (brain == nullptr || brain->record == nullptr) return;
  traffic_vehicle_set_purpose(brain, on ? vehicle_purpose_wander : vehicle_purpose_stop);
  recursive_lock_guard hold(&collision_lock);
  brain->set_vehicle_flags(on ? 7u : 0u);
  brain->record->max_speed = on ? 20.0f : 10.0f;
}

bool ai_car_inode::car_has_combat_rider() const {
  entity_base* e = resolve(car);
  const occupant_interface* seats = e != nullptr ? occupant_interface_of(e) : nullptr;
  return seats != nullptr && resolve(seats->car_combat_target) != nullptr;
}

bool ai_car_inode::force_car_shooting_set() const { return params().get_int(force_car_shooting_key, 0, nullptr) != 0; }

ai_car_inode* ai_car_of(const ai_core* core) {
  if (core == nullptr) return nullptr;
  info_node* m = core->get_inode(ai_car_inode::module_kind);
  return m != nullptr && m->is_a(ai_car_inode::mash_class_hash) ? static_cast<ai_car_inode*>(m) : nullptr;
}

// ---- scripted placement ----

bool ai_force_enter_car(ai_car_inode* m, entity_handle car_handle, uint32_t seat, bool at_once) {
  if (m == nullptr) return false;
  car_scope hold(&m->car_lock);
  entity_base* e = resolve(car_handle);
  if (e == nullptr) return m->inside != 0;
  if (m->inside != 0 && m->car == car_handle) return true;
  occupant_interface* seats = occupant_interface_of(e);
  const uint32_t found = seats != nullptr ? seats->find_best_seat(seat) : ai_car_inode::no_seat;
  if (found >= ai_car_inode::no_seat) return m->inside != 0;
  actor* self = m->get_actor();
  if (ai_core* core = m->get_owner()) core->stop_locomotion();
  if (m->inside != 0) {
    m->set_inside_car(false, true);
    m->release_car();
  }
  if (!m->take_car(e, found, true)) return m->inside != 0;
  if (!at_once) {
    m->car_state = 1;
    return m->inside != 0;
  }
  entity_base* occupant = seats->get_actor_in_seat(found);
  if (occupant != nullptr && occupant != self && occupant->is_actor()) {
    if (ai_car_inode* other = ai_car_of(static_cast<actor*>(occupant)->get_ai_core())) ai_force_exit_car(other, false);
  }
  if (self != nullptr) {
    play_base_state(self, "Drive_Car");
    als_sync_align_to_entity(e, true, true, self, false, false, 1.0f, 1.0f, -1.0f);
    self->set_parent_rel(e);
  }
  m->set_inside_car(true, true);
  if (self != nullptr) self->request_region_update();
  m->car_state = 2;
  return true;
}

void ai_force_out_of_car(const ai_core* core) {
  if (ai_car_inode* car = ai_car_of(core); car != nullptr && car->in_car != 0) ai_force_exit_car(car, false);
}

bool ai_force_exit_car(ai_car_inode* m, bool animated) {
  if (m == nullptr) return false;
  car_scope hold(&m->car_lock);
  if (m->inside == 0) {
    m->car_state = 0;
    return true;
  }
  if (ai_core* core = m->get_owner()) core->stop_locomotion();
  if (animated) {
    m->car_state = 3;
    return false;
  }
  actor* self = m->get_actor();
  if (self != nullptr) {
    self->set_parent_rel(nullptr);
    play_base_state(self, "Idle_Walk_Run");
    const vector3d from = position_of(self);
    vector3d to = vector3d_add(m->car_exit_point(), vector3d(0.0f, 1.0f, 0.0f));
    line_info line(from, to);
    if (line.check_collision(local_collision::entfilter_reject_all(),
                             local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)))
      to = vector3d_add(line.hit_position, line.hit_normal);
    line.remove_from_check_list();
    self->set_abs_position(to);
    if (standing_interface* standing = find_standing_interface(self)) standing->manage_standing(0.01f, true, -1.0f);
    self->request_region_update();
  }
  m->set_inside_car(false, true);
  m->release_car();
  m->car_state = 0;
  return true;
}

void bind_ai_car_mash_classes() { mash_bind_class<ai_car_inode>(); }
