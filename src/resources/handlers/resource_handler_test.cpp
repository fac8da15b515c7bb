#include "resources/handlers/resource_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/game_clock.h"
#include "core/strings/string_hash.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/city/districts/district_info_writer.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_registry.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/handlers/shader_manager.h"
#include "resources/handlers/small_resources.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/world_pack_stack.h"
#include "resources/packs/streaming/pack_streaming.h"

namespace {

using pack_test::loaded_pack;
using pack_test::part_buffer;

// Counts the passes and entries a type sees.
struct counting_handler : resource_handler_base {
  using resource_handler_base::resource_handler_base;
  static inline std::vector<std::string> calls;
  void begin_pass(uint32_t unloading) override { calls.push_back((unloading ? "U" : "L") + std::to_string(type)); }
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget*) override {
    calls.push_back((unloading ? "u" : "l") + std::to_string(entry->name));
    return 0;
  }
};

// A handler whose every entry takes 1 ms of the driven clock.
template <class H>
struct slow : H {
  using H::H;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override {
    uint32_t r = H::process_entry(unloading, entry, timer);
    platform::game_clock_advance_ms(1.0);
    return r;
  }
};

class Handlers : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::game_clock_set_driven(true, 1000000000);
    resource_handler_table_reset();
  }
  void TearDown() override {
    resource_handler_table_reset();
    platform::game_clock_set_driven(false);
  }
  debug_capture capture;
};

TEST_F(Handlers, TextResourcesLoadInPlaceAndWordZeroIsTheNameHash) {
  pack_writer w;
  w.add("first.TXT", 3, text_resource_image("one"));
  w.add("second.TXT", 3, text_resource_image(""));
  loaded_pack pack(w);
  ASSERT_NE(pack.slot.directory, nullptr);
  uint32_t live = mString::live_count();
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  const resource_entry* e0 = pack.slot.directory->entries[0];
  const resource_entry* e1 = pack.slot.directory->entries[1];
  const text_resource* t = static_cast<const text_resource*>(e0->get_object());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, e0->name);  // the name hash, not the object's address
  EXPECT_STREQ(static_cast<const text_resource*>(e1->get_object())->text.c_str(), "");
  EXPECT_EQ(mString::live_count(), live + 2);
  EXPECT_EQ(pack.block(0)[12], 1);  // loaded flag
  EXPECT_STREQ(t->text.c_str(), e0->name == compute_string_hash("FIRST") ? "one" : "");
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
  EXPECT_EQ(pack.block(0)[12], 0);
  EXPECT_EQ(mString::live_count(), live);
  EXPECT_EQ(pack.slot.directory, nullptr);
}

TEST_F(Handlers, ABudgetSpentAtOnceStillFinishesOneEntryPerStep) {
  pack_writer w;
  resource_handler_table_set(3, &make_resource_handler<slow<mashable_resource_handler<text_resource>>>);
  resource_handler_table_set(81, &make_resource_handler<slow<stall_resource_handler>>);
  for (int i = 0; i < 5; ++i) w.add("t" + std::to_string(i) + ".TXT", 3, text_resource_image("x"));
  w.add("s.STALL", 81, mashed_zero_image(4));
  loaded_pack pack(w);
  // Each entry spends the step's budget: one step per entry, and the last
  // step finds the rest of the walk with nothing to do.
  int steps = pack.load_in_steps();
  EXPECT_EQ(steps, 6 + 1);
  EXPECT_EQ(pack.slot.load_progress, progress_finished);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(pack.block(i)[12], 1);
  EXPECT_EQ(pack.unload_in_steps(), 6 + 1);
  EXPECT_EQ(pack.slot.unload_progress, progress_finished);
}

