/*
 * Runs the building LOD checks on byte images built by building_lod_param_writer, with good and
 * bad layer tables, short resources and unresolved textures. The fixture puts its own function in
 * the platform's message hook, so each debug message lands in the reports list and can be counted.
 * The list is file-wide and emptied before each test.
 */
#include "render/scene_nodes/building_lod_param.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "fixtures/city/city_writer.h"
#include "render/ngl/device/ngl_device.h"

namespace {

std::vector<std::string> reports;
void keep_report(const char* text) { reports.emplace_back(text); }

struct building_lod_param_test : ::testing::Test {
  void (*saved_output)(const char*) = nullptr;
  void SetUp() override {
    saved_output = platform_hooks.message_output;
    platform_hooks.message_output = keep_report;
    reports.clear();
  }
  // The hook is global, so the earlier one goes back for whatever runs next.
  void TearDown() override { platform_hooks.message_output = saved_output; }
};

// Eight values counting up from base: layer(10) holds 10 to 13 in row 0 and 14 to 17 in row 1.
building_lod_layer_desc layer(float base) {
  building_lod_layer_desc l;
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 4; ++k) l.rows[r][k] = base + r * 4 + k;
  return l;
}

TEST_F(building_lod_param_test, TheLayerTableFollowsTheRecord) {
  for (size_t count : {0u, 1u, 2u}) {
    building_lod_param_desc d;
    for (size_t i = 0; i < count; ++i) d.layers.push_back(layer(10.0f * (i + 1)));
    std::vector<uint8_t> bytes = building_lod_param_writer(d);
    // The sizes are 88, 120 and 152 bytes; the empty table must also give a null layer pointer,
    // not one past the record.
    ASSERT_EQ(bytes.size(), 88 + 32 * count);
    QNBuildingLODParam* p = building_lod_param_check(bytes.data(), bytes.size(), "r");
    ASSERT_EQ(p, reinterpret_cast<QNBuildingLODParam*>(bytes.data()));
    const building_lod_layers t = building_lod_param_layers(p);
    ASSERT_EQ(t.count, count);
    EXPECT_EQ(t.layers == nullptr, count == 0);
    for (size_t i = 0; i < count; ++i) {
      // Each layer's own bytes, not a neighbour's: the rows run 10i+10 ...
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(&t.layers[i]), bytes.data() + 88 + 32 * i);
      EXPECT_EQ(t.layers[i].rows[0][0], 10.0f * (i + 1));
      EXPECT_EQ(t.layers[i].rows[1][3], 10.0f * (i + 1) + 7);
    }
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(building_lod_param_test, ATableOutsideTheResourceIsRefusedOnceAndTheRecordKept) {
  struct bad_case {
    const char* what;
    int64_t offset, count;
  };
  // Measured against the 152 bytes of a record with two layers: 120 + 64 = 184 overruns, 64 is
  // below 88, and 90 + 32 = 122 would fit but is not a multiple of 4. The huge count times 32 is
  // 0x100000020, which cut to 32 bits leaves 32 and would seem to end at byte 120.
  const bad_case cases[] = {
      {"past the end", 88 + 32, 2},
      {"offset past the resource", 4096, 1},
      {"inside the record", 64, 1},
      {"unaligned", 88 + 2, 1},
      // Would wrap in 32 bits.
      {"huge count", 88, 0x08000001},
  };
  for (const bad_case& c : cases) {
    reports.clear();
    building_lod_param_desc d;
    // A marker that shows the rest of the record survives the refusal.
    d.texture_names[0] = 0x1234;
    d.layers = {layer(1), layer(2)};
    d.layer_offset = c.offset;
    d.layer_count = c.count;
    std::vector<uint8_t> bytes = building_lod_param_writer(d);
    QNBuildingLODParam* p = building_lod_param_check(bytes.data(), bytes.size(), "docks");
    ASSERT_NE(p, nullptr) << c.what;
    EXPECT_EQ(p->textures[0].name, 0x1234u) << c.what;
    EXPECT_EQ(building_lod_param_layers(p).count, 0u) << c.what;
    ASSERT_EQ(reports.size(), 1u) << c.what;
    EXPECT_NE(reports[0].find("docks"), std::string::npos) << reports[0];
    // Checked again (a reload of the same bytes), the refused table stays
    // refused without a second report.
    building_lod_param_check(bytes.data(), bytes.size(), "docks");
    EXPECT_EQ(reports.size(), 1u) << c.what;
  }
}

TEST_F(building_lod_param_test, AShortResourceIsNotUsed) {
  std::vector<uint8_t> bytes = building_lod_param_writer({});
  // The buffer is whole; only the stated size falls short of 88.
  EXPECT_EQ(building_lod_param_check(bytes.data(), 80, "short"), nullptr);
  EXPECT_EQ(reports.size(), 1u);
  // A null resource returns before the size test, so it makes no report.
  EXPECT_EQ(building_lod_param_check(nullptr, 88, "none"), nullptr);
  EXPECT_EQ(building_lod_param_layers(nullptr).count, 0u);
}

TEST_F(building_lod_param_test, TheHorizonMapIsTheFirstTextureElseWhite) {
  std::vector<uint8_t> bytes = building_lod_param_writer({});
  auto* p = building_lod_param_check(bytes.data(), bytes.size(), "r");
  EXPECT_EQ(building_lod_param_texture(nullptr), ngl_builtin_texture(0));
  EXPECT_EQ(building_lod_param_texture(p), ngl_builtin_texture(0));
  // Stands in as an address only: the function returns the pointer without reading through it.
  alignas(16) static uint8_t storage[64];
  auto* horizon = reinterpret_cast<nglTexture*>(storage);
  p->textures[0].texture = horizon;
  EXPECT_EQ(building_lod_param_texture(p), horizon);
}

}  // namespace
