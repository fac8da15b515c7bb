#include "ai/civilian/car/ai_car_inode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ai/civilian/car/car_test_support.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_block_test_support.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/ai_frame.h"
#include "ai/teams/ai_team_relations.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "ai/traffic/vehicle_ai.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using car_test::driver;
using car_test::event_count;
using car_test::g_answers;

const uint32_t current_car_key = compute_string_hash("current_car");

class CarUse : public car_test::fixture {};

// The car module sits in kind 7 of its core; its car resolves while the
// car lives, and neither no car nor a car gone from the world gives one.
TEST_F(CarUse, TheCarResolvesOnlyWhileItLives) {
  ai_test::ai_actor walker("walker");
  EXPECT_EQ(ai_car_of(walker.core), nullptr);
  EXPECT_EQ(ai_car_of(nullptr), nullptr);
  driver d;
  EXPECT_EQ(d.module->get_kind(), ai_car_inode::module_kind);
  EXPECT_EQ(ai_car_of(d.a.core), d.module);
  EXPECT_TRUE(module_pass_set_contains(module_frame_pass, d.module)) << "its frame runs in the module pass";
  EXPECT_EQ(d.module->get_car_entity(), nullptr);
  auto car = std::make_unique<ai_test::ai_actor>("car");
  d.module->car = car->handle;
  EXPECT_EQ(d.module->get_car_entity(), car.get());
  car.reset();
  EXPECT_EQ(d.module->get_car_entity(), nullptr);
  // A lost car is given back in the next frame.
  EXPECT_TRUE(d.module->wants_frame(0));
  d.module->frame_advance(0.1f);
  EXPECT_EQ(d.module->car, 0u);
  EXPECT_EQ(d.module->seat, ai_car_inode::no_seat);
  EXPECT_FALSE(d.module->wants_frame(0));
}

