/*
 * Calls the entity switch natives by their listed names, passing handles and floats as raw 32-bit
 * words, and checks the flag words, region list, lock-on record and suspension count they leave
 * behind. Most tests build entities on the world fixture and compare bits; a plain test at the end
 * runs a text table of cases against the same native list. Some tests replace program-wide state,
 * such as the mission manager pointer or the hero services, and put it back by hand or through a
 * scoped install. The region test runs moved_entity_list_process between steps, because refiling
 * is queued and not done at once.
 */
#include "natives/entity/entity_flag_switch_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/measures/distance_clip_range.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/library/script_native_frame.h"
#include "world/missions/mission_manager.h"
#include "script/script_controller.h"

namespace {

class EntityFlagSwitchNatives : public entity_test::world_fixture {};

// Returns the words the native pushed. Comparing the whole vector with a one-element one checks
// both the value and that exactly one word was pushed.
std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(entity_flag_switch_natives(), name, args);
}

// The sense is inverted: a set bit means the entity cannot be targeted. Switching targetting off
// therefore sets this bit and clears beamable, and switching it on does the reverse.
constexpr uint32_t not_targetable = 0x20000;
constexpr uint32_t beamable = 0x80000;
// Lives in the second word, flags2, unlike the two bits above, which live in flags; the
// second_word column of the table picks between them.
constexpr uint32_t shadows = 0x10000;
constexpr uint32_t ai_sight_clear = 0x100000;

// Each switch: the bits of the first (or second) word it leaves set among
// those it touches, from both starting states.
TEST_F(EntityFlagSwitchNatives, SwitchesWriteTheirBits) {
  // The values probe how a number becomes a switch. For shadows 0.00005 counts as off and 0.0002
  // as on, so there is a small tolerance around zero; for beamable -2 is on, so a negative number
  // does not mean off; for targetting NaN is on.
  const struct {
    const char* native;
    float value;
    bool second_word;
    // touched masks the bits under test and want is what must remain of them. With targetting 0
    // the mask is 0xA0000 and the result 0x20000, whether both bits began set or clear.
    uint32_t touched, want;
  } rows[] = {
      {"slf__entity__set_targetting__num__t", 0.0f, false, not_targetable | beamable, not_targetable},
      {"slf__entity__set_targetting__num__t", 1.0f, false, not_targetable | beamable, beamable},
      {"slf__entity__set_targetting__num__t", std::nanf(""), false, not_targetable | beamable, beamable},
      {"slf__entity__set_beamable__num__t", 0.0f, false, beamable, 0},
      {"slf__entity__set_beamable__num__t", -2.0f, false, beamable, beamable},
      {"slf__entity__set_shadow_casting__num__t", 0.00005f, true, shadows, 0},
      {"slf__entity__set_shadow_casting__num__t", 0.0002f, true, shadows, shadows},
  };
  // Both starting states are needed: a switch that could set its bit but not clear it would pass
  // from one of them alone.
  for (const auto& r : rows)
    for (const bool start_set : {false, true}) {
      entity e(string_hash("flag_switch"), 0);
      uint32_t& word = r.second_word ? e.flags2 : e.flags;
      // Changes just the touched bits, so the entity keeps the other flags its constructor gave
      // it.
      word = start_set ? (word | r.touched) : (word & ~r.touched);
      call(r.native, {e.handle, float_word(r.value)});
      EXPECT_EQ(word & r.touched, r.want) << r.native << " " << r.value << (start_set ? " from set" : " from clear");
    }
}