TEST_F(Handlers, EveryTypeBeginsItsPassOnceInWalkOrder) {
  resource_handler_table_set(3, &make_resource_handler<counting_handler>);
  resource_handler_table_set(9, &make_resource_handler<counting_handler>);
  pack_writer w;
  w.add_hashed(7, 3, mashed_zero_image(16));
  w.add_hashed(5, 3, mashed_zero_image(16));
  loaded_pack pack(w);
  counting_handler::calls.clear();
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
  EXPECT_EQ(counting_handler::calls,
            (std::vector<std::string>{"L3", "l5", "l7", "L9", "U9", "U3", "u5", "u7"}));
  // After a whole pass every handler is back at "not started".
  for (resource_handler_base* h : pack.slot.handlers) EXPECT_EQ(h->state, progress_not_started);
}

// A slot that goes with its pack still loaded (the resource system stopping
// with the game's packs in) releases its resources first, in the unload's
// order; one already unloaded releases nothing again.
TEST_F(Handlers, ASlotThatGoesWithItsPackLoadedReleasesItsResourcesFirst) {
  resource_handler_table_set(3, &make_resource_handler<counting_handler>);
  resource_handler_table_set(9, &make_resource_handler<counting_handler>);
  pack_writer w;
  w.add_hashed(7, 3, mashed_zero_image(16));
  w.add_hashed(5, 3, mashed_zero_image(16));
  {
    auto pack = std::make_unique<loaded_pack>(w);
    EXPECT_FALSE(pack->slot.load_step(nullptr));
    counting_handler::calls.clear();
    pack.reset();
    EXPECT_EQ(counting_handler::calls, (std::vector<std::string>{"U9", "U3", "u5", "u7"}));
  }
  auto pack = std::make_unique<loaded_pack>(w);
  EXPECT_FALSE(pack->slot.load_step(nullptr));
  EXPECT_FALSE(pack->slot.unload_step(nullptr));
  counting_handler::calls.clear();
  pack.reset();
  EXPECT_TRUE(counting_handler::calls.empty());
}

// Entries whose work takes a set time of the driven clock, cycling through
// `costs_ms`; each step's entry count is recorded.
struct timed_handler : resource_handler_base {
  using resource_handler_base::resource_handler_base;
  static inline std::vector<double> costs_ms;
  static inline uint32_t entries = 0;
  uint32_t process_entry(uint32_t, resource_entry*, time_budget*) override {
    platform::game_clock_advance_ms(costs_ms[entries++ % costs_ms.size()]);
    return 0;
  }
};

TEST_F(Handlers, AWalkReadsTheClockNowAndThenButStopsWithinOneEntryOfItsBudget) {
  // The walk does not read the clock after every entry; a step must still
  // end as one that did would: after the first entry that reaches the
  // budget (uniform entries), and never more than one entry past it.
  struct walk_case {
    std::vector<double> costs_ms;
    float budget_ms;
    bool uniform;
  };
  const walk_case cases[] = {
      {{0.01}, 0.455f, true},  {{0.01}, 1.995f, true}, {{0.002}, 0.1995f, true},
      {{0.3}, 0.5f, true},     {{0.05}, 0.045f, true},   {{0.01, 0.03, 0.02}, 0.5f, false},
      {{0.001, 0.001, 0.001, 0.05}, 0.3f, false},
  };
  resource_handler_table_set(3, &make_resource_handler<timed_handler>);
  for (const walk_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.costs_ms[0] << " ms, budget " << c.budget_ms << " ms");
    pack_writer w;
    for (uint32_t i = 0; i < 600; ++i) w.add_hashed(i + 1, 3, mashed_zero_image(16));
    loaded_pack pack(w);
    timed_handler::costs_ms = c.costs_ms;
    timed_handler::entries = 0;
    const double longest = *std::max_element(c.costs_ms.begin(), c.costs_ms.end());
    bool more = true;
    for (int steps = 0; more && steps < 10000; ++steps) {
      const uint32_t before = timed_handler::entries;
      time_budget budget(c.budget_ms / 1000.0f);
      more = pack.slot.load_step(&budget);
      const uint32_t taken = timed_handler::entries - before;
      const double spent_ms = budget.timer.elapsed_seconds() * 1000.0;
      if (!more) break;  // the last step ends with the walk, not the budget
      EXPECT_LE(spent_ms, c.budget_ms + longest + 1e-6);
      if (c.uniform) {
        // A check after every entry stops at the first entry that reaches the budget.
        uint32_t expected = 1;
        while (expected * c.costs_ms[0] < c.budget_ms - 1e-9) ++expected;
        EXPECT_EQ(taken, expected);
      } else {
        EXPECT_GE(spent_ms, c.budget_ms - 1e-6);
      }
    }
    EXPECT_EQ(timed_handler::entries, 600u);
  }
}

