/*
 * Drives the AI service natives as a script would, packing arguments into 32-bit words and
 * checking both the words that come back and the state left in the actor's AI. Most tests build an
 * actor, add the AI modules they need by hand, call natives by their listed names and then read
 * targets, parameters or pose directly. Other cases run from a text table or use a car or crawl
 * fixture. Some calls go to the carry and path natives, whose effects meet those of this list.
 */
#include "natives/actors/ai/ai_service_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/locomotion/crawl/crawl_kit_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/services/ai_script_services.h"
#include "ai/targets/ai_simple_target.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/roads/patrol_writer.h"
#include "fixtures/support/debug_capture.h"
#include "ai/traffic/vehicle_ai.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "natives/actors/ai/carry_natives.h"
#include "natives/native_call_test_support.h"
#include "natives/path/path_graph_natives.h"
#include "natives/native_case_table_test_support.h"

namespace {

// Strings reach a native as an address in one word. The callers here pass literals, which live as
// long as the program, so the text is still there when the native reads it.
uint32_t text_word(const char* t) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)); }
// Copies the bits rather than converting the value: 1.0f becomes 0x3F800000, where a cast would
// give 1 and the native would read a tiny float.
uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
// The reverse copy, for answers pushed as numbers. Handles are compared as words and must not pass
// through here.
float word_num(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

class AiServiceNatives : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    // The services are shut down first, while the world they worked in still exists; the base
    // class then takes the world away.
    ai_script_services_term();
    world_fixture::TearDown();
  }
  // Returns the words the native pushed, first to last: one for a number or a handle, three for a
  // vector.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(ai_service_natives(), name, args);
  }
};

// Each native takes its arguments in the script's order and answers as its
// service does.
TEST_F(AiServiceNatives, ForwardTheirArgumentsToTheServices) {
  ai_test::ai_actor a("guard");
  a.core->owner = &a;
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  // Entering a car goes no further for an actor without this flag, so the check of slot 23 below
  // depends on it.
  ai_set_ai_flag(&a, compute_string_hash("is_slim_actor"), true);
  const uint32_t e = a.handle;

  // The words are the entity, slot 3 and the vector (1, 2, 3). The slot and z are both 3, but they
  // lie in different words.
  call("slf__entity__dvx_set_target__num__vector3d__t", {e, num_word(3), num_word(1), num_word(2), num_word(3)});
  // 2 is the answer for a location target; an entity target gives 1.
  EXPECT_EQ(word_num(call("slf__entity__dvx_has_target__num__t", {e, num_word(3)}).at(0)), 2.0f);
  // Checking the size first keeps the index below in range; word 2 is z.
  const std::vector<uint32_t> at = call("slf__entity__dvx_get_target_vector__num__t", {e, num_word(3)});
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(word_num(at[2]), 3.0f);

  // Six words: the entity, the location (1, 0, 0), the speed 2.5 and the parameter 4. That matches
  // a row size of 3 * n + v, with the vector taking three slots.
  call("slf__entity__dvx_add_patrol_waypoint__vector3d__num__num__t",
       {e, num_word(1), num_word(0), num_word(0), num_word(2.5f), num_word(4)});
  EXPECT_EQ(word_num(call("slf__entity__dvx_get_patrol_waypoint_count__t", {e}).at(0)), 1.0f);
  EXPECT_EQ(basic->get_patrol()->members[0]->get_kind(), static_cast<uint32_t>(ai_target_waypoint_location));

  call("slf__entity__dvx_set_var__str__num__t", {e, text_word("rage"), num_word(7)});
  EXPECT_EQ(word_num(call("slf__entity__dvx_get_var__str__t", {e, text_word("rage")}).at(0)), 7.0f);

  entity car(string_hash("car"), 0u);
  call("slf__entity__dvx_enter_car__entity__num__num__t", {e, car.handle, num_word(1), num_word(1)});
  // Slot 23 is where the service keeps the car to enter.
  EXPECT_EQ(basic->get_target_entity(23), &car);
  // The car is only a target so far: the actor has not taken a seat, which reads as -1.
  EXPECT_EQ(word_num(call("slf__entity__get_car_seat__t", {e}).at(0)), -1.0f);

  // Centre (4, 0, 4) and radius 12. The centre shows up as a location in target slot 5, the radius
  // as a float parameter of the basic module.
  call("slf__entity__dvx_enable_tether__vector3d__num__t", {e, num_word(4), num_word(0), num_word(4), num_word(12)});
  EXPECT_EQ(basic->get_target_type(5), static_cast<uint32_t>(ai_target_location));
  EXPECT_EQ(basic->get_float_param(0x56799838u), 12.0f);
  // Only the target in slot 5 is checked to be gone; the radius is not read again.
  call("slf__entity__dvx_disable_tether__t", {e});
  EXPECT_EQ(basic->get_target_type(5), 0u);

  // An entity without AI answers nothing.
  entity plain(string_hash("plain"), 0u);
  // The handle is valid but names no actor, so the count is -1 and the target handle 0.
  EXPECT_EQ(word_num(call("slf__entity__dvx_get_patrol_waypoint_count__t", {plain.handle}).at(0)), -1.0f);
  EXPECT_EQ(call("slf__entity__dvx_get_target_entity__num__t", {plain.handle, num_word(0)}).at(0), 0u);
}

