/*
 * Checks the core natives against the real registry: that each name resolves to the expected
 * class, that registration fills each slot with the body its table entry makes, and that assembled
 * script code reaches those bodies through the linker. The registry is shared by the whole
 * process, so the fixture runs a test only when no library is registered, and afterwards takes
 * down both the library and the installed factories.
 */
#include "script/library/script_core_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <typeinfo>

#include "fixtures/scripts/script_machine.h"
#include "script/library/script_native_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "script/registry/script_native_registry.h"
#include "script/script_manager.h"
#include "script/vm/script_library.h"

namespace {

// Class indices as the registry numbers them; the first test compares them with what
// script_native_find reports, so a reordering of the classes shows up there.
constexpr uint32_t global_class = 0;
constexpr uint32_t vector3d_class = 15;
constexpr uint32_t mutex_class = 18;
constexpr uint32_t keld_base_class = 12;

class ScriptCoreNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    if (script_library_class_count() != 0) GTEST_SKIP() << "another library is registered";
    // Reached only when the skip above did not return. TearDown runs after a skipped SetUp too,
    // and this flag keeps it from destroying a library that belongs to someone else.
    owns_library_ = true;
  }
  void TearDown() override {
    // The machine goes first, because its linked code refers to the library's function objects.
    machine.reset();
    if (!owns_library_) return;
    destroy_script_library();
    // Installed factories outlast the library and would fill the slots of a later registration, so
    // each name gets a null factory.
    for (const script_core_native& native : script_core_natives()) script_native_install(native.name, nullptr);
  }
  std::unique_ptr<script_machine> machine;
  bool owns_library_ = false;
};

// A member native of the vector class finds the vector as its first
// argument, a global one only what its name lists: every body must sit in
// the class its name says.
TEST_F(ScriptCoreNatives, EveryNameIsASlotOfTheRegistryInTheClassItsNameSays) {
  // The registry knows the places the tables name once they are handed.
  ASSERT_TRUE(script_native_name_table(script_core_natives()));
  std::set<std::string> seen;
  for (const script_core_native& native : script_core_natives()) {
    SCOPED_TRACE(native.name);
    EXPECT_TRUE(seen.insert(native.name).second) << "named twice";
    // 99 matches none of the expected classes, whereas a start of 0 would look like the global
    // class.
    uint32_t class_index = 99, function_index = 0;
    ASSERT_TRUE(script_native_find(native.name, &class_index, &function_index));
    const std::string name = native.name;
    // rfind with position 0 is a prefix test: "slf__vector3d__length__t" expects class 15, while
    // "slf__sqrt__num__t" matches no prefix and expects class 0.
    const uint32_t expected = name.rfind("slf__vector3d__", 0) == 0 ? vector3d_class
                              : name.rfind("slf__mutex__", 0) == 0  ? mutex_class
                              : name.rfind("slf__keld_base__", 0) == 0 ? keld_base_class
                                                                    : global_class;
    EXPECT_EQ(class_index, expected);
  }
  // 59 distinct names in all; adding or removing a native means changing this sum.
  EXPECT_EQ(seen.size(), 25u + 12u + 3u + 4u + 7u + 3u + 5u);
}

TEST_F(ScriptCoreNatives, InstalledBodiesAreMadeInTheirSlotsByTheRegistration) {
  // Installation has to come before registration, which makes the bodies from the factories it
  // finds.
  install_script_core_natives();
  register_script_library();
  for (const script_core_native& native : script_core_natives()) {
    SCOPED_TRACE(native.name);
    uint32_t class_index = 0, function_index = 0;
    ASSERT_TRUE(script_native_find(native.name, &class_index, &function_index));
    script_library_function* in_slot =
        script_library_function_by_index(script_library_class_by_index(class_index), function_index);
    // A throwaway body without an owner, made only to compare its dynamic type with that of the
    // object in the slot.
    std::unique_ptr<script_library_function> made(native.make(nullptr));
    ASSERT_NE(in_slot, nullptr);
    EXPECT_EQ(typeid(*in_slot), typeid(*made));
  }
}

// The function object now registered under a name, or null when the registry does not know the
// name.
script_library_function* slot_object(const char* name) {
  uint32_t c = 0, f = 0;
  if (!script_native_find(name, &c, &f)) return nullptr;
  return script_library_function_by_index(script_library_class_by_index(c), f);
}

TEST_F(ScriptCoreNatives, TheSessionSetUpInstallsThemAndLeavesARegisteredLibraryAlone) {
  script_vm_setup();
  script_library_function* sqrt_body = slot_object("slf__sqrt__num__t");
  ASSERT_NE(sqrt_body, nullptr);
  std::unique_ptr<script_library_function> made(script_core_native_find("slf__sqrt__num__t")->make(nullptr));
  EXPECT_EQ(typeid(*sqrt_body), typeid(*made));
  // A second set-up without the teardown between: the registration refuses
  // and the objects that linked code would hold stay where they are.
  debug_capture capture;
  script_vm_setup();
  // Compares addresses, not types: a fresh body of the same class would still leave linked code
  // with a dangling pointer.
  EXPECT_EQ(slot_object("slf__sqrt__num__t"), sqrt_body);
}

// Compiled code reaches the bodies by (class, function) slot through the
// linker; the results stand where the arguments were.
TEST_F(ScriptCoreNatives, AScriptCallsTheInstalledBodiesThroughItsLinkedSlots) {
  install_script_core_natives();
  register_script_library();
  auto slot = [](const char* name) {
    uint32_t c = 0, f = 0;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda returns a
    // string.
    EXPECT_TRUE(script_native_find(name, &c, &f)) << name;
    return std::to_string(c) + " " + std::to_string(f);
  };
  // Six pushed words form the vectors (1, 2, 3) and (2, 2, 9). The sum leaves three words, the
  // length one, and the square root replaces that one, so each call feeds on the result before it.
  const std::string source = "executable core\n"
                             "native plus " + slot("slf__vector3d__operator_plus__vector3d__t") + "\n" +
                             "native length " + slot("slf__vector3d__length__t") + "\n" +
                             "native sqrt " + slot("slf__sqrt__num__t") + "\n" +
                             "object main size=4\n"
                             "function go() args=4\n"
                             "  push.1 num 1\n  push.1 num 2\n  push.1 num 3\n"
                             "  push.1 num 2\n  push.1 num 2\n  push.1 num 9\n"
                             "  call_native native plus\n"
                             "  call_native native length\n"
                             "  call_native native sqrt\n"
                             "  return\n";
  machine = std::make_unique<script_machine>();
  machine->load_master_vars();
  std::string error;
  ASSERT_NE(machine->load_source(source, &error), nullptr) << error;
  script_instance* instance = machine->instance("main");
  vm_thread* thread = machine->start(instance, "go()");
  ASSERT_NE(thread, nullptr);
  // (3, 4, 12) has length 13.
  EXPECT_EQ(script_machine::run_for_result(instance, thread, 1),
            std::vector<uint32_t>{script_machine::num_word(std::sqrt(13.0f))});
}

}  // namespace
