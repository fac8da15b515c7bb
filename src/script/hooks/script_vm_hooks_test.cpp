#include "script/hooks/script_vm_hooks.h"
#include "script/calls/script_executable_services.h"
#include "script/hooks/script_resource_handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/scripts/writers/script_assembler.h"
#include "fixtures/scripts/writers/script_variables_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "script/events/script_event_callback_services.h"
#include "script/events/script_event_raise.h"
#include "script/executable/script_executable_format.h"
#include "script/script_controller.h"
#include "script/script_instance_shadow.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_linker.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/instances/script_var_container.h"
#include "script/vm/interpreter/vm_execute.h"

namespace {

uint32_t h(const char* name) { return compute_string_hash(name); }

float num_at(const uint8_t* at) {
  float f;
  std::memcpy(&f, at, 4);
  return f;
}

// An executable whose global object counts its constructor's runs in a
// game variable, yielding between them, so it has a thread every frame.
std::string counter_source(const char* name, uint32_t offset) {
  return std::string("executable ") + name + "\nvar gv_runs " + std::to_string(offset) +
         " game\n"
         "object main size=4 global\n"
         "function init() ctor\n"
         "loop:\n"
         "  push.1 var gv_runs\n"
         "  increment\n"
         "  pop_store.1 var gv_runs\n"
         "  yield\n"
         "  jump @loop\n";
}

// An executable with a singleton whose constructor ends at once.
std::string singleton_source(const char* name) {
  return std::string("executable ") + name +
         "\nobject solo size=4 singleton\n"
         "function run() ctor\n"
         "  return\n";
}

// One pack, fixed up in a slot of its own and loaded by the handlers that
// the hooks install: two executables (type 9), a text of the first one's
// name (type 3), and the two master files, whose variables differ.
// A second pack holds only "gamma", which counts in the first pack's file.
struct script_pack {
  // With `singleton` the pack holds only that singleton executable.
  explicit script_pack(bool first = true, const char* singleton = nullptr) {
    script_variables_writer game_vars;
    runs_offset = game_vars.num("gv_runs", 0.0f);
    script_variables_writer shared_vars;
    shared_vars.num("sv_only", 2.0f);
    pack_writer w;
    if (singleton != nullptr) {
      w.add(std::string(singleton) + ".PCSX", 9, script_assemble_image(singleton_source(singleton)));
    } else if (first) {
      w.add("alpha.PCSX", 9, script_assemble_image(counter_source("alpha", runs_offset)));
      w.add("beta.PCSX", 9, script_assemble_image(counter_source("beta", runs_offset)));
      w.add("alpha.TXT", 3, text_resource_image("not a script"));
      w.add("master.PCGV", 10, game_vars.build());
      w.add("master.PCSV", 11, shared_vars.build());
    } else {
      w.add("gamma.PCSX", 9, script_assemble_image(counter_source("gamma", runs_offset)));
    }
    build = w.build();
    part = std::make_unique<pack_test::part_buffer>(build.part0);
    slot = std::make_unique<worldly_pack_slot>();
    slot->part_buffer[0] = part->data;
    slot->directory = pack_directory_fix_up(part->data, part->size, slot.get(), "scripts");
    slot->state = pack_slot_loaded;
    pass(0);
  }
  ~script_pack() {
    pass(1);
    slot->directory = nullptr;
    slot->part_buffer[0] = nullptr;
  }
  void pass(uint32_t unloading) {
    for (uint32_t type : {script_executable_type, script_game_vars_type, script_shared_vars_type}) {
      slot->handlers[type]->state = progress_not_started;
      slot->handlers[type]->step(unloading, nullptr);
    }
  }
  uintptr_t word() const { return reinterpret_cast<uintptr_t>(slot.get()); }