// Polling a location target's entity answers the one shared marker, moved
// to each location asked; entity kinds and the refused slots as the slots
// hold them.
TEST_F(AiServiceNatives, LocationTargetsShareOneMarker) {
  ai_test::ai_actor a("poller");
  a.core->owner = &a;
  a.core->add_inode(new ai_basic_inode());
  const uint32_t e = a.handle;
  // Takes the slot as a float, as a script does, so the values beyond the integer range below can
  // go through it too.
  auto kind = [&](float slot) { return word_num(call("slf__entity__dvx_has_target__num__t", {e, num_word(slot)}).at(0)); };
  auto target_entity = [&](float slot) { return call("slf__entity__dvx_get_target_entity__num__t", {e, num_word(slot)}).at(0); };

  call("slf__entity__dvx_set_target__num__vector3d__t", {e, num_word(3), num_word(1), num_word(2), num_word(3)});
  call("slf__entity__dvx_set_target__num__vector3d__t", {e, num_word(4), num_word(-5), num_word(0), num_word(9)});
  const uint32_t marker = target_entity(3);
  ASSERT_NE(marker, 0u);
  // Asking again and again must keep giving the same handle; a marker made anew for each poll
  // would change it.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(target_entity(3), marker) << "call " << i;
  // Asking for slot 4 does not just return the marker, it moves it there, which is why the
  // position read next is (-5, 0, 9) and no longer that of slot 3.
  EXPECT_EQ(target_entity(4), marker);
  EXPECT_EQ(ai_target_marker_position().x, -5.0f);
  EXPECT_EQ(ai_target_marker_position().z, 9.0f);

  // The last two values do not fit an int32_t, so they also test the conversion of the slot
  // number. Refusing means that the set leaves nothing behind for has_target to find.
  for (float refused : {2.0f, 16.0f, 25.0f, 3.0e9f, -1.0e20f}) {
    call("slf__entity__dvx_set_target__num__vector3d__t", {e, num_word(refused), num_word(1), num_word(1), num_word(1)});
    EXPECT_EQ(kind(refused), 0.0f) << refused;
  }
  {
    // The inner scope ends the victim's life while slot 7 still refers to it.
    entity victim(string_hash("victim"), 0u);
    call("slf__entity__dvx_set_target__num__entity__t", {e, num_word(7), victim.handle});
    EXPECT_EQ(kind(7), 1.0f);
    EXPECT_EQ(target_entity(7), victim.handle);
  }
  // Nobody cleared the slot; the target reads as none because its entity is gone.
  EXPECT_EQ(kind(7), 0.0f) << "a gone entity target reads as none";
  EXPECT_EQ(target_entity(7), 0u);
}

