#include "natives/city/environment_box_natives.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/support/debug_capture.h"
#include "natives/native_call_test_support.h"
#include "render/shaders/effect_node_parameter_setters.h"
#include "render/world_data/city_data.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr const char* name = "slf__change_environment_box_env_file__uint__uint__str__t";

uint32_t text_word(const char* text) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)); }

void call(const char* region_name, const char* box, const char* file) {
  const uint32_t args[] = {compute_string_hash(region_name), compute_string_hash(box), text_word(file)};
  EXPECT_TRUE(call_listed_native(environment_box_natives(), name, args).empty());
}

// Without the game's region table (the front end, a test) the call changes
// nothing and answers nothing, whatever it names.
TEST(EnvironmentBoxNatives, WithoutARegionTableNothingChanges) {
  ASSERT_EQ(world_region_table(), nullptr);
  debug_capture capture;
  call("d_0_0", "hall", "cellar.environment");
  call("d_0_0", "hall", "");
  EXPECT_EQ(capture.count(), 0u);
}

// The native's steps up to the box: the region by name, loaded, with its
// box set, then the box by name. (The change itself, with a loaded
// environment, is the renderer's environment box tests'.)
TEST(EnvironmentBoxNatives, TheRegionMustBeLoadedAndHoldTheBox) {
  std::vector<uint8_t> bytes = district_grid(2, 1, 10, 10, "d").build();
  district_graph g;
  ASSERT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test"));
  region_table table(g);
  set_world_region_table(&table);
  region* r = table.regions[1];

  int old_environment = 0;
  environment_box hall{0, compute_string_hash("hall"), reinterpret_cast<Environment*>(&old_environment), nullptr};
  environment_box* boxes[1] = {&hall};
  environment_box_set set{};
  set.boxes.count = 1;
  set.boxes.data = boxes;
  r->environment_boxes = &set;

  debug_capture capture;
  call("d_1_0", "hall", "cellar.environment");  // not loaded: nothing
  EXPECT_EQ(capture.count(), 0u);

  worldly_pack_slot slot;
  slot.state = pack_slot_loaded;
  r->pack_slot = &slot;
  r->flags |= region_flag_loaded;
  call("nowhere", "hall", "cellar.environment");
  EXPECT_TRUE(capture.contains("no region"));
  call("d_1_0", "attic", "cellar.environment");
  EXPECT_TRUE(capture.contains("no box"));
  call("d_1_0", "hall", "cellar.environment");  // no such environment loaded
  EXPECT_TRUE(capture.contains("is not loaded"));
  EXPECT_EQ(capture.count(), 3u);
  EXPECT_EQ(hall.environment, reinterpret_cast<Environment*>(&old_environment));

  r->environment_boxes = nullptr;
  r->pack_slot = nullptr;
  set_world_region_table(nullptr);
}

}  // namespace

namespace {

// The wetness a script sets is what the effect shaders read next; a value
// that is not a number is reported and leaves the last one.
TEST(EnvironmentNatives, TheWetnessAScriptSetsReachesTheEffects) {
  constexpr const char* wetness = "slf__set_dunvar_wetness__num__t";
  const struct {
    float given, after;
    bool reported;
  } cases[] = {{0.625f, 0.625f, false}, {0.0f, 0.0f, false}, {0.25f, 0.25f, false},
               {std::nanf(""), 0.25f, true}, {INFINITY, 0.25f, true}};
  for (const auto& c : cases) {
    debug_capture capture;
    EXPECT_TRUE(call_listed_native(environment_box_natives(), wetness, {std::bit_cast<uint32_t>(c.given)}).empty());
    EXPECT_EQ(fx_wetness(), c.after) << c.given;
    EXPECT_EQ(capture.text().find("not a wetness") != std::string::npos, c.reported) << c.given;
  }
  set_fx_wetness(0.0f);
}

}  // namespace