TEST_F(Handlers, AnEntryThatAsksAgainIsOfferedAgainFromTheSameCursor) {
  struct twice : resource_handler_base {
    using resource_handler_base::resource_handler_base;
    uint32_t offers = 0;
    uint32_t process_entry(uint32_t, resource_entry*, time_budget*) override { return ++offers % 2 == 1 ? 1 : 0; }
  };
  resource_handler_table_set(3, &make_resource_handler<twice>);
  pack_writer w;
  w.add_hashed(1, 3, mashed_zero_image(16));
  w.add_hashed(2, 3, mashed_zero_image(16));
  loaded_pack pack(w);
  // Without a budget the walk returns only when an entry asks again.
  EXPECT_TRUE(pack.slot.load_step(nullptr));
  EXPECT_EQ(pack.slot.handlers[3]->cursor, 0u);
  EXPECT_TRUE(pack.slot.load_step(nullptr));
  EXPECT_EQ(pack.slot.handlers[3]->cursor, 1u);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  EXPECT_EQ(static_cast<twice*>(pack.slot.handlers[3])->offers, 4u);
}

TEST_F(Handlers, TwoStallEntriesDoNotHoldTheUnloadForever) {
  pack_writer w;
  w.add_hashed(1, 81, mashed_zero_image(4));
  w.add_hashed(2, 81, mashed_zero_image(4));
  loaded_pack pack(w);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  // Each stall entry finishes on its first offer.
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
  // The countdown itself: after a reset the first unload offer finishes,
  // every later offer of that entry without a new reset stalls.
  stall_resource_handler stall(&pack.slot, 81);
  stall.begin_pass(1);
  resource_entry e = {}, other = {};
  EXPECT_EQ(stall.process_entry(1, &e, nullptr), 0u);
  EXPECT_EQ(stall.process_entry(1, &e, nullptr), 1u);
  EXPECT_EQ(stall.process_entry(1, &e, nullptr), 1u);
  EXPECT_EQ(stall.process_entry(0, &e, nullptr), 0u);  // loading never stalls
  EXPECT_EQ(stall.process_entry(1, &other, nullptr), 0u);
  stall.begin_pass(1);
  EXPECT_EQ(stall.process_entry(1, &other, nullptr), 0u);
}

TEST_F(Handlers, ABlockWhoseMembersRunOutIsReportedAndLeftOut) {
  std::vector<uint8_t> broken = text_resource_image("hello");
  broken.resize(broken.size() - 4);  // the string's length prefix is gone
  pack_writer w;
  w.add("broken.TXT", 3, broken);
  resource_refusals_clear();
  loaded_pack pack(w);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  EXPECT_TRUE(capture.contains("of pack test: ")) << capture.text();
  EXPECT_TRUE(capture.contains("it is left out"));
  resource_entry* e = pack.slot.directory->entries[0];
  EXPECT_EQ(e->data, nullptr);
  EXPECT_EQ(pack.slot.directory->get_resource(resource_key(e->name, 3), nullptr, nullptr), nullptr);
  EXPECT_FALSE(pack.slot.unload_step(nullptr));  // nothing to release
  // The record keeps the refusal against its pack, once however often the
  // pack comes in again; the walk's slot is forgotten once it has ended.
  loaded_pack again(w);
  EXPECT_FALSE(again.slot.load_step(nullptr));
  resource_refusal first;
  EXPECT_EQ(resource_refusals_in("TEST", &first), 1u);
  EXPECT_EQ(first.name, compute_string_hash("BROKEN"));
  EXPECT_EQ(first.type, 3u);
  EXPECT_EQ(resource_refusals_in("other"), 0u);
  EXPECT_EQ(resource_handler_current_slot(), nullptr);
  EXPECT_FALSE(again.slot.unload_step(nullptr));
  resource_refusals_clear();
  EXPECT_EQ(resource_refusals_in("test"), 0u);
}

