// A state machine bound to scripts as it enters states: the executable
// acquired by name, the instance made or restarted in place, and the calls
// "activate()", "frame_advance(num)", "change_state()" and "deactivate()".

#include "anim/als/machine/als_script_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/als/machine/als_state_machine.h"
#include "anim/als/machine/als_test_records.h"
#include "anim/als/animation_logic_system.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/params/param_list.h"
#include "script/calls/script_calls.h"
#include "script/script_instance_shadow.h"
#include "script/script_manager.h"
#include "script/script_scene_test_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"

namespace {

using namespace als;

uint32_t h(const char* text) { return compute_string_hash(text); }

// Each callback records its number: the constructor 1, activate 2,
// frame_advance its argument, deactivate 4, change_state 5.
const char* const brain_source = R"asm(
executable als_brain
native record 0 2
object brain size=4
function brain(uint) args=8 ctor
  push.1 num 1
  call_native native record
  return
function activate() args=4
  push.1 num 2
  call_native native record
  return
function frame_advance(num) args=8
  push.1 local -4
  call_native native record
  return
function deactivate() args=4
  push.1 num 4
  call_native native record
  return
function change_state() args=4
  push.1 num 5
  call_native native record
  return
object mute size=4
function mute() args=4
  return
)asm";

// The native log keeps each argument as raw bits, so they are copied into a float rather than
// converted. Clearing the log means that each call returns just what was recorded since the one
// before.
std::vector<float> recorded() {
  std::vector<float> out;
  for (const script_test_native_call& c : script_test_native_calls()) {
    float f;
    std::memcpy(&f, &c.argument, sizeof f);
    out.push_back(f);
  }
  script_test_native_calls().clear();
  return out;
}

// Runs a real state machine against the assembled script. The arena holds the states and the
// definition, while the parameter lists are owned separately because the states only point at
// them.
class AlsScriptBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    // start() returns an error text, empty on success, so the message shows why the script failed
    // to load.
    const std::string failed = scene.start(brain_source, "als_brain");
    ASSERT_TRUE(failed.empty()) << failed;
    system.owner = &owner;
    definition = a.object<state_machine_shared>();
    machine.definition = definition;
  }
  void TearDown() override {
    // Unbinding comes first because deactivate() and the release of the executable need the
    // scene's script machinery still running.
    machine.unbind_script(&system, true);
    scene.stop();
  }

  // A state whose list holds the script parameters.
  state* scripted(const char* executable, const char* object, bool object_as_text, int32_t maintain) {
    auto* s = a.object<scripted_state>();
    // Each list is allocated on its own, so its address stays valid for the state when the vector
    // grows.
    lists.push_back(std::make_unique<param_list>());
    param_list* p = lists.back().get();
    // Null leaves the parameter out, whereas an empty text sets it to nothing; the two take
    // different paths through the entry code.
    if (executable != nullptr) p->set_string(h("script_exe"), executable);
    if (object != nullptr) {
      if (object_as_text)
        p->set_string(h("script_obj"), object);
      else
        p->set_hash(h("script_obj"), h(object));
    }
    // A negative value leaves the parameter out, to exercise its default.
    if (maintain >= 0) p->set_int(h("maintain_script_obj"), maintain);
    s->parameters = p;
    return s;
  }
  // Reads 0 both when the manager has no entry for the executable and when the entry has no
  // references left.
  int32_t references() {
    script_executable_entry* e = g_script_manager->find_entry(script_machine::key("als_brain"));
    return e != nullptr ? e->references : 0;
  }
  script_instance* bound() {
    return reinterpret_cast<script_instance*>(static_cast<uintptr_t>(entity_handle_get_id(machine.script_instance)));
  }

  script_test_scene scene;
  als_test::arena a;
  std::vector<std::unique_ptr<param_list>> lists;
  actor owner{string_hash("hero"), 0};
  animation_logic_system system;
  state_machine_shared* definition = nullptr;
  // Declared after the system whose address it takes, so it is built later and destroyed earlier.
  base_state_machine machine{&system};
};

// The executable goes back to the owner's pack, where it was acquired,
// whatever context holds the release.
TEST_F(AlsScriptBinding, TheExecutableIsReleasedFromTheOwnersPackWhateverTheContext) {
  owner.pack_slot = &scene.pack().slot;
  machine.enter_state(&system, scripted("als_brain", "brain", false, 1), false);
  ASSERT_EQ(references(), 1);
  {
    // The empty slot is the current context during the unbind. A release that looked there instead
    // of in the owner's pack would leave the count at 1.
    resource_pack_slot elsewhere;  // a context that holds nothing
    resource_context_scope scope(&elsewhere);
    machine.unbind_script(&system, true);
  }
  EXPECT_EQ(references(), 0);
  EXPECT_EQ(machine.script_exe_name, 0u);
  // Drops the record of deactivate(), which the unbind ran.
  recorded();
  // The owner must not keep a pointer into the scene's pack once the scene is stopped.
  owner.pack_slot = nullptr;
}

