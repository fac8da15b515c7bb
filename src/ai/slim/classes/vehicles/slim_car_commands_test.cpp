/*
 * Runs the car commands and carry senses on riders and a car built from a generated image, and
 * checks what they leave in the seat records, node parameters, parent links and flags. The fixture
 * loads the car, aims a rider at it through target slot 4 and records ALS requests and forced
 * updates through replaced service hooks. Tables reuse the one car for several rows, so each row
 * resets the state it depends on. The last test builds the same classes from text and checks
 * arguments and defaults.
 */
#include "ai/slim/build/slim_text_build_test_support.h"
#include "ai/slim/classes/vehicles/slim_car_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/locomotion/als_inode.h"
#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/traffic/evil_car_list.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_registry.h"
#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/entity_image.h"
#include "entity/kinds/vehicle.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/roads/seat_car_writer.h"
#include "fixtures/ai_data/slim/slim_text_writer.h"
#include "interfaces/effects/ise_interface.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_list.h"

namespace {

using slim_test::slim_actor;

// Differs from slot 9, which the set-up command writes, so a test can tell the aimed target from
// the ride slot.
constexpr uint32_t vehicle_slot = 4;  // where the tests put the car among the owner's targets
// The target type by which the senses find the controller's own actor.
constexpr uint32_t self = static_cast<uint32_t>(-2);

const uint32_t seat_key = compute_string_hash("actual_car_seat");

// One base-state request as the state_requested hook saw it; the tests compare state, layer and
// force.
struct recorded_request {
  uint32_t state;
  int32_t layer;
  bool force;
};
std::vector<recorded_request> g_requests;
// Steps of the forced ALS updates only; updates asked without force are not kept.
std::vector<float> g_forced_dts;

// A rider with its ALS module (no system: the requests are only recorded).
struct rider {
  // Adds an ALS module and hands it to the controller, because the commands request states through
  // the controller's als_node and skip the request when it is null.
  explicit rider(const char* name, uint32_t team = 20) : s(name) {
    s.a.core->team = team;
    als = static_cast<als_inode*>(s.a.core->add_inode(new als_inode()));
    s.main->als_node = als;
  }
  // Gives -1 when no seat has been stored, the same default the commands use, so a test can see
  // that a command wrote nothing.
  float seat() { return s.basic->params().get_float(seat_key, -1.0f, nullptr); }
  void set_seat(float v) { s.basic->set_float_param(seat_key, v); }
  slim::slim_generic_controller* c() { return s.main.get(); }
  slim_actor s;
  als_inode* als = nullptr;
};

// Shares one loaded car and its occupant interface within a test. The two hooks start as copies of
// the installed services with a single callback replaced, so the other services keep working.
class CarCommands : public slim_test::slim_world {
 protected:
  void SetUp() override {
    slim_test::slim_world::SetUp();
    // The classes are registered before load_car, which creates the car from an image of them.
    bind_interface_mash_classes();
    register_mash_classes();
    install_actor_ai_services();
    // The record lists are globals and would otherwise carry entries over from the test before.
    g_requests.clear();
    g_forced_dts.clear();
    combat_hero_services w = combat_hero();
    w.state_requested = [](const als_inode*, string_hash state, int32_t layer, bool force, uint32_t) {
      g_requests.push_back({state.value, layer, force});
    };
    watch_als_ = std::make_unique<scoped_install<combat_hero_services>>(combat_hero, w);
    als_ai_source_services f = als_ai_source();
    f.force_update_asked = [](als::animation_logic_system*, float dt, bool force) {
      if (force) g_forced_dts.push_back(dt);
    };
    watch_force_ = std::make_unique<scoped_install<als_ai_source_services>>(als_ai_source, f);
    car = load_car();
    ASSERT_NE(car, nullptr);
    // The seats pointer belongs to this first car; a second car loaded by a test has its own
    // records.
    seats = create_occupant_interface_on_demand(car);
    ASSERT_NE(seats, nullptr);
  }
  void TearDown() override {
    // The evil-car list is global, so it is emptied before the cars it refers to are released.
    evil_car_list_clear();
    // The hooks go in the reverse order of installing them, and before the base class tears down
    // the services beneath.
    watch_force_.reset();
    watch_als_.reset();
    // Covers every car a test loaded, not just the first, and runs while the world is still up.
    for (vehicle* v : cars_) v->release_members();
    cars_.clear();
    slim_test::slim_world::TearDown();
  }
  // Returns null when the image gives no entity or one that is not a vehicle, so callers assert on
  // the result. The image buffer stays in images_ for the rest of the test, and being held by
  // pointer it does not move when a second car is added.
  vehicle* load_car() {
    images_.push_back(std::make_unique<fixture_buffer>(
        conglomerate_image_write(vehicle_image(seat_car_members(), vehicle_image_fields{}))));
    fixture_buffer& b = *images_.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    if (e == nullptr || !e->is_vehicle()) return nullptr;
    cars_.push_back(static_cast<vehicle*>(e));
    return cars_.back();
  }
  // Without a second argument the target is the fixture's car.
  void aim_at_car(rider& r, entity_base* v = nullptr) {
    r.s.basic->set_target_entity(vehicle_slot, v != nullptr ? v : car);
  }
  entity_base* body() { return car->get_member_entity(car->find_member_index(compute_string_hash("Body"))); }