// Flags by name; a name the fixed dictionary lacks is refused with a report
// and reads as clear.
TEST_F(AiServiceNatives, FlagsByNameAndUnknownNamesRefused) {
  ai_test::ai_actor a("flagged");
  a.core->owner = &a;
  a.core->add_inode(new ai_basic_inode());
  const uint32_t e = a.handle;
  auto get = [&](const char* name) { return word_num(call("slf__entity__dvx_get_flag__str__t", {e, text_word(name)}).at(0)); };

  // The actor has its AI module but not the flag yet, so the answer can only turn to 1 through the
  // native called next.
  EXPECT_EQ(word_num(call("slf__entity__is_dvx_character__t", {e}).at(0)), 0.0f);
  call("slf__entity__dvx_set_flag__str__t", {e, text_word("is_slim_actor")});
  EXPECT_EQ(get("is_slim_actor"), 1.0f);
  EXPECT_EQ(word_num(call("slf__entity__is_dvx_character__t", {e}).at(0)), 1.0f);
  // Set and then cleared, so the 0 below comes from the clear, and the first flag must survive
  // both calls.
  call("slf__entity__dvx_set_flag__str__t", {e, text_word("deny_strategy")});
  call("slf__entity__dvx_clear_flag__str__t", {e, text_word("deny_strategy")});
  EXPECT_EQ(get("deny_strategy"), 0.0f);
  EXPECT_EQ(get("is_slim_actor"), 1.0f);

  // Starts after the calls with known names, so it counts only the reports the unknown name
  // causes.
  debug_capture capture;
  call("slf__entity__dvx_set_flag__str__t", {e, text_word("no_such_flag_anywhere")});
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_EQ(get("no_such_flag_anywhere"), 0.0f);
  // Reading an unknown flag reports as well as setting it, hence one more than before.
  EXPECT_EQ(capture.count(), 2u);
  EXPECT_EQ(get("is_slim_actor"), 1.0f) << "no other flag was touched";
}

// A gone entity or one without AI: each new body takes its arguments and
// answers nothing, without a report.
const char* const no_ai_rows = R"(
entity__dvx_set_needs_repathfind | dead | empty | none | - | 1
entity__dvx_set_needs_repathfind | actor0 | one_actor | none | - | 1
entity__dvx_restart_timer__str | actor0 str t | one_actor | none | - | 1
entity__dvx_set_flag__str | dead str no_such_flag | empty | none | diagnostics=0 | 1
entity__dvx_clear_flag__str | actor0 str deny_strategy | one_actor | none | - | 1
entity__dvx_get_flag__str | actor0 str deny_strategy | one_actor | num 0 | - | 1
entity__is_dvx_character | actor0 | one_actor | num 0 | - | 1
entity__is_dvx_character | dead | empty | num 0 | - | 1
entity__dvx_set_speed_modifier__num | actor0 num 0.5 | one_actor | none | - | 1
entity__dvx_set_speed_modifier__num | dead num 0.5 | empty | none | - | 1
entity__dvx_get_animation_coordinator | actor0 | one_actor | word 0 | - | 1
entity__dvx_get_animation_coordinator | dead | empty | word 0 | - | 1
)";

// The factor is kept by the vehicle's driver, for the scripts that read it
// back; without a driver there is nowhere to keep it.
class AiServiceVehicleNatives : public vehicle_test::car_fixture {};
TEST_F(AiServiceVehicleNatives, ASpeedModifierGoesToTheVehiclesDriver) {
  vehicle* car = load_car();
  // Stops the test here if the car failed to load, since the lines below use the pointer.
  ASSERT_NE(car, nullptr);
  const char* name = "slf__entity__dvx_set_speed_modifier__num__t";
  float half = 0.5f;
  uint32_t w;
  std::memcpy(&w, &half, 4);
  // Without a driver the call still takes its arguments and pushes nothing.
  EXPECT_TRUE(call_listed_native(ai_service_natives(), name, std::vector<uint32_t>{car->handle, w}).empty()) << "no driver yet";
  vehicle_ai* brain = vehicle_ai_attach(car);
  // Still the starting value: the 0.5 sent before the driver came was dropped, not kept for later.
  EXPECT_EQ(brain->record->speed_factor, 1.0f);
  call_listed_native(ai_service_natives(), name, std::vector<uint32_t>{car->handle, w});
  EXPECT_EQ(brain->record->speed_factor, 0.5f);
  // The driver is taken off while the car still exists, before the fixture clears up.
  vehicle_ai_detach(car);
}

// The rows name the natives without the slf__ prefix and the __t suffix of the list. The world
// each row needs is named in the row, so no fixture is used.
TEST(AiServiceNativeRows, WithoutAiEachNewBodyTakesItsArguments) {
  native_case_run_table(no_ai_rows, ai_service_natives());
}