// Getters on the two words, a dead handle giving 0.0; handle comparison
// never resolves, so a dead handle equals itself.
TEST_F(EntityFlagSwitchNatives, QuestionsReadTheWordsAndHandlesCompareByValue) {
  entity e(string_hash("flag_question"), 0);
  const uint32_t one = float_word(1.0f);
  // A script's 0.0 has all bits clear, so a plain zero word serves both as the number 0.0 and as
  // no district.
  const uint32_t zero = 0;
  // Being visible takes two conditions: flag_visible set in the first word and flags2_suspended
  // clear in the second. Setting the latter below turns the answer to 0.0 although flag_visible is
  // still set.
  e.flags |= entity_base::flag_visible;
  e.flags2 &= ~entity_base::flags2_suspended;
  EXPECT_EQ(call("slf__entity__is_visible__t", {e.handle}), std::vector<uint32_t>{one});
  e.flags2 |= entity_base::flags2_suspended;
  EXPECT_EQ(call("slf__entity__is_visible__t", {e.handle}), std::vector<uint32_t>{zero}) << "hidden";
  e.flags2 |= 0x800;
  EXPECT_EQ(call("slf__entity__is_auto_activate_prop__t", {e.handle}), std::vector<uint32_t>{one});
  e.flags |= entity_base::flag_actor_suspended;
  EXPECT_EQ(call("slf__entity__is_suspended__t", {e.handle}), std::vector<uint32_t>{one});

  // Keeps the handle of an entity whose scope has ended. The number is still there to pass around
  // but no longer resolves to anything.
  uint32_t dead = 0;
  {
    entity gone(string_hash("flag_gone"), 0);
    dead = gone.handle;
  }
  for (const char* name : {"slf__entity__is_visible__t", "slf__entity__is_auto_activate_prop__t",
                           "slf__entity__is_suspended__t", "slf__entity__was_occluded_last_frame__t",
                           "slf__entity__is_hanging_from_pole__t", "slf__entity__get_district_id__t"})
    EXPECT_EQ(call(name, {dead}), std::vector<uint32_t>{zero}) << name;
  // Not an actor: no district.
  EXPECT_EQ(call("slf__entity__get_district_id__t", {e.handle}), std::vector<uint32_t>{zero});

  // Two equal dead handles give 1.0 here, where a native that resolved its arguments first would
  // have no entity to compare.
  const char* equal = "slf__entity__operator_equals_equals__entity__t";
  const char* differ = "slf__entity__operator_not_equals__entity__t";
  EXPECT_EQ(call(equal, {dead, dead}), std::vector<uint32_t>{one});
  EXPECT_EQ(call(differ, {dead, dead}), std::vector<uint32_t>{zero});
  EXPECT_EQ(call(equal, {dead, e.handle}), std::vector<uint32_t>{zero});
  EXPECT_EQ(call(differ, {dead, e.handle}), std::vector<uint32_t>{one});
}

// An actor's AI flag says whether it hangs from a pole.
TEST_F(EntityFlagSwitchNatives, APoleHangerIsToldByItsAiFlag) {
  ai_test::ai_actor hanger("flag_hanger");
  EXPECT_EQ(call("slf__entity__is_hanging_from_pole__t", {hanger.handle}), std::vector<uint32_t>{0});
  // The bit is set on the actor's AI core, not in either of the entity's own flag words.
  hanger.core->flags |= 0x2000;
  EXPECT_EQ(call("slf__entity__is_hanging_from_pole__t", {hanger.handle}), std::vector<uint32_t>{float_word(1.0f)});
}

// Suspending the hero twice counts once; unsuspending with none counted
// does nothing, not even to a suspended hero.
TEST_F(EntityFlagSwitchNatives, TheHerosSuspensionsAreCountedOnce) {
  // A local manager stands in for the global one, so the count read below belongs to this test
  // alone.
  mission_manager manager;
  mission_manager* saved = g_mission_manager;
  g_mission_manager = &manager;
  actor hero(string_hash("flag_hero"), 0);
  hero.set_hero(true);
  call("slf__entity__suspend__t", {hero.handle});
  call("slf__entity__suspend__t", {hero.handle});
  EXPECT_EQ(manager.hero_suspend_count, 1);
  EXPECT_NE(hero.flags & entity_base::flag_actor_suspended, 0u);
  // One unsuspend undoes both suspends: the second suspend left the count at 1, so this call takes
  // it to 0 and wakes the hero.
  call("slf__entity__unsuspend__t", {hero.handle});
  EXPECT_EQ(manager.hero_suspend_count, 0);
  EXPECT_EQ(hero.flags & entity_base::flag_actor_suspended, 0u);
  // Suspends the actor directly, past the native, which sets the flag while the count stays 0. The
  // native then finds nothing counted to undo and leaves the flag alone.
  hero.suspend(0);
  call("slf__entity__unsuspend__t", {hero.handle});
  EXPECT_EQ(manager.hero_suspend_count, 0);
  EXPECT_NE(hero.flags & entity_base::flag_actor_suspended, 0u) << "no count: the hero stays suspended";

  // An actor that is not the hero bypasses the count: its flag follows the two natives directly.
  actor other(string_hash("flag_other"), 0);
  call("slf__entity__suspend__t", {other.handle});
  EXPECT_EQ(manager.hero_suspend_count, 0);
  EXPECT_NE(other.flags & entity_base::flag_actor_suspended, 0u);
  call("slf__entity__unsuspend__t", {other.handle});
  EXPECT_EQ(other.flags & entity_base::flag_actor_suspended, 0u);
  // Must run before manager goes out of scope, or the global would point at a dead local. The
  // checks above are EXPECTs, which do not leave the function on failure; an ASSERT among them
  // could skip this restore.
  g_mission_manager = saved;
}

