/*
 * Drives a vehicle's seats through real cars and actors and checks what they leave behind: seat
 * and reservation words, flags, hit points, raised events and door state. The fixture swaps in a
 * service table whose entries write to a log, so a test can compare the order in which the AI and
 * the animation system were told things. Riders carry their AI team in the low byte of their id,
 * which the replaced team services read back. Later parts check an interface built over raw bytes,
 * the door decision as a table of cases, and the clown-door states on a real animation layer.
 */
#include "interfaces/occupant_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "anim/als/frame/als_actor_test_support.h"
#include "anim/als/machine/als_state_machine.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "script/events/brisc_library_parameter_event.h"

namespace {

// What the seats told the AI and the animation system.
struct hook_log {
  // Entries in call order: "a +965" or "a -965" for an AI flag set or cleared, "a leaves" for a
  // flight from the car, and the bare animation name for the doors.
  std::vector<std::string> calls;
  bool accepts_door = true;
};
// The service lambdas capture nothing, so they reach the running test's log through this pointer.
// It must be set before any recording service is called.
hook_log* g_hooks = nullptr;
std::map<uint32_t, std::string> g_names;  // by handle
// A handle that was not registered by rider() is logged with an empty name, since the map's
// operator[] inserts one.
std::string name_of(const entity_base* e) { return g_names[e->handle]; }

// Starts from the table installed at the time of the call, so the services not replaced here keep
// their behaviour.
interfaces_game_services recording_hooks() {
  interfaces_game_services s = interfaces_game();
  s.set_ai_flag = [](entity_base* e, uint32_t flag, bool on) {
    g_hooks->calls.push_back(name_of(e) + (on ? " +" : " -") + std::to_string(flag));
  };
  s.set_target_location = [](entity_base*, uint32_t, const vector3d*) {};
  s.behaviour_accepts_door = [](entity_base*) { return g_hooks->accepts_door; };
  s.leave_vehicle = [](entity_base* e, entity_base*) { g_hooks->calls.push_back(name_of(e) + " leaves"); };
  s.play_vehicle_animation = [](entity_base*, const char* name) { g_hooks->calls.push_back(name); };
  s.orient_to = [](entity_base*, const vector3d&, const vector3d&, bool) {};
  s.has_ai = [](entity_base*) { return true; };
  // Gives back the low byte rider() put into the id: an actor made with team 2 answers 2.
  s.ai_team = [](entity_base* e) { return int32_t(e->id & 0xFF); };
  // Hatred runs one way and for one pair: team 1 hates team 2, while team 2 does not hate team 1.
  // Asking in the wrong direction therefore shows up in the team test.
  s.team_hates = [](int32_t team, int32_t other) { return team == 1 && other == 2; };
  s.team_likes = [](int32_t team, int32_t other) { return team == other; };
  return s;
}

// Adds riders and the recording services to the car fixture. Tests get an interface from seats_of,
// act on it, then compare its fields or the log.
class OccupantInterface : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    // The log is in place before the services that write to it are installed.
    g_hooks = &hooks;
    hooks_.emplace(interfaces_game, recording_hooks());
  }
  void TearDown() override {
    // The order undoes SetUp from the top: the actors go while the recording services and their
    // log still stand, and the services go before the pointer to the log is cleared.
    riders.clear();
    g_names.clear();
    hooks_.reset();
    g_hooks = nullptr;
    car_fixture::TearDown();
  }
  // A character with hit points; its id's low byte is its AI team.
  actor* rider(const char* name, uint32_t team = 20, int32_t hit_points = 50) {
    // The low byte of the name's hash is replaced by the team, so two riders with the same name
    // and team share an id. The handle, not the id, tells them apart in the log.
    riders.push_back(std::make_unique<actor>(string_hash((compute_string_hash(name) & ~0xFFu) | team), 0));
    actor* a = riders.back().get();
    g_names[a->handle] = name;
    damage_interface* d = create_damage_interface_on_demand(a);
    d->hit_points.reset(hit_points, 0, 100);
    // The 7 overkill points matter where a hit must take everything: a rider with 40 hit points
    // needs a hit of 47.
    d->overkill.reset(7, 0, 100);
    return a;
  }
  occupant_interface* seats_of(vehicle* v) { return create_occupant_interface_on_demand(v); }
  std::vector<std::string> flags_of(const char* name) const {
    std::vector<std::string> out;
    // The space after the name keeps "a" from matching a longer name that begins with it. Entries
    // such as "a leaves" match too, so the result is not limited to AI flags.
    for (const std::string& c : hooks.calls)
      if (c.rfind(std::string(name) + " ", 0) == 0) out.push_back(c);
    return out;
  }

  hook_log hooks;
  std::optional<scoped_install<interfaces_game_services>> hooks_;
  // Owns the actors in the order they were made, so riders[3] is the fourth one a test asked for.
  std::vector<std::unique_ptr<actor>> riders;
};

