/*
 * Drives the fight group natives against a real director and two script instances, so that
 * ownership can be tested between scripts. Each call goes through the native table with one
 * instance as the caller, and the results are checked both in the pushed words and in the group,
 * its module and the instance's claims. Ending an instance runs the release hook, which is how the
 * tests reach the clean-up path. The table at the end needs no fixture and checks the defaults for
 * handles that name no group.
 */
#include "natives/ai/fight_group_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/framework/ai_fd_inode.h"
#include "ai/framework/fight_director.h"
#include "ai/services/ai_script_services.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"

namespace {

// A director of its own and two script instances to activate groups.
class FightGroupNatives : public slim_test::slim_world {
 protected:
  // The order matters: the pools must be set up before instances are taken from them, and a taken
  // instance must be constructed before use.
  void SetUp() override {
    slim_world::SetUp();
    g_fight_director = new fight_director();
    vm_pools_setup();
    for (script_instance*& i : instances) {
      i = static_cast<script_instance*>(script_instance_pool.take());
      ASSERT_NE(i, nullptr);
      i->construct(0x176, 0, 0);
    }
    install_fight_group_release_hook();
  }
  void TearDown() override {
    // Instances end first, while the hook and the director are still there, so their claims are
    // freed and their groups released. The hook and the release setting are global and would
    // otherwise carry over into the next test.
    for (script_instance* i : instances) end(i);
    set_script_owned_release_hook(script_owned_kind_fight_groups, nullptr);
    set_fight_group_release_any_activation(false);
    delete g_fight_director;
    g_fight_director = nullptr;
    ai_script_services_term();
    slim_world::TearDown();
  }
  // Takes the pointer by reference and nulls it, so a test may end an instance itself and TearDown
  // then skips it. The owned objects must be released before the instance goes back to the pool.
  void end(script_instance*& i) {
    if (i == nullptr) return;
    i->release_owned();
    script_instance_pool.give_back(i);
    i = nullptr;
  }

  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args, int owner = 0) {
    return call_listed_native(fight_group_natives(), name, std::span<const uint32_t>(args), instances[owner]);
  }
  float num(const char* name, std::vector<uint32_t> args) { return word_float(call(name, std::move(args)).at(0)); }
  // Answers the new group's handle, or 0 when the activation was refused.
  uint32_t activate(int owner = 0) {
    return call("slf__activate_fight_group__str__str__t", {text_word("squad"), text_word("no_such_machine")}, owner)
        .at(0);
  }
  fight_group* group(uint32_t handle) { return fight_group_from_handle(handle); }
  // The owned list may not exist before the first record, so a null list counts as no claims.
  int32_t claims(int owner = 0) const {
    const script_instance* i = instances[owner];
    return i->owned != nullptr ? i->owned->kinds[script_owned_kind_fight_groups].count : 0;
  }

  script_instance* instances[2] = {};
};

TEST_F(FightGroupNatives, FiftyGroupsAreHandedOutAndTheFiftyFirstActivationAnswersNone) {
  std::vector<uint32_t> handles;
  for (uint32_t i = 0; i < fight_director::group_count; ++i) handles.push_back(activate());
  for (uint32_t h : handles) {
    ASSERT_NE(group(h), nullptr);
    EXPECT_NE(group(h)->flags & fight_group::flag_in_use, 0u);
  }
  // The literal 50 ties the test to the pool size: changing fight_director::group_count fails
  // here.
  EXPECT_EQ(claims(), 50);
  EXPECT_EQ(activate(), 0u);
  EXPECT_EQ(claims(), 50) << "a refused activation records nothing";

  // With every other group in use, the freed one is the only candidate, so the next activation
  // must give exactly this handle.
  call("slf__fight_group__release_fight_group__t", {handles[7]});
  EXPECT_EQ(activate(), handles[7]) << "a released group is handed out again, under its handle";
}

