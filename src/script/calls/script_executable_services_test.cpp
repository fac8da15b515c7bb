// Acquiring and releasing script executables by name: looked up in a pack
// (a slot given, or the current resource context), loaded and started once
// through the script manager, counted by reference.

#include "script/calls/script_executable_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"

namespace {

// A loaded pack in a free-standing slot whose directory names the
// executables (type 9). Each entry holds only a mashed block's header
// pointing at its object: the manager's find hook hands out the machine's
// executables, so the bytes are never read as one.
struct script_pack {
  explicit script_pack(std::initializer_list<const char*> names) : build(make(names)), part(build.part0) {
    slot.part_buffer[0] = part.data;
    slot.directory = pack_directory_fix_up(part.data, part.size, &slot, "scripts");
    slot.state = pack_slot_loaded;
  }
  static pack_build make(std::initializer_list<const char*> names) {
    pack_writer w;
    std::vector<uint8_t> block(2 * sizeof(mash_header), 0);
    const uint32_t object_offset = sizeof(mash_header);
    std::memcpy(block.data() + 4, &object_offset, 4);
    for (const char* n : names) w.add_hashed(compute_string_hash(n), 9, block);
    return w.build();
  }
  pack_build build;
  pack_test::part_buffer part;
  resource_pack_slot slot;
};

// The global object's constructor records its start.
const char* const started_source = R"asm(
executable started
native record 0 2
object world global size=4
function world(uint) args=4 ctor
  push.1 num 1
  call_native native record
  return
globals world
)asm";

class ScriptExecutableServices : public ::testing::Test {
 protected:
  void SetUp() override {
    destroy_script_library();
    machine = std::make_unique<script_machine>();
    ASSERT_TRUE(register_script_test_natives());
    machine->load_master_vars();
    std::string error;
    ASSERT_NE(machine->add(started_source, &error), nullptr) << error;
  }
  void TearDown() override {
    machine.reset();
    destroy_script_library();
  }
  static int32_t references(const char* name) {
    script_executable_entry* e = g_script_manager->find_entry(script_machine::key(name));
    return e != nullptr ? e->references : 0;
  }
  std::unique_ptr<script_machine> machine;
};

TEST_F(ScriptExecutableServices, AFirstAcquireLoadsAndStartsALaterOneCounts) {
  script_pack pack({"started"});
  resource_key key;
  EXPECT_TRUE(acquire_script_executable_in("started", &key, &pack.slot));
  EXPECT_EQ(key, script_machine::key("started"));
  EXPECT_EQ(references("started"), 1);
  ASSERT_EQ(script_test_native_calls().size(), 1u) << "started at once";
  script_executable_entry* entry = g_script_manager->find_entry(key);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->owner_word, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&pack.slot)));

  EXPECT_TRUE(acquire_script_executable_by_key(key, nullptr, &pack.slot));
  EXPECT_EQ(references("started"), 2);
  EXPECT_EQ(script_test_native_calls().size(), 1u) << "not started again";

  EXPECT_TRUE(release_script_executable_in("started", &pack.slot));
  EXPECT_TRUE(g_script_manager->is_loaded(key));
  EXPECT_TRUE(release_script_executable_by_key(key, &pack.slot));
  EXPECT_FALSE(g_script_manager->is_loaded(key));
}

TEST_F(ScriptExecutableServices, TheCurrentContextIsSearchedWithoutASlot) {
  script_pack pack({"started"});
  EXPECT_FALSE(acquire_script_executable("started", nullptr, nullptr)) << "no context";
  {
    resource_context_scope scope(&pack.slot);
    EXPECT_TRUE(acquire_script_executable("started", nullptr, nullptr));
  }
  EXPECT_EQ(references("started"), 1);
  EXPECT_FALSE(release_script_executable("started", nullptr)) << "no context";
  EXPECT_EQ(references("started"), 1);
  {
    resource_context_scope scope(&pack.slot);
    EXPECT_TRUE(release_script_executable("started", nullptr));
  }
  EXPECT_EQ(references("started"), 0);
  EXPECT_EQ(resource_context_depth(), 0u);
}

TEST_F(ScriptExecutableServices, AMissingExecutableAnswersFalseQuietly) {
  script_pack pack({"started"});
  debug_capture capture;
  resource_key key(7, 7);
  EXPECT_FALSE(acquire_script_executable_in("absent", &key, &pack.slot));
  EXPECT_EQ(key, resource_key(7, 7)) << "no key is copied";
  EXPECT_FALSE(release_script_executable_in("absent", &pack.slot));
  EXPECT_TRUE(debug_capture::text().empty()) << debug_capture::text();
  EXPECT_EQ(resource_context_depth(), 0u);
  EXPECT_EQ(resource_system_lock.owner, 0u);
}

// An actor's entity script: its constructor records the entity it was run
// for; the destructor records -1.
const char* const door_source = R"asm(
executable door_script
native record 0 2
object door size=4
function door(entity) args=8 ctor
  push.1 local -4
  call_native native record
  return