TEST_F(OccupantInterface, TheBestSeatIsTheFreeSeatTheCarHasAMemberFor) {
  vehicle* two_seater = load_car_with({{"AI_DF", {-1, 0, 0}}, {"AI_PF", {1, 0, 0}}}, {});
  ASSERT_NE(two_seater, nullptr);
  occupant_interface* seats = seats_of(two_seater);
  // Seat 3 is free but has no marker on this car, so the preference is dropped and the answer is
  // seat 0.
  EXPECT_EQ(seats->find_best_seat(3), 0u) << "no member for seat 3";
  // A reservation alone is enough to take the seat out of the search, before anybody sits in it.
  seats->reserve_seat(rider("a"), 0);
  EXPECT_EQ(seats->find_best_seat(0), 1u);
  seats->add_occupant(rider("b"), 1);
  EXPECT_EQ(seats->find_best_seat(0), occupant_interface::no_seat);

  occupant_interface* four = seats_of(load_car());
  EXPECT_EQ(four->find_best_seat(2), 2u) << "the preferred seat when free";
  for (uint32_t s = 0; s < 3; ++s) four->add_occupant(rider("c"), s);
  EXPECT_EQ(four->find_best_seat(0), 3u);
  four->add_occupant(rider("d"), 3);
  EXPECT_EQ(four->find_best_seat(0), occupant_interface::no_seat);
  // All four seats are still held here, yet the clown car answers 0: neither the preference nor
  // the seats' occupants count in that mode.
  four->set_clown_car(true);
  EXPECT_EQ(four->find_best_seat(2), 0u) << "a clown car always takes the driver's door";
}

TEST_F(OccupantInterface, TheSeatMarkersAreAlwaysThoseOfTheCurrentOwner) {
  vehicle* two_seater = load_car_with({{"AI_DF", {-1, 0, 0}}, {"AI_PF", {1, 0, 0}}}, {});
  // AI_PR is the marker of seat 3, so this car has no driver's, front passenger's or other back
  // seat to offer.
  vehicle* back_only = load_car_with({{"AI_PR", {1, 0, -1}}}, {});
  ASSERT_NE(two_seater, nullptr);
  ASSERT_NE(back_only, nullptr);
  occupant_interface* seats = seats_of(two_seater);
  EXPECT_EQ(seats->find_best_seat(1), 1u);
  // Moved to a car with other markers, the seats answer from that car's.
  seats->set_owner(back_only);
  // Seat 1 existed on the first car and is free, so an answer of 1 would mean the old owner's
  // markers were still in use.
  EXPECT_EQ(seats->find_best_seat(1), 3u);
  seats->set_owner(nullptr);
  // Without an owner there is no marker to find, so every seat is out, though none is taken.
  EXPECT_EQ(seats->find_best_seat(1), occupant_interface::no_seat);
  seats->set_owner(two_seater);
  EXPECT_EQ(seats->find_best_seat(3), 0u);
}

// The look at the seats without the lock answers as the locked one, seat
// by seat, through reservations, occupants, a clown car and a change of
// owner (whose markers are the new car's, found afresh).
TEST_F(OccupantInterface, PeekingAtTheSeatsAnswersAsTheLockedLookUp) {
  vehicle* two_seater = load_car_with({{"AI_DF", {-1, 0, 0}}, {"AI_PF", {1, 0, 0}}}, {});
  vehicle* back_only = load_car_with({{"AI_PR", {1, 0, -1}}}, {});
  vehicle* four_seater = load_car();
  ASSERT_NE(two_seater, nullptr);
  ASSERT_NE(back_only, nullptr);
  ASSERT_NE(four_seater, nullptr);
  occupant_interface* seats = seats_of(four_seater);
  // Compares both look-ups for each preference from 0 to 6. The last is no_seat itself, a
  // preference outside the seats.
  const auto same_answers = [&](const char* state) {
    SCOPED_TRACE(state);
    for (uint32_t preferred = 0; preferred <= occupant_interface::seat_count; ++preferred)
      EXPECT_EQ(seats->peek_best_seat(preferred), seats->find_best_seat(preferred)) << "preferred " << preferred;
  };
  // Before any locked look-up the markers are not known yet.
  EXPECT_EQ(seats->peek_best_seat(2), 2u);
  same_answers("all free");
  actor* a = rider("a");
  seats->reserve_seat(a, 0);
  same_answers("the driver's seat reserved");
  seats->add_occupant(a, 0);
  seats->add_occupant(rider("b"), 1);
  seats->reserve_seat(rider("c"), 2);
  same_answers("two seated, one reserved");
  seats->add_occupant(rider("d"), 3);
  EXPECT_EQ(seats->peek_best_seat(0), occupant_interface::no_seat);
  same_answers("every seat taken");
  // The owner changes but the seat words stay: the rider in seat 3 still holds it on the new car.
  seats->set_owner(back_only);
  EXPECT_EQ(seats->peek_best_seat(1), occupant_interface::no_seat) << "seat 3 is held";
  // The fourth rider made is "d", the one sitting in seat 3, which is the single seat this car has
  // a marker for.
  seats->remove_occupant(riders[3].get(), 3);
  EXPECT_EQ(seats->peek_best_seat(1), 3u) << "the new owner's only marker";
  same_answers("moved to a car with a back seat only");
  seats->set_owner(two_seater);
  same_answers("moved to a two-seater");
  seats->set_clown_car(true);
  same_answers("a clown car");
}