TEST_F(FightGroupNatives, MembersPauseAndVariables) {
  const uint32_t g = activate();
  actor a(string_hash("fg_member"), 0), b(string_hash("fg_other"), 0);
  entity not_an_actor(string_hash("fg_prop"), 0);
  EXPECT_EQ(num("slf__fight_group__get_group_count__t", {g}), 0.0f);
  // Adding does not merge records: the actor gets one with flags 4 and a second with flags 1.
  call("slf__fight_group__add_actor_to_fight_group__entity__num__t", {g, a.handle, float_word(4.0f)});
  call("slf__fight_group__add_actor_to_fight_group__entity__num__t", {g, a.handle, float_word(1.0f)});
  call("slf__fight_group__add_actor_to_fight_group__entity__num__t", {g, not_an_actor.handle, float_word(1.0f)});
  EXPECT_EQ(num("slf__fight_group__get_group_count__t", {g}), 2.0f) << "the same actor twice, the prop not at all";

  // 3.9 is cut to 3, so the first record goes from 4 to 7, and clearing 4 leaves 3. The second
  // record keeps its 1, as only the first match is changed.
  call("slf__fight_group__set_actor_group_flags__entity__num__t", {g, a.handle, float_word(3.9f)});
  call("slf__fight_group__clear_actor_group_flags__entity__num__t", {g, a.handle, float_word(4.0f)});
  // This actor was never added, so no record matches and none is created; the size below stays 2.
  call("slf__fight_group__set_actor_group_flags__entity__num__t", {g, b.handle, float_word(8.0f)});
  ASSERT_EQ(group(g)->members.size(), 2u);
  EXPECT_EQ(group(g)->members[0]->group_flags, 3u) << "4 | 3 (truncated) without 4: only the first record";
  EXPECT_EQ(group(g)->members[1]->group_flags, 1u);

  call("slf__fight_group__pause_fight_group__t", {g});
  // Compared as a whole, so pausing must add its own bit and leave the in-use bit alone.
  EXPECT_EQ(group(g)->flags, fight_group::flag_in_use | fight_group::flag_paused);
  call("slf__fight_group__unpause_fight_group__t", {g});
  EXPECT_EQ(group(g)->flags, fight_group::flag_in_use);

  EXPECT_EQ(num("slf__fight_group__dvx_get_var__str__t", {g, text_word("aggression")}), 0.0f);
  call("slf__fight_group__dvx_set_var__str__num__t", {g, text_word("aggression"), float_word(2.5f)});
  // An empty name is refused before anything is queued, so the value set above must survive.
  call("slf__fight_group__dvx_set_var__str__num__t", {g, text_word(""), float_word(9.0f)});
  EXPECT_EQ(num("slf__fight_group__dvx_get_var__str__t", {g, text_word("aggression")}), 2.5f);

  EXPECT_EQ(num("slf__fight_group__get_group_count__t", {a.handle}), -1.0f) << "an actor is no group";
  call("slf__fight_group__release_fight_group__t", {g});
  // 0 and not -1: after a release the handle still names the pooled group, which now has no
  // members.
  EXPECT_EQ(num("slf__fight_group__get_group_count__t", {g}), 0.0f);
  EXPECT_EQ(group(g)->flags, 0u);
  EXPECT_EQ(claims(), 1) << "the record outlives the release";
}