  vehicle* car = nullptr;
  occupant_interface* seats = nullptr;
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<vehicle*> cars_;
  std::unique_ptr<scoped_install<combat_hero_services>> watch_als_;
  std::unique_ptr<scoped_install<als_ai_source_services>> watch_force_;
};

slim::flag_option_var flag(bool v) { return slim::flag_option_var(v); }

// The search stores the seat it found and claims it; 6 claims nothing.
TEST_F(CarCommands, SeatSearchTable) {
  struct row {
    const char* what;
    std::vector<uint32_t> taken;  // seats held by someone else (claimed or seated)
    float preferred;
    float expected;
  };
  // The two "0-3 taken" rows expect 6 although seats 4 and 5 are free: seat 4 is given only when
  // it is the preferred one, as in the fourth row.
  const row rows[] = {
      {"all free", {}, 0.0f, 0.0f},
      {"driver's seat taken", {0}, 0.0f, 1.0f},
      {"preferred rear seat", {}, 2.0f, 2.0f},
      {"preferred turret seat", {}, 4.0f, 4.0f},
      {"preferred seat taken falls back", {2}, 2.0f, 0.0f},
      {"seats 0-3 taken", {0, 1, 2, 3}, 0.0f, 6.0f},
      {"seats 0-3 taken, preferred outside", {0, 1, 2, 3}, 9.0f, 6.0f},
  };
  const slim::slim_find_optimal_car_seat_command find("find", 1, vehicle_slot);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows share the car, so claims and seated handles of the row before are wiped first.
    for (uint32_t& s : seats->seats) s = 0;
    for (uint32_t& s : seats->reservations) s = 0;
    rider other("other");
    for (uint32_t i = 0; i < r.taken.size(); ++i) {
      // Alternates the two ways a seat can be taken: for {0, 1, 2, 3}, seats 0 and 2 are claimed
      // and seats 1 and 3 are occupied. The search must pass over both kinds.
      if (i % 2 == 0)
        seats->reservations[r.taken[i]] = other.s.a.handle;
      else
        seats->seats[r.taken[i]] = other.s.a.handle;
    }
    rider owner("owner");
    owner.s.basic->set_float_param(slim::car_preferred_seat_key, r.preferred);
    aim_at_car(owner);
    find.execute(owner.c(), 0.0f, 1);
    EXPECT_EQ(owner.seat(), r.expected);
    // Counts claims over all the records, so an extra claim on a wrong seat fails the row as well
    // as a missing one.
    uint32_t claimed_by_owner = 0;
    for (uint32_t h : seats->reservations) claimed_by_owner += h == owner.s.a.handle ? 1u : 0u;
    EXPECT_EQ(claimed_by_owner, r.expected < 6.0f ? 1u : 0u);
    if (r.expected < 6.0f) {
      EXPECT_EQ(seats->reservations[static_cast<uint32_t>(r.expected)], owner.s.a.handle);
    }
  }
}

