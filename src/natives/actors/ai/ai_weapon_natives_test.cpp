/*
 * Calls the weapon, fear and limbo natives by their listed names and checks the words they return
 * and the state they leave in weapons, modules and cores. Arguments are raw 32-bit words: floats
 * go in through float_word and strings as addresses. The fixture supplies a world, an armed actor
 * and a thrown weapon, and a test adds the module it needs to the actor's core. The last test runs
 * a table of rows for actors without AI and for handles of nothing.
 */
#include "natives/actors/ai/ai_weapon_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/behaviours/fear_inode.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/weapons/ai_weapon_test_support.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

using namespace ai_weapon_test;

// The parts are built from the world inwards (world, weapons scope, actor, launcher) and taken
// down in the reverse order, so the actor and the scope go while the world they were made in still
// stands.
class AiWeaponNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    scope = std::make_unique<weapons_scope>();
    body = std::make_unique<armed_actor>();
    fake_weapon t;
    // Thrown makes the launcher fire as a rocket or a grenade but not as a gun, which the first
    // test relies on.
    t.thrown = true;
    launcher = scope->arms.add(t);
  }
  void TearDown() override {
    body.reset();
    scope.reset();
    world_fixture::TearDown();
  }
  std::vector<uint32_t> call_for(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(ai_weapon_natives(), name, args);
  }
  // A native with no result.
  void call(const char* name, std::initializer_list<uint32_t> args) {
    // The name in the message tells which native left a result, since many tests come through this
    // line.
    EXPECT_TRUE(call_for(name, args).empty()) << "no result: " << name;
  }
  std::unique_ptr<weapons_scope> scope;
  std::unique_ptr<armed_actor> body;
  // Handed out by scope->arms; the fixture does not free it.
  entity* launcher = nullptr;
};

TEST_F(AiWeaponNatives, AWeaponFiresAsItsOwnShooterWithTheNativesType) {
  // The words follow the native's layout: weapon, target, then x, y and z of the point. The 8 is
  // therefore the z checked below.
  call("slf__entity__weapon_fire_as_rocket__entity__vector3d__t",
       {launcher->handle, body->handle, float_word(0), float_word(0), float_word(8)});
  EXPECT_EQ(scope->arms.of(launcher).launches, 1u);
  EXPECT_EQ(scope->arms.of(launcher).last_target, body->handle);
  EXPECT_FLOAT_EQ(scope->arms.of(launcher).last_position.z, 8.0f);
  // A thrown weapon has no gun: the gun form fires nothing.
  call("slf__entity__weapon_fire_as_gun__entity__vector3d__t",
       {launcher->handle, 0, float_word(0), float_word(0), float_word(8)});
  // Still 1 from the rocket, so the gun call added no launch.
  EXPECT_EQ(scope->arms.of(launcher).launches, 1u);
}

TEST_F(AiWeaponNatives, AnActorsWeaponFiresByNameWithATruncatedType) {
  // The module is not deleted here: it is handed to the core through add_inode.
  auto* module = new ai_weapon_inode();
  ai_weapon_entry* e = make_entry(compute_string_hash("bazooka"), 0, 0, 0);
  e->entity = launcher->handle;
  // Enabled by hand, as this test does not go through the enable native.
  e->enabled = 1;
  module->add_entry(e, true);
  body->core->add_inode(module);
  // Static, so the text keeps its address for all the calls that are given it.
  static const char name[] = "bazooka";
  const uint32_t text = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
  for (float type : {4.0f, -1.0f, 1.0f})
    call("slf__entity__fire_weapon__str__num__entity__vector3d__t",
         {body->handle, text, float_word(type), 0u, float_word(0), float_word(0), float_word(3)});
  EXPECT_EQ(scope->arms.of(launcher).launches, 0u) << "types outside 0, 2, 3 fire nothing";
  // 2.5 loses its fraction and becomes 2, an accepted type, so the count goes from 0 to 1.
  call("slf__entity__fire_weapon__str__num__entity__vector3d__t",
       {body->handle, text, float_word(2.5f), 0, float_word(0), float_word(0), float_word(3)});
  EXPECT_EQ(scope->arms.of(launcher).launches, 1u) << "2.5 is a grenade";
}