TEST_F(FightGroupNatives, TargetSlotsZeroToFour) {
  const uint32_t g = activate();
  auto has = [&](float slot) { return num("slf__fight_group__dvx_has_target__num__t", {g, float_word(slot)}); };
  auto vector_of = [&](float slot) { return call("slf__fight_group__dvx_get_target_vector__num__t", {g, float_word(slot)}); };
  const std::vector<uint32_t> zero = {float_word(0), float_word(0), float_word(0)};

  call("slf__fight_group__dvx_set_target__num__vector3d__t", {g, float_word(3.0f), float_word(1), float_word(2), float_word(3)});
  // 2 is the kind of a location target; an entity target below reads as 1.
  EXPECT_EQ(has(3.0f), 2.0f);
  EXPECT_EQ(vector_of(3.0f), (std::vector<uint32_t>{float_word(1), float_word(2), float_word(3)}));
  call("slf__fight_group__dvx_clear_target__num__t", {g, float_word(3.0f)});
  EXPECT_EQ(has(3.0f), 0.0f);

  // 5 and -1 lie just outside the slots 0 to 4. Setting them must be ignored, and reading them
  // must look like an empty slot.
  call("slf__fight_group__dvx_set_target__num__vector3d__t", {g, float_word(5.0f), float_word(1), float_word(2), float_word(3)});
  call("slf__fight_group__dvx_set_target__num__vector3d__t", {g, float_word(-1.0f), float_word(1), float_word(2), float_word(3)});
  for (float slot : {5.0f, -1.0f}) {
    EXPECT_EQ(has(slot), 0.0f) << slot;
    EXPECT_EQ(vector_of(slot), zero) << slot;
    EXPECT_EQ(call("slf__fight_group__dvx_get_target_entity__num__t", {g, float_word(slot)}).at(0), 0u) << slot;
  }

  {
    // Owned by this block so that the actor is destroyed at its end while slot 0 still refers to
    // it.
    auto target = std::make_unique<actor>(string_hash("fg_target"), 0);
    target->set_abs_position(vector3d(4, 5, 6));
    // Slot 0.5 is cut to 0, which is why the reads below use slot 0.
    call("slf__fight_group__dvx_set_target__num__entity__t", {g, float_word(0.5f), target->handle});
    EXPECT_EQ(has(0.0f), 1.0f);
    EXPECT_EQ(call("slf__fight_group__dvx_get_target_entity__num__t", {g, float_word(0)}).at(0), target->handle);
    EXPECT_EQ(vector_of(0.0f), (std::vector<uint32_t>{float_word(4), float_word(5), float_word(6)}));
  }
  // This read is what drops the dead target, so it must come before the check of the module's own
  // slot.
  EXPECT_EQ(has(0.0f), 0.0f) << "a dead target reads as none";
  EXPECT_EQ(group(g)->module->targets[0], nullptr) << "and the slot is emptied";
  EXPECT_EQ(call("slf__fight_group__dvx_get_target_entity__num__t", {g, float_word(0)}).at(0), 0u);
}

// A script polling a location target's entity gets the one marker moved
// there each time, never an entity per call.
TEST_F(FightGroupNatives, ALocationTargetAnswersTheOneSharedMarker) {
  const uint32_t g = activate();
  call("slf__fight_group__dvx_set_target__num__vector3d__t", {g, float_word(1.0f), float_word(7), float_word(0), float_word(2)});
  call("slf__fight_group__dvx_set_target__num__vector3d__t", {g, float_word(2.0f), float_word(-3), float_word(1), float_word(0)});
  // Reading the entity of slot 1 moves the marker to that slot's point, (7, 0, 2), checked below.
  const uint32_t first = call("slf__fight_group__dvx_get_target_entity__num__t", {g, float_word(1)}).at(0);
  ASSERT_NE(first, 0u);
  auto marker_at = [](float x, float y, float z) {
    const vector3d p = ai_target_marker_position();
    return p.x == x && p.y == y && p.z == z;
  };
  EXPECT_TRUE(marker_at(7, 0, 2));
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(call("slf__fight_group__dvx_get_target_entity__num__t", {g, float_word(1)}).at(0), first);
  // Same handle, but the marker now stands at slot 2's point; whoever kept the handle from slot 1
  // sees it move.
  EXPECT_EQ(call("slf__fight_group__dvx_get_target_entity__num__t", {g, float_word(2)}).at(0), first);
  EXPECT_TRUE(marker_at(-3, 1, 0));
}