// Layers and categories only for seats 0-3; visibility and the two ride
// slots for any seat.
TEST_F(CarCommands, SetUpLayersAndCategoriesForSeatsZeroToThree) {
  struct row {
    float seat;
    bool entering;
    uint32_t layer;  // 0: unchanged
    const char* master;
    const char* slave;
  };
  // Seats 0 and 2 enter and seats 1 and 3 exit, so both reaction tables and both directions are
  // covered. Seats 4, 6 and -1 must stop before the layer and categories.
  const row rows[] = {
      {0.0f, true, 10, "Enter_Car_DF_React", "Enter_Car"}, {1.0f, false, 11, "Exit_Car_PF_React", "Exit_Car"},
      {2.0f, true, 12, "Enter_Car_DR_React", "Enter_Car"}, {3.0f, false, 13, "Exit_Car_PR_React", "Exit_Car"},
      {4.0f, true, 0, nullptr, nullptr},                   {6.0f, true, 0, nullptr, nullptr},
      {-1.0f, false, 0, nullptr, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.seat);
    rider owner("owner");
    owner.set_seat(r.seat);
    aim_at_car(owner);
    // 77 lies outside the layers 10-13 the command can choose, so an untouched layer is easy to
    // recognise.
    owner.s.asg().desired_als_layer = 77;
    // Starts hidden, so the visibility check below can pass only if the command shows the owner.
    owner.s.a.set_visible(false, false);
    const slim::slim_setup_car_info_command setup("setup", 1, flag(r.entering), vehicle_slot);
    setup.execute(owner.c(), 0.0f, 1);
    EXPECT_EQ(owner.s.asg().desired_als_layer, r.layer != 0 ? r.layer : 77u);
    // Both defaults are 0, so a category that was not stored compares equal to the 0 expected for
    // seats outside 0-3.
    uint32_t master = 0, slave = 0;
    owner.s.basic->params().get_hash(&master, slim::als_master_category_key, 0, nullptr);
    owner.s.basic->params().get_hash(&slave, slim::als_slave_category_key, 0, nullptr);
    EXPECT_EQ(master, r.master != nullptr ? compute_string_hash(r.master) : 0u);
    EXPECT_EQ(slave, r.slave != nullptr ? compute_string_hash(r.slave) : 0u);
    EXPECT_NE(owner.s.a.flags & entity_base::flag_visible, 0u);
    EXPECT_EQ(owner.s.basic->get_target_entity(8), &owner.s.a);
    EXPECT_EQ(owner.s.basic->get_target_entity(9), car);
    // Only entering links the owner, and to the car itself rather than its "Body".
    EXPECT_EQ(owner.s.a.parent, r.entering ? static_cast<entity_base*>(car) : nullptr);
    // The rider ends with this row while the car lives on, so the link is removed first.
    owner.s.a.set_parent_rel(nullptr);
  }
}

TEST_F(CarCommands, EnteringSeatsTheRiderUnderTheBody) {
  rider owner("owner");
  aim_at_car(owner);
  if (owner.s.a.interfaces == nullptr) owner.s.a.interfaces = new entity_interface_table();
  // Gives the rider a physical interface, switched on, so that the physics steps run and switching
  // it off can be seen.
  auto* physics = new physical_interface();
  interface_table_insert(owner.s.a.interfaces, physics);
  physics->set_physics_enabled(true);
  owner.set_seat(1.0f);
  owner.s.a.set_visible(false, false);
  const slim::slim_place_in_car_command enter("enter", 1, flag(true), vehicle_slot);
  enter.execute(owner.c(), 0.0f, 1);
  ASSERT_NE(body(), nullptr);
  // The link goes to the "Body" member, not to the car as after the set-up command.
  EXPECT_EQ(owner.s.a.parent, body());
  EXPECT_EQ(seats->seats[1], owner.s.a.handle);
  EXPECT_EQ(seats->occupant_count, 1);
  // Entering makes exactly one request, unforced and on layer 0, followed by one forced update.
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0].state, compute_string_hash("Drive_Car"));
  EXPECT_EQ(g_requests[0].layer, 0);
  EXPECT_FALSE(g_requests[0].force);
  ASSERT_EQ(g_forced_dts.size(), 1u);
  EXPECT_FLOAT_EQ(g_forced_dts[0], 0.0001f);
  // Carried by the car, not simulated.
  EXPECT_EQ(physics->flags & (0x100u | physical_interface::flag_enabled), 0x100u);
  // Not a hidden occupant: visibility is left alone.
  EXPECT_EQ(owner.s.a.flags & entity_base::flag_visible, 0u);

  // Unseated again: the record is cleared and the rider unlinked.
  const slim::slim_call_inside_car_command out("out", 1, flag(false), vehicle_slot);
  // The seat parameter still holds 1 from the entry, which is how the command finds the record to
  // clear.
  out.execute(owner.c(), 0.0f, 1);
  EXPECT_EQ(seats->seats[1], 0u);
  EXPECT_EQ(seats->occupant_count, 0);
  EXPECT_EQ(owner.s.a.parent, nullptr);
  // The same two bits the other way round: enabled again and no longer carried.
  EXPECT_EQ(physics->flags & (0x100u | physical_interface::flag_enabled), physical_interface::flag_enabled);
}