// Getting into a car lets go of whatever the actor carries (the carry
// module's drop), before the slim test: a carrier that is no slim actor
// drops too, and goes no further.
TEST_F(AiServiceNatives, EnteringACarDropsWhatTheActorCarries) {
  install_actor_ai_services();
  for (bool slim : {true, false}) {
    SCOPED_TRACE(slim ? "slim actor" : "not a slim actor");
    // Both actors are made anew in each round, so the second round starts with no links or targets
    // from the first.
    ai_test::ai_actor a("carrier"), load("load");
    a.core->owner = &a;
    a.core->alive = 1;
    auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
    auto* carry = static_cast<std_carry_inode*>(a.core->add_inode(new std_carry_inode()));
    load.core->owner = &load;
    load.core->alive = 1;
    // Adds the slave flag and keeps the flags the core already has.
    load.core->flags |= ai_core_flags::slave;
    load.core->add_inode(new std_carry_inode());
    if (slim) ai_set_ai_flag(&a, compute_string_hash("is_slim_actor"), true);
    // The pickup belongs to the carry natives, a different list, so it cannot go through the
    // fixture's call helper.
    call_listed_native(carry_natives(), "slf__entity__ai_carry_pickup__entity__t", {a.handle, load.handle});
    // Without a link at this point the check after entering the car would pass even if nothing had
    // been dropped.
    ASSERT_TRUE(carry_inode_has_links(carry));
    entity car(string_hash("car"), 0u);
    call("slf__entity__dvx_enter_car__entity__num__num__t", {a.handle, car.handle, num_word(0), num_word(1)});
    EXPECT_FALSE(carry_inode_has_links(carry));
    // Both rounds drop the load, but only the slim actor goes on to take the car as its target.
    EXPECT_EQ(basic->get_target_entity(23), slim ? &car : nullptr);
  }
  // The installed services are global and would otherwise carry over into later tests.
  actor_ai.reset();
}

// A route written by the patrol writer reaches the patrol through the
// add-waypoint native, speeds and all.
TEST_F(AiServiceNatives, AWrittenRouteFillsThePatrol) {
  ai_test::ai_actor a("patroller");
  a.core->owner = &a;
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  ai_set_ai_flag(&a, compute_string_hash("is_slim_actor"), true);
  // Four points on a circle of radius 10 round the origin, each with speed 2.
  for (const patrol_waypoint_desc& w : patrol_ring(vector3d(0, 0, 0), 10.0f, 4, 2.0f)) {
    // The writer puts the actor's handle first and the rest in the native's own order, so the
    // words are passed on unchanged.
    const std::vector<uint32_t> words = patrol_waypoint_call_words(a.handle, w);
    call_listed_native(ai_service_natives(), "slf__entity__dvx_add_patrol_waypoint__vector3d__num__num__t", words);
  }
  ai_simple_target_patrol* p = basic->get_patrol();
  // Has to hold before member 1 is used below.
  ASSERT_EQ(p->size(), 4u);
  EXPECT_EQ(static_cast<const ai_waypoint_location*>(p->members[1])->speed, 2.0f);
  vector3d at;
  p->members[1]->get_position(at);
  // Point 1 of 4 is a quarter turn round the ring, which puts it at z = 10. The tolerance allows
  // for float rounding in the circle's points.
  EXPECT_NEAR(at.z, 10.0f, 1e-4f);
  // The answer is the index of the waypoint moved to, here the one after the first.
  EXPECT_EQ(p->advance(ai_patrol_loop), 1);
}

// Any AI actor, slim or not: the tether parameters of its core, which the
// tether clamp then obeys; disabling puts the radius back.
TEST_F(AiServiceNatives, EnableTetherSetsTheCoresTether) {
  // No basic module and no slim flag are set up, because this tether lives in the core's own
  // parameters.
  ai_test::ai_actor a("leashed");
  a.core->owner = &a;
  call("slf__entity__enable_tether__vector3d__num__t", {a.handle, num_word(4), num_word(0), num_word(0), num_word(3)});
  // A reference, so the reads after the disable below see the changed values and not a copy from
  // before.
  const param_list& p = a.core->params;
  // The default of -1 is neither on nor off, so a parameter that was never written fails the
  // check.
  EXPECT_EQ(p.get_int(compute_string_hash("TETHER_ACTIVE"), -1, nullptr), 1);
  EXPECT_EQ(p.get_float(compute_string_hash("TETHER_RADIUS"), -1, nullptr), 3.0f);
  vector3d centre;
  EXPECT_EQ(a.core->get_tether_center(centre).x, 4.0f);
  // The point is 6 from the centre at x = 4, and the radius is 3.
  EXPECT_FALSE(a.core->is_within_tether(vector3d{10, 0, 0}, 0.0f));
  call("slf__entity__disable_tether__t", {a.handle});
  // Disabling writes 0 rather than removing the parameter, and the radius goes back to 1000.
  EXPECT_EQ(p.get_int(compute_string_hash("TETHER_ACTIVE"), -1, nullptr), 0);
  EXPECT_EQ(p.get_float(compute_string_hash("TETHER_RADIUS"), -1, nullptr), 1000.0f);
}

