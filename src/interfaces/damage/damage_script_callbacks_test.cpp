// The damage interface's script callbacks end to end: an assembled
// executable in a pack of the current resource context, bound at set_owner
// under the instance name "0x%08x_%s", called with its arguments, unbound
// and bound again.

#include "interfaces/damage/damage_script_callbacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "script/calls/script_calls.h"
#include "script/script_instance_shadow.h"
#include "script/script_manager.h"
#include "script/script_scene_test_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// Each callback records its arguments (the word of each) through the test
// library's record native; "local N" counts from the stack top. The
// constructor records the owner handle it is given.
const char* const watcher_source = R"asm(
executable dmg_scripts
native record 0 2
object watcher size=4
function watcher(entity) args=8 ctor
  push.1 local -4
  call_native native record
  return
function frame_advance(num) args=8
  push.1 local -4
  call_native native record
  return
function alter_hit_react(entity,entity,num,num) args=20
  push.1 local -16
  call_native native record
  push.1 local -8
  call_native native record
  push.1 local -4
  call_native native record
  push.1 num 2.7
  return
function on_damage(entity,entity,num,vector3d,vector3d) args=40
  push.1 local -36
  call_native native record
  push.1 local -28
  call_native native record
  push.1 local -20
  call_native native record
  push.1 local -4
  call_native native record
  return
function on_destroy(entity,entity,vector3d,vector3d) args=36
  push.1 local -32
  call_native native record
  push.1 local -28
  call_native native record
  push.1 local -24
  call_native native record
  push.1 local -8
  call_native native record
  return
function on_revive() args=4
  push.1 num 77
  call_native native record
  return
object deaf size=4
function deaf(entity) args=8 ctor
  return
function frame_advance(num) args=8
  push.1 local -4
  call_native native record
  return
function on_revive() args=4
  push.1 num 78
  call_native native record
  return
)asm";


// The float's bit pattern, because the record native's calls are compared as raw words: an
// expected 9.0 has to be matched by its bits, not by the integer 9.
uint32_t word_of(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Empties the list as it reads it, so each check sees just the calls made since the previous one.
// A bare call discards records that the next check should not see.
std::vector<uint32_t> recorded() {
  std::vector<uint32_t> out;
  for (const script_test_native_call& c : script_test_native_calls()) out.push_back(c.argument);
  script_test_native_calls().clear();
  return out;
}

// Runs the callbacks against the assembled executable, with a real actor as owner. Most tests bind
// the struct directly; the last one goes through a damage_interface that borrows it.
class DamageScriptCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string failed = scene.start(watcher_source, "dmg_scripts");
    ASSERT_TRUE(failed.empty()) << failed;
    owner = std::make_unique<actor>(string_hash("spider_bot"), 0);
    // The struct gives its handle and ids no initial values, so without this the first bind would
    // try to unbind whatever number lay there.
    callbacks.reset_run_time();
  }
  void TearDown() override {
    // d is still set only when a fatal assertion left the last test early; the interface then lets
    // go of the fixture's member before that is torn down.
    if (d != nullptr) d->callbacks = nullptr;
    // Order matters: unbinding needs the class name, the owner and the running scene, so the
    // strings, the actor and the scene go after it, in that turn.
    callbacks.unbind(owner.get());
    callbacks.release_strings();
    owner.reset();
    scene.stop();
  }
  void name(const char* object) {
    callbacks.class_name = "dmg_scripts";
    callbacks.object_name = object;
  }
  // Counts the references held on the executable. An entry that does not exist and one that nobody
  // holds both give 0.
  int32_t references() {
    script_executable_entry* e = g_script_manager->find_entry(script_machine::key("dmg_scripts"));
    return e != nullptr ? e->references : 0;
  }
  // The same conversion from handle to instance as in the code under test, so the tests can look
  // at the instance itself.
  script_instance* bound() const {
    return reinterpret_cast<script_instance*>(static_cast<uintptr_t>(entity_handle_get_id(callbacks.script_object)));
  }

  script_test_scene scene;
  std::unique_ptr<actor> owner;
  damage_script_callbacks callbacks;
  damage_interface* d = nullptr;
};