  uint32_t runs_offset = 0;
  pack_build build;
  std::unique_ptr<pack_test::part_buffer> part;
  std::unique_ptr<worldly_pack_slot> slot;
};

// The game's hooks in place for a test; whatever was installed before comes
// back after it.
class ScriptVmHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    script_manager_create();
    m = g_script_manager;
    saved_notify = m->notify_hook;
    saved_find = m->find_executable_hook;
    saved_var_file = m->find_var_file_hook;
    saved_pair = installed_script_resolve_pair_hook();
    saved_created = script_instance_created_hook();
    saved_destroyed = script_instance_destroyed_hook();
    saved_events = vm_installed_event_hooks();
    event_registry_setup();
    install_script_vm_hooks();
    install_script_resource_handlers();
    create_script_ref_table();
    pack = std::make_unique<script_pack>();
  }
  void TearDown() override {
    m->unload_all();
    m->release_master_var_files();
    pack.reset();
    destroy_script_ref_table();
    event_registry_shutdown();
    remove_actor_script_services();
    resource_handler_table_reset();
    m->set_hooks(saved_notify, saved_find, saved_var_file);
    set_script_resolve_pair_hook(saved_pair);
    set_script_instance_hooks(saved_created, saved_destroyed);
    vm_set_event_hooks(saved_events);
    entity_handle_table_free();
  }
  // Loads the master files and an executable with the pack as the context,
  // the pack slot as the executable's owner word.
  bool load(const char* name) {
    resource_context_scope scope(pack->slot.get());
    m->load_master_var_files();
    return m->load_script_executable(resource_key(h(name), script_executable_type), 0,
                                     static_cast<uint32_t>(pack->word()));
  }
  float runs() const { return num_at(m->find_game_var("gv_runs")); }

  script_manager* m = nullptr;
  std::unique_ptr<script_pack> pack;
  debug_capture capture;
  script_notify_hook saved_notify;
  script_find_executable_hook saved_find;
  script_find_var_file_hook saved_var_file;
  script_resolve_pair_hook saved_pair;
  script_instance_hook saved_created;
  script_instance_hook saved_destroyed;
  vm_event_hooks saved_events;
};

// The game hands the machine 8 manager hooks, 4 link hooks (the pair
// resolver and the three kept ones), 2 instance hooks and 10 event hooks.
TEST_F(ScriptVmHooks, TheInstallFillsEveryHookOfTheMachine) {
  const void* const manager_hooks[] = {
      reinterpret_cast<const void*>(m->notify_hook),   reinterpret_cast<const void*>(m->find_executable_hook),
      reinterpret_cast<const void*>(m->find_var_file_hook), reinterpret_cast<const void*>(m->kept_hooks[0]),
      reinterpret_cast<const void*>(m->kept_hooks[1]), reinterpret_cast<const void*>(m->kept_hooks[2]),
      reinterpret_cast<const void*>(m->kept_hooks[3]), reinterpret_cast<const void*>(m->kept_hooks[4])};
  for (const void* hook : manager_hooks) EXPECT_NE(hook, nullptr);
  const script_link_kept_hooks kept = installed_script_link_kept_hooks();
  EXPECT_NE(installed_script_resolve_pair_hook(), nullptr);
  EXPECT_NE(kept.event_id, nullptr);
  EXPECT_NE(kept.library_signature, nullptr);
  EXPECT_NE(kept.name_text, nullptr);
  EXPECT_NE(script_instance_created_hook(), nullptr);
  EXPECT_NE(script_instance_destroyed_hook(), nullptr);
  const vm_event_hooks events = vm_installed_event_hooks();
  static_assert(sizeof(vm_event_hooks) == 10 * sizeof(void*));
  const void* event_hooks[10];
  std::memcpy(event_hooks, &events, sizeof events);
  for (const void* hook : event_hooks) EXPECT_NE(hook, nullptr);
}