// At namespace scope because the service lambda below captures nothing and can reach it only here.
const void* g_camera = nullptr;

// Forcing takes exactly the other entity's regions and holds them while the
// entity moves; unforcing files it by its position again. The debug camera
// held by another thread is not re-regioned.
TEST_F(EntityFlagSwitchNatives, ForcedRegionsHoldUntilUnforced) {
  test_district a, b, c;
  entity source(string_hash("flag_source"), 0);
  entity_test::add_entity(&a, &source);
  entity_test::add_entity(&b, &source);
  entity e(string_hash("flag_forced"), 0);
  entity_test::add_entity(&c, &e);
  // Works off the moves queued by the filing above, so the forcing starts from settled regions:
  // source in a and b, e in c.
  moved_entity_list_process();

  call("slf__entity__force_region__entity__t", {e.handle, source.handle});
  // Two regions and not three: e's own region c is replaced, not kept beside the new ones. The
  // ASSERT stops the test before the two entries are read.
  ASSERT_EQ(e.region_count, 2u);
  EXPECT_EQ(e.regions[0], &a);
  EXPECT_EQ(e.regions[1], &b);
  EXPECT_NE(e.flags & entity_base::flag_manual_regions, 0u);
  // Empties the queue first, so a queued bit seen afterwards could come only from the request that
  // follows.
  moved_entity_list_process();
  e.request_region_update();
  EXPECT_EQ(e.flags2 & entity_base::flags2_queued_moved, 0u) << "a forced entity is not refiled";

  call("slf__entity__unforce_regions__t", {e.handle});
  EXPECT_EQ(e.flags & entity_base::flag_manual_regions, 0u);
  EXPECT_NE(e.flags2 & entity_base::flags2_queued_moved, 0u) << "filed by its position again";
  moved_entity_list_process();

  // Starts from the installed services and overrides two of them, so the others keep working as
  // before.
  script_hero_services services = script_hero();
  services.debug_camera_entity = [] { return g_camera; };
  services.debug_camera_held_stamp = [] { return 3.0f; };
  scoped_install<script_hero_services> installed{script_hero, services};
  // Conversion to void keeps the address of the pointer's static type, so the cast to entity_base
  // makes sure the base's address is what gets compared.
  g_camera = static_cast<entity_base*>(&e);
  call("slf__entity__force_current_region__t", {e.handle});
  call("slf__entity__force_region__entity__t", {e.handle, source.handle});
  EXPECT_EQ(e.flags & entity_base::flag_manual_regions, 0u);
  g_camera = nullptr;
  // The same call now takes effect. With nothing changed but the camera, this shows that the two
  // refusals above came from the camera match.
  call("slf__entity__force_current_region__t", {e.handle});
  EXPECT_NE(e.flags & entity_base::flag_manual_regions, 0u);
}

// The draw distance picks the nearest class; a class beyond 250 marks the
// entity for far clipping.
TEST_F(EntityFlagSwitchNatives, DistanceClipsTakeTheNearestClass) {
  for (const float distance : {20.0f, 120.0f, 400.0f, 1000.0f}) {
    entity e(string_hash("flag_clip"), 0);
    call("slf__entity__set_distance_clip_far__num__t", {e.handle, float_word(distance)});
    // The expected class comes from the program's own search, so the loop checks that the native
    // stores that class and does not pin down the class distances.
    const uint32_t clip_class = find_nearest_distance_clip(distance);
    EXPECT_EQ(e.get_distance_clip(), clip_class) << distance;
    // 20 and 120 must leave the far mark clear; 400 and 1000 must set it, unless their nearest
    // class is 0.
    EXPECT_EQ((e.flags2 & entity_base::flags2_far_clip) != 0, distance > 250.0f && clip_class != 0) << distance;
  }
}