// An instance's end releases the groups it activated, but not one that has
// been released and activated again by another script since.
TEST_F(FightGroupNatives, AnEndingScriptReleasesOnlyItsOwnActivation) {
  // Both release settings run through the same steps; only the state of the retaken group after
  // the first ending differs.
  for (bool any : {false, true}) {
    SCOPED_TRACE(any ? "literal release" : "release by activation");
    set_fight_group_release_any_activation(any);
    const uint32_t kept = activate(0);
    const uint32_t mine = activate(0);
    // Frees the group but not the claim, so instance 0 still holds a record with the old serial.
    call("slf__fight_group__release_fight_group__t", {kept}, 0);
    // Relies on the director handing out the freed group before the ones not yet used. Without
    // that, the two claims would not share a handle.
    EXPECT_EQ(activate(1), kept) << "the other script takes the same group";

    end(instances[0]);
    EXPECT_EQ(group(mine)->flags, 0u) << "still the ending script's activation: released";
    // By activation, the old serial no longer matches and the group stays in use. With any set,
    // the handle alone is enough, so it is taken from instance 1 while that is still running.
    EXPECT_EQ(group(kept)->flags & fight_group::flag_in_use, any ? 0u : fight_group::flag_in_use);

    // Instance 1's claim carries the current serial, so its end releases the group in either mode.
    end(instances[1]);
    EXPECT_EQ(group(kept)->flags, 0u);
    // Both slots were nulled by end, so the next round and TearDown need fresh instances.
    for (script_instance*& i : instances) {
      i = static_cast<script_instance*>(script_instance_pool.take());
      i->construct(0x176, 0, 0);
    }
  }
}

TEST_F(FightGroupNatives, WithoutADirectorNothingIsActivated) {
  // The pointer is nulled as well, because activate tests it and TearDown deletes it again, which
  // does nothing on null.
  delete g_fight_director;
  g_fight_director = nullptr;
  EXPECT_EQ(activate(), 0u);
  EXPECT_EQ(claims(), 0);
}

// Each native over a handle that names no group (none, a gone entity, an
// actor): its arguments are taken and the default answered.
const char* const no_group_rows = R"(
activate_fight_group__str__str | str squad str none | empty | any1 | - | 1
fight_group__pause_fight_group | null | empty | none | - | 1
fight_group__unpause_fight_group | dead | empty | none | - | 1
fight_group__release_fight_group | actor0 | one_actor | none | - | 1
fight_group__add_actor_to_fight_group__entity__num | null actor0 num 1 | one_actor | none | - | 1
fight_group__set_actor_group_flags__entity__num | dead actor0 num 1 | one_actor | none | - | 1
fight_group__clear_actor_group_flags__entity__num | actor0 actor0 num 1 | one_actor | none | - | 1
fight_group__get_group_count | null | empty | num -1 | - | 1
fight_group__get_group_count | actor0 | one_actor | num -1 | - | 1
fight_group__dvx_set_var__str__num | dead str x num 1 | empty | none | - | 1
fight_group__dvx_get_var__str | null str x | empty | num 0 | - | 1
fight_group__dvx_set_target__num__entity | null num 0 actor0 | one_actor | none | - | 1
fight_group__dvx_set_target__num__vector3d | dead num 0 vec 1 2 3 | empty | none | - | 1
fight_group__dvx_has_target__num | null num 0 | empty | num 0 | - | 1
fight_group__dvx_get_target_entity__num | actor0 num 0 | one_actor | null | - | 1
fight_group__dvx_get_target_vector__num | dead num 1 | empty | vec 0 0 0 | - | 1
fight_group__dvx_clear_target__num | null num 0 | empty | none | - | 1
)";

// Runs without the fixture, so no director or instance of its own is set up; each row names the
// world it needs. A group count over no group must answer -1, for example, and a vector read three
// zeros.
TEST(FightGroupNativeRows, WithoutAGroupEachNativeTakesItsArguments) {
  native_case_run_table(no_group_rows, fight_group_natives());
}

}  // namespace