TEST_F(DamageScriptCallbacks, BindingMakesTheOwnersNamedInstanceAndFindsTheFiveFunctions) {
  name("watcher");
  callbacks.bind(owner.get());
  ASSERT_NE(bound(), nullptr);
  char expected[64];
  std::snprintf(expected, sizeof expected, "0x%08x_%s", owner->id, "watcher");
  // The id is zero-padded to eight hex digits, so owner id 0x1a gives "0x0000001a_watcher".
  EXPECT_EQ(bound()->name_hash, h(expected));
  EXPECT_EQ(recorded(), std::vector<uint32_t>{owner->handle}) << "the constructor ran with the owner";
  for (uint32_t f = 0; f < damage_script_callbacks::function_count; ++f)
    EXPECT_GE(callbacks.ids[f], 0) << damage_script_callbacks::signatures[f];
  EXPECT_EQ(references(), 1);

  callbacks.call_frame_advance(owner.get(), 0.25f);
  EXPECT_EQ(recorded(), std::vector<uint32_t>{word_of(0.25f)});
  // Attacker 5, source 6, id 9, which 1. The script reads locals -16, -8 and -4, skipping the
  // source at -12, hence the three records 5, 9.0 and 1.0.
  const int32_t id = callbacks.call_alter_hit_react(owner.get(), 5, 6, 9, 1);
  EXPECT_EQ(id, 2) << "2.7 truncated";
  EXPECT_EQ(recorded(), (std::vector<uint32_t>{5, word_of(9.0f), word_of(1.0f)}));
  // Nine argument words lie from -36 to -4. The script records -36 (attacker), -28 (damage), -20
  // (position y, 2) and -4 (direction z, -1), which shows that both vectors arrive whole and in
  // order.
  callbacks.call_on_damage(owner.get(), 5, 6, 40.0f, vector3d(1, 2, 3), vector3d(0, 0, -1));
  EXPECT_EQ(recorded(), (std::vector<uint32_t>{5, word_of(40.0f), word_of(2.0f), word_of(-1.0f)}));
  // Without the damage number there are eight words: -32 and -28 are the handles, -24 is position
  // x (1) and -8 is direction y (5).
  callbacks.call_on_destroy(owner.get(), 5, 6, vector3d(1, 2, 3), vector3d(4, 5, 6));
  EXPECT_EQ(recorded(), (std::vector<uint32_t>{5, 6, word_of(1.0f), word_of(5.0f)}));
  callbacks.call_on_revive(owner.get());
  // on_revive takes no arguments, so the script records a constant to show that it ran.
  EXPECT_EQ(recorded(), std::vector<uint32_t>{word_of(77.0f)});
}

TEST_F(DamageScriptCallbacks, AMissingFunctionLeavesTheOthersBound) {
  name("deaf");
  callbacks.bind(owner.get());
  ASSERT_NE(bound(), nullptr);
  EXPECT_GE(callbacks.ids[damage_script_callbacks::frame_advance], 0);
  EXPECT_GE(callbacks.ids[damage_script_callbacks::on_revive], 0);
  // Each function is looked up on its own: the three that "deaf" lacks get -1 while its other two
  // keep valid numbers.
  EXPECT_EQ(callbacks.ids[damage_script_callbacks::alter_hit_react], -1);
  EXPECT_EQ(callbacks.ids[damage_script_callbacks::on_damage], -1);
  EXPECT_EQ(callbacks.ids[damage_script_callbacks::on_destroy], -1);
  recorded();
  EXPECT_EQ(callbacks.call_alter_hit_react(owner.get(), 1, 2, 4, 0), 4) << "unchanged without the function";
  callbacks.call_on_damage(owner.get(), 1, 2, 3.0f, vector3d(0, 0, 0), vector3d(0, 0, 1));
  EXPECT_TRUE(recorded().empty());
  callbacks.call_on_revive(owner.get());
  // 78 is the constant of "deaf"; 77 would mean that the function of "watcher" had run.
  EXPECT_EQ(recorded(), std::vector<uint32_t>{word_of(78.0f)});
}