// A handler that loads an entry but refuses parts of it (an entity of a
// container, a clip of a package) charges its pack with each part, once
// however often the pack comes in again; the entry itself stays loaded.
TEST_F(Handlers, APartAHandlerRefusesIsChargedToItsPackOnceForEachReason) {
  struct refusing_parts : resource_handler_base {
    using resource_handler_base::resource_handler_base;
    uint32_t process_entry(uint32_t unloading, resource_entry*, time_budget*) override {
      if (unloading) return 0;
      resource_load_refused("part 1 is broken");
      resource_load_refused("part 2 is broken");
      resource_load_refused("part 1 is broken");
      return 0;
    }
  };
  resource_handler_table_set(3, &make_resource_handler<refusing_parts>);
  pack_writer w;
  w.add_hashed(7, 3, mashed_zero_image(16));
  resource_refusals_clear();
  for (int load = 0; load < 2; ++load) {
    loaded_pack pack(w);
    EXPECT_FALSE(pack.slot.load_step(nullptr));
    EXPECT_NE(pack.slot.directory->entries[0]->data, nullptr);
    EXPECT_FALSE(pack.slot.unload_step(nullptr));
  }
  resource_refusal first;
  EXPECT_EQ(resource_refusals_in("TEST", &first), 2u);
  EXPECT_EQ(first.name, 7u);
  EXPECT_EQ(first.type, 3u);
  EXPECT_EQ(first.why, "part 1 is broken");
  EXPECT_TRUE(capture.contains("resource 0x00000007 of type 3 (textfile) of pack test: part 2 is broken; refused in part"))
      << capture.text();
  // Outside a handler's walk there is no pack to charge.
  resource_load_refused("part 3 is broken");
  EXPECT_EQ(resource_refusals_in("TEST"), 2u);
  EXPECT_EQ(resource_handler_current_entry(), nullptr);
  resource_refusals_clear();
}

// The header's root offset names the object that lookups and the unload
// use; the load fixes up the object at the start of the in-place section.
// When the two differ the block is left out: no lookup finds it and its
// unload releases nothing (it would otherwise walk bytes never fixed up).
TEST_F(Handlers, ABlockWhoseRootOffsetNamesOtherBytesIsLeftOut) {
  for (uint32_t root : {4u, 20u, 24u}) {
    SCOPED_TRACE("root offset " + std::to_string(root));
    std::vector<uint8_t> image = text_resource_image("a text long enough to hold words");
    std::memcpy(&image[4], &root, 4);
    pack_writer w;
    w.add("moved.TXT", 3, image);
    w.add("fine.TXT", 3, text_resource_image("fine"));
    loaded_pack pack(w);
    ASSERT_NE(pack.slot.directory, nullptr);
    EXPECT_TRUE(capture.contains("not where its handler places it"));
    EXPECT_FALSE(pack.slot.load_step(nullptr));
    uint32_t moved = 0;
    for (uint32_t i = 0; i < 2; ++i)
      if (pack.slot.directory->entries[i]->name == compute_string_hash("MOVED")) moved = i;
    resource_entry* e = pack.slot.directory->entries[moved];
    resource_entry* fine = pack.slot.directory->entries[1 - moved];
    EXPECT_EQ(e->data, nullptr);
    EXPECT_EQ(pack.slot.directory->get_resource(resource_key(e->name, 3), nullptr, nullptr), nullptr);
    EXPECT_EQ(pack.slot.directory->get_resource(resource_key(fine->name, 3), nullptr, nullptr),
              pack.block(1 - moved) + 16);
    const std::vector<uint8_t> before(pack.block(moved), pack.block(moved) + image.size());
    EXPECT_FALSE(pack.slot.unload_step(nullptr));
    EXPECT_EQ(std::vector<uint8_t>(pack.block(moved), pack.block(moved) + image.size()), before);
  }
}