// Two vehicles a frame, nearest wins, strictly: the candidate is claimed
// while it leads and the winner is taken with seat 0.
TEST_F(CarUse, TheSearchWalksTwoVehiclesAFrameAndTakesTheNearest) {
  struct row {
    const char* what;
    std::vector<float> distances;  // in list order
    size_t taken;
    int frames;
  };
  const row rows[] = {
      {"30, 10, 20", {30.0f, 10.0f, 20.0f}, 1, 2},
      {"a tie keeps the first met", {10.0f, 10.0f}, 0, 1},
      {"one car", {5.0f}, 0, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    g_live_vehicle_list.clear();
    std::vector<vehicle*> cars;
    for (float d : r.distances) cars.push_back(make_car(vector3d(d, 0.0f, 0.0f)));
    for (vehicle* c : cars) ASSERT_NE(c, nullptr);
    driver d;
    ASSERT_TRUE(d.module->start_car_search());
    EXPECT_FALSE(d.module->start_car_search()) << "one search at a time";
    EXPECT_EQ(ai_car_counts().searching, 1);
    int frames = 0;
    while (d.module->search_running() && frames < 5) {
      d.module->frame_advance(0.1f);
      ++frames;
      if (d.module->search_running()) {
        // Only the leader is claimed while the search runs.
        for (vehicle* c : cars) EXPECT_EQ(seats_of(c)->claims, c->handle == d.module->search_candidate ? 1 : 0);
      }
    }
    EXPECT_EQ(frames, r.frames);
    EXPECT_EQ(ai_car_counts().searching, 0);
    EXPECT_EQ(d.module->car, cars[r.taken]->handle);
    EXPECT_EQ(d.module->seat, 0u);
    EXPECT_EQ(seats_of(cars[r.taken])->reservations[0], d.a.handle);
    for (size_t i = 0; i < cars.size(); ++i) EXPECT_EQ(seats_of(cars[i])->claims, i == r.taken ? 1 : 0) << i;
    d.module->release_car();
    EXPECT_EQ(seats_of(cars[r.taken])->claims, 0);
    EXPECT_EQ(seats_of(cars[r.taken])->reservations[0], 0u);
  }
}

// Searches of several actors walk the one traffic list at once, as the
// module jobs do: every claim a search made is taken back, every car taken
// is held by one module at most per seat reservation, and the counters end
// where they began.
TEST_F(CarUse, SearchesOnSeveralThreadsKeepTheClaimsAndCountsBalanced) {
  std::vector<vehicle*> cars;
  for (int i = 0; i < 12; ++i) cars.push_back(make_car(vector3d(5.0f + 3.0f * i, 0.0f, 0.0f)));
  constexpr int workers = 4;
  std::vector<std::unique_ptr<driver>> drivers;
  for (int i = 0; i < workers; ++i) {
    drivers.push_back(std::make_unique<driver>("searcher"));
    drivers.back()->at(vector3d(-10.0f * i, 0.0f, 0.0f));
  }
  const ai_car_counters before = ai_car_counts();
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) {
    threads.emplace_back([m = drivers[i]->module] {
      for (int round = 0; round < 40; ++round) {
        m->start_car_search();
        for (int f = 0; f < 8 && m->search_running(); ++f) m->frame_advance(0.1f);
        m->release_car();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (vehicle* c : cars) {
    EXPECT_EQ(seats_of(c)->claims, 0);
    for (uint32_t s = 0; s < 6; ++s) EXPECT_EQ(seats_of(c)->reservations[s], 0u);
  }
  const ai_car_counters n = ai_car_counts();
  EXPECT_EQ(n.searching, before.searching);
  EXPECT_EQ(n.cars_taken, before.cars_taken);
  EXPECT_TRUE(action_ai_vehicles_snapshot().empty());
}

// The traffic list keeps each car's seats between frames; a car whose
// interfaces change is looked at afresh: seats given to a car that had none
// make it a candidate, seats taken from the candidate mid-search drop it,
// and new seats in their place are the ones reserved and claimed.
TEST_F(CarUse, ASearchSeesTheSeatsACarHasNow) {
  vehicle* nearest = make_car(vector3d(10.0f, 0.0f, 0.0f));
  vehicle* middle = make_car(vector3d(20.0f, 0.0f, 0.0f));
  vehicle* farthest = make_car(vector3d(30.0f, 0.0f, 0.0f));
  ASSERT_NE(nearest, nullptr);
  ASSERT_NE(middle, nullptr);
  ASSERT_NE(farthest, nullptr);
  const auto remove_seats = [](vehicle* v) { interface_table_remove(v->interfaces, occupant_interface_of(v)); };
  driver d;
  // Three cars: two looked at in the first frame, the last in the second.
  const auto search = [&d](int frames) {
    d.module->release_car();
    ASSERT_TRUE(d.module->start_car_search());
    for (int f = 0; f < frames; ++f) d.module->frame_advance(0.1f);
  };

  remove_seats(nearest);
  search(2);
  EXPECT_EQ(d.module->car, middle->handle) << "a car without seats is passed over";

  create_occupant_interface_on_demand(nearest);
  search(2);
  EXPECT_EQ(d.module->car, nearest->handle) << "the seats it was given since";

  search(1);
  ASSERT_EQ(d.module->search_candidate, nearest->handle);
  remove_seats(nearest);
  d.module->frame_advance(0.1f);
  EXPECT_EQ(d.module->car, farthest->handle) << "the candidate lost its seats";
  EXPECT_EQ(seats_of(farthest)->claims, 1);

  occupant_interface* fresh = create_occupant_interface_on_demand(nearest);
  search(2);
  EXPECT_EQ(d.module->car, nearest->handle);
  EXPECT_EQ(fresh->reservations[0], d.a.handle);
  EXPECT_EQ(fresh->claims, 1);
  d.module->release_car();
  EXPECT_EQ(fresh->claims, 0);
  for (vehicle* v : {middle, farthest}) EXPECT_EQ(seats_of(v)->claims, 0);
}

// A cursor whose vehicle left traffic starts the search again at the first
// vehicle; an empty list ends it with nothing.
TEST_F(CarUse, ASearchWhoseVehicleLeftTrafficStartsOver) {
  vehicle* near = make_car(vector3d(5.0f, 0.0f, 0.0f));
  vehicle* far = make_car(vector3d(50.0f, 0.0f, 0.0f));
  vehicle* last = make_car(vector3d(40.0f, 0.0f, 0.0f));
  driver d;
  ASSERT_TRUE(d.module->start_car_search());
  d.module->frame_advance(0.1f);
  ASSERT_EQ(d.module->search_cursor, last->handle);
  g_live_vehicle_list.erase(live_vehicle_list_find(last->handle));
  d.module->frame_advance(0.1f);  // from the first again: near and far
  EXPECT_FALSE(d.module->search_running());
  EXPECT_EQ(d.module->car, near->handle);
  EXPECT_EQ(seats_of(far)->claims, 0);

  d.module->release_car();
  g_live_vehicle_list.clear();
  ASSERT_TRUE(d.module->start_car_search());
  EXPECT_FALSE(d.module->search_running()) << "nothing to walk";
  EXPECT_FALSE(d.module->wants_frame(0));
}

// The frame step reads its search without the module's lock and changes it
// only if it still stands: a search stopped or started again while the step
// looks at the cars (here by the vehicle code's answer) keeps that change,
// with no claim left by the dropped step.
std::function<void()> g_while_looking;
TEST_F(CarUse, AStepWhoseSearchChangedWhileItLookedIsDropped) {
  struct row {
    const char* what;
    bool starts_again;
  };
  const row rows[] = {{"stopped", false}, {"started again", true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    g_live_vehicle_list.clear();
    vehicle* cars[] = {make_car(vector3d(30.0f, 0.0f, 0.0f)), make_car(vector3d(10.0f, 0.0f, 0.0f)),
                       make_car(vector3d(20.0f, 0.0f, 0.0f))};
    for (vehicle* c : cars) ASSERT_NE(c, nullptr);
    driver d;
    ASSERT_TRUE(d.module->start_car_search());
    d.module->frame_advance(0.1f);
    ASSERT_EQ(d.module->search_cursor, cars[2]->handle);
    ASSERT_EQ(d.module->search_candidate, cars[1]->handle);
    // Left alone, the next step would end the search on the nearest car.
    g_while_looking = [&] {
      g_while_looking = nullptr;
      d.module->stop_car_search();
      if (r.starts_again) d.module->start_car_search();
    };
    ai_world_services answers = car_test::test_vehicle_answers();
    answers.available_to = [](vehicle*, bool, uint32_t, uint32_t) {
      if (g_while_looking) g_while_looking();
      return true;
    };
    scoped_install<ai_world_services> looking(ai_world, answers);
    d.module->frame_advance(0.1f);
    EXPECT_EQ(d.module->search_cursor, r.starts_again ? cars[0]->handle : 0u);
    EXPECT_EQ(d.module->search_candidate, 0u);
    EXPECT_EQ(ai_car_counts().searching, r.starts_again ? 1 : 0);
    for (vehicle* c : cars) EXPECT_EQ(seats_of(c)->claims, 0);
    EXPECT_EQ(d.module->car, 0u);
    d.module->stop_car_search();
  }
}

// What makes a car usable by the search: seen, offered by the vehicle code,
// and a free seat.
TEST_F(CarUse, UsableCarsTable) {
  struct row {
    const char* what;
    void (*arrange)(vehicle* v, occupant_interface* s, entity_base* other);
    bool usable;
  };
  const row rows[] = {
      {"a free car", [](vehicle*, occupant_interface*, entity_base*) {}, true},
      {"hidden", [](vehicle* v, occupant_interface*, entity_base*) { v->flags &= ~entity_base::flag_visible; }, false},
      {"suspended",
       [](vehicle* v, occupant_interface*, entity_base*) { v->flags2 |= entity_base::flags2_suspended; }, false},
      {"refused by the vehicle", [](vehicle* v, occupant_interface*, entity_base*) { g_answers[v].refused = true; },
       false},
      {"every seat taken or reserved",
       [](vehicle*, occupant_interface* s, entity_base* other) {
         for (uint32_t i = 0; i < 4; ++i) s->reserve_seat(other, i);
       },
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    vehicle* v = make_car(vector3d(3.0f, 0.0f, 0.0f), false);
    driver d;
    driver other("other");
    r.arrange(v, seats_of(v), &other.a);
    uint32_t out = 99;
    EXPECT_EQ(d.module->car_is_usable(v, 0, &out, false), r.usable);
    EXPECT_EQ(out, r.usable ? 0u : 99u);
    for (uint32_t i = 0; i < 4; ++i) seats_of(v)->cancel_reservation(&other.a);
  }
  driver d;
  EXPECT_FALSE(d.module->car_is_usable(nullptr, 0, nullptr, false));
}

// A forced entry at once takes the seat find_seat answers, throws out
// nobody, and announces once; a second boarding does nothing.
TEST_F(CarUse, AForcedEntryAtOnceSitsInTheFirstFreeSeat) {
  vehicle* v = make_car(vector3d(2.0f, 0.0f, 0.0f), false);
  driver sitting("sitting");
  ASSERT_TRUE(ai_force_enter_car(sitting.module, v->handle, 0, true));
  ASSERT_EQ(sitting.module->seat, 0u);

  driver d;
  event_count in(d.a, event_id::AI_GET_IN_CAR_FINISHED);
  EXPECT_TRUE(ai_force_enter_car(d.module, v->handle, 0, true));
  EXPECT_EQ(d.module->seat, 1u);
  EXPECT_EQ(d.module->inside, 1u);
  EXPECT_EQ(d.module->car_state, 2u);
  EXPECT_EQ(seats_of(v)->seats[1], d.a.handle);
  EXPECT_EQ(seats_of(v)->seats[0], sitting.a.handle) << "nobody thrown out";
  EXPECT_EQ(sitting.module->inside, 1u);
  EXPECT_EQ(d.a.parent, v);
  uint32_t current = 0;
  EXPECT_EQ(*d.module->params().get_entity(&current, current_car_key, 0, nullptr), v->handle);
  EXPECT_EQ(in.count, 1);
  d.module->set_inside_car(true, true);
  EXPECT_EQ(in.count, 1) << "already inside: no second announcement";
  EXPECT_TRUE(ai_force_enter_car(d.module, v->handle, 2, true)) << "already in this car";
  EXPECT_EQ(ai_car_counts().in_cars, 2);

  // Not at once: the car is taken and the request left to the car states.
  driver later("later");
  EXPECT_FALSE(ai_force_enter_car(later.module, v->handle, 0, false));
  EXPECT_EQ(later.module->car_state, 1u);
  EXPECT_EQ(later.module->car, v->handle);
  EXPECT_EQ(later.module->seat, 2u);
  EXPECT_EQ(later.module->inside, 0u);
}

TEST_F(CarUse, AForcedEntryIntoAFullOrMissingCarChangesNothing) {
  vehicle* v = make_car(vector3d(2.0f, 0.0f, 0.0f), false);
  std::vector<std::unique_ptr<driver>> riders;
  for (int i = 0; i < 4; ++i) {
    riders.push_back(std::make_unique<driver>("rider"));
    ASSERT_TRUE(ai_force_enter_car(riders.back()->module, v->handle, static_cast<uint32_t>(i), true));
  }
  driver d;
  EXPECT_FALSE(ai_force_enter_car(d.module, v->handle, 0, true));
  EXPECT_EQ(d.module->car, 0u);
  EXPECT_FALSE(ai_force_enter_car(d.module, 0, 0, true));
  EXPECT_FALSE(ai_force_enter_car(nullptr, v->handle, 0, true));
}

// Animated: the request is left for the exit state and the actor stays in.
// At once: out, the car given back, announced.
TEST_F(CarUse, ForcedExits) {
  vehicle* v = make_car(vector3d(2.0f, 0.0f, 0.0f), false);
  driver d;
  EXPECT_TRUE(ai_force_exit_car(d.module, false)) << "not inside";
  EXPECT_EQ(d.module->car_state, 0u);
  ASSERT_TRUE(ai_force_enter_car(d.module, v->handle, 0, true));

  EXPECT_FALSE(ai_force_exit_car(d.module, true));
  EXPECT_EQ(d.module->car_state, 3u);
  EXPECT_EQ(d.module->inside, 1u);
  EXPECT_EQ(seats_of(v)->seats[0], d.a.handle);

  event_count out(d.a, event_id::AI_GET_OUT_OF_CAR_FINISHED);
  EXPECT_TRUE(ai_force_exit_car(d.module, false));
  EXPECT_EQ(d.module->car_state, 0u);
  EXPECT_EQ(d.module->inside, 0u);
  EXPECT_EQ(d.module->car, 0u);
  EXPECT_EQ(d.module->seat, ai_car_inode::no_seat);
  EXPECT_EQ(d.a.parent, nullptr);
  EXPECT_EQ(seats_of(v)->seats[0], 0u);
  EXPECT_EQ(seats_of(v)->reservations[0], 0u);
  EXPECT_EQ(seats_of(v)->claims, 0);
  EXPECT_EQ(out.count, 1);
  EXPECT_TRUE(action_ai_vehicles_snapshot().empty());
}

// Out at once, the actor stands one unit above the seat's door marker; a
// wall in the way stops it at the hit point, one unit out along the normal.
TEST_F(CarUse, AnExitAtOnceLandsAtTheDoorOrAgainstTheWall) {
  // The driver's marker lies 1.4 to the car's left and 0.63 forward: the
  // way out runs along -x to (8.6, 1, 0.63).
  const vector3d door_top(8.6f, 1.0f, 0.63f);
  for (const bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "a wall at x 9.0 to 9.2" : "open ground");
    std::vector<static_box_leaf_desc> leaves;
    if (wall)
      leaves.push_back(static_world_test::box_leaf(vector3d(9.0f, -5.0f, -5.0f), vector3d(9.2f, 5.0f, 5.0f)));
    else
      leaves.push_back(static_world_test::box_leaf(vector3d(-30.0f, -30.0f, -30.0f), vector3d(-29.0f, -29.0f, -29.0f)));
    static_world_test::loaded_world world(leaves, 60.0f);
    ASSERT_TRUE(world.ok());
    vehicle* v = make_car(vector3d(10.0f, 0.0f, 0.0f), false);
    driver d;
    ASSERT_TRUE(ai_force_enter_car(d.module, v->handle, 0, true));
    vector3d from(0.0f, 0.0f, 0.0f);
    d.a.get_abs_position(from);
    ASSERT_GT(from.x, 9.2f);
    vector3d landing = door_top;
    if (wall) {
      // Where the way out meets the wall's face at x 9.2, then 1 along +x.
      const float t = (9.2f - from.x) / (door_top.x - from.x);
      landing = vector3d(9.2f + 1.0f, from.y + t * (door_top.y - from.y), from.z + t * (door_top.z - from.z));
    }
    ASSERT_TRUE(ai_force_exit_car(d.module, false));
    vector3d p(0.0f, 0.0f, 0.0f);
    d.a.get_abs_position(p);
    EXPECT_NEAR(p.x, landing.x, 1e-3f);
    EXPECT_NEAR(p.y, landing.y, 1e-3f);
    EXPECT_NEAR(p.z, landing.z, 1e-3f);
  }
}

// An actor left inside while its state is no car state is put out.
TEST_F(CarUse, AStrayActorInACarIsPutOutByTheFrame) {
  vehicle* v = make_car(vector3d(2.0f, 0.0f, 0.0f), false);
  driver d;
  ASSERT_TRUE(ai_force_enter_car(d.module, v->handle, 0, true));
  d.module->car_state = 0;
  d.a.core->flags |= ai_core_flags::inside_car;
  d.module->frame_advance(0.1f);
  EXPECT_EQ(d.module->inside, 1u) << "a car state keeps it";
  d.a.core->flags &= ~ai_core_flags::inside_car;
  d.module->frame_advance(0.1f);
  EXPECT_EQ(d.module->inside, 0u);
  EXPECT_EQ(d.module->car, 0u);
}

// The last occupant to leave a car with a brain tells it to stop.
TEST_F(CarUse, TheLastOccupantLeavingStopsTheCar) {
  vehicle* v = make_car(vector3d(2.0f, 0.0f, 0.0f), false);
  vehicle_ai* brain = vehicle_ai_attach(v);
  ASSERT_NE(brain, nullptr);
  driver a("a"), b("b");
  ASSERT_TRUE(ai_force_enter_car(a.module, v->handle, 0, true));
  ASSERT_TRUE(ai_force_enter_car(b.module, v->handle, 1, true));
  traffic_vehicle_set_purpose(brain, vehicle_purpose_wander);
  ASSERT_TRUE(ai_force_exit_car(a.module, false));
  EXPECT_EQ(brain->record->purpose, vehicle_purpose_wander);
  ASSERT_TRUE(ai_force_exit_car(b.module, false));
  EXPECT_EQ(brain->record->purpose, vehicle_purpose_stop);
  vehicle_ai_detach(v);
}

// Stopped means parked (held or purpose stop) and slow on the ground
// plane: a fall does not count as moving.
TEST_F(CarUse, StoppedCarsTable) {
  struct row {
    const char* what;
    uint32_t purpose;
    uint8_t held;
    vector3d velocity;
    bool parked;
    bool stopped;
  };
  const row rows[] = {
      {"parked and still", vehicle_purpose_stop, 0, {0.0f, 0.0f, 0.0f}, true, true},
      {"parked, 0.6 sideways", vehicle_purpose_stop, 0, {0.6f, 0.0f, 0.0f}, true, false},
      {"parked, falling", vehicle_purpose_stop, 0, {0.0f, -9.0f, 0.0f}, true, true},
      {"held while wandering", vehicle_purpose_wander, 1, {0.3f, 0.0f, 0.3f}, true, true},
      {"wandering, still", vehicle_purpose_wander, 0, {0.0f, 0.0f, 0.0f}, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    vehicle* v = make_car(vector3d(2.0f, 0.0f, 0.0f), false);
    vehicle_ai* brain = vehicle_ai_attach(v);
    driver d;
    d.module->car = v->handle;
    brain->record->purpose = r.purpose;
    brain->record->held = r.held;
    g_answers[v].velocity = r.velocity;
    EXPECT_EQ(d.module->car_is_parked(), r.parked);
    EXPECT_EQ(d.module->car_has_stopped(), r.stopped);
    d.module->car = 0;
    vehicle_ai_detach(v);
  }
  driver d;
  EXPECT_TRUE(d.module->car_is_parked()) << "no car";
  EXPECT_TRUE(d.module->car_has_stopped());
}

TEST_F(CarUse, DrivingOnAndOff) {
  vehicle* v = make_car(vector3d(2.0f, 0.0f, 0.0f), false);
  vehicle_ai* brain = vehicle_ai_attach(v);
  driver d;
  d.module->car = v->handle;
  d.module->set_driving(true);
  EXPECT_EQ(brain->record->purpose, vehicle_purpose_wander);
  EXPECT_EQ(brain->record->vehicle_flags, 7u);
  EXPECT_FLOAT_EQ(brain->record->max_speed, 20.0f);
  d.module->set_driving(false);
  EXPECT_EQ(brain->record->purpose, vehicle_purpose_stop);
  EXPECT_EQ(brain->record->vehicle_flags, 0u);
  EXPECT_FLOAT_EQ(brain->record->max_speed, 10.0f);
  d.module->car = 0;
  vehicle_ai_detach(v);
}

// A car joins the evil list when a criminal gets in and leaves it once no
// criminal rides; civilians never put it there.
TEST_F(CarUse, EvilCarsFollowTheirOccupantsTeams) {
  vehicle* v = make_car(vector3d(4.0f, 0.0f, 0.0f), false);
  driver civilian("civilian", ai_team::TEAM_CIVILIAN);
  ASSERT_TRUE(ai_force_enter_car(civilian.module, v->handle, 0, true));
  EXPECT_TRUE(evil_car_list_snapshot().empty());
  EXPECT_EQ(find_nearest_evil_car(vector3d(0.0f, 0.0f, 0.0f), 100.0f), nullptr);

  driver gang("gang", ai_team::TEAM_GANG_A);
  ASSERT_TRUE(ai_force_enter_car(gang.module, v->handle, 1, true));
  EXPECT_EQ(evil_car_list_snapshot(), std::vector<uint32_t>{v->handle});
  EXPECT_EQ(find_nearest_evil_car(vector3d(0.0f, 0.0f, 0.0f), 100.0f), v);
  EXPECT_EQ(find_nearest_evil_car(vector3d(0.0f, 0.0f, 0.0f), 4.0f), nullptr) << "strictly within";
  EXPECT_EQ(find_nearest_evil_car(vector3d(0.0f, 0.0f, 0.0f), 0.0f), nullptr);
  g_answers[v].condition = 1;
  EXPECT_EQ(find_nearest_evil_car(vector3d(0.0f, 0.0f, 0.0f), 100.0f), nullptr) << "disabled";
  g_answers[v].condition = 0;

  gang.a.core->team = ai_team::TEAM_CIVILIAN;
  update_evil_car_list(nullptr);
  EXPECT_TRUE(evil_car_list_snapshot().empty());
}

// A module of the car modules' kind that runs a step of the test in the
// module pass, between the searches registered before it and those after.
class pass_step : public info_node {
 public:
  explicit pass_step(ai_core* core) {
    kind = ai_car_inode::module_kind;
    set_owner(core);
  }
  bool registers_for_pass(uint32_t pass) const override { return pass == module_frame_pass; }
  bool wants_frame(uint32_t pass) const override { return pass == module_frame_pass; }
  void frame_advance(float) override {
    if (step) step();
  }
  std::function<void()> step;
};

// In a module pass the searches read the cars' places and looks once for
// the pass, and never the seats: a car moved between passes is seen where it
// stands now, a vehicle that left the traffic list during the pass is not
// mistaken for the one that took its place in the list, and seats taken
// during the pass are seen by the searches that come after.
TEST_F(CarUse, ThePassesSearchesSeeTheCarsAsTheyAreInThatPass) {
  struct row {
    const char* what;
    bool move_last_near;     // between the passes: the last car to 2
    bool first_leaves;       // in the second pass, between the searches
    bool near_seats_filled;  // the same
    int first_takes, second_takes;  // cars: 0 A, 1 N, 2 C, 3 D
  };
  const row rows[] = {
      {"a car moved between passes", true, false, false, 3, 3},
      {"a vehicle left the list in the pass", false, true, false, 1, 1},
      {"seats taken in the pass", false, false, true, 1, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    g_live_vehicle_list.clear();
    // A at 40, N at 5, C at 50, D at 45: the first pass looks at A and N,
    // the second at C and D and ends the searches.
    std::vector<vehicle*> cars;
    for (float x : {40.0f, 5.0f, 50.0f, 45.0f}) cars.push_back(make_car(vector3d(x, 0.0f, 0.0f)));
    for (vehicle* c : cars) ASSERT_NE(c, nullptr);
    ai_test::ai_actor fillers[3] = {ai_test::ai_actor("a"), ai_test::ai_actor("b"), ai_test::ai_actor("c")};
    auto first = std::make_unique<driver>("first");
    pass_step between(first->a.core);
    between.register_frame_lists();
    auto second = std::make_unique<driver>("second");
    ASSERT_TRUE(first->module->start_car_search());
    ASSERT_TRUE(second->module->start_car_search());

    ai_module_pass(0.1f, module_frame_pass);
    for (driver* d : {first.get(), second.get()}) {
      ASSERT_EQ(d->module->search_candidate, cars[1]->handle);
      ASSERT_EQ(d->module->search_cursor, cars[2]->handle);
    }
    if (r.move_last_near) cars[3]->set_abs_position(vector3d(2.0f, 0.0f, 0.0f));
    between.step = [&] {
      if (r.first_leaves) g_live_vehicle_list.erase(live_vehicle_list_find(cars[0]->handle));
      if (r.near_seats_filled)
        for (uint32_t s = 1; s < 4; ++s) seats_of(cars[1])->reserve_seat(&fillers[s - 1], s);
    };
    ai_module_pass(0.1f, module_frame_pass);

    EXPECT_FALSE(first->module->search_running());
    EXPECT_FALSE(second->module->search_running());
    EXPECT_EQ(first->module->car, cars[r.first_takes]->handle);
    EXPECT_EQ(second->module->car, cars[r.second_takes]->handle);
    between.unregister_frame_lists();
    for (ai_test::ai_actor& f : fillers) seats_of(cars[1])->cancel_reservation(&f);
    first->module->release_car();
    second->module->release_car();
    for (vehicle* c : cars) EXPECT_EQ(seats_of(c)->claims, 0);
  }
}

// Each module counts once among the live car modules however often it is
// reset, and a loaded module's pack byte is never taken for its count; the
// last module to go frees the evil car list.
TEST_F(CarUse, TheLiveModuleCountGoesUpAndDownOncePerModule) {
  const int32_t before = ai_car_counts().live_modules;
  {
    driver d;
    EXPECT_EQ(ai_car_counts().live_modules, before + 1);
    d.module->reset();
    d.module->rebind();
    EXPECT_EQ(ai_car_counts().live_modules, before + 1);
    d.module->release_members();
    EXPECT_EQ(ai_car_counts().live_modules, before);
  }
  EXPECT_EQ(ai_car_counts().live_modules, before) << "the destructor after a release takes nothing more";
  {
    auto never_reset = std::make_unique<ai_car_inode>();
    never_reset.reset();
    EXPECT_EQ(ai_car_counts().live_modules, before);
  }

  const ai_module_block block = ai_module_block_image({ai_car_inode_desc(0xDDDDDDDDu)});
  ai_test::loaded_module_block image(block);
  ASSERT_TRUE(image.ok);
  ASSERT_TRUE(image.node->is_a(ai_car_inode::mash_class_hash));
  auto* m = static_cast<ai_car_inode*>(image.node);
  EXPECT_EQ(m->get_kind(), 7u);
  EXPECT_EQ(m->car, 0u);
  EXPECT_EQ(m->search_cursor, 0u);
  EXPECT_EQ(m->seat, ai_car_inode::no_seat);
  EXPECT_EQ(m->inside, 0u);
  EXPECT_EQ(m->index_word, -1);
  EXPECT_EQ(m->car_lock.count, 0u);
  EXPECT_EQ(ai_car_counts().live_modules, before + 1);
  EXPECT_FALSE(m->wants_frame(0));

  // The last module going frees the list.
  ASSERT_EQ(before, 0) << "every other test lets its modules go";
  vehicle* v = make_car(vector3d(4.0f, 0.0f, 0.0f), false);
  ai_test::ai_actor gang("gang", ai_team::TEAM_GANG_A);
  seats_of(v)->add_occupant(&gang, 0);
  update_evil_car_list(v);
  ASSERT_EQ(evil_car_list_snapshot(), std::vector<uint32_t>{v->handle});
  m->release_members();
  EXPECT_EQ(ai_car_counts().live_modules, 0);
  EXPECT_TRUE(evil_car_list_snapshot().empty());
  seats_of(v)->remove_occupant(&gang, 0);
}

}  // namespace
