// Raising script events: the script machine's three raise operations, the
// game's raiser, and the parameters an event carries to a script callback.

#include "script/events/script_event_raise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/keld_base.h"
#include "fixtures/support/debug_capture.h"
#include "script/events/brisc_parameter_event.h"
#include "script/script_instance_shadow.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_execute.h"

namespace {

// Key shared by the tests that raise through the script machine's operations, so registration and
// raise cannot disagree. The game raiser test takes its names from script_event_hashes instead.
const uint32_t some_event = compute_string_hash("SOME_SCRIPT_EVENT");

// What a callback saw while the event still existed.
struct delivery {
  int calls = 0;
  // Kept only to compare addresses and ask the pool about them. A pooled event has already gone
  // back when the test reads this, so it must not be followed.
  const event* address = nullptr;
  uint32_t recipient = 0;
  uint32_t name = 0;
  bool parameter_event = false;
  bool library_event = false;
  bool default_event = false;
  // A copy of the bytes, taken inside the callback, because a pooled event is released before the
  // raise returns.
  std::vector<uint8_t> parameters;
};

// The registered data word is the address of the test's delivery. Everything except the call count
// is overwritten, so after several raises the fields describe the last one.
void record(event* e, uint32_t recipient, uint32_t data) {
  auto* d = reinterpret_cast<delivery*>(data);
  ++d->calls;
  d->address = e;
  d->recipient = recipient;
  d->name = e->name;
  d->parameter_event = e->is_a(brisc_parameter_event::mash_class_hash);
  d->library_event = e->is_a(brisc_library_parameter_event::mash_class_hash);
  d->default_event = e->default_flag != 0;
  script_event_parameter_bytes p = script_event_parameters(e);
  const auto* bytes = static_cast<const uint8_t*>(p.bytes);
  // An event without parameters gives null and size 0. The range is then empty and assign clears
  // what an earlier delivery left.
  d->parameters.assign(bytes, bytes + p.size);
}

// The registry passes a 32-bit data word, so this cast needs 4-byte pointers. The delivery must
// stay alive for as long as a raise can still reach its callback.
uint32_t data_of(delivery& d) { return reinterpret_cast<uint32_t>(&d); }

// Words keep the machine's own byte order, the same as a raise that passes the address of a
// uint32_t. Three words give 12 bytes, and {0} gives four zero bytes, not an empty block.
std::vector<uint8_t> bytes_of(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  std::memcpy(out.data(), words.begin(), out.size());
  return out;
}

class script_event_raise : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
  }
  // Takes down in the reverse order of SetUp. Entities local to a test body are destroyed before
  // this runs, while the handle table still exists.
  void TearDown() override {
    event_registry_shutdown();
    entity_handle_table_free();
  }
};

TEST_F(script_event_raise, a_raise_without_parameters_makes_no_event_object) {
  delivery global;
  add_global_event_callback(some_event, record, data_of(global), false);
  const uint32_t pooled = brisc_parameter_event::pool.in_use();
  const uint32_t block_word = 7;
  // A block counts only when both halves are there: a pointer with size 0 and a null pointer with
  // size 4 behave like no block at all.
  struct row {
    const void* block;
    uint32_t bytes;
  } rows[] = {{nullptr, 0}, {&block_word, 0}, {nullptr, 4}};
  int calls = 0;
  for (const row& r : rows) {
    raise_script_event_global(nullptr, some_event, r.block, r.bytes);
    // Compared with a running count, so each row must deliver exactly once. A row that raised
    // twice or not at all stops the test here.
    ASSERT_EQ(global.calls, ++calls);
    EXPECT_TRUE(global.default_event) << "the registry's own event of the name";
    EXPECT_FALSE(global.parameter_event);
    EXPECT_TRUE(global.parameters.empty());
    EXPECT_EQ(brisc_parameter_event::pool.in_use(), pooled);
  }
}