// Every change of what the seat look-ups read moves the seat version on,
// so a reader that kept an answer under a version knows when it stands.
TEST_F(OccupantInterface, EverySeatChangeMovesTheSeatVersionOn) {
  occupant_interface* seats = seats_of(load_car());
  actor* a = rider("a");
  actor* b = rider("b");
  struct row {
    const char* what;
    void (*change)(occupant_interface* s, actor* a, actor* b);
  };
  // The rows run in order on one car and lean on each other: the reservation given up is the one
  // the first row made, and the character removed is the one the third row seated.
  const row rows[] = {
      {"a reservation", [](occupant_interface* s, actor* a, actor*) { s->reserve_seat(a, 0); }},
      {"the reservation given up", [](occupant_interface* s, actor* a, actor*) { s->cancel_reservation(a); }},
      {"a character seated", [](occupant_interface* s, actor*, actor* b) { s->add_occupant(b, 1); }},
      {"the character gone", [](occupant_interface* s, actor*, actor* b) { s->remove_occupant(b, 1); }},
      {"everyone thrown out", [](occupant_interface* s, actor* a, actor*) {
         // Seating the rider already moves the version on, so the row's outer check would pass
         // without the ejection counting. The version is therefore taken again in between.
         s->add_occupant(a, 2);
         const uint16_t seated = s->seat_version_now();
         s->eject_all_occupants();
         EXPECT_NE(s->seat_version_now(), seated);
       }},
      {"a clown car", [](occupant_interface* s, actor*, actor*) { s->set_clown_car(true); }},
      {"its markers forgotten with a new owner", [](occupant_interface* s, actor*, actor*) {
         // Setting the same owner again counts as a change as well, because the markers are
         // forgotten whoever the new owner is.
         s->set_owner(s->owner);
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Versions are compared for being different, not larger, because the 16-bit counter wraps: the
    // step after 65535 is 0.
    const uint16_t before = seats->seat_version_now();
    r.change(seats, a, b);
    EXPECT_NE(seats->seat_version_now(), before);
  }
  // Looking at the seats changes nothing.
  const uint16_t before = seats->seat_version_now();
  seats->find_best_seat(0);
  seats->peek_best_seat(0);
  EXPECT_EQ(seats->seat_version_now(), before);
}

// Moving a claim is its release from one car and its claim on the other,
// the seats' count and the vehicle's alike; a missing side is left out.
TEST_F(OccupantInterface, MovingAClaimReleasesTheOldCarAndClaimsTheNewOne) {
  vehicle* a = load_car();
  vehicle* b = load_car();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  occupant_interface* sa = seats_of(a);
  occupant_interface* sb = seats_of(b);
  // The rows start from one claim on the first car and none on the second, and each row continues
  // from the counts the row before it left.
  sa->claim();
  struct row {
    occupant_interface* from;
    occupant_interface* to;
    int32_t a_claims, b_claims;  // after the move
  };
  // Traced as first car, second car: 1,0 becomes 0,1 after the usual move, 1,1 after the first
  // claim, 1,0 after the release, and stays 1,0 when both sides are the same seats.
  const row rows[] = {
      {sa, sb, 0, 1},       // the usual move
      {nullptr, sa, 1, 1},  // a first claim
      {sb, nullptr, 1, 0},  // a claim let go
      {sa, sa, 1, 0},       // onto the same seats: no change
  };
  for (const row& r : rows) {
    occupant_interface::move_claim(r.from, r.to);
    EXPECT_EQ(sa->claims, r.a_claims);
    EXPECT_EQ(sb->claims, r.b_claims);
    EXPECT_EQ(static_cast<int32_t>(a->claim_count), r.a_claims) << "the vehicle's own count follows";
    EXPECT_EQ(static_cast<int32_t>(b->claim_count), r.b_claims);
  }
  EXPECT_FALSE(occupant_lock_held()) << "the lock is left";
}

TEST_F(OccupantInterface, SeatNumbersOutsideTheSixAnswerNothing) {
  occupant_interface* seats = seats_of(load_car());
  actor* a = rider("a");
  seats->reserve_seat(a, 6);
  seats->add_occupant(a, 9);
  seats->begin_exit(a, 6);
  EXPECT_EQ(seats->occupant_count, 0);
  EXPECT_FALSE(seats->is_seat_taken(6));
  EXPECT_EQ(seats->get_actor_in_seat(6), nullptr);
  // A preference outside the seats is not an error for the search: it falls back to the free
  // driver's seat.
  EXPECT_EQ(seats->find_best_seat(6), 0u);
  // The refused reservation must stop before it touches the character, or the character would stay
  // invulnerable with no reservation whose end could undo it.
  EXPECT_EQ(damage_interface_of(a)->flags & damage_interface::flag_invulnerable, 0u);
}

TEST_F(OccupantInterface, AReservationKeepsTheCharacterSafeUntilItIsSeated) {
  vehicle* car = load_car();
  occupant_interface* seats = seats_of(car);
  actor* a = rider("a");
  damage_interface* d = damage_interface_of(a);
  seats->reserve_seat(a, 2);
  EXPECT_NE(d->flags & damage_interface::flag_invulnerable, 0u);
  EXPECT_TRUE(seats->is_seat_taken(2));
  // The two questions differ on purpose: is_seat_taken counts a reservation, get_actor_in_seat
  // answers only with someone who has sat down.
  EXPECT_EQ(seats->get_actor_in_seat(2), nullptr) << "reserved, not seated";
  // Sitting down ends the reservation in the same step: its word is cleared and the protection
  // given for the way to the car is taken back.
  seats->add_occupant(a, 2);
  EXPECT_EQ(d->flags & damage_interface::flag_invulnerable, 0u);
  EXPECT_EQ(seats->reservations[2], 0u);
  EXPECT_EQ(seats->get_actor_in_seat(2), a);
  // Flag 967 (inside) goes on before 965 (entering) goes off, so the AI is not without both at any
  // point between them.
  EXPECT_EQ(flags_of("a"), (std::vector<std::string>{"a +965", "a +967", "a -965"}));

  // Given up on the way: safe no more.
  actor* b = rider("b");
  seats->reserve_seat(b, 1);
  // The seat is not passed in: the reservation is found by the character's handle.
  seats->cancel_reservation(b);
  EXPECT_EQ(damage_interface_of(b)->flags & damage_interface::flag_invulnerable, 0u);
  EXPECT_FALSE(seats->is_seat_taken(1));
}

TEST_F(OccupantInterface, TheDriverSeatHidesTheDriverMemberAndTheCarIsEmptyWhenAllLeft) {
  vehicle* car = load_car();
  // Shown first, so that the hidden driver member below is the result of seating someone and not
  // of how the car was loaded.
  vehicle_show_driver_member(car);
  occupant_interface* seats = seats_of(car);
  actor* a = rider("a");
  seats->add_occupant(a, 0);
  EXPECT_FALSE(visible(member(car, "driver")));
  EXPECT_EQ(flags_of("a").back(), "a +1016") << "seat 0 rides as passenger";
  // This reservation stays through the removal below, to show that the occupant count leaves it
  // out.
  seats->reserve_seat(rider("b"), 3);
  EXPECT_TRUE(seats->is_occupied());
  seats->remove_occupant(a, 0);
  EXPECT_FALSE(seats->is_occupied()) << "a reservation is nobody inside";
  // The second removal finds the seat empty and must leave the count at 0. Lowering it without
  // that check would give -1.
  seats->remove_occupant(a, 0);
  EXPECT_EQ(seats->occupant_count, 0) << "an empty seat lowers no count";
}

TEST_F(OccupantInterface, ClownCarOccupantsUseTheDoorOneAtATime) {
  vehicle* car = load_car();
  occupant_interface* seats = seats_of(car);
  seats->set_clown_car(true);
  actor* a = rider("a");
  actor* b = rider("b");
  seats->add_occupant(a, 0);
  // The same seat number as the first rider is no conflict here, as clown-car occupants are kept
  // in a list and not in the seat words.
  seats->add_occupant(b, 0);
  EXPECT_EQ(seats->occupant_count, 2);
  EXPECT_FALSE(visible(a));
  // Drops the entries from boarding, so that the first entry looked at below comes from the exits.
  hooks.calls.clear();

  seats->begin_exit(a, 0);
  EXPECT_EQ(seats->door_busy, 1);
  seats->begin_exit(b, 0);
  // The entering flag goes at once, but the exiting flag (966) is held back until the door is
  // free. That missing entry is what shows b is queued.
  EXPECT_EQ(flags_of("b"), (std::vector<std::string>{"b -965"})) << "b waits while a holds the door";
  EXPECT_EQ(hooks.calls.front(), "a -965");
  EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "OPEN_CLOWN_DOORS"), hooks.calls.end());

  // Removing the one who holds the door also moves the queue on: b gets flag 966 and the door
  // stays busy without a further call from the test.
  seats->remove_occupant(a, 0);
  EXPECT_EQ(seats->occupant_count, 1);
  EXPECT_TRUE(visible(a));
  std::vector<std::string> b_flags = flags_of("b");
  EXPECT_EQ(b_flags.back(), "b +966") << "the door free, b takes it";
  EXPECT_EQ(seats->door_busy, 1);
  seats->remove_occupant(b, 0);
  EXPECT_EQ(seats->occupant_count, 0);
  // With the queue empty nobody holds the door, and closing it is the last thing the last removal
  // does.
  EXPECT_EQ(hooks.calls.back(), "CLOSE_CLOWN_DOORS");
}