TEST_F(Handlers, PlaceholderTypesKeepTheLoadedFlagAndTheNameWord) {
  // The sin container and the terrain type set beside two world types: each
  // block is placed at its root, named and flagged, and let go on unload.
  struct row {
    const char* file;
    uint32_t type, size;
  };
  const row rows[] = {{"a.SIN", 2, 52}, {"b.TERRAIN", 4, 24}, {"q.JSON_QUESTDESC", 57, 0}, {"x.JSON_REGIONINFO", 53, 0}};
  pack_writer w;
  for (const row& r : rows) w.add(r.file, r.type, mashed_zero_image(resource_object_size(r.type)));
  loaded_pack pack(w);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  for (uint32_t i = 0; i < 4; ++i) {
    const resource_entry* e = pack.slot.directory->entries[i];
    SCOPED_TRACE(e->type);
    EXPECT_EQ(pack.block(i)[12], 1);
    EXPECT_EQ(static_cast<const uint8_t*>(e->get_object()), e->data + 16);
    EXPECT_EQ(*static_cast<const uint32_t*>(e->get_object()), e->name);
  }
  for (const row& r : rows)
    if (r.size != 0) {
      EXPECT_EQ(resource_object_size(r.type), r.size) << r.type;
    }
  EXPECT_EQ(resource_object_size(6), 48u);
  EXPECT_EQ(resource_object_size(30), 1504u);
  EXPECT_EQ(resource_object_size(93), 296u);
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(pack.block(i)[12], 0) << i;
}

TEST_F(Handlers, ThePlaceholderOfASinContainerRefusesABlockSmallerThanItsObject) {
  pack_writer w;
  w.add("short.SIN", 2, mashed_zero_image(resource_object_size(2) - 8));
  loaded_pack pack(w);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  const resource_entry* e = pack.slot.directory->entries[0];
  EXPECT_EQ(e->data, nullptr);
  EXPECT_TRUE(capture.contains("block smaller than its object")) << capture.text();
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
}

TEST_F(Handlers, RendererTypesAndReadByUserTypesFinishWithoutTouchingTheirBytes) {
  pack_writer w;
  for (uint32_t t : {14u, 24u, 82u, 92u, 94u, 98u}) w.add_hashed(t, t, std::vector<uint8_t>(32, 0x5A));
  loaded_pack pack(w);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
  for (uint32_t i = 0; i < 6; ++i)
    for (uint32_t b = 0; b < 32; ++b) ASSERT_EQ(pack.block(i)[b], 0x5A);
}

std::vector<uint32_t> package_loads;
void count_load(apk_directory*, apk_entry* e, uint8_t**, void*) { package_loads.push_back(e->hash); }
bool renderer_lets_go = false;

TEST_F(Handlers, TheMergedPackageLoadsAtMost128EntriesPerCallAndWaitsForTheRenderer) {
  apk_writer a;
  a.add_section("MAIN", std::vector<uint8_t>(300 * 4, 0));
  auto& block = a.add_block("MORH", 1, 1, {apk_writer::slot_word(0, 4)});
  for (int i = 0; i < 300; ++i) a.add_entry(block, "m" + std::to_string(i), {4});
  apk_register_block_handler(apk_tag("MORH"), 1, count_load, nullptr, nullptr);
  pack_writer w;
  w.add("merged.PCAPK", 25, a.build(), true);
  w.add("second.PCAPK", 25, a.build(), true);
  loaded_pack pack(w);
  package_loads.clear();
  renderer_lets_go = false;
  resource_handler_services renderer = {};
  renderer.renderer_may_release_package = [](apk_directory*) { return renderer_lets_go; };
  scoped_install fakes(resource_handler, renderer);
  EXPECT_TRUE(pack.slot.load_step(nullptr));
  EXPECT_EQ(package_loads.size(), 128u);
  EXPECT_TRUE(pack.slot.load_step(nullptr));
  EXPECT_EQ(package_loads.size(), 256u);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  EXPECT_EQ(package_loads.size(), 300u);  // the second package is not opened
  ASSERT_NE(pack.slot.directory->merged_package, nullptr);
  EXPECT_NE(pack.slot.directory->entries[0]->extra[0] | pack.slot.directory->entries[0]->extra[1], 0);
  EXPECT_TRUE(pack.slot.unload_step(nullptr));
  EXPECT_TRUE(pack.slot.unload_step(nullptr));
  renderer_lets_go = true;
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
  apk_unregister_block_handler(apk_tag("MORH"), 1);
}