TEST_F(AlsScriptBinding, MaintainedEntriesOnlyChangeStateAndPlainOnesRestartTheInstance) {
  machine.enter_state(&system, scripted("als_brain", "brain", false, 1), false);
  // The state asks to be maintained, but nothing is bound yet, so a full bind runs: 1 from the
  // constructor, then 2 from activate().
  EXPECT_EQ(recorded(), (std::vector<float>{1, 2}));
  ASSERT_NE(bound(), nullptr);
  script_instance* first = bound();
  EXPECT_EQ(references(), 1);
  EXPECT_EQ(machine.script_exe_name, h("als_brain"));
  EXPECT_GE(machine.fn_frame_advance, 0);
  // The instance is named after the owner, the executable and the object.
  char name[als_script_instance_name_bytes];
  script_als_state_instance_name(name, sizeof name, owner.id, "als_brain", h("brain"));
  // Looking the instance up by the rebuilt name proves that the owner's id, the executable and the
  // object key all went into it.
  EXPECT_EQ(script_object_find_instance(h(name), scene.machine().object("brain")), first);

  // The same executable and object, maintained: change_state() only.
  machine.enter_state(&system, scripted("als_brain", "brain", false, 1), false);
  EXPECT_EQ(recorded(), (std::vector<float>{5}));
  EXPECT_EQ(bound(), first);

  // Not maintained: the instance is told deactivate(), the executable stays
  // acquired and the instance of the same name starts again in place.
  machine.enter_state(&system, scripted("als_brain", "brain", false, 0), false);
  // The 4 comes from unbinding the old run, then 1 and 2 from the restart. The count stays at 1
  // because the executable was neither released nor acquired again.
  EXPECT_EQ(recorded(), (std::vector<float>{4, 1, 2}));
  EXPECT_EQ(bound(), first);
  EXPECT_EQ(references(), 1);

  // The object named by its text binds as by its hash.
  machine.enter_state(&system, scripted("als_brain", "brain", true, 1), false);
  EXPECT_EQ(recorded(), (std::vector<float>{5}));

  als_script_frame_advance(&system, &machine, 0.5f);
  EXPECT_EQ(recorded(), (std::vector<float>{0.5f}));

  // A state without script parameters unbinds and releases the executable.
  machine.enter_state(&system, scripted(nullptr, nullptr, false, -1), false);
  EXPECT_EQ(recorded(), (std::vector<float>{4}));
  EXPECT_EQ(machine.script_instance, 0u);
  EXPECT_EQ(machine.fn_frame_advance, -1);
  EXPECT_EQ(references(), 0);
  // The index is -1 after the unbind, so this call returns before it looks for an instance.
  als_script_frame_advance(&system, &machine, 0.5f);
  EXPECT_TRUE(recorded().empty());
}

// The rows fail at successive steps: reading the executable's name, finding an object key,
// acquiring the executable, finding the object in it, and starting the instance.
TEST_F(AlsScriptBinding, MissingPiecesLeaveTheMachineUnbound) {
  struct row {
    const char* executable;
    const char* object;
    const char* why;
  };
  const row rows[] = {
      {"", "brain", "an empty executable name"},
      {"als_brain", nullptr, "no object"},
      {"als_brain", "", "an object text hashing to nothing"},
      {"no_such_exe", "brain", "an executable not in the pack"},
      {"als_brain", "nobody", "an object the executable lacks"},
      {"als_brain", "mute", "an object without a constructor gives no start-up thread"},
  };
  for (const row& r : rows) {
    machine.enter_state(&system, scripted(r.executable, r.object, true, 0), false);
    EXPECT_EQ(machine.script_instance, 0u) << r.why;
    EXPECT_EQ(machine.fn_activate, -1) << r.why;
    EXPECT_EQ(machine.fn_frame_advance, -1) << r.why;
    // Only the "mute" row reaches a point where the executable stays acquired, so it expects 1
    // reference and the others 0.
    EXPECT_EQ(references(), std::strcmp(r.object != nullptr ? r.object : "", "mute") == 0 ? 1 : 0) << r.why;
    EXPECT_TRUE(recorded().empty()) << r.why;
    // Releases what the "mute" row still holds, and would keep any row from passing its state on
    // to the next.
    machine.unbind_script(&system, true);
  }
}

TEST_F(AlsScriptBinding, AGoneInstanceStopsItsFrameCalls) {
  machine.enter_state(&system, scripted("als_brain", "brain", false, 0), false);
  recorded();
  script_instance* instance = bound();
  ASSERT_NE(instance, nullptr);
  // Killing the instance directly bypasses the unbind, so deactivate() is not run and the machine
  // is left with a stale handle and a live frame index. The next frame call has to notice this by
  // itself.
  script_thread_kill(instance, false);
  EXPECT_EQ(recorded(), std::vector<float>{}) << "no destructor";
  als_script_frame_advance(&system, &machine, 0.25f);
  EXPECT_TRUE(recorded().empty());
  EXPECT_EQ(machine.fn_frame_advance, -1);
}

TEST_F(AlsScriptBinding, EnteringWithoutALogicSystemOrStateUnbinds) {
  machine.enter_state(&system, scripted("als_brain", "brain", false, 0), false);
  recorded();
  // The machine is still bound here, and the null system alone forces the unbind. The recorded 4
  // shows that deactivate() runs even though no owner can be found.
  als_script_bind_on_entry(nullptr, &machine, machine.get_current_state());
  EXPECT_EQ(recorded(), (std::vector<float>{4}));
  EXPECT_EQ(machine.script_instance, 0u);
  EXPECT_EQ(references(), 0);
}

}  // namespace