TEST_F(ScriptVmHooks, TheFindHooksLookUpTheCurrentPackByType) {
  uint32_t word = 0;
  resource_key alpha(h("alpha"), script_executable_type);
  EXPECT_EQ(m->find_executable_hook(alpha, &word), nullptr) << "no context: nothing to find";
  {
    resource_context_scope scope(pack->slot.get());
    // The key's type is the caller's; the hook asks for type 9 by the name.
    script_executable* exe = m->find_executable_hook(resource_key(h("alpha"), 3), &word);
    ASSERT_NE(exe, nullptr);
    EXPECT_STREQ(exe->name.c_str(), "alpha");
    EXPECT_EQ(word, pack->word()) << "the slot that held it";
    EXPECT_EQ(m->find_executable_hook(resource_key(h("gamma"), script_executable_type), &word), nullptr);
    EXPECT_TRUE(m->has_executable("beta"));
    EXPECT_FALSE(m->has_executable("master"));

    // Type 10 for the game flag, 11 without it.
    script_var_container* game = m->find_var_file_hook(resource_key(h("master"), 0), &word, true);
    script_var_container* shared = m->find_var_file_hook(resource_key(h("master"), 0), &word, false);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(game->find("gv_runs"), nullptr);
    EXPECT_EQ(game->find("sv_only"), nullptr);
    EXPECT_NE(shared->find("sv_only"), nullptr);
  }
  // The kept hooks: four that answer false, one true.
  ASSERT_NE(m->kept_hooks[4], nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(m->kept_hooks[i]());
  EXPECT_TRUE(m->kept_hooks[4]());
}

TEST_F(ScriptVmHooks, AnImageTheChecksRefuseIsLeftOutOfThePack) {
  // A truncated executable: its walk runs past the bytes it has.
  std::vector<uint8_t> image = script_assemble_image("executable bad\nobject main size=4\nfunction f()\n  return\n");
  ASSERT_FALSE(image.empty());
  image.resize(image.size() / 2);
  pack_writer w;
  w.add("bad.PCSX", 9, image);
  pack_build build = w.build();
  pack_test::part_buffer part(build.part0);
  worldly_pack_slot slot;
  slot.part_buffer[0] = part.data;
  slot.directory = pack_directory_fix_up(part.data, part.size, &slot, "bad");
  slot.state = pack_slot_loaded;
  slot.handlers[script_executable_type]->step(0, nullptr);
  EXPECT_NE(capture.text().find("it is left out"), std::string::npos) << capture.text();
  {
    resource_context_scope scope(&slot);
    EXPECT_FALSE(m->has_executable("bad"));
  }
  slot.handlers[script_executable_type]->state = progress_not_started;
  slot.handlers[script_executable_type]->step(1, nullptr);
  slot.directory = nullptr;
  slot.part_buffer[0] = nullptr;
}

TEST_F(ScriptVmHooks, NotifyBracketsEachRunWithTheExecutablesPackContext) {
  ASSERT_TRUE(load("alpha"));
  script_executable* exe = m->find_executable(resource_key(h("alpha"), script_executable_type));
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(resource_context_depth(), 0u);

  m->notify(script_notify_before_run, exe, pack->word());
  EXPECT_EQ(resource_context_current(), pack->slot.get());
  EXPECT_EQ(resource_context_depth(), 1u);
  EXPECT_NE(resource_system_lock.owner, 0u) << "held for the whole run";
  EXPECT_NE(resource_context_lock.owner, 0u);
  // Inside the run the executable's own pack answers look-ups.
  EXPECT_TRUE(m->has_executable("beta"));
  m->notify(script_notify_after_run, exe, pack->word());
  EXPECT_EQ(resource_context_depth(), 0u);
  EXPECT_EQ(resource_system_lock.owner, 0u);
  EXPECT_EQ(resource_context_lock.owner, 0u);

  // Two executables in frames: every push has its pop, and the context
  // after each frame is the one before it.
  ASSERT_TRUE(load("beta"));
  int outer = 0;
  resource_context_push(nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    m->frame_advance(0.02f, 0);
    EXPECT_EQ(resource_context_depth(), 1u);
    EXPECT_EQ(resource_context_current(), nullptr);
    EXPECT_EQ(resource_system_lock.owner, 0u);
    ++outer;
  }
  resource_context_pop();
  // Each frame ran both counters once.
  EXPECT_EQ(runs(), 2.0f * outer);
}

// The pack context right after each notification 6 and right before each 7.
std::vector<std::pair<uint32_t, resource_pack_slot*>> contexts;
script_notify_hook installed_notify = nullptr;
void recording_notify(uint32_t event, script_executable* exe, uintptr_t word) {
  if (event == script_notify_after_run) contexts.push_back({event, resource_context_current()});
  installed_notify(event, exe, word);
  if (event == script_notify_before_run) contexts.push_back({event, resource_context_current()});
}

TEST_F(ScriptVmHooks, ExecutablesOfTwoPacksRunEachInItsOwnContextInStrictPairs) {
  ASSERT_TRUE(load("alpha"));
  script_pack second(false);
  {
    resource_context_scope scope(second.slot.get());
    ASSERT_TRUE(m->load_script_executable(resource_key(h("gamma"), script_executable_type), 0,
                                          static_cast<uint32_t>(second.word())));
  }
  installed_notify = m->notify_hook;
  m->notify_hook = recording_notify;
  contexts.clear();
  resource_context_push(nullptr);
  m->frame_advance(0.02f, 0);
  EXPECT_EQ(resource_context_depth(), 1u);
  resource_context_pop();
  m->notify_hook = installed_notify;
  // Key order: each executable's run between its own 6 and 7.
  auto* a = pack->slot.get();
  auto* g = second.slot.get();
  std::vector<std::pair<uint32_t, resource_pack_slot*>> expected;
  const bool alpha_first = h("alpha") < h("gamma");
  for (auto* slot : alpha_first ? std::vector{a, g} : std::vector{g, a}) {
    expected.push_back({script_notify_before_run, slot});
    expected.push_back({script_notify_after_run, slot});
  }
  EXPECT_EQ(contexts, expected);
  m->unload_all();  // before the second pack's bytes go
}

// A singleton's constructor takes its first slice in its own pack's
// context, as the executable's later runs do.
TEST_F(ScriptVmHooks, ASingletonsFirstStartRunsInItsOwnPacksContext) {
  ASSERT_TRUE(load("alpha"));
  script_pack solo(false, "delta");
  {
    resource_context_scope scope(solo.slot.get());
    ASSERT_TRUE(m->load_script_executable(resource_key(h("delta"), script_executable_type), 0,
                                          static_cast<uint32_t>(solo.word())));
  }
  installed_notify = m->notify_hook;
  m->notify_hook = recording_notify;
  contexts.clear();
  m->frame_advance(0.02f, 0);
  m->notify_hook = installed_notify;
  const std::vector<std::pair<uint32_t, resource_pack_slot*>> first_start = {
      {script_notify_before_run, solo.slot.get()}, {script_notify_after_run, solo.slot.get()}};
  ASSERT_GE(contexts.size(), 2u);
  EXPECT_EQ(std::vector(contexts.begin(), contexts.begin() + 2), first_start);
  EXPECT_EQ(resource_context_depth(), 0u);
  m->unload_all();  // before the pack's bytes go
}

TEST_F(ScriptVmHooks, AStaleShadowHandleResolvesToNull) {
  ASSERT_TRUE(load("alpha"));
  script_object* main = m->find_object(resource_key(h("alpha"), script_executable_type), h("main"));
  ASSERT_NE(main, nullptr);
  const uint32_t before = script_instance_shadow::pool.in_use();
  script_instance* instance = main->create_instance("one", nullptr, nullptr, 1);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->handle_object, nullptr) << "made on first need only";
  const uint32_t handle = script_instance_get_handle(instance);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(script_instance_get_handle(instance), handle) << "one shadow per instance";
  EXPECT_EQ(script_instance_shadow::pool.in_use(), before + 1);
  EXPECT_EQ(script_instance_from_handle(handle), instance);
  ASSERT_NE(entity_from_handle(handle), nullptr);
  EXPECT_TRUE(entity_from_handle(handle)->is_script_instance_shadow());

  main->destroy_instance(instance, false);
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  EXPECT_EQ(script_instance_from_handle(handle), nullptr);
  EXPECT_EQ(script_instance_shadow::pool.in_use(), before);
  EXPECT_EQ(script_instance_from_handle(0), nullptr);
  EXPECT_EQ(script_instance_get_handle(nullptr), 0u);
}