TEST_F(Handlers, ShadersStayInTheManagerAndALaterLoadReplacesThem) {
  static std::vector<uint32_t> released;
  static uint32_t made = 0;
  g_shader_manager.clear();
  resource_renderer_services device = resource_renderer();
  device.create_vertex_shader = [](const uint8_t* code, uint32_t) -> void* {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + code[0] + 16 * ++made));
  };
  device.release_shader = [](void* s) { released.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s))); };
  scoped_install renderer(resource_renderer, device);
  released.clear();
  made = 0;
  pack_writer w1, w2;
  w1.add("skin.PCVS", 102, {1, 2, 3, 4});
  w2.add("skin.PCVS", 102, {2, 2, 3, 4});
  loaded_pack first(w1);
  EXPECT_FALSE(first.slot.load_step(nullptr));
  uint32_t hash = compute_string_hash("SKIN");
  void* one = g_shader_manager.find_vertex_shader(hash);
  ASSERT_NE(one, nullptr);
  loaded_pack second(w2);
  EXPECT_FALSE(second.slot.load_step(nullptr));
  void* two = g_shader_manager.find_vertex_shader(hash);
  EXPECT_NE(two, one);
  EXPECT_EQ(released, std::vector<uint32_t>{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(one))});
  EXPECT_FALSE(first.slot.unload_step(nullptr));
  EXPECT_FALSE(second.slot.unload_step(nullptr));
  EXPECT_EQ(g_shader_manager.find_vertex_shader(hash), two);
  g_shader_manager.clear();
}

// A creation that fails stores nothing: the name keeps the shader it had
// (or none), and a null is never released, by a reload or by clear.
TEST_F(Handlers, AShaderIsStoredOnlyWhenMadeAndOnlyAShaderIsReleased) {
  static std::vector<uintptr_t> released;
  g_shader_manager.clear();
  resource_renderer_services device = resource_renderer();
  // The byte code's first byte is the shader made from it; 0 fails.
  device.create_pixel_shader = [](const uint8_t* code, uint32_t) -> void* {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(code[0]));
  };
  device.release_shader = [](void* s) { released.push_back(reinterpret_cast<uintptr_t>(s)); };
  scoped_install renderer(resource_renderer, device);
  released.clear();
  const uint32_t hash = compute_string_hash("GLOW");
  const uint8_t none[] = {0, 1}, good[] = {0x40, 1}, better[] = {0x80, 1};
  struct step {
    const uint8_t* code;
    uintptr_t held;                      // afterwards
    std::vector<uintptr_t> released;     // so far
  } steps[] = {{none, 0, {}}, {good, 0x40, {}}, {none, 0x40, {}}, {better, 0x80, {0x40}}, {none, 0x80, {0x40}}};
  for (const step& st : steps) {
    void** slot = g_shader_manager.create_pixel_shader(hash, st.code, 2);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(*slot), st.held);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g_shader_manager.find_pixel_shader(hash)), st.held);
    EXPECT_EQ(released, st.released);
  }
  // A name whose only creation failed holds null, which clear leaves alone.
  g_shader_manager.create_pixel_shader(compute_string_hash("DULL"), none, 2);
  g_shader_manager.clear();
  EXPECT_EQ(released, (std::vector<uintptr_t>{0x40, 0x80}));
}