TEST_F(CarCommands, EnteringAsHiddenOccupantClearsBothMarksAndShowsTheRider) {
  rider owner("owner");
  aim_at_car(owner);
  owner.set_seat(0.0f);
  // Both marks are set, although the command tests only the first, so the check shows that the
  // second is cleared with it.
  owner.s.basic->set_int_param(slim::car_hidden_occupant_key, 1);
  owner.s.basic->set_int_param(slim::car_hidden_occupant_key_2, 1);
  owner.s.a.set_visible(false, false);
  slim::slim_place_in_car_command("enter", 1, flag(true), vehicle_slot).execute(owner.c(), 0.0f, 1);
  EXPECT_EQ(owner.s.basic->get_int_param(slim::car_hidden_occupant_key), 0);
  EXPECT_EQ(owner.s.basic->get_int_param(slim::car_hidden_occupant_key_2), 0);
  EXPECT_NE(owner.s.a.flags & entity_base::flag_visible, 0u);
}

// Getting out: one unit up, or under a low ceiling the hit point pushed out
// along its normal; the claim goes, the seated record stays.
TEST_F(CarCommands, ExitingLandsBelowALowCeiling) {
  struct row {
    const char* what;
    bool ceiling;
    float expected_y;
  };
  // The rider starts at y = 0. In the open it lands at 1; under the ceiling the line hits at 0.5
  // and the downward normal takes off 1, giving -0.5.
  const row rows[] = {{"open sky", false, 1.0f}, {"ceiling half a unit up", true, 0.5f - 1.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<static_world_test::loaded_world> world;
    if (r.ceiling) {
      // The box spans y = 0.5 to 2, so its underside cuts the one-unit line halfway.
      world = std::make_unique<static_world_test::loaded_world>(std::vector<static_box_leaf_desc>{
          static_world_test::box_leaf(vector3d(-5.0f, 0.5f, -5.0f), vector3d(5.0f, 2.0f, 5.0f))});
      ASSERT_TRUE(world->ok());
    }
    rider owner("owner");
    aim_at_car(owner);
    owner.set_seat(2.0f);
    // The seat is both occupied and claimed by hand, to show which of the two the exit removes.
    seats->seats[2] = owner.s.a.handle;
    seats->reservations[2] = owner.s.a.handle;
    owner.s.a.set_parent_rel(body());
    // Cleared for each row, so the count of one request below belongs to this exit alone.
    g_requests.clear();
    slim::slim_place_in_car_command("exit", 1, flag(false), vehicle_slot).execute(owner.c(), 0.0f, 1);
    vector3d p;
    owner.s.a.get_abs_position(p);
    EXPECT_NEAR(p.y, r.expected_y, 1e-4f);
    EXPECT_EQ(owner.s.a.parent, nullptr);
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0].state, compute_string_hash("Idle_Walk_Run"));
    EXPECT_EQ(seats->reservations[2], 0u);
    EXPECT_EQ(seats->seats[2], owner.s.a.handle);
    // The exit leaves the seated record in place, so the test clears it before the next row uses
    // the car.
    seats->seats[2] = 0;
  }
}