TEST_F(script_event_raise, a_global_raise_with_a_block_carries_it_in_a_pooled_event) {
  delivery global;
  add_global_event_callback(some_event, record, data_of(global), false);
  // As floats these words are 1.5, -2.0 and 8.25, the vector that the game raiser test sends as a
  // typed parameter.
  const std::vector<uint8_t> block = bytes_of({0x3FC00000u, 0xC0000000u, 0x41040000u});
  raise_script_event_global(nullptr, some_event, block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_EQ(global.calls, 1);
  EXPECT_TRUE(global.parameter_event);
  EXPECT_FALSE(global.library_event);
  EXPECT_EQ(global.name, some_event);
  EXPECT_EQ(global.recipient, 0u);
  EXPECT_EQ(global.parameters, block);
  // The element has already been released here, so this asks only whether the address belongs to
  // the pool's storage, not whether the event is live.
  EXPECT_TRUE(brisc_parameter_event::pool.contains(global.address));
  EXPECT_EQ(brisc_parameter_event::pool.in_use(), 0u) << "back in the pool after the raise";
}

TEST_F(script_event_raise, a_block_longer_than_64_bytes_raises_nothing_with_one_report) {
  delivery global;
  add_global_event_callback(some_event, record, data_of(global), false);
  // Exactly as long as the caller says: the sanitizer build sees any read past it.
  std::vector<uint8_t> block(80);
  // Bytes run from 1 to 80, all different and none zero, so a shifted, short or zero-filled copy
  // would show in the comparison below.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 1);
  // 65 is the first length over the limit, and 80 is the whole block.
  for (uint32_t bytes : {65u, 80u}) {
    // A fresh capture for each length, so the count of 1 belongs to that raise alone.
    debug_capture capture;
    raise_script_event_global(nullptr, some_event, block.data(), bytes);
    EXPECT_EQ(global.calls, 0) << bytes;
    EXPECT_EQ(capture.count(), 1u) << bytes;
    EXPECT_TRUE(capture.contains("nothing is raised")) << bytes;
    EXPECT_EQ(brisc_parameter_event::pool.in_use(), 0u);
  }
  debug_capture capture;
  raise_script_event_global(nullptr, some_event, block.data(), 64);
  ASSERT_EQ(global.calls, 1);
  ASSERT_EQ(global.parameters.size(), 64u);
  EXPECT_TRUE(std::equal(global.parameters.begin(), global.parameters.end(), block.begin()));
  EXPECT_EQ(capture.count(), 0u) << "64 bytes fit";
}

TEST_F(script_event_raise, parameter_events_reuse_their_pool) {
  delivery global;
  add_global_event_callback(some_event, record, data_of(global), false);
  const uint32_t word = 1;
  raise_script_event_global(nullptr, some_event, &word, 4);
  // Each raise releases its event before the next one begins, so the same element, and with it the
  // same address, is expected every time.
  const event* first = global.address;
  const uint32_t blocks = brisc_parameter_event::pool.block_count();
  ASSERT_GE(blocks, 1u);
  for (int i = 0; i < 100; ++i) {
    raise_script_event_global(nullptr, some_event, &word, 4);
    EXPECT_EQ(global.address, first);
  }
  EXPECT_EQ(brisc_parameter_event::pool.block_count(), blocks) << "one element serves every raise";
  EXPECT_EQ(brisc_parameter_event::pool.in_use(), 0u);
}

TEST_F(script_event_raise, an_instance_raise_reaches_the_shadow_handle_and_a_null_instance_raises_nothing) {
  delivery global, at_shadow;
  add_global_event_callback(some_event, record, data_of(global), false);
  // Raised both without and with a block, because the two cases use different event objects and
  // each must stop at the null instance.
  raise_script_parameter_event(nullptr, some_event, nullptr, nullptr, 0);
  const uint32_t word = 5;
  raise_script_parameter_event(nullptr, some_event, nullptr, &word, 4);
  EXPECT_EQ(global.calls, 0) << "a null instance is not the global recipient";
  EXPECT_EQ(brisc_parameter_event::pool.in_use(), 0u);

  script_instance instance{};
  const uint32_t shadows = script_instance_shadow::pool.in_use();
  // The first request makes the shadow and the second must find it again, which is why the pool
  // grows by one and not by two.
  const uint32_t handle = script_instance_get_handle(&instance);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(script_instance_get_handle(&instance), handle) << "one shadow per instance";
  EXPECT_EQ(script_instance_shadow::pool.in_use(), shadows + 1);
  keld_base* shadow = entity_from_handle(handle);
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(shadow->is_script_instance_shadow());
  EXPECT_EQ(static_cast<script_instance_shadow*>(shadow)->instance, &instance);
  add_event_callback(some_event, handle, record, data_of(at_shadow), false);

  raise_script_parameter_event(nullptr, some_event, &instance, &word, 4);
  ASSERT_EQ(at_shadow.calls, 1);
  EXPECT_EQ(at_shadow.recipient, handle);
  EXPECT_TRUE(at_shadow.parameter_event);
  EXPECT_EQ(at_shadow.parameters, bytes_of({5}));
  raise_script_parameter_event(nullptr, some_event, &instance, nullptr, 0);
  ASSERT_EQ(at_shadow.calls, 2);
  EXPECT_TRUE(at_shadow.default_event);
  // The two raises on the instance account for both calls; the raises on the null instance added
  // none.
  EXPECT_EQ(global.calls, 2) << "the global callbacks hear a raise for a recipient as well";
  std::vector<uint8_t> long_block(65, 1);
  raise_script_parameter_event(nullptr, some_event, &instance, long_block.data(), 65);
  EXPECT_EQ(at_shadow.calls, 2) << "a block over 64 bytes raises nothing on the shadow either";

  // Dropping must do three things together: make the handle resolve to null, clear the instance's
  // link, and return the shadow to its pool.
  script_instance_drop_shadow(&instance);
  EXPECT_EQ(entity_from_handle(handle), nullptr) << "the handle goes stale with the shadow";
  EXPECT_EQ(instance.handle_object, nullptr);
  EXPECT_EQ(script_instance_shadow::pool.in_use(), shadows);
}

TEST_F(script_event_raise, an_entity_raise_carries_the_name_alone_and_a_stale_handle_raises_nothing) {
  delivery global, at_target;
  add_global_event_callback(some_event, record, data_of(global), false);
  uint32_t stale;
  {
    // The entity lives only in this inner scope, so its handle outlives it and is stale when
    // raised on.
    keld_base gone;
    stale = gone.handle;
  }
  const uint32_t word = 9;
  raise_script_entity_event(nullptr, some_event, stale, &word, 4);
  // Handle 0 reaches nobody through this operation, whereas the game raiser below reaches the
  // global callbacks with recipient 0.
  raise_script_entity_event(nullptr, some_event, 0, &word, 4);
  EXPECT_EQ(global.calls, 0);

  keld_base target;
  add_event_callback(some_event, target.handle, record, data_of(at_target), false);
  raise_script_entity_event(nullptr, some_event, target.handle, &word, 4);
  ASSERT_EQ(at_target.calls, 1);
  EXPECT_EQ(at_target.recipient, target.handle);
  EXPECT_TRUE(at_target.default_event);
  EXPECT_TRUE(at_target.parameters.empty()) << "the block is not passed on";
}

TEST_F(script_event_raise, the_hooks_get_the_three_raise_operations_and_nothing_else) {
  vm_event_hooks hooks{};
  // A marker that the call below must leave alone. The lambda captures nothing, so it converts to
  // a plain function pointer that can be compared afterwards.
  hooks.remove_global_callbacks = [](vm_thread*, uint32_t) {};
  auto removal = hooks.remove_global_callbacks;
  script_event_raise_hooks(&hooks);
  EXPECT_EQ(hooks.raise_global_event, &raise_script_event_global);
  EXPECT_EQ(hooks.raise_instance_event, &raise_script_parameter_event);
  EXPECT_EQ(hooks.raise_entity_event, &raise_script_entity_event);
  EXPECT_EQ(hooks.remove_global_callbacks, removal);
  // The hooks start value-initialized, so null here shows that this slot was not written.
  EXPECT_EQ(hooks.add_global_callback, nullptr);
}

TEST_F(script_event_raise, the_game_raiser_delivers_typed_parameters_and_frees_the_event) {
  const uint32_t orb = script_event_hashes(script_event_type::ORB_COLLECTED).name;
  delivery global;
  add_global_event_callback(orb, record, data_of(global), false);
  // Recipient 0 addresses the global callbacks, and the vector must arrive as its three floats, 12
  // bytes without padding.
  ASSERT_TRUE(raise_script_library_event<brisc_sle_ORB_COLLECTED_t>(0, {vector3d(1.5f, -2.0f, 8.25f)}));
  ASSERT_EQ(global.calls, 1);
  EXPECT_TRUE(global.library_event);
  EXPECT_FALSE(global.parameter_event);
  EXPECT_EQ(global.parameters, bytes_of({0x3FC00000u, 0xC0000000u, 0x41040000u}));

  keld_base victim, attacker;
  const uint32_t damaged = script_event_hashes(script_event_type::EXTENDED_DAMAGED).name;
  delivery at_victim;
  add_event_callback(damaged, victim.handle, record, data_of(at_victim), false);
  // The first argument is who receives the event, the braces hold what it carries: here the
  // attacker's handle as one word.
  ASSERT_TRUE(raise_script_library_event<brisc_sle_EXTENDED_DAMAGED_t>(victim.handle, {attacker.handle}));
  ASSERT_EQ(at_victim.calls, 1);
  EXPECT_EQ(at_victim.parameters, bytes_of({attacker.handle}));
  ASSERT_TRUE(raise_script_library_event<brisc_sle_EXTENDED_DAMAGED_t>(victim.handle, {0}));
  EXPECT_EQ(at_victim.parameters, bytes_of({0})) << "no attacker: the handle 0";
}

TEST_F(script_event_raise, only_script_events_carry_parameters) {
  // A plain event has no script parameters, and a null event is answered in the same way instead
  // of being read.
  event plain(string_hash(some_event), false);
  EXPECT_EQ(script_event_parameters(&plain).size, 0u);
  EXPECT_EQ(script_event_parameters(nullptr).bytes, nullptr);
  // The library base class carries nothing by itself; in the test above it is the typed events
  // that deliver data.
  brisc_library_parameter_event base;
  EXPECT_EQ(script_event_parameters(&base).size, 0u);
  brisc_parameter_event empty(some_event, nullptr, 0);
  EXPECT_EQ(script_event_parameters(&empty).bytes, nullptr);
  // A size word that claims more than the blob (bad data) never reads past it.
  brisc_parameter_event loaded(some_event, nullptr, 0);
  loaded.blob_size = 1000;
  EXPECT_EQ(script_event_parameters(&loaded).size, brisc_parameter_event::blob_capacity);
}

}  // namespace