TEST_F(AiWeaponNatives, TheModuleByNameAnswersStatesAvailabilityAndEntity) {
  static const char bazooka[] = "bazooka";
  static const char missing[] = "missing";
  const auto word = [](const char* s) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s)); };
  // Without a module: the defaults.
  EXPECT_EQ(call_for("slf__entity__get_ai_weapon_state__str__t", {body->handle, word(bazooka)}),
            std::vector<uint32_t>{float_word(8.0f)});
  auto* module = new ai_weapon_inode();
  // The entry is not enabled here, unlike in the test before, so the weapon stays unavailable
  // until the enable native is called.
  ai_weapon_entry* e = make_entry(compute_string_hash(bazooka), 0, 3, 0);
  e->entity = launcher->handle;
  module->add_entry(e, true);
  body->core->add_inode(module);
  scope->arms.of(launcher).holder = body->handle;
  EXPECT_EQ(call_for("slf__entity__ai_weapon_available__str__t", {body->handle, word(bazooka)}),
            std::vector<uint32_t>{float_word(0.0f)}) << "not enabled";
  call("slf__entity__ai_enable_weapon__str__num__t", {body->handle, word(bazooka), float_word(1)});
  EXPECT_EQ(call_for("slf__entity__ai_weapon_available__str__t", {body->handle, word(bazooka)}),
            std::vector<uint32_t>{float_word(1.0f)});
  // The second name fits no entry, so only the bazooka is drawn. The 1 is above the 0.5 limit,
  // which makes the draw immediate: the state is 1 without a frame in between.
  call("slf__entity__draw_weapon__str__str__num__t", {body->handle, word(bazooka), word(missing), float_word(1)});
  EXPECT_EQ(call_for("slf__entity__get_ai_weapon_state__str__t", {body->handle, word(bazooka)}),
            std::vector<uint32_t>{float_word(1.0f)}) << "drawn at once";
  // An unknown name in a present module gives the same 8 as no module at all.
  EXPECT_EQ(call_for("slf__entity__get_ai_weapon_state__str__t", {body->handle, word(missing)}),
            std::vector<uint32_t>{float_word(8.0f)});
  EXPECT_EQ(call_for("slf__entity__get_weapon_entity__str__t", {body->handle, word(bazooka)}),
            std::vector<uint32_t>{launcher->handle});
  // The switch is 0 this time, so the weapon is not put away at once. The call itself empties the
  // wanted slot, and the frame that follows sets the holstering going; busy must be asked after
  // that frame.
  call("slf__entity__holster_weapon__str__str__num__t", {body->handle, word(bazooka), word(missing), float_word(0)});
  EXPECT_EQ(module->wanted[0], nullptr);
  module->frame_advance(0.1f);
  EXPECT_EQ(call_for("slf__entity__ai_weapon_sys_busy__t", {body->handle}), std::vector<uint32_t>{float_word(1.0f)})
      << "holstering";
}


// The limbo switch is the core's region-exempt bit; the morale reset calms
// the fear module.
TEST_F(AiWeaponNatives, IgnoreLimboAndMoraleReset) {
  ai_test::ai_actor a("wanderer");
  a.core->owner = &a;
  auto* fear = static_cast<std_fear_inode*>(a.core->add_inode(new std_fear_inode()));
  call("slf__entity__ai_set_ignore_limbo__num__t", {a.handle, float_word(1)});
  // Masked to the one bit, so other flags of the core cannot upset the comparison.
  EXPECT_EQ(a.core->flags & ai_core_flags::region_exempt, ai_core_flags::region_exempt);
  call("slf__entity__ai_set_ignore_limbo__num__t", {a.handle, float_word(0)});
  EXPECT_EQ(a.core->flags & ai_core_flags::region_exempt, 0u);
  // Both fields are given values that the reset has to change; with their calm values the checks
  // would prove nothing.
  fear->morale = 0.8f;
  fear->flee_requested = 1;
  call("slf__entity__ai_reset_morale__t", {a.handle});
  EXPECT_EQ(fear->morale, 0.0f);
  EXPECT_EQ(fear->flee_requested, 0);
}

// The forced reactions break the morale for the time given: cowering, or
// fleeing to a point or from an entity (none when it is gone).
TEST_F(AiWeaponNatives, ForcedFearReactions) {
  ai_test::ai_actor a("wanderer"), other("chaser");
  a.core->owner = &a;
  auto* fear = static_cast<std_fear_inode*>(a.core->add_inode(new std_fear_inode()));
  // Starts above zero so that the drop to 0 by the forced flight shows.
  fear->morale = 0.8f;
  call("slf__entity__ai_break_morale_force_flee__vector3d__num__t",
       {a.handle, float_word(1), float_word(2), float_word(3), float_word(4.0f)});
  EXPECT_EQ(fear->morale, 0.0f);
  EXPECT_EQ(fear->recover_timer, 4.0f);
  EXPECT_TRUE(fear->flee_to_location());
  EXPECT_TRUE(fear->fleeing_enabled());
  EXPECT_EQ(fear->fear_source, 0u);
  // Each forced reaction replaces the one before on the same module: the time goes from 4 to 5,
  // the source from 0 to the other actor, and the flight is no longer towards a point.
  call("slf__entity__ai_break_morale_force_flee__entity__num__t", {a.handle, other.handle, float_word(5.0f)});
  EXPECT_EQ(fear->fear_source, other.handle);
  EXPECT_EQ(fear->recover_timer, 5.0f);
  EXPECT_FALSE(fear->flee_to_location());
  // The source was the other actor until now, so the 0 shows that the old one is cleared and not
  // kept.
  call("slf__entity__ai_break_morale_force_flee__entity__num__t", {a.handle, 0xDEADu, float_word(6.0f)});
  EXPECT_EQ(fear->fear_source, 0u) << "a gone entity is no source";
  call("slf__entity__ai_break_morale_force_cower__num__t", {a.handle, float_word(7.0f)});
  EXPECT_EQ(fear->recover_timer, 7.0f);
  EXPECT_TRUE(fear->cowering_enabled());
}

// The rows reach the null paths: actor0 is an entity without AI and dead is a handle of nothing.
// In the last row the source of the fear is gone as well as the AI.
const char* const no_ai_rows = R"(
entity__ai_reset_morale | actor0 | one_actor | none | - | 1
entity__ai_reset_morale | dead | empty | none | - | 1
entity__ai_set_ignore_limbo__num | actor0 num 1 | one_actor | none | - | 1
entity__ai_break_morale_force_cower__num | dead num 1 | empty | none | - | 1
entity__ai_break_morale_force_flee__vector3d__num | actor0 vec 1 2 3 num 1 | one_actor | none | - | 1
entity__ai_break_morale_force_flee__entity__num | actor0 dead num 1 | one_actor | none | - | 1
)";

TEST(AiWeaponNativeRows, WithoutAiTheMoraleAndLimboNativesTakeTheirArguments) {
  native_case_run_table(no_ai_rows, ai_weapon_natives());
}

}  // namespace