TEST_F(OccupantInterface, EjectingFromAClownCarEmptiesItAndLeavesEachSafeForASixthOfASecond) {
  vehicle* car = load_car();
  occupant_interface* seats = seats_of(car);
  seats->set_clown_car(true);
  actor* in[3] = {rider("a"), rider("b"), rider("c")};
  for (actor* a : in) seats->add_occupant(a, 0);
  ASSERT_EQ(seats->occupant_count, 3);
  seats->eject_all_occupants();
  EXPECT_TRUE(seats->inside->empty());
  EXPECT_EQ(seats->occupant_count, 0);
  for (actor* a : in) {
    const damage_interface* d = damage_interface_of(a);
    EXPECT_FLOAT_EQ(d->invulnerability_timer, 0.16666667f);
    // The timer was not running before the ejection, so the flag is set along with it. The next
    // test covers a timer that is already running.
    EXPECT_NE(d->flags & damage_interface::flag_invulnerable, 0u);
    EXPECT_TRUE(visible(a));
  }
}

TEST_F(OccupantInterface, TheEjectionPushesBySeatAndHitsForOneOrForEverything) {
  vehicle_image_fields fields;
  vehicle* car = load_car(fields);
  // A car turned a quarter about y: A = (0, 0, -1), C = (1, 0, 0).
  matrix4x4 po;
  po.set_identity();
  // The matrix rows are the axes: row 0 becomes A and row 2 becomes C, while row 1 keeps y
  // pointing up.
  po.m[0][0] = 0, po.m[0][2] = -1, po.m[2][0] = 1, po.m[2][2] = 0;
  car->set_abs_po(po);
  struct row {
    uint32_t seat;
    vector3d direction;
  } rows[] = {{0, {1, 0, 0}}, {1, {0, 0, -1}}, {2, {0, 0, 1}}, {3, {-1, 0, 0}}, {4, {1, 0, 0}}, {9, {1, 0, 0}}};
  for (const row& r : rows) {
    const vector3d d = occupant_eject_direction(car, r.seat);
    EXPECT_NEAR(d.x, r.direction.x, 1e-6f) << r.seat;
    EXPECT_NEAR(d.y, r.direction.y, 1e-6f) << r.seat;
    EXPECT_NEAR(d.z, r.direction.z, 1e-6f) << r.seat;
  }
  // The mix is random, so only what holds for any draw is checked: length 1 and no vertical part,
  // as both axes are level here.
  const vector3d door = occupant_eject_direction(car, 5);
  EXPECT_NEAR(door.x * door.x + door.y * door.y + door.z * door.z, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(door.y, 0.0f) << "a mix of the two level axes";
  // Without a vehicle A is (1, 0, 0), and seat 2 takes its negative.
  const vector3d alone = occupant_eject_direction(nullptr, 2);
  EXPECT_FLOAT_EQ(alone.x, -1.0f);

  actor* a = rider("a", 20, 40);
  EXPECT_EQ(occupant_eject_damage(*damage_interface_of(a), false), 1);
  // 40 hit points and the 7 overkill points from rider() make 47, just enough to empty both.
  EXPECT_EQ(occupant_eject_damage(*damage_interface_of(a), true), 47);

  // An ejection that finds the timer running leaves bit 28 as it was.
  occupant_interface* seats = seats_of(car);
  seats->add_occupant(a, 2);
  damage_interface* d = damage_interface_of(a);
  // A positive timer stands for an invulnerability that is already counting down. The ejection
  // lengthens it to a sixth of a second but does not set the flag itself.
  d->invulnerability_timer = 0.05f;
  seats->eject_occupant(a, 2);
  EXPECT_EQ(seats->get_actor_in_seat(2), nullptr);
  EXPECT_FLOAT_EQ(d->invulnerability_timer, 0.16666667f);
  EXPECT_EQ(d->flags & damage_interface::flag_invulnerable, 0u);
  // The rider was seated without a reservation, so no entering flag comes before the inside flag.
  EXPECT_EQ(flags_of("a").front(), "a +967");
  EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "a leaves"), hooks.calls.end());
}

