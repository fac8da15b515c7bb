// The stored entity script functions: what they queue with the manager, and
// that nothing happens without one.

#include "entity/model/services/game_state.h"
#include "natives/missions/stored_entity_natives.h"

#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <optional>
#include <string>

#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/scripts/kits/stored_entity_script.h"
#include "fixtures/scripts/script_machine.h"
#include "natives/native_call_test_support.h"
#include "script/registry/script_native_registry.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "world/peds/stored_entities.h"
#include "ai/traffic/spawn/traffic_spawn.h"

namespace {

// The float's bits are copied, not converted, because arguments travel as 32-bit words: 2.0f has
// to arrive as 0x40000000, while a cast would pass the integer 2.
uint32_t num(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

constexpr const char* convert = "slf__convert_stored_entity_to_type__entity__str__t";
constexpr const char* destroy = "slf__destroy_stored_entity__entity__num__t";

// The natives reach the manager through the global pointer, so each test gets a fresh one there
// and its queue counts start from nothing. No script machine is built.
class StoredEntityNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_stored_entity_manager = new stored_entity_manager();
  }
  // Deleting a null pointer does nothing, so this also works after a test that has already deleted
  // the manager and cleared the pointer.
  void TearDown() override {
    delete g_stored_entity_manager;
    g_stored_entity_manager = nullptr;
    world_fixture::TearDown();
  }
  // No calling instance is passed. That is enough for the convert and destroy natives, which never
  // ask who called. The returned vector holds the words the native pushed, so it is empty for
  // these two.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(stored_entity_natives(), name, args);
  }
};

// Both entities exist but only the first is registered, which separates the two checks: the loose
// one passes the native's own lookup and is turned down by the manager, while 0x7FFF stops in the
// native before the manager is asked.
TEST_F(StoredEntityNatives, AConversionIsQueuedOnlyForAStoredEntityThatExists) {
  entity stored(string_hash("thug_1"), 0), loose(string_hash("thug_2"), 0);
  g_stored_entity_manager->register_stored_entity(stored.handle, 0xE1, 0x1234);
  EXPECT_TRUE(call(convert, {loose.handle, text_word("brute")}).empty());
  EXPECT_EQ(g_stored_entity_manager->pending_conversions(), 0u);
  call(convert, {0x7FFF, text_word("brute")});  // resolves to nothing
  EXPECT_EQ(g_stored_entity_manager->pending_conversions(), 0u);
  call(convert, {stored.handle, text_word("brute")});
  EXPECT_EQ(g_stored_entity_manager->pending_conversions(), 1u);
}

// Neither handle names an entity, yet both requests count, since the native does no lookup. The
// zero delay is still pending because no manager frame runs here.
TEST_F(StoredEntityNatives, ADestroyIsAlwaysQueued) {
  EXPECT_TRUE(call(destroy, {0x7FFF, num(2.0f)}).empty());
  call(destroy, {0, num(0.0f)});
  EXPECT_EQ(g_stored_entity_manager->pending_destroys(), 2u);
}

// The entity is a real one, so the missing manager is the only thing that can stop the conversion.
TEST_F(StoredEntityNatives, WithoutTheManagerNothingHappens) {
  delete g_stored_entity_manager;
  g_stored_entity_manager = nullptr;
  entity e(string_hash("thug_3"), 0);
  EXPECT_TRUE(call(convert, {e.handle, text_word("brute")}).empty());
  EXPECT_TRUE(call(destroy, {e.handle, num(0.0f)}).empty());
}

// The stored-entity script end to end: its threads ask through the two
// natives, the manager's frames carry the requests out for the instance.
struct keeper_world {
  // The bytes of the one template the tests can spawn from; the lookup hands out a pointer into
  // this buffer, so it has to outlive every spawn.
  std::unique_ptr<fixture_buffer> image;
  world_entity_list list;
} *g_keeper = nullptr;