// A seat outside 0-5 is never seated or unseated; the rest still runs.
TEST_F(CarCommands, SeatOutsideTheRecordIsNeverSeated) {
  rider owner("owner");
  aim_at_car(owner);
  // 6 is what the search stores when it finds no seat, and it is the first number past the
  // records.
  owner.set_seat(6.0f);
  slim::slim_call_inside_car_command("in", 1, flag(true), vehicle_slot).execute(owner.c(), 0.0f, 1);
  for (uint32_t h : seats->seats) EXPECT_EQ(h, 0u);
  EXPECT_EQ(seats->occupant_count, 0);
}

// Taking the seat lock while holding a lock that ranks after it is
// reported; in order it is not.
TEST_F(CarCommands, SeatLockAfterALaterLockIsReported) {
  rider owner("owner");
  aim_at_car(owner);
  const slim::slim_find_optimal_car_seat_command find("find", 1, vehicle_slot);
  {
    // Holding no lock at all, the search must report nothing; the capture counts every message in
    // this scope.
    debug_capture capture;
    find.execute(owner.c(), 0.0f, 1);
    EXPECT_EQ(capture.count(), 0u);
  }
  // Covers the collision lock and one process-wide lock. The rider's ALS module has no system, so
  // there is no ALS lock to hold in this test.
  for (recursive_lock* later : {&world_object_lock(), &global_recursive_locks[1]}) {
    debug_capture capture;
    // The guard lets go at the end of each round, so the next round holds just its own lock.
    recursive_lock_guard hold(later);
    find.execute(owner.c(), 0.0f, 1);
    EXPECT_TRUE(capture.contains("ranks after")) << capture.text();
  }
  {
    // The seat lock first, then the later ones: in order.
    debug_capture capture;
    // Holding the seat lock itself is not an inversion, because the check looks only at the locks
    // that rank after it.
    occupant_lock_enter();
    EXPECT_TRUE(slim::car_seat_lock_rank_ok(nullptr));
    occupant_lock_leave();
    EXPECT_EQ(capture.count(), 0u);
  }
}

TEST_F(CarCommands, EvilCarListFollowsCriminalOccupants) {
  const slim::slim_update_evil_car_list_command update("evil", 1, flag(true), vehicle_slot);
  rider owner("owner");
  aim_at_car(owner);
  rider gangster("gangster", ai_team::TEAM_GANG_A);
  rider civilian("civilian", ai_team::TEAM_CIVILIAN);

  // Occupants are written straight into the records with a matching count, so the test depends on
  // the list update and not on the seating commands.
  seats->seats[0] = civilian.s.a.handle;
  seats->occupant_count = 1;
  update.execute(owner.c(), 0.0f, 1);
  EXPECT_TRUE(evil_car_list_snapshot().empty());

  // The civilian stays in seat 0: one gang member among the occupants is enough to list the car.
  seats->seats[1] = gangster.s.a.handle;
  seats->occupant_count = 2;
  update.execute(owner.c(), 0.0f, 1);
  update.execute(owner.c(), 0.0f, 1);  // already listed: listed once
  EXPECT_EQ(evil_car_list_snapshot(), std::vector<uint32_t>{car->handle});

  // Another car's update prunes this one once it is no longer evil.
  vehicle* other = load_car();
  ASSERT_NE(other, nullptr);
  // Only the civilian is left, but the car stays listed until some update runs.
  seats->seats[1] = 0;
  seats->occupant_count = 1;
  aim_at_car(owner, other);
  // The update is aimed at the empty second car, yet the first car must disappear from the list,
  // and the second must not be added.
  update.execute(owner.c(), 0.0f, 1);
  EXPECT_TRUE(evil_car_list_snapshot().empty());
}