// Both type-6 blocks of a level load in place with the name word written
// and every other root word as stored (their readers in the world read
// them), and unload by clearing the loaded flag only.
TEST_F(Handlers, DistrictGraphBlocksKeepTheirRootsAsStored) {
  district_graph_writer graph = district_grid(2, 1, 100.0f, 50.0f, "d");
  std::vector<district_info_desc> info = {{"d_0_0", 0.0f, 2, 7}};
  pack_writer w;
  w.add("lvl.dsg", 6, graph.build());
  w.add("lvl_info.dsg", 6, district_info_image(info));
  loaded_pack pack(w);
  ASSERT_NE(pack.slot.directory, nullptr);
  std::vector<std::vector<uint8_t>> before;
  for (uint32_t i = 0; i < 2; ++i) {
    const resource_entry* e = pack.slot.directory->entries[i];
    before.emplace_back(e->data, e->data + e->size);
  }
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  const uint8_t* blocks[2] = {};
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const resource_entry* e = pack.slot.directory->entries[i];
    ASSERT_NE(e->data, nullptr);
    blocks[i] = e->data;
    auto* root = static_cast<const district_graph_container*>(e->get_object());
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(root), e->data + 16);
    EXPECT_EQ(root->name, e->name);
    EXPECT_EQ(reinterpret_cast<const mash_header*>(e->data)->in_use, 1);
    std::vector<uint8_t> after(e->data, e->data + e->size);
    std::memcpy(after.data() + 16, before[i].data() + 16, 4);  // the name word
    after[12] = before[i][12];                                  // the loaded flag
    EXPECT_EQ(after, before[i]);
  }
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
  for (const uint8_t* block : blocks) EXPECT_EQ(reinterpret_cast<const mash_header*>(block)->in_use, 0);
}

TEST_F(Handlers, SlimListsNameBehaviourFilesAndReadForceIncludeFirst) {
  static std::vector<std::string> built;
  static std::vector<std::string> held;
  built.clear();
  held = {"held"};
  resource_handler_services behaviours = {};
  behaviours.slim_system_has_machine = [](const char* name) {
    for (const std::string& h : held)
      if (h == name) return true;
    return false;
  };
  behaviours.slim_build_machine = [](const char* text, uint32_t size, const char* name) {
    built.push_back(std::string(name) + "=" + std::string(text, size));
    held.push_back(name);
  };
  scoped_install fakes(resource_handler, behaviours);
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  pack_writer w;
  w.add("force_include.SLIMLIST", 83, text("ai\\base.slim\r\n"));
  w.add("enemies.SLIMLIST", 83, text("# comment.slim\n\nnodot\r\nai\\held.slim\nai\\grunt.slim"));
  w.add("base.SLIM", 82, text("B"));
  w.add("grunt.SLIM", 82, text("G"));
  loaded_pack pack(w);
  resource_context_scope scope(&pack.slot);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  EXPECT_EQ(built, (std::vector<std::string>{"base=B", "grunt=G"}));

  char dir[32], name[32], ext[32];
  path_split(dir, name, ext, sizeof dir, "a\\b\\c.d.e");
  EXPECT_STREQ(dir, "a\\b\\");
  EXPECT_STREQ(name, "c.d");
  EXPECT_STREQ(ext, ".e");
  path_split(dir, name, ext, sizeof dir, "x..y");
  EXPECT_STREQ(name, "x..y");
  EXPECT_STREQ(ext, "");
}