TEST_F(OccupantInterface, KillingAllOccupantsEmptiesEverySeat) {
  occupant_interface* seats = seats_of(load_car());
  actor* a = rider("a", 20, 30);
  actor* b = rider("b", 20, 30);
  seats->add_occupant(a, 0);
  seats->add_occupant(b, 3);
  // The reserved seat must be freed as well, though its holder is not among the occupants being
  // killed.
  seats->reserve_seat(rider("c"), 1);
  seats->kill_all_occupants();
  for (actor* x : {a, b}) {
    EXPECT_EQ(damage_interface_of(x)->hit_points.current, 0);
    // Both pools have to reach 0: a hit worth the 30 hit points alone would leave the 7 overkill
    // points.
    EXPECT_EQ(damage_interface_of(x)->overkill.current, 0);
  }
  for (uint32_t s = 0; s < occupant_interface::seat_count; ++s) EXPECT_FALSE(seats->is_seat_taken(s)) << s;
  EXPECT_EQ(flags_of("a").back(), "a leaves");
}

TEST_F(OccupantInterface, TeamsAreAskedOfTheSeatedOnly) {
  occupant_interface* seats = seats_of(load_car());
  EXPECT_TRUE(seats->accepts_team(1)) << "nobody inside";
  EXPECT_FALSE(seats->has_hated_occupant(1));
  seats->add_occupant(rider("enemy", 2), 1);
  EXPECT_TRUE(seats->has_hated_occupant(1));
  // Having no team means hating nobody, whoever is seated.
  EXPECT_FALSE(seats->has_hated_occupant(occupant_interface::no_team));
  EXPECT_FALSE(seats->has_hated_occupant(2));
  EXPECT_FALSE(seats->accepts_team(1));
  // Team 2 is let in because the occupant has the same team, which team_likes answers with true.
  EXPECT_TRUE(seats->accepts_team(2));
  EXPECT_TRUE(seats->accepts_team(occupant_interface::no_team));
  // Team 2 does not like team 3 under the replaced services, so this answer has to come from the
  // rule for civilians and not from team_likes.
  seats->add_occupant(rider("civilian", 3), 2);
  EXPECT_TRUE(seats->accepts_team(2)) << "a civilian of team 3 is accepted by anyone";
}