TEST_F(CarCommands, CarrySenses) {
  rider owner("owner");
  rider victim("victim");
  rider stranger("stranger");
  // Has an ALS module like every rider here, but no carry module, which exercises the senses' null
  // path.
  rider bystander("bystander");  // no carry module
  auto* own = static_cast<std_carry_inode*>(owner.s.a.core->add_inode(new std_carry_inode()));
  auto* carried = static_cast<std_carry_inode*>(victim.s.a.core->add_inode(new std_carry_inode()));
  auto* other = static_cast<std_carry_inode*>(stranger.s.a.core->add_inode(new std_carry_inode()));
  const slim::slim_is_target_carried_sense is_carried("carried", vehicle_slot);
  const slim::slim_is_target_carrying_sense is_carrying("carrying", vehicle_slot);
  const slim::slim_is_carrying_target_sense carrying_it("mine", vehicle_slot);
  // Puts the given entity in the target slot before asking, and always asks through the owner's
  // controller.
  auto ask = [&](const slim::slim_sense& s, entity_base* target) {
    owner.s.basic->set_target_entity(vehicle_slot, target);
    return s.evaluate(owner.c(), 0, 0.0f);
  };

  // After this link the owner's module carries the victim's, so the victim is carried but carries
  // nobody.
  own->link_actor(carried);
  EXPECT_TRUE(ask(is_carried, &victim.s.a));
  EXPECT_TRUE(ask(carrying_it, &victim.s.a));
  EXPECT_FALSE(ask(is_carrying, &victim.s.a));
  // The owner is its own target here; it has a link, so it counts as carrying.
  EXPECT_TRUE(ask(is_carrying, &owner.s.a));
  // The stranger has a carry module without links, unlike the bystander, who has none.
  EXPECT_FALSE(ask(is_carried, &stranger.s.a));
  EXPECT_FALSE(ask(is_carrying, &bystander.s.a));

  // Carried by someone else: carried, but not by the owner.
  own->drop_all();
  // The owner has let go first, so the victim's carrier is now the stranger's module and the
  // pointer comparison with the owner's must fail.
  other->link_actor(carried);
  EXPECT_TRUE(ask(is_carried, &victim.s.a));
  EXPECT_FALSE(ask(carrying_it, &victim.s.a));
  // Links are dropped while all the riders still exist, since they join modules of different
  // actors.
  other->drop_all();
}

// Run by a vehicle's controller, the commands leave the car alone and the
// senses answer false.
TEST_F(CarCommands, InertUnderAVehicleController) {
  rider owner("owner");
  aim_at_car(owner);
  auto* carry = static_cast<std_carry_inode*>(owner.s.a.core->add_inode(new std_carry_inode()));
  rider victim("victim");
  // The owner really carries someone, so a false answer below can come only from the kind of
  // controller.
  carry->link_actor(static_cast<std_carry_inode*>(victim.s.a.core->add_inode(new std_carry_inode())));
  slim::slim_vehicle_controller vc("", car, 0, nullptr);
  // The vehicle controller gets the rider's own node, with its targets and parameters, so nothing
  // but the controller kind differs from the working case.
  vc.set_owner_node(owner.s.basic, false);
  slim::slim_find_optimal_car_seat_command("find", 1, vehicle_slot).execute(&vc, 0.0f, 1);
  slim::slim_setup_car_info_command("setup", 1, flag(true), vehicle_slot).execute(&vc, 0.0f, 1);
  // No seat stored, no claim made and slot 9 still empty: neither command got past resolving the
  // car.
  EXPECT_EQ(owner.seat(), -1.0f);
  for (uint32_t h : seats->reservations) EXPECT_EQ(h, 0u);
  EXPECT_EQ(owner.s.basic->get_target_entity(9), nullptr);
  // The same question on the same node is false through the vehicle controller and true through
  // the actor's.
  EXPECT_FALSE(slim::slim_is_target_carrying_sense("carrying", self).evaluate(&vc, 0, 0.0f));
  EXPECT_TRUE(slim::slim_is_target_carrying_sense("carrying", self).evaluate(owner.c(), 0, 0.0f));
  carry->drop_all();
}