TEST_F(Handlers, SceneEntitiesAreMadeUnderTheBudgetInsideTheWorldsPack) {
  static uint32_t made;
  static bool inside;
  made = 0;
  inside = true;
  resource_handler_services entities = {};
  entities.scene_container_read = [](mash_info*, resource_entry* e) -> void* { return e; };
  entities.scene_container_count = [](void*) -> uint32_t { return 3; };
  entities.scene_entity_create = [](worldly_pack_slot* s, mash_info*, void*, uint32_t i, void*) {
    inside = inside && world_current_pack() == s && resource_context_current() == s && i == made;
    ++made;
    platform::game_clock_advance_ms(1.0);
  };
  scoped_install fakes(resource_handler, entities);
  pack_writer w;
  w.add("city.ENS", 89, mashed_zero_image(64));
  loaded_pack pack(w);
  int steps = pack.load_in_steps();
  EXPECT_EQ(made, 3u);
  EXPECT_TRUE(inside);
  EXPECT_EQ(world_pack_depth(), 0u);
  EXPECT_EQ(resource_context_depth(), 0u);
  // One entity per step, then the step that finds the budget spent before a
  // fourth and the one that ends the container and the walk.
  EXPECT_EQ(steps, 4);
}

// An entity list the entity code cannot read is left out of the pack, so
// the district binding the pack finds no list to walk; one it reads stays.
TEST_F(Handlers, AnEntityListTheEntityCodeRefusesIsLeftOut) {
  struct {
    const char* what;
    void* (*read)(mash_info*, resource_entry*);
    bool kept;
  } cases[] = {
      {"refused", [](mash_info*, resource_entry*) -> void* { return nullptr; }, false},
      {"read", [](mash_info*, resource_entry* e) -> void* { return e; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resource_handler_services entities = {};
    entities.scene_container_read = c.read;
    entities.scene_container_count = [](void*) -> uint32_t { return 0; };
    entities.scene_entity_create = [](worldly_pack_slot*, mash_info*, void*, uint32_t, void*) {};
    scoped_install fakes(resource_handler, entities);
    pack_writer w;
    w.add("city.ENS", 89, mashed_zero_image(64));
    loaded_pack pack(w);
    pack.load_in_steps();
    const resource_entry* e = pack.slot.directory->entries[0];
    EXPECT_EQ(pack.slot.directory->get_resource(resource_key(e->name, 89), nullptr, nullptr) != nullptr, c.kept);
    EXPECT_EQ(world_pack_depth(), 0u);
  }
}

TEST_F(Handlers, ALanguageTableLoadsThroughTheTextTablesClass) {
  // The empty table: header, the 32-byte table, the prefix stream's count 0.
  byte_writer lang;
  lang.u32(0);
  lang.u32(16);
  lang.u32(48);
  lang.u32(0);
  lang.zeros(32);
  lang.u32(0);
  ASSERT_EQ(lang.size(), 52u);
  pack_writer w;
  w.add("globaltext_ENGLISH_WIN.LANG", 5, lang.bytes);
  loaded_pack pack(w);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  const resource_entry* e = pack.slot.directory->entries[0];
  EXPECT_EQ(*static_cast<const uint32_t*>(e->get_object()), compute_string_hash("GLOBALTEXT_ENGLISH_WIN"));
  EXPECT_EQ(pack.block(0)[12], 1);
  uint32_t extent;
  std::memcpy(&extent, pack.block(0) + 20, 4);
  EXPECT_EQ(extent, 28u);
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
  EXPECT_EQ(pack.block(0)[12], 0);
}

TEST_F(Handlers, AnUnloadWaitsForThePacksEntitiesBeforeAnyHandler) {
  static int entity_steps;
  entity_steps = 0;
  pack_streaming_services world = pack_streaming();
  world.entity_list_step = [](pack_entity_list*, worldly_pack_slot*, time_budget*) { return ++entity_steps < 3; };
  scoped_install fakes(pack_streaming, world);
  resource_handler_table_set(103, &make_resource_handler<counting_handler>);
  pack_writer w;
  w.add_hashed(1, 3, mashed_zero_image(16));
  loaded_pack pack(w);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  counting_handler::calls.clear();
  EXPECT_TRUE(pack.slot.unload_step(nullptr));
  EXPECT_TRUE(pack.slot.unload_step(nullptr));
  EXPECT_TRUE(counting_handler::calls.empty());
  EXPECT_FALSE(pack.slot.unload_step(nullptr));
  EXPECT_EQ(counting_handler::calls, std::vector<std::string>{"U103"});
}

}  // namespace