function ~door() args=4 dtor
  push.1 num -1
  call_native native record
  return
)asm";

uint32_t word_of(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

class ActorEntityScripts : public ScriptExecutableServices {
 protected:
  void SetUp() override {
    ScriptExecutableServices::SetUp();
    entity_handle_table_init();
    std::string error;
    ASSERT_NE(machine->add(door_source, &error), nullptr) << error;
    install_actor_script_services();
  }
  void TearDown() override {
    actor_script.reset();
    ScriptExecutableServices::TearDown();
  }
  // An actor whose extension names the door object of the executable.
  static void name_script(actor& a, const char* executable, const char* object) {
    actor_extension* extension = a.ensure_extension();
    ASSERT_NE(extension, nullptr);
    extension->script_key->name = compute_string_hash(executable);
    extension->script_object = compute_string_hash(object);
  }
};

// Set-up makes the instance "__enx" and runs its constructor for the actor
// at once; the tear-down's release runs the destructor and lets the
// executable go. The pack holding it has a name of its own, which the
// actor passes as the second hash.
TEST_F(ActorEntityScripts, AnActorsScriptLivesFromItsSetUpToItsRelease) {
  script_pack pack({"door_script"});
  pack.slot.key = resource_key(compute_string_hash("doors"), 95);
  actor door(string_hash("door_1"), 0);
  name_script(door, "door_script", "door");
  {
    resource_context_scope scope(&pack.slot);
    door.setup(0);
  }
  script_instance* instance = door.extension->entity_script;
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->name_hash, compute_string_hash("__enx"));
  EXPECT_EQ(door.extension->script_pack, &pack.slot);
  ASSERT_EQ(script_test_recorded_numbers().size(), 1u) << "the constructor ran at once";
  EXPECT_EQ(word_of(script_test_recorded_numbers()[0]), door.handle);
  EXPECT_EQ(references("door_script"), 1);

  door.release_script();
  EXPECT_EQ(door.extension->entity_script, nullptr);
  ASSERT_EQ(script_test_recorded_numbers().size(), 2u);
  EXPECT_EQ(script_test_recorded_numbers()[1], -1.0f) << "destroyed with its destructor";
  EXPECT_FALSE(g_script_manager->is_loaded(script_machine::key("door_script")));
}

// An object the executable lacks makes no instance, and the reference the
// look-up took goes back at once.
TEST_F(ActorEntityScripts, AnObjectTheExecutableLacksLeavesNothingLoaded) {
  script_pack pack({"door_script"});
  actor door(string_hash("door_2"), 0);
  name_script(door, "door_script", "window");
  {
    resource_context_scope scope(&pack.slot);
    door.setup(0);
  }
  EXPECT_EQ(door.extension->entity_script, nullptr);
  EXPECT_FALSE(g_script_manager->is_loaded(script_machine::key("door_script")));
  EXPECT_TRUE(script_test_recorded_numbers().empty());
}

// An actor's executables are looked up in the pack it was loaded from,
// whatever the current context holds; one made at run time has no pack and
// finds nothing outside a context.
TEST_F(ActorEntityScripts, AnActorsExecutablesAreFoundInThePackItWasLoadedFrom) {
  script_pack pack({"started"});
  actor loaded(string_hash("loaded"), 0);
  loaded.pack_slot = &pack.slot;
  resource_pack_slot elsewhere;  // a context that holds nothing
  {
    resource_context_scope scope(&elsewhere);
    EXPECT_TRUE(acquire_script_executable("started", nullptr, &loaded));
  }
  EXPECT_EQ(references("started"), 1);
  script_executable_entry* entry = g_script_manager->find_entry(script_machine::key("started"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->owner_word, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&pack.slot)));
  EXPECT_TRUE(release_script_executable("started", &loaded));
  EXPECT_EQ(references("started"), 0);

  actor made(string_hash("made"), 0);
  EXPECT_FALSE(acquire_script_executable("started", nullptr, &made));
  EXPECT_EQ(resource_context_depth(), 0u);
  loaded.pack_slot = nullptr;
}

// Pause and unpause reach the instance; an actor without a script has none
// to reach.
TEST_F(ActorEntityScripts, PauseAndUnpauseReachTheInstance) {
  script_pack pack({"door_script"});
  actor door(string_hash("door_3"), 0);
  name_script(door, "door_script", "door");
  {
    resource_context_scope scope(&pack.slot);
    door.setup(0);
  }
  script_instance* instance = door.extension->entity_script;
  ASSERT_NE(instance, nullptr);
  actor_script().pause(instance);
  EXPECT_EQ(instance->pause_count, 1);
  actor_script().unpause(instance);
  EXPECT_EQ(instance->pause_count, 0);
  actor_script().pause(nullptr);
  door.release_script();
}

}  // namespace