// Built from a behaviour text, each class takes its arguments in text order
// and the defaults fill what the text leaves out.
TEST_F(CarCommands, BuiltFromTextWithTheirDefaults) {
  using namespace slim;
  // Most entries stop after the name or the phase mask, so the values checked below come from the
  // defaults; the others pass arguments explicitly to show that these win.
  const std::string text =
      "SLIM_MACHINE( m )\n"
      "slim_find_optimal_car_seat_command find( \"find\", 1 );\n"
      "slim_setup_car_info_command setup( \"setup\", 1, false );\n"
      "slim_place_in_car_command place( \"place\", 1 );\n"
      "slim_call_inside_car_command inside( \"inside\", 1, false, AI_TARGET_SCRATCH );\n"
      "slim_call_exiting_car_command leaving( \"leaving\", 4 );\n"
      "slim_update_evil_car_list_command evil( \"evil\", 1 );\n"
      "slim_is_target_carried_sense carried( \"carried\" );\n"
      "slim_is_target_carrying_sense carrying( \"carrying\" );\n"
      "slim_is_carrying_target_sense mine( \"mine\", AI_TARGET_SELF );\n"
      "END_SLIM_MACHINE( m )\n";
  const slim_build_test::built_text built(text, "cars", slim_build_test::within_range_enum);
  auto object = [&](const char* name) { return built.object(name); };
  // Building the text must give no diagnostics; a rejected argument would show up here.
  EXPECT_EQ(debug_capture::text(), "");
  auto* find = dynamic_cast<slim::slim_find_optimal_car_seat_command*>(object("find"));
  auto* setup = dynamic_cast<slim::slim_setup_car_info_command*>(object("setup"));
  auto* place = dynamic_cast<slim::slim_place_in_car_command*>(object("place"));
  auto* inside = dynamic_cast<slim::slim_call_inside_car_command*>(object("inside"));
  auto* leaving = dynamic_cast<slim::slim_call_exiting_car_command*>(object("leaving"));
  auto* evil = dynamic_cast<slim::slim_update_evil_car_list_command*>(object("evil"));
  auto* carried = dynamic_cast<slim::slim_is_target_carried_sense*>(object("carried"));
  auto* carrying = dynamic_cast<slim::slim_is_target_carrying_sense*>(object("carrying"));
  auto* mine = dynamic_cast<slim::slim_is_carrying_target_sense*>(object("mine"));
  // An object that is missing or of another class gives null from its cast, so the test stops here
  // before any member is read.
  ASSERT_TRUE(find && setup && place && inside && leaving && evil && carried && carrying && mine);
  // The default vehicle target is slot 9, the slot the set-up command fills with the car being
  // ridden.
  constexpr uint32_t vehicle_type = 9;
  EXPECT_EQ(find->vehicle, vehicle_type);
  EXPECT_EQ(setup->vehicle, vehicle_type);
  // The set-up's flag was written as false in the text, while the placing command left it out and
  // gets true.
  EXPECT_EQ(setup->entering.value, 0);
  EXPECT_EQ(place->entering.value, 1);
  EXPECT_EQ(place->vehicle, vehicle_type);
  EXPECT_EQ(inside->inside.value, 0);
  // The text names another target here, so the default of 9 must not be used.
  EXPECT_NE(inside->vehicle, vehicle_type);
  // The second argument is the phase mask, stored as given.
  EXPECT_EQ(leaving->phases, 4u);
  EXPECT_EQ(leaving->vehicle, vehicle_type);
  EXPECT_EQ(evil->flag.value, 1);
  EXPECT_EQ(evil->vehicle, vehicle_type);
  EXPECT_EQ(mine->target, self);
  EXPECT_NE(carried->target, carrying->target);  // capture and attack
  EXPECT_EQ(carrying->target, 2u);
  // The three senses carry consecutive type numbers, fixed in their constructors and not taken
  // from the text.
  EXPECT_EQ(carried->sense_type, 61u);
  EXPECT_EQ(carrying->sense_type, 62u);
  EXPECT_EQ(mine->sense_type, 63u);
  EXPECT_STREQ(carried->get_class_name(), "slim::slim_is_target_carried_sense::cname");
  // The commands do not override get_class_name, so they report the base class's name, unlike the
  // senses.
  EXPECT_STREQ(find->get_class_name(), "slim::slim_base::cname");
}

}  // namespace