TEST_F(OccupantInterface, ANewCarCombatTargetIsEngagedAfterTheOldOneLetsGo) {
  vehicle* car = load_car();
  occupant_interface* seats = seats_of(car);
  // Static, because the callbacks capture nothing and can still reach it. It outlives the test,
  // hence the clear.
  static std::vector<std::string> heard;
  heard.clear();
  actor* a = rider("a");
  actor* b = rider("b");
  for (actor* x : {a, b}) {
    for (const char* n : {"CAR_COMBAT_ENGAGED", "CAR_COMBAT_DISENGAGED"}) {
      // The text is pushed first and its index handed to the callback as user data. An index stays
      // good when the vector grows and moves its strings, which a pointer to an element would not.
      static std::vector<std::string> texts;
      texts.push_back(name_of(x) + " " + n);
      x->add_callback(compute_string_hash(n), [](event*, uint32_t, uint32_t i) { heard.push_back(texts[i]); },
                      uint32_t(texts.size() - 1), false);
    }
    x->add_callback(script_event_hashes(script_event_type::EXTENDED_CAR_COMBAT_ENGAGED).name,
                    [](event* e, uint32_t, uint32_t) {
                      // The cast relies on the callback being registered under this event's own
                      // name. The entity read from it is expected to be the car, not the target.
                      heard.push_back("extended " + std::to_string(
                                                        static_cast<brisc_sle_EXTENDED_CAR_COMBAT_ENGAGED_t*>(e)
                                                            ->parameters.entity));
                    },
                    0, false);
  }
  seats->set_car_combat_target(a, true);
  heard.clear();
  // Expected order: the old target hears that it is let go, then the new one hears the plain event
  // and after it the extended one naming the car.
  seats->set_car_combat_target(b, true);
  EXPECT_EQ(heard, (std::vector<std::string>{"a CAR_COMBAT_DISENGAGED", "b CAR_COMBAT_ENGAGED",
                                             "extended " + std::to_string(car->handle)}));
  EXPECT_EQ(seats->car_combat_target, b->handle);
  heard.clear();
  seats->set_car_combat_target(b, true);
  EXPECT_TRUE(heard.empty()) << "the same target again";
  seats->set_car_combat_target(nullptr, false);
  EXPECT_EQ(heard, (std::vector<std::string>{"b CAR_COMBAT_DISENGAGED"}));
  EXPECT_EQ(seats->car_combat_target, 0u);
}

// Told to run, the occupants leave unless they may not or, with the tilt
// check, the car leans more than 30 degrees. An axis that has drifted just
// past -1 (a car on its roof) still counts as upside down, not as no answer.
TEST_F(OccupantInterface, OccupantsRunAwayOnlyFromACarTheyMayLeaveThatIsNotTippedOver) {
  struct row {
    const char* name;
    // With the axis at unit length, up_y is the cosine of the tilt: 0.906 is 25 degrees and 0.819
    // is 35, on either side of 0.866 for the limit of 30.
    float up_y, up_z;  // the car's y axis (x 0)
    bool check_tilt;
    bool may_leave;
    bool run;
  };
  // In the roof case the arc cosine of a value below -1 is not a number, and comparing that with
  // 30 is false. Unless the axis is clamped first, the car would pass as upright.
  const row rows[] = {
      {"upright", 1.0f, 0.0f, true, true, true},
      {"tilted 25 degrees", 0.9063078f, 0.4226183f, true, true, true},
      {"tilted 35 degrees", 0.8191520f, 0.5735764f, true, true, false},
      {"tilted 35 degrees, no check", 0.8191520f, 0.5735764f, false, true, true},
      {"on its roof, axis a hair past -1", -1.0000001f, 0.0f, true, true, false},
      {"upright, escape disabled", 1.0f, 0.0f, true, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    hooks.calls.clear();
    vehicle* car = load_car();
    matrix4x4 po;
    po.set_identity();
    po.m[1][1] = r.up_y, po.m[1][2] = r.up_z;
    // The z axis is turned along with y so that the two stay at right angles: (0, up_y, up_z) and
    // (0, -up_z, up_y).
    po.m[2][1] = -r.up_z, po.m[2][2] = r.up_y;
    car->set_abs_po(po);
    occupant_interface* seats = seats_of(car);
    seats->set_disabled_escape_enabled(r.may_leave);
    actor* driver = rider("driver");
    actor* passenger = rider("passenger");
    seats->add_occupant(driver, 0);
    seats->add_occupant(passenger, 1);
    EXPECT_EQ(seats->make_occupants_run_away(r.check_tilt), r.run);
    // A refusal is all or nothing: both stay seated and nobody is told to leave.
    EXPECT_EQ(seats->occupant_count, r.run ? 0 : 2);
    EXPECT_EQ(seats->get_actor_in_seat(0), r.run ? nullptr : driver);
    EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "driver leaves"), r.run ? 1 : 0);
  }
  EXPECT_NEAR(occupant_vehicle_tilt_degrees(load_car()), 0.0f, 1e-4f);
}

