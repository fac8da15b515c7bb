/*
 * Runs the manipulation natives by name on a test stack and checks the words they leave there or
 * the fields they change. The first test replaces the game's search with a recording fake, the
 * fixture tests use two actors of which only one has the manipulation interface, and the car test
 * loads a real vehicle object for the upright byte. A table of cases then covers gone handles and
 * entities without the interface. Arguments are pushed as raw words in script order, a vector as
 * three floats, so the word lists here mirror the byte sizes registered with the natives.
 */
#include "natives/player/manip_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_test_support.h"

namespace {

// What one call of the search was given, kept so that the test can check the values after the
// native has returned. The list tells the calls apart.
struct search_call {
  uint32_t list;
  float distance, range, min_height, max_height, cone_1, cone_2;
  vector3d position, forward;
};
// Kept at file level because the fake is a plain function and has no object to record into. It
// outlives a test, so a test that uses it must clear it first.
std::vector<search_call> calls;

// Stands in for the game's search. It records a call before deciding on the answer, so lists that
// find nothing are counted too.
bool fake_search(uint32_t list, entity_base*, const manip_search_frame& frame, float distance, float range,
                 float min_height, float max_height, float cone_1, float cone_2, uint32_t, const void*,
                 target_hit_info* out) {
  calls.push_back({list, distance, range, min_height, max_height, cone_1, cone_2, frame.position, frame.forward});
  // Only the prompted list holds an object: handle 0x1234.
  if (list != manip_list_prompted) return false;
  *out = target_hit_info{0x1234, 2.0f, 1.0f, 0};
  // The hit must be written before this answer, since the handle in it is what the native is
  // expected to push.
  return true;
}

TEST(ManipNatives, FindsTheBestObjectWithTheScriptsHeightsAndConeCosines) {
  calls.clear();
  // The other services stay empty; the search is the only one this test supplies.
  interfaces_game_services s = {};
  s.search = fake_search;
  scoped_install<interfaces_game_services> installed(interfaces_game, s);
  std::unique_ptr<script_library_function> native;
  for (const script_core_native& entry : manip_natives())
    if (std::string(entry.name) == "slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t")
      native.reset(entry.make(nullptr));
  // The loop leaves native null when no entry has the name, so a renamed native stops the test
  // here and not in the call below.
  ASSERT_NE(native, nullptr);

  native_test_thread t;
  // A marker below the arguments. The native has to pop exactly nine words, two vectors of three
  // and three numbers; popping more would take the marker, and popping fewer would leave arguments
  // above it.
  t.word(0x5A5A5A5A);
  t.word(float_word(1.0f)).word(float_word(2.0f)).word(float_word(3.0f));  // position
  t.word(float_word(0.0f)).word(float_word(0.0f)).word(float_word(1.0f));  // direction
  t.word(float_word(0.5f)).word(float_word(6.0f)).word(float_word(60.0f));  // ranges, cone angle
  EXPECT_TRUE(t.call(native.get()));
  // The marker is still in place and the single result is the handle the fake reported.
  EXPECT_EQ(t.words(), (std::vector<uint32_t>{0x5A5A5A5A, 0x1234}));

  // Two lists are searched for one script call, and both must be given the same distances, heights
  // and cones.
  ASSERT_EQ(calls.size(), 2u);
  for (const search_call& c : calls) {
    EXPECT_FLOAT_EQ(c.distance, 0.5f);
    EXPECT_FLOAT_EQ(c.range, 6.0f);
    EXPECT_FLOAT_EQ(c.min_height, -100.0f);
    EXPECT_FLOAT_EQ(c.max_height, 100.0f);
    // The angle pushed was 60 degrees and its cosine is 0.5. A tolerance is used because the
    // conversion to radians and the cosine both round.
    EXPECT_NEAR(c.cone_1, 0.5f, 1e-5f);
    EXPECT_NEAR(c.cone_2, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(c.position.y, 2.0f);
    EXPECT_FLOAT_EQ(c.forward.z, 1.0f);
  }
}

}  // namespace

namespace {

// Holds a rock with a manipulation interface and a thrower without one, so the thrower also serves
// as the entity on which the natives must do nothing.
class ManipMemberNatives : public entity_test::world_fixture {
 protected:
  // The base fixture goes first, so that its world is ready before the actors are made.
  void SetUp() override {
    world_fixture::SetUp();
    rock = std::make_unique<actor>(string_hash("ROCK"), 0);
    rock->flags |= entity_base::flag_visible;
    thrower = std::make_unique<actor>(string_hash("THROWER"), 0);
    // The factory is there for a rock that has no such interface yet. The tests use m to set and
    // read fields directly, past the natives under test.
    m = static_cast<manip_obj_interface*>(interface_table_get_or_create(
        rock.get(), interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
  }
  // The reverse of SetUp: the actors go while the base fixture's world is still there.
  void TearDown() override {
    rock.reset();
    thrower.reset();
    world_fixture::TearDown();
  }
  // Calls a native by its full name and returns only what it pushed, so a native without a result
  // gives an empty list. The marker word under the arguments is removed from the answer.
  std::vector<uint32_t> call(const char* name, const std::vector<uint32_t>& args) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& entry : manip_natives())
      if (std::string(entry.name) == name) native.reset(entry.make(nullptr));
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line returns before the null native is used.
    EXPECT_NE(native, nullptr) << name;
    if (!native) return {};
    native_test_thread t;
    t.word(0x5A5A5A5A);
    for (uint32_t w : args) t.word(w);
    EXPECT_TRUE(t.call(native.get()));
    std::vector<uint32_t> out = t.words();
    out.erase(out.begin());
    return out;
  }
  std::unique_ptr<actor> rock, thrower;
  manip_obj_interface* m = nullptr;
};

// The automatic permissions need the plain one as well: 0x1000 alone is
// no automatic pick-up.
TEST_F(ManipMemberNatives, ThePermissionsReadTheFourFlagBits) {
  // The bits are the full mask a permission needs, and alone is the one bit that is its own. They
  // differ only in the automatic rows, where the mask also holds the plain bit.
  const struct {
    const char* name;
    uint32_t bits, alone;
  } rows[] = {{"slf__entity__get_manip_allow_pickup__t", 0x400, 0x400},
              {"slf__entity__get_manip_allow_putdown__t", 0x800, 0x800},
              {"slf__entity__get_manip_allow_auto_pickup__t", 0x1400, 0x1000},
              {"slf__entity__get_manip_allow_auto_putdown__t", 0x2800, 0x2000}};
  for (const auto& r : rows) {
    // 0x63 shares no bit with the four permissions, so a getter that tests the wrong bits would be
    // noticed.
    m->manip_flags = 0x63;
    EXPECT_EQ(call(r.name, {rock->handle}), std::vector<uint32_t>{float_word(0.0f)}) << r.name;
    // For automatic pick-up the flags are now 0x1063. Masked with 0x1400 that leaves 0x1000, not
    // the full mask, so 0 is expected; 0x1463 in the next step gives 1.
    m->manip_flags = 0x63 | r.alone;
    EXPECT_EQ(call(r.name, {rock->handle}), std::vector<uint32_t>{float_word(r.alone == r.bits ? 1.0f : 0.0f)})
        << r.name;
    m->manip_flags = 0x63 | r.bits;
    EXPECT_EQ(call(r.name, {rock->handle}), std::vector<uint32_t>{float_word(1.0f)}) << r.name;
  }
  // An entity without the interface answers 0.
  EXPECT_EQ(call(rows[0].name, {thrower->handle}), std::vector<uint32_t>{float_word(0.0f)});
}

// Follows the arguments through to the object's own state, which shows that the offsets read by
// the natives match the order in which scripts push them.
TEST_F(ManipMemberNatives, TheThrowsReachTheObject) {
  call("slf__entity__manip_obj_ifc_throw_it_velocity__entity__vector3d__t",
       {rock->handle, thrower->handle, float_word(1.0f), float_word(2.0f), float_word(3.0f)});
  EXPECT_TRUE(m->is_thrown());
  EXPECT_EQ(m->holder, thrower->handle);
  // The z of the velocity is the last word pushed, so finding 3 here shows that the vector was
  // read from the right place.
  EXPECT_FLOAT_EQ(m->target_point.z, 3.0f);

  // Takes the object out of the thrown state left by the first throw; otherwise the check after
  // the speed 0 call would see the old throw.
  manip_set_join(m, manip_set_a);
  call("slf__entity__manip_obj_ifc_throw_it_with_speed__entity__entity__num__vector3d__t",
       {rock->handle, 0, thrower->handle, float_word(0.0f), float_word(0.0f), float_word(0.0f), float_word(0.0f)});
  EXPECT_FALSE(m->is_thrown()) << "speed 0 throws nothing";
  call("slf__entity__manip_obj_ifc_throw_it_with_speed__entity__entity__num__vector3d__t",
       {rock->handle, 0, thrower->handle, float_word(10.0f), float_word(0.0f), float_word(0.0f), float_word(0.0f)});
  EXPECT_TRUE(m->is_thrown());
  // The thrower word was 0 and the actor was passed as the target, so this also shows that the two
  // are not swapped.
  EXPECT_EQ(m->target, thrower->handle);
}

// The object's fields, its switches and the grab; the throw with a spin
// needs a thrower to turn the spin by.
TEST_F(ManipMemberNatives, FieldsSwitchesAndTheGrab) {
  // The fields are written directly, so the getters are tested without relying on a throw to fill
  // them.
  m->holder = thrower->handle;
  m->throw_velocity = 12.5f;
  m->damage = 40;
  EXPECT_EQ(call("slf__entity__get_manip_thrower__t", {rock->handle}), std::vector<uint32_t>{thrower->handle});
  EXPECT_EQ(call("slf__entity__get_manip_throw_velocity__t", {rock->handle}), std::vector<uint32_t>{float_word(12.5f)});
  EXPECT_EQ(call("slf__entity__get_manip_damage__t", {rock->handle}), std::vector<uint32_t>{float_word(40.0f)});
  m->manip_flags = 0;
  call("slf__entity__set_manip_allow_pickup__num__t", {rock->handle, float_word(1.0f)});
  call("slf__entity__set_throwable__num__t", {rock->handle, float_word(1.0f)});
  // Starting from 0, the pick-up bit 0x400 and the throwable bit 0x10 add up to 0x410. Switching
  // pick-up off again must leave the 0x10 alone.
  EXPECT_EQ(m->manip_flags, 0x410u);
  EXPECT_EQ(call("slf__entity__is_throwable__t", {rock->handle}), std::vector<uint32_t>{float_word(1.0f)});
  call("slf__entity__set_manip_allow_pickup__num__t", {rock->handle, float_word(0.0f)});
  EXPECT_EQ(m->manip_flags, 0x10u);
  // A gone grabber answers the object itself.
  uint32_t gone;
  {
    // The actor is destroyed at the end of this block, which leaves a handle that was once valid
    // but no longer names an entity.
    actor e(string_hash("gone"), 0);
    gone = e.handle;
  }
  EXPECT_EQ(call("slf__entity__manip_update_for_grab__entity__t", {rock->handle, gone}),
            std::vector<uint32_t>{rock->handle});
  // The roles are swapped: the thrower has no manipulation interface, so the answer is 0 although
  // the grabber exists.
  EXPECT_EQ(call("slf__entity__manip_update_for_grab__entity__t", {thrower->handle, rock->handle}),
            std::vector<uint32_t>{0u});
  // The plain zeros are vector components, as the word 0 is also the float 0.0. The eight words
  // are the object, the thrower, the velocity and the spin.
  call("slf__entity__manip_obj_ifc_throw_it_velocity_and_rotation__entity__vector3d__vector3d__t",
       {rock->handle, gone, float_word(1.0f), 0, 0, 0, float_word(1.0f), 0});
  EXPECT_FALSE(m->is_thrown()) << "no thrower, no throw";
  // The same call with a live thrower, so the thrower alone makes the difference between the two
  // results.
  call("slf__entity__manip_obj_ifc_throw_it_velocity_and_rotation__entity__vector3d__vector3d__t",
       {rock->handle, thrower->handle, float_word(1.0f), 0, 0, 0, float_word(1.0f), 0});
  EXPECT_TRUE(m->is_thrown());
}

// A gone entity or one without a manipulation interface: the getters give
// 0 and nothing is thrown; the inert natives take their arguments; the
// searches find nothing in an empty world.
constexpr const char* no_manip_rows = R"(
entity__get_manip_thrower | dead | empty | null | - | 1
entity__get_manip_throw_velocity | actor0 | one_actor | num 0 | - | 1
entity__get_manip_damage | dead | empty | num 0 | - | 1
entity__manip_update_for_grab__entity | actor0 actor1 | two_actors | null | - | 1
entity__set_throwable__num | actor0 num 1 | one_actor | none | - | 1
entity__is_throwable | actor0 | one_actor | num 0 | - | 1
entity__set_always_upright__num | actor0 num 1 | one_actor | none | - | 1
entity__is_always_upright | dead | empty | num 0 | - | 1
entity__set_manip_allow_pickup__num | dead num 1 | empty | none | - | 1
entity__set_manip_allow_putdown__num | actor0 num 1 | one_actor | none | - | 1
entity__get_manip_allow_pickup | actor0 | one_actor | num 0 | - | 1
entity__get_manip_allow_auto_putdown | dead | empty | num 0 | - | 1
entity__manip_obj_ifc_throw_it__entity__vector3d__entity | actor0 actor1 vec 1 2 3 dead | two_actors | none | - | 1
entity__manip_obj_ifc_throw_it_velocity__entity__vector3d | dead actor0 vec 1 2 3 | one_actor | none | - | 1
entity__manip_obj_ifc_throw_it_velocity_and_rotation__entity__vector3d__vector3d | actor0 dead vec 1 0 0 vec 0 1 0 | one_actor | none | - | 1
entity__manip_obj_ifc_throw_it_with_speed__entity__entity__num__vector3d | actor0 actor1 dead num 5 vec 0 0 0 | two_actors | none | - | 1
entity__manip_obj_ifc_disarm | actor0 | one_actor | none | - | 1
entity__get_vehicle_parts__dynamic_array | actor0 null | one_actor | none | - | 1
entity__get_animation_names__dynamic_array | dead null | empty | none | - | 1
entity__debug_only_disable_weapon_interface__num | actor0 num 1 | one_actor | none | - | 1
get_entities_in_pack__str__dynamic_array | str pack null | empty | none | - | 1
find_best_prop_entity__vector3d__vector3d__num__num__num | vec 0 0 0 vec 0 0 1 num 0 num 10 num 45 | empty | null | - | 1
find_best_damageable_entity__entity__vector3d__vector3d__num__num__num | dead vec 0 0 0 vec 0 0 1 num 0 num 10 num 45 | empty | null | - | 1
find_best_damageable_entity__entity__vector3d__vector3d__num__num__num__dynamic_array | dead vec 0 0 0 vec 0 0 1 num 0 num 10 num 45 null | empty | null | - | 1
find_best_manip_obj__vector3d__vector3d__num__num__num | vec 0 0 0 vec 0 0 1 num 0 num 10 num 45 | empty | null | - | 1
)";

// The always-upright switch is a vehicle's byte, loaded clear; on an actor
// it is taken and reads 0.
class AlwaysUprightNatives : public vehicle_test::car_fixture {};
TEST_F(AlwaysUprightNatives, OnlyAVehicleKeepsTheSwitch) {
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  // Reading with at(0) makes the test fail if the getter pushes nothing, where an index would read
  // past the end.
  const auto upright = [](uint32_t handle) {
    return call_listed_native(manip_natives(), "slf__entity__is_always_upright__t", {handle}).at(0);
  };
  const auto set = [](uint32_t handle, float on) {
    call_listed_native(manip_natives(), "slf__entity__set_always_upright__num__t", {handle, float_word(on)});
  };
  EXPECT_EQ(upright(car->handle), float_word(0.0f));
  set(car->handle, 0.5f);
  // Any script number that counts as true is stored as 1, here from 0.5, and not as the number
  // itself.
  EXPECT_EQ(car->always_upright, 1u);
  EXPECT_EQ(upright(car->handle), float_word(1.0f));
  set(car->handle, 0.0f);
  EXPECT_EQ(car->always_upright, 0u);
  actor walker(string_hash("walker"), 0);
  set(walker.handle, 1.0f);
  // The setter was called with 1 on an actor just before; the getter makes the same vehicle test
  // and so still answers 0.
  EXPECT_EQ(upright(walker.handle), float_word(0.0f));
}

// The rows name the natives without the slf__ in front and the __t at the end that the registered
// names carry. A new native can be covered by adding a row.
TEST(ManipNativeRows, WithoutAManipulableObjectNothingChanges) {
  native_case_run_table(no_manip_rows, manip_natives());
}

}  // namespace