TEST_F(DamageScriptCallbacks, NothingBindsWithoutBothNamesAnExecutableOrAnObject) {
  // One case for each early exit of bind: the first two stop at the empty name, the third at the
  // acquire, and the fourth after it, when the object is not found and the reference must be
  // returned.
  const struct {
    const char* executable;
    const char* object;
  } cases[] = {{"", "watcher"}, {"dmg_scripts", ""}, {"no_scripts", "watcher"}, {"dmg_scripts", "nobody"}};
  for (const auto& c : cases) {
    callbacks.class_name = c.executable;
    callbacks.object_name = c.object;
    callbacks.bind(owner.get());
    EXPECT_EQ(callbacks.script_object, 0u) << c.executable << " " << c.object;
    for (int32_t id : callbacks.ids) EXPECT_EQ(id, -1);
    EXPECT_EQ(references(), 0) << "an executable found for a missing object is given back";
  }
  callbacks.call_on_revive(owner.get());
  EXPECT_TRUE(recorded().empty());
}

TEST_F(DamageScriptCallbacks, UnbindingKeepsTheNamesSoTheNextOwnerBindsAgain) {
  name("watcher");
  callbacks.bind(owner.get());
  ASSERT_NE(bound(), nullptr);
  callbacks.unbind(owner.get());
  EXPECT_EQ(callbacks.script_object, 0u);
  for (int32_t id : callbacks.ids) EXPECT_EQ(id, -1);
  EXPECT_EQ(references(), 0);
  EXPECT_STREQ(callbacks.object_name.c_str(), "watcher");
  // Drops the owner handle that the constructor recorded at bind, so the emptiness check below
  // concerns the frame call alone.
  recorded();
  callbacks.call_frame_advance(owner.get(), 1.0f);
  EXPECT_TRUE(recorded().empty()) << "nothing runs unbound";

  // Through the interface: set_owner binds, a rebind replaces the instance.
  d = new damage_interface();
  d->callbacks = &callbacks;
  d->set_owner(owner.get());
  ASSERT_NE(bound(), nullptr);
  EXPECT_NE(d->flags & damage_interface::flag_queued_for_update, 0u) << "a frame function queues the update";
  const uint32_t first = callbacks.script_object;
  d->set_owner(owner.get());
  // A different handle shows that the second set_owner made a new instance instead of keeping the
  // old one.
  EXPECT_NE(callbacks.script_object, first);
  // The rebind releases before it acquires, so the count stays at 1 and does not climb to 2.
  EXPECT_EQ(references(), 1);
  recorded();
  // The death and the revival call their callbacks.
  d->set_hit_points(0, false, nullptr, nullptr);
  const std::vector<uint32_t> death = recorded();
  // on_destroy records four words, the attacker first, and a null attacker arrives as handle 0.
  // on_damage would add four of its own, so a size of 4 also shows that just one of them ran.
  ASSERT_EQ(death.size(), 4u);
  EXPECT_EQ(death[0], 0u) << "no attacker";
  d->set_hit_points(10, false, nullptr, nullptr);
  // Going from 0 to 10 hit points counts as a revival, and the single record shows that no other
  // recording callback ran with it.
  EXPECT_EQ(recorded(), std::vector<uint32_t>{word_of(77.0f)});
  // The struct belongs to the fixture, so it is detached before the interface is deleted; TearDown
  // does the unbinding.
  d->callbacks = nullptr;
  delete d;
  d = nullptr;
}

}  // namespace