// The crawl natives reach the actor's crawl layer only while it is the active
// layer: attach finds the surface nearest the point given and seats the
// actor on it; release stands him up facing the way given.
class CrawlNatives : public crawl_kit_test::crawl_fixture {
 protected:
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(ai_service_natives(), name, args);
  }
};

TEST_F(CrawlNatives, AttachNearAPointAndRelease) {
  using crawl_kit_test::expect_near;
  // A wall whose face is z = 4, over the floor.
  make({crawl_kit_test::floor_box(), static_world_test::box_leaf(vector3d(-10, 0, 4), vector3d(10, 10, 6))});
  // The actor starts at (0, 1, 0) on the floor, well away from the wall, so a successful attach
  // shows up as a clear jump.
  kit->pose(vector3d(0, 1, 0), vector3d(0, 1, 0), vector3d(1, 0, 0));
  kit->standing_on(true);
  const uint32_t e = kit->actor.handle;
  const char* attach = "slf__entity__crawl_attach_to_surface__vector3d__vector3d__t";
  const char* release = "slf__entity__crawl_release_from_surface__vector3d__t";

  // With the walking layer active the attach must do nothing, though a wall is within reach of the
  // point given.
  kit->core->locomotion_layer = kit->biped;
  call(attach, {e, num_word(0), num_word(3), num_word(3.5f), num_word(1), num_word(0), num_word(0)});
  expect_near(kit->position(), vector3d(0, 1, 0));

  kit->core->locomotion_layer = kit->crawl;
  // The same words as before; only the active layer differs. The point (0, 3, 3.5) is half a unit
  // from the wall's face at z = 4.
  call(attach, {e, num_word(0), num_word(3), num_word(3.5f), num_word(1), num_word(0), num_word(0)});
  expect_near(kit->position(), vector3d(0, 3, 3.5f));
  // The actor's up axis now points straight out of the wall, towards negative z, and gravity is
  // off so that he stays there.
  expect_near(kit->axis(1), vector3d(0, 0, -1));
  EXPECT_FALSE(kit->gravity());

  // Released facing (1, 0, 0): his up axis is vertical again, his forward axis is the vector
  // given, and gravity is back.
  call(release, {e, num_word(1), num_word(0), num_word(0)});
  expect_near(kit->axis(1), vector3d(0, 1, 0));
  expect_near(kit->axis(2), vector3d(1, 0, 0));
  EXPECT_TRUE(kit->gravity());
}


// The surface search answers whether a surface lies within the radius; a
// line word the caller does not own receives nothing.
TEST_F(CrawlNatives, TheBestSurfacePositionNearAWall) {
  make({crawl_kit_test::floor_box(), static_world_test::box_leaf(vector3d(-10, 0, 4), vector3d(10, 10, 6))});
  const char* search = "slf__get_best_surface_pos__vector3d__num__line_info__vector3d__num__num__t";
  // A local of the test, not a line made by the calling script, so the native must treat its word
  // as no line. The distinct start and end make any write to it visible.
  line_info stray(vector3d(0, 0, 0), vector3d(1, 1, 1));
  const uint32_t stray_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&stray));
  // The point is (0, 3, z), so z alone sets the distance to the wall. The words after the line are
  // the vector (0, 0, 1) and the numbers 0 and 1.
  auto found = [&](float z, float radius) {
    return word_num(call_listed_native(path_graph_natives(), search,
                                       {num_word(0), num_word(3), num_word(z), num_word(radius), stray_word, num_word(0),
                                        num_word(0), num_word(1), num_word(0), num_word(1)})
                        .at(0));
  };
  // The wall's face is 0.5 away and the radius is 1, so a surface is found even though the line
  // cannot receive it.
  EXPECT_EQ(found(3.5f, 1.0f), 1.0f);
  EXPECT_EQ(stray.start.x, 0.0f);
  EXPECT_EQ(stray.end.x, 1.0f) << "a line the caller does not own is left alone";
}

}  // namespace