// The entity's lock-on record takes the clip distance as its far range; a
// negative one gives back its defaults; an entity without a record gets
// none.
TEST_F(EntityFlagSwitchNatives, DistanceClipsReachTheLockOnRecord) {
  entity e(string_hash("flag_lock_on"), 0);
  // Called while no record exists, to show that a clip distance does not create one.
  call("slf__entity__set_distance_clip__num__t", {e.handle, float_word(80.0f)});
  EXPECT_EQ(combat_target_list_find(e.handle), nullptr);
  // This call is what creates the record, with ranges 10 and 20, so the 80 checked below can only
  // come from the clip native.
  combat_target_script_set_zlock_ranges(e.handle, 10.0f, 20.0f);
  combat_target_record* r = combat_target_list_find(e.handle);
  ASSERT_NE(r, nullptr);
  call("slf__entity__set_distance_clip__num__t", {e.handle, float_word(80.0f)});
  EXPECT_FLOAT_EQ(r->far_range, 80.0f);
  // The far form resets the record too. Both ranges return to defaults: near goes from 10 to 50,
  // far from 80 to 250, or to 400 for kind 4.
  call("slf__entity__set_distance_clip_far__num__t", {e.handle, float_word(-1.0f)});
  EXPECT_FLOAT_EQ(r->near_range, 50.0f);
  EXPECT_FLOAT_EQ(r->far_range, r->kind == 4 ? 400.0f : 250.0f);
  combat_target_list_remove(r);
}

// Collisions and ignorance reach actors only, and need both live.
TEST_F(EntityFlagSwitchNatives, CollisionSwitchesReachActorsOnly) {
  actor a(string_hash("flag_actor"), 0);
  entity plain(string_hash("flag_plain"), 0);
  // Both entities start with the bit set, so the plain one keeping it shows that disabling passed
  // it over.
  a.flags |= entity_base::flag_collisions;
  plain.flags |= entity_base::flag_collisions;
  call("slf__entity__disable_collisions__t", {a.handle});
  call("slf__entity__disable_collisions__t", {plain.handle});
  EXPECT_EQ(a.flags & entity_base::flag_collisions, 0u);
  EXPECT_NE(plain.flags & entity_base::flag_collisions, 0u);
  call("slf__entity__enable_collisions__t", {a.handle});
  EXPECT_NE(a.flags & entity_base::flag_collisions, 0u);
}

// One case per row: the native's name without its slf__ prefix and __t suffix, its arguments, the
// scene, then the pushed result, where none stands for a native that pushes nothing. For example,
// comparing actor0 with a dead handle for inequality must push the number 1. The rows are string
// data, so a remark between them would be read as part of the table.
constexpr const char* flag_rows = R"(
entity__operator_equals_equals__entity | dead dead     | one_actor | num 1 | - | 1
entity__operator_not_equals__entity    | actor0 dead   | one_actor | num 1 | - | 1
entity__force_region__entity           | actor0 dead   | one_actor | none  | frames=1 | 1
entity__force_current_region           | dead          | one_actor | none  | frames=1 | 1
entity__unforce_regions                | actor0        | one_actor | none  | frames=1 | 1
entity__set_targetting__num            | actor0 num 0  | one_actor | none  | frames=1 | 1
entity__set_beamable__num              | dead num 1    | one_actor | none  | frames=1 | 1
entity__set_shadow_casting__num        | actor0 num 1  | one_actor | none  | frames=1 | 1
entity__is_visible                     | dead          | one_actor | num 0 | - | 1
entity__set_visible__num               | actor0 num 1  | one_actor | none  | frames=1 | 1
entity__set_physical__num              | actor0 num 0  | one_actor | none  | frames=1 | 1
entity__is_auto_activate_prop          | dead          | one_actor | num 0 | - | 1
entity__set_distance_clip__num         | actor0 num 50 | one_actor | none  | frames=1 | 1
entity__set_distance_clip_far__num     | dead num 50   | one_actor | none  | frames=1 | 1
entity__was_occluded_last_frame        | dead          | one_actor | num 0 | - | 1
entity__is_hanging_from_pole           | actor0        | one_actor | num 0 | - | 1
entity__suspend                        | dead          | one_actor | none  | frames=1 | 1
entity__unsuspend                      | actor0        | one_actor | none  | frames=1 | 1
entity__is_suspended                   | actor0        | one_actor | num 0 | - | 1
entity__disable_collisions             | dead          | one_actor | none  | frames=1 | 1
entity__enable_collisions              | actor0        | one_actor | none  | frames=1 | 1
entity__add_collision_ignorance__entity | actor0 actor1 | two_actors | none | frames=1 | 1
entity__remove_collision_ignorance__entity | actor0 dead | one_actor | none | frames=1 | 1
entity__get_district_id                | actor0        | one_actor | word 0 | - | 1
)";

// A plain TEST without the world fixture; the scenes come from the names in the rows, such as
// one_actor.
TEST(EntityFlagSwitchNativeRows, EachNativeAnswersItsRows) {
  native_case_run_table(flag_rows, entity_flag_switch_natives());
}

}  // namespace