// A callback function of the executable, for the callback hooks.
script_function* function_of(script_object* object) { return object->get_function(0); }

TEST_F(ScriptVmHooks, CallbackHooksReachTheRegistryThroughShadowsAndHandles) {
  ASSERT_TRUE(load("alpha"));
  script_object* main = m->find_object(resource_key(h("alpha"), script_executable_type), h("main"));
  ASSERT_NE(main, nullptr);
  script_instance* listener = main->create_instance("listener", nullptr, nullptr, 1);
  script_instance* recipient = main->create_instance("recipient", nullptr, nullptr, 1);
  ASSERT_NE(listener, nullptr);
  ASSERT_NE(recipient, nullptr);
  const vm_event_hooks& hooks = vm_installed_event_hooks();
  const uint32_t ev = h("SOMETHING_HAPPENED");

  EXPECT_EQ(hooks.add_instance_callback(nullptr, ev, nullptr, listener, function_of(main), nullptr, false), 0u);
  // Adding on an instance without a shadow makes the shadow first.
  EXPECT_EQ(recipient->handle_object, nullptr);
  uint32_t id = hooks.add_instance_callback(nullptr, ev, recipient, listener, function_of(main), nullptr, false);
  EXPECT_NE(id, 0u);
  ASSERT_NE(recipient->handle_object, nullptr);
  const uint32_t shadow = script_instance_get_handle(recipient);
  EXPECT_TRUE(event_has_callbacks(shadow, ev));
  hooks.remove_instance_callback_by_id(nullptr, id, recipient);
  EXPECT_FALSE(event_has_callbacks(shadow, ev));
  // Clearing on an instance without a shadow makes one too.
  script_instance* other = main->create_instance("other", nullptr, nullptr, 1);
  hooks.remove_instance_callbacks(nullptr, 0x1234, other);
  EXPECT_NE(other->handle_object, nullptr);
  hooks.remove_instance_callbacks(nullptr, 0x1234, nullptr);

  // Global ones file under recipient 0; a script's global raise starts the
  // callback's function on its instance.
  id = hooks.add_global_callback(nullptr, ev, listener, function_of(main), nullptr, false);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(event_has_callbacks(0, ev));
  EXPECT_EQ(hooks.raise_global_event, &raise_script_event_global);
  EXPECT_EQ(hooks.raise_instance_event, &raise_script_parameter_event);
  EXPECT_EQ(hooks.raise_entity_event, &raise_script_entity_event);
  const int32_t threads = listener->threads.count;
  hooks.raise_global_event(nullptr, ev, nullptr, 0);
  EXPECT_EQ(listener->threads.count, threads + 1);
  hooks.remove_global_callback_by_id(nullptr, id);
  EXPECT_FALSE(event_has_callbacks(0, ev));

  // An entity handle: only one that resolves; the controller is such a one.
  script_controller_create();
  ASSERT_NE(g_script_controller, nullptr);
  const uint32_t controller = g_script_controller->handle;
  id = hooks.add_entity_callback(nullptr, ev, controller, listener, function_of(main), nullptr, false);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(event_has_callbacks(controller, ev));
  EXPECT_EQ(hooks.add_entity_callback(nullptr, ev, shadow + entity_handle_generation_step, listener,
                                      function_of(main), nullptr, false),
            0u)
      << "a stale handle";
  script_controller_destroy();
}