// Runs the natives against a real script instance, with one template, a private world list and a
// manager whose frames the tests advance by hand.
class StoredEntityScript : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The template lookup installed below is a lambda without captures, so it can reach the image
    // only through this global.
    g_keeper = &store;
    entity_image_contents c;
    c.id = compute_string_hash("template_id");
    store.image = std::make_unique<fixture_buffer>(entity_image_write(c));
    entity_world_services s = entity_world();
    // Answers for the hash of "brute_variant" alone. Any other name, such as "no_template", is
    // refused, which is how the tests get a spawn that makes nothing.
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != compute_string_hash("brute_variant")) return false;
      *image = g_keeper->image->data();
      *size = static_cast<uint32_t>(g_keeper->image->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);  // the fixture's tear-down resets it
    scene_entity_world_services w{};
    world.emplace(scene_entity_world, w);
    // The game state points at the fixture's own list, so TearDown can find and destroy what the
    // tests made.
    world_record_.emplace(game_state_record{.world_entities = &g_keeper->list});
    g_stored_entity_manager = new stored_entity_manager();

    // The natives are installed before the library is registered and the script loaded, so that
    // the script's calls to them can be resolved.
    destroy_script_library();
    for (const script_core_native& native : stored_entity_natives()) script_native_install(native.name, native.make);
    register_script_library();
    machine = std::make_unique<script_machine>();
    machine->load_master_vars();
    std::string error;
    executable = machine->load_source(stored_entity_script_source(), &error);
    // A failed assertion here leaves SetUp early and skips the test body, but TearDown still runs,
    // so it must cope with a null machine and instance.
    ASSERT_NE(executable, nullptr) << error;
    keeper = machine->instance(stored_entity_script_class);
    ASSERT_NE(keeper, nullptr);
  }
  // The machine goes first, while the library, the manager and the entities its instance refers to
  // still exist.
  void TearDown() override {
    machine.reset();
    destroy_script_library();
    for (const script_core_native& native : stored_entity_natives()) script_native_install(native.name, nullptr);
    delete g_stored_entity_manager;
    g_stored_entity_manager = nullptr;
    while (!store.list.entities.empty()) world_destroy_entity(&store.list, store.list.entities.back());
    // The entities above are destroyed while the game state and scene services are still
    // installed; only then are the two scoped installs undone, in the reverse of their SetUp
    // order.
    world_record_.reset();
    world.reset();
    g_keeper = nullptr;
    world_fixture::TearDown();
  }
  // Drives the thread to its end but advances no manager frame, so requests made by the script are
  // still pending on return. The assertion leaves only this helper, not the calling test.
  void run(const char* signature, std::initializer_list<uint32_t> args) {
    vm_thread* t = machine->start(keeper, signature, args);
    ASSERT_NE(t, nullptr) << signature;
    EXPECT_TRUE(script_machine::run_to_end(keeper, t)) << signature;
  }
  // Narrows the pointer to 32 bits exactly as the natives do when they file an entity, so the
  // values compare equal even where pointers are wider.
  static uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
  // Walks the instance's list of kind 4 records. An instance without any lists reads as empty.
  std::vector<uint32_t> referenced() const {
    std::vector<uint32_t> out;
    if (keeper->owned == nullptr) return out;
    for (const script_owned_node* node = keeper->owned->kinds[script_owned_kind_referenced_entities].first;
         node != nullptr; node = node->next)
      out.push_back(node->object);
    return out;
  }

  keeper_world store;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
  std::unique_ptr<script_machine> machine;
  script_executable* executable = nullptr;
  script_instance* keeper = nullptr;
};

TEST_F(StoredEntityScript, TheScriptConvertsItsEntityAndDestroysTheOldOneAfterItsDelay) {
  uint32_t class_index = 0, function_index = 0;
  ASSERT_TRUE(script_native_find("slf__convert_stored_entity_to_type__entity__str__t", &class_index, &function_index));
  EXPECT_EQ(function_index, 696u);
  ASSERT_TRUE(script_native_find("slf__destroy_stored_entity__entity__num__t", &class_index, &function_index));
  EXPECT_EQ(function_index, 471u);

  // Made directly in the world list, so the ownership record and the registration that a create
  // native would add are written by hand below.
  entity_base* old = world_create_entity_with_id(&store.list, compute_string_hash("brute_variant"), nullptr, 1);
  ASSERT_NE(old, nullptr);
  // The handle is kept by value because the entity is gone by the last checks, when the pointer
  // must no longer be used.
  const uint32_t old_handle = old->handle;
  keeper->add_owned(script_owned_kind_referenced_entities, old_handle);
  g_stored_entity_manager->register_stored_entity(old_handle, word(executable), word(keeper));

  run("convert(entity,str)", {old_handle, text_word("brute_variant")});
  EXPECT_EQ(g_stored_entity_manager->pending_conversions(), 1u);
  // One frame carries out the conversion. It adds a new entity beside the old one, which stays
  // until the script asks for its destruction, hence two records.
  g_stored_entity_manager->frame_advance(1.0f / 30);
  const std::vector<uint32_t> listed = referenced();
  ASSERT_EQ(listed.size(), 2u);
  // Picks the handle that is not the old one, so the test does not depend on the order of the
  // list.
  const uint32_t made = listed[0] == old_handle ? listed[1] : listed[0];
  ASSERT_NE(entity_from_handle(made), nullptr);
  const stored_entity_owner* owner = g_stored_entity_manager->find_owner_record(made);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->instance, word(keeper));
  EXPECT_EQ(owner->executable, word(executable));

  // With a delay of 0.1 s and frames of 1/30 s, about 0.033 s have passed after the first frame
  // and the entity remains. Three more bring it to about 0.133 s, clearly past the delay, so
  // rounding near 0.1 cannot decide the result.
  run("destroy(entity,num)", {old_handle, num(0.1f)});
  g_stored_entity_manager->frame_advance(1.0f / 30);
  EXPECT_NE(entity_from_handle(old_handle), nullptr);
  for (int i = 0; i < 3; ++i) g_stored_entity_manager->frame_advance(1.0f / 30);
  EXPECT_EQ(entity_from_handle(old_handle), nullptr);
  EXPECT_EQ(referenced(), std::vector<uint32_t>{made});
}