TEST_F(OccupantInterface, ADestroyedVehicleThrowsItsOccupantsOutThenStopsItsPhysics) {
  vehicle* car = load_car();
  // Connects the car to its events, so that raising DESTROYED below reaches the seats without a
  // direct call.
  vehicle_register_event_handlers(car);
  occupant_interface* seats = seats_of(car);
  actor* a = rider("a");
  seats->add_occupant(a, 1);
  car->physics_on = 1;
  car->raise_event(compute_string_hash("DESTROYED"));
  EXPECT_EQ(seats->get_actor_in_seat(1), nullptr);
  EXPECT_EQ(seats->occupant_count, 0);
  EXPECT_EQ(car->physics_on, 0);
}

}  // namespace

namespace {

TEST(OccupantInterfaceImage, ALoadedInterfaceTakesItsDefaultsAndFreshLists) {
  alignas(8) unsigned char bytes[sizeof(occupant_interface)];
  // Fills the storage with a non-zero pattern, so a field that loading fails to reset shows up as
  // 0xA1 bytes instead of passing as zero.
  std::memset(bytes, 0xA1, sizeof bytes);
  occupant_interface::mash_construct_in_place(bytes);
  // The object was made inside a byte array, so the pointer to the array is passed through
  // std::launder before it is used as the interface.
  auto* seats = std::launder(reinterpret_cast<occupant_interface*>(bytes));
  seats->post_unmash();
  EXPECT_EQ(seats->get_owner(), nullptr);
  EXPECT_EQ(seats->constructed, 0);
  EXPECT_EQ(seats->disabled_escape_enabled, 1);
  EXPECT_EQ(seats->eject_kills_occupants, 0);
  EXPECT_FLOAT_EQ(seats->damage_tolerance, 1.0f);
  EXPECT_EQ(seats->occupant_count, 0);
  for (uint32_t s = 0; s < occupant_interface::seat_count; ++s) {
    EXPECT_EQ(seats->seats[s], 0u);
    EXPECT_EQ(seats->reservations[s], 0u);
  }
  ASSERT_NE(seats->entering, nullptr);
  EXPECT_TRUE(seats->entering->empty() && seats->inside->empty() && seats->exiting->empty());
  // The marker byte starts as 0xA1, binary 10100001: the known bit 0x80 is set and so is bit 0 for
  // the driver's seat. Kept as it is, it would make the answer 0.
  EXPECT_EQ(seats->find_best_seat(0), occupant_interface::no_seat) << "the pack's bytes name no seat markers";
  EXPECT_EQ(seats->get_type_id(), 16u);
  EXPECT_EQ(seats->get_owner_level(), 4u);
  EXPECT_STREQ(seats->get_name(), "occupant");
  seats->set_damage_tolerance_percentage(40);
  EXPECT_FLOAT_EQ(seats->damage_tolerance, 0.4f);
  // No destructor runs on the raw bytes, so the lists made by post_unmash are given up here.
  seats->release_members();
  EXPECT_EQ(seats->entering, nullptr);
}

}  // namespace