TEST_F(ScriptVmHooks, UnloadingAnExecutableDropsOnlyItsCallbacksOnTheController) {
  ASSERT_TRUE(load("alpha"));
  ASSERT_TRUE(load("beta"));
  script_controller_create();
  ASSERT_NE(g_script_controller, nullptr);
  const uint32_t controller = g_script_controller->handle;
  const vm_event_hooks& hooks = vm_installed_event_hooks();
  script_object* a = m->find_object(resource_key(h("alpha"), script_executable_type), h("main"));
  script_object* b = m->find_object(resource_key(h("beta"), script_executable_type), h("main"));
  script_instance* ia = a->create_instance("a", nullptr, nullptr, 1);
  script_instance* ib = b->create_instance("b", nullptr, nullptr, 1);
  const uint32_t pressed = h("X_PRESSED"), released = h("X_RELEASED");
  hooks.add_entity_callback(nullptr, pressed, controller, ia, function_of(a), nullptr, false);
  hooks.add_entity_callback(nullptr, released, controller, ib, function_of(b), nullptr, false);

  m->unload_executable(resource_key(h("alpha"), script_executable_type), false);
  EXPECT_FALSE(event_has_callbacks(controller, pressed));
  EXPECT_TRUE(event_has_callbacks(controller, released));
  // A session's end drops the rest; the controller stays.
  script_controllers_release();
  EXPECT_FALSE(event_has_callbacks(controller, released));
  EXPECT_NE(g_script_controller, nullptr);
  script_controller_destroy();
}