// The making forms: the entity is the calling instance's (kind 4) and filed
// with the manager under its executable and instance; "guard*" takes a new
// id of the family each time, "guard" always its hash; a template that
// names nothing makes nothing and records nothing.
TEST_F(StoredEntityScript, MadeStoredEntitiesAreTheScriptsAndFiledWithTheManager) {
  // The keeper is passed as caller, since without one the entity would be neither owned nor filed.
  // 0xFFFFFFFF marks a call that did not push exactly one word and stays distinct from 0, the
  // native's answer when nothing was made.
  auto make = [&](const char* native, std::initializer_list<uint32_t> args) {
    const std::vector<uint32_t> out =
        call_listed_native(stored_entity_natives(), native, std::span<const uint32_t>(args.begin(), args.size()), keeper);
    return out.size() == 1 ? out[0] : 0xFFFFFFFFu;
  };
  const uint32_t plain = make("slf__create_stored_entity__str__t", {text_word("brute_variant")});
  ASSERT_NE(plain, 0u);
  const stored_entity_owner* owner = g_stored_entity_manager->find_owner_record(plain);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->instance, word(keeper));
  EXPECT_EQ(owner->executable, word(executable));
  EXPECT_EQ(referenced(), std::vector<uint32_t>{plain});

  const uint32_t a = make("slf__create_stored_entity__str__str__t", {text_word("brute_variant"), text_word("guard*")});
  const uint32_t b =
      make("slf__create_stored_preregistered_entity__str__str__t", {text_word("brute_variant"), text_word("guard*")});
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(entity_base_from_handle(a)->id, entity_base_from_handle(b)->id);
  const uint32_t named = make("slf__create_stored_entity__str__str__t", {text_word("brute_variant"), text_word("guard")});
  ASSERT_NE(named, 0u);
  EXPECT_EQ(entity_base_from_handle(named)->id, compute_string_hash("guard"));

  EXPECT_EQ(make("slf__create_stored_preregistered_entity__str__t", {text_word("no_template")}), 0u);
  // Four records: plain, a, b and named. The failed spawn just before added none.
  EXPECT_EQ(referenced().size(), 4u);
}

// A driver is handed to the traffic's drivers, never owned by the script;
// a template that names nothing hands nothing.
TEST_F(StoredEntityScript, ADriverGoesToTheTrafficDriversAndIsNotTheScripts) {
  // The driver list is global and outlives a test, so it is emptied before and after; a leftover
  // handle would break the comparison with a single element.
  traffic_driver_list_clear();
  auto driver = [&](const char* type_name) {
    const uint32_t args[] = {text_word(type_name)};
    return call_listed_native(stored_entity_natives(), "slf__create_driver__str__t", args, keeper);
  };
  const std::vector<uint32_t> out = driver("brute_variant");
  ASSERT_EQ(out.size(), 1u);
  ASSERT_NE(out[0], 0u);
  EXPECT_EQ(traffic_driver_list(), std::vector<uint32_t>{out[0]});
  EXPECT_TRUE(referenced().empty());
  EXPECT_EQ(g_stored_entity_manager->find_owner_record(out[0]), nullptr);
  // A failed spawn still pushes one word, 0, and the list keeps only the first driver.
  EXPECT_EQ(driver("no_template"), std::vector<uint32_t>{0u});
  EXPECT_EQ(traffic_driver_list().size(), 1u);
  traffic_driver_list_clear();
}

}  // namespace