namespace {

// Every VEHICLE_LOADING_DONE raised, by recipient; and what the vehicle's
// control object was told and answers (-1: the car has none).
std::vector<uint32_t> g_loading_done;
std::vector<bool> g_control_told;
// Returned by the replaced service as the doors' state before the call: 1 for open, 0 for closed.
int32_t g_control_before = -1;

// The door decision, case by case: what a clown car ("loading") or a seat
// car opens for, when the owner hears that loading is done, and when the
// clown-door animation is asked for: on a change of the doors as the car's
// control object (or, without one, the last decision) had them, and on an
// owner that is no vehicle unless it was left open unforced.
TEST_F(OccupantInterface, ClownDoorsFollowTheLoadingAndTheDoorStateTheyHadBefore) {
  struct row {
    const char* name;
    bool clown;
    bool vehicle_owner;
    int32_t control_before;  // -1: no control object
    // Counts only when there is no control object. In the two rows where the control object
    // disagrees with it, the control object's answer decides the animation.
    uint8_t doors_before;
    uint8_t busy;
    bool reserved, driver;
    uint8_t force;
    uint8_t doors_after;
    bool loading_done;
    const char* animation;  // null: none
  };
  // The seat-mode rows expect no animation even where the doors change, as when a driver shuts
  // them from 1 to 0. Loading is also judged by mode: the door being held for a clown car, a
  // reservation for seats.
  const row rows[] = {
      {"clown, door free: closes", true, true, -1, 1, 0, false, false, 0, 0, true, "CLOSE_CLOWN_DOORS"},
      {"clown, door held: opens", true, true, -1, 0, 1, false, false, 0, 1, false, "OPEN_CLOWN_DOORS"},
      {"clown, forced open", true, true, -1, 0, 0, false, false, 1, 1, false, "OPEN_CLOWN_DOORS"},
      {"clown, already closed", true, true, -1, 0, 0, false, false, 0, 0, true, nullptr},
      {"clown, control object was open", true, true, 1, 0, 0, false, false, 0, 0, true, "CLOSE_CLOWN_DOORS"},
      {"clown, control object already closed", true, true, 0, 1, 0, false, false, 0, 0, true, nullptr},
      {"clown actor, held open unforced", true, false, -1, 0, 1, false, false, 0, 1, false, nullptr},
      {"clown actor, forced open", true, false, -1, 1, 1, false, false, 1, 1, false, "OPEN_CLOWN_DOORS"},
      {"clown actor, closes", true, false, -1, 0, 0, false, false, 0, 0, true, "CLOSE_CLOWN_DOORS"},
      {"seats, someone boarding", false, true, -1, 0, 0, true, false, 0, 1, false, nullptr},
      {"seats, empty car stands open", false, true, -1, 0, 0, false, false, 0, 1, true, nullptr},
      {"seats, a driver shuts it", false, true, -1, 1, 0, false, true, 0, 0, true, nullptr},
  };
  interfaces_game_services s = recording_hooks();
  s.vehicle_control_doors = [](entity_base*, bool open) {
    g_control_told.push_back(open);
    return g_control_before;
  };
  scoped_install<interfaces_game_services> with_control(interfaces_game, s);
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  actor* walker = rider("walker");
  // Both possible owners listen, and the recipient is recorded, so an event sent to the wrong one
  // fails the comparison.
  for (entity_base* owner : {static_cast<entity_base*>(car), static_cast<entity_base*>(walker)})
    add_event_callback(event_id::VEHICLE_LOADING_DONE, owner->handle,
                       [](event*, uint32_t recipient, uint32_t) { g_loading_done.push_back(recipient); }, 0, false);
  actor* boarder = rider("boarder");
  actor* driver = rider("driver");
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity_base* owner = r.vehicle_owner ? static_cast<entity_base*>(car) : walker;
    // The rows share one interface per owner, so every field the decision reads is written again
    // below.
    occupant_interface* seats = create_occupant_interface_on_demand(owner);
    // The fields are set directly, because the seat operations would run a door update of their
    // own and add entries before the one under test.
    seats->clown_car = r.clown ? 1 : 0;
    seats->door_busy = r.busy;
    seats->doors_open = r.doors_before;
    seats->reservations[1] = r.reserved ? boarder->handle : 0;
    seats->seats[0] = r.driver ? driver->handle : 0;
    g_control_before = r.control_before;
    g_loading_done.clear();
    g_control_told.clear();
    hooks.calls.clear();
    seats->update_doors(r.force);
    EXPECT_EQ(seats->doors_open, r.doors_after);
    EXPECT_EQ(g_loading_done, r.loading_done ? std::vector<uint32_t>{owner->handle} : std::vector<uint32_t>{});
    EXPECT_EQ(hooks.calls, r.animation != nullptr ? std::vector<std::string>{r.animation} : std::vector<std::string>{});
    // Only a vehicle tells its control object.
    EXPECT_EQ(g_control_told,
              r.vehicle_owner ? std::vector<bool>{r.doors_after != 0} : std::vector<bool>{});
    // These handles were written without raising occupant_count, so they are taken out by hand and
    // not through remove_occupant.
    seats->reservations[1] = 0;
    seats->seats[0] = 0;
  }
}

}  // namespace

namespace {

// The clown doors are states of the owner's layer 10: asked for when the
// doors change, not asked again while the layer stands in the state.
class ClownDoorLayer : public als_actor_test::actor_world {};

TEST_F(ClownDoorLayer, TheDoorsAskLayerTenForTheirStateUnlessItStandsInIt) {
  als_actor_test::pack_desc p;
  als_machine_desc layer;
  // Layer 10 is the one the door animation is requested on, so the states must be declared there.
  layer.layer_id = 10;
  for (const char* name : {"Shut", "OPEN_CLOWN_DOORS", "CLOSE_CLOWN_DOORS"}) {
    als_state_desc s;
    s.base_layer = false;
    s.name = name;
    s.anim_name = "idle_a";
    layer.states.push_back(s);
  }
  p.logic.layers = {layer};
  load({{"clown", 0.0f, 0.0f}}, p);
  actor* owner = walker(0);
  ASSERT_NE(owner->get_als(), nullptr);
  als::state_machine* doors = owner->get_als()->get_layer_state_machine(10);
  ASSERT_NE(doors, nullptr);
  const uint32_t open = compute_string_hash("OPEN_CLOWN_DOORS");
  const uint32_t close = compute_string_hash("CLOSE_CLOWN_DOORS");
  occupant_interface* seats = create_occupant_interface_on_demand(owner);
  seats->set_clown_car(true);

  seats->update_doors(1);  // forced open: a change for an owner that is no vehicle
  EXPECT_TRUE(doors->is_request_pending_for(open));
  // The request is pushed through and a frame run, because a pending request alone does not make
  // the state current.
  doors->force_request(open, 0);  // where the layer's own transitions would take it
  frame();
  ASSERT_EQ(doors->get_current_state(), doors->find_state(open));
  // The request must be used up by now, or the check after the next update could not tell an old
  // request from a new one.
  ASSERT_FALSE(doors->is_request_pending_for(open));
  // For an owner that is no vehicle a forced open asks for the animation again each time, so it is
  // the layer's current state that holds the second request back.
  seats->update_doors(1);
  EXPECT_FALSE(doors->is_request_pending_for(open)) << "already open";
  seats->update_doors(0);  // nobody holds the door
  EXPECT_TRUE(doors->is_request_pending_for(close));
}

}  // namespace