TEST_F(ScriptVmHooks, APackThatGoesTakesItsExecutablesAndMasterFilesOutOfTheManager) {
  ASSERT_TRUE(load("alpha"));
  EXPECT_FALSE(load("alpha")) << "loaded already: a second reference";
  m->frame_advance(0.02f, 0);
  ASSERT_TRUE(m->master_vars_loaded());
  const resource_key alpha(h("alpha"), script_executable_type);
  ASSERT_NE(m->find_entry(alpha), nullptr);
  EXPECT_EQ(m->find_entry(alpha)->references, 2);
  // The pack's bytes go while the session still holds the executable (its
  // count 2) and the master files.
  pack->pass(1);
  EXPECT_FALSE(m->is_loaded(alpha));
  EXPECT_FALSE(m->master_vars_loaded());
  EXPECT_EQ(m->find_game_var("gv_runs"), nullptr);
  m->frame_advance(0.02f, 0);  // nothing left to run, nothing read
  // A second unload pass finds nothing loaded on the bytes.
  pack->pass(1);
}

TEST_F(ScriptVmHooks, PairOperandsResolveToZero) {
  script_resolve_pair_hook pair = installed_script_resolve_pair_hook();
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair("anything", "else"), 0u);
}

// The link hooks kept beside it: an event name's id is the hash of the
// part after the last colon; the signature is odd and the same each time.
TEST_F(ScriptVmHooks, TheKeptLinkHooksNameEventsAfterTheLastColonAndSignTheLibrary) {
  const script_link_kept_hooks kept = installed_script_link_kept_hooks();
  ASSERT_EQ(kept.event_id, &script_event_id_of_text);
  ASSERT_EQ(kept.library_signature, &script_library_signature);
  ASSERT_NE(kept.name_text, nullptr);
  const uint32_t orb = compute_string_hash("ORB_COLLECTED");
  struct id_case {
    const char* text;
    uint32_t expected;
  };
  const id_case cases[] = {
      {"ORB_COLLECTED", orb},
      {"brisc_sle_ORB_COLLECTED_t:ORB_COLLECTED", orb},
      {"outer:inner:ORB_COLLECTED", orb},
      {"ORB_COLLECTED:", compute_string_hash("")},
  };
  for (const id_case& c : cases) {
    uint32_t out = 7;
    EXPECT_EQ(kept.event_id(c.text, &out), c.expected) << c.text;
    EXPECT_EQ(out, c.expected) << c.text;
  }
  EXPECT_EQ(kept.event_id("ORB_COLLECTED", nullptr), orb);
  const uint32_t signature = kept.library_signature();
  EXPECT_EQ(signature & 1u, 1u);
  EXPECT_EQ(kept.library_signature(), signature);
  EXPECT_EQ(kept.name_text().length(), 0);
}

}  // namespace
