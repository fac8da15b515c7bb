/*
 * Checks the program table against the registered shaders and against the shaders that the device
 * ends up holding. The first test runs the start-up list and compares order, ids and program
 * counts with a written-out list. The fixture brings a device up after that list has run, and its
 * tests call a kind's init themselves, so that the created shaders can be counted and traced back
 * to their names. The registry and the id counter are global, so both are cleared before and after
 * use, and a replaced program source is put back in TearDown.
 */
#include "render/shaders/kinds/kind_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_shader_blob.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/device/ngl_state_cache_test_support.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/shaders/programs/shader_programs.h"
#include "render/render_game_services.h"

namespace {

// Goes through the live registry, so it finds a kind once the init list has run and until the
// registry is cleared; otherwise it gives null.
nglShader* registered(const char* kind) { return nglFindShader(ngl_shader_registry, named_hash(kind)); }

TEST(kind_table, RowsFollowTheShaderIdsAndHoldEachKindsProgramCounts) {
  ngl_shader_modules_init();
  // The ids are compared with fixed numbers, so the registry and the counter must start afresh
  // before the init list registers the kinds.
  nglShaderRegistryClear(ngl_shader_registry);
  ngl_reset_shader_ids();
  ngl_run_init_list();
  // Counts and ids are written out, not taken from the table, so a name dropped there shows up.
  // The ids fall from 22 to 1 over the material kinds, then run from 23 to 26.
  const struct {
    const char* kind;
    uint32_t id;
    size_t vertex, pixel;
  } expected[] = {
      {"qn_phat", 22, 2, 357},      {"qn_phatquellan", 21, 2, 5},     {"qn_phatchar", 20, 2, 5},
      {"qn_phatcharnormal", 19, 2, 5}, {"qn_phat_palette", 18, 2, 4},  {"qn_bright_filter", 17, 6, 41},
      {"qnsky", 16, 1, 3},          {"qn_depth_shadow", 15, 1, 1},    {"qn_phatpalettechar", 14, 2, 5},
      {"qn_phatpalettecharnormal", 13, 2, 5}, {"qn_road", 12, 1, 5},  {"qn_phatnormal", 11, 2, 3},
      {"qn_phat_palette_normal", 10, 2, 4}, {"qn_decal", 9, 1, 12},   {"qn_babyphat", 8, 2, 3},
      {"qn_babyphatnormal", 7, 2, 3}, {"qn_decalchar", 6, 2, 1},      {"qn_roadlod", 5, 1, 2},
      {"qn_buildinglod", 4, 1, 2},  {"qn_retrofit", 3, 1, 1},         {"qn_citylod", 2, 1, 1},
      {"qn_bush", 1, 1, 5},         {"PUV", 23, 1, 1},                {"QNSimple", 24, 1, 1},
      {"QNTranslucent", 25, 1, 1},  {"PCUV", 26, 1, 1},
  };
  const auto table = shader_kind_table();
  // Must stop the test on a mismatch, since the loop indexes the expected list by the table's
  // size.
  ASSERT_EQ(table.size(), std::size(expected));
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(expected[i].kind);
    EXPECT_STREQ(table[i].kind, expected[i].kind);
    // Compares addresses: the lookup must return the table's own row.
    EXPECT_EQ(shader_kind_find(expected[i].kind), &table[i]);
    ASSERT_NE(registered(table[i].kind), nullptr);
    EXPECT_EQ(registered(table[i].kind)->id, expected[i].id);
    EXPECT_EQ(shader_kind_programs(table[i], false).size(), expected[i].vertex);
    EXPECT_EQ(shader_kind_programs(table[i], true).size(), expected[i].pixel);
  }
  EXPECT_EQ(shader_kind_find("qn_nothing"), nullptr);
  // Variant index (s − 1) × 21 + v.
  const std::vector<std::string> phat = shader_kind_programs(table[0], true);
  EXPECT_EQ(phat[(5 - 1) * 21 + 3], "phat_ps_g05_v03");
  // A count alone would accept a repeated name; the set shows that all 357 differ.
  EXPECT_EQ(std::set<std::string>(phat.begin(), phat.end()).size(), 357u);
  nglShaderRegistryClear(ngl_shader_registry);
  ngl_reset_shader_ids();
}

// The start-up walk without a device, then the stand-in's device: a kind's
// init run again now makes its device shaders, and the live registry counts
// them.
struct kind_start_up_test : ngl_state_cache_device_test {
  void SetUp() override {
    ngl_shader_modules_init();
    nglShaderRegistryClear(ngl_shader_registry);
    ngl_reset_shader_ids();
    ngl_run_init_list();
    // The device comes up after the init list, which leaves the creation of a kind's device
    // shaders to the init() calls in the tests.
    ngl_state_cache_device_test::SetUp();
  }
  void TearDown() override {
    // Done for every test, also one that never replaced the function. The device objects are then
    // released while the device still exists, before the base class takes it down.
    render_game.reset(&render_game_services::program_code);
    ngl_release_start_up_device_objects();
    ngl_state_cache_device_test::TearDown();
    nglShaderRegistryClear(ngl_shader_registry);
    ngl_reset_shader_ids();
  }
  static size_t live(bool pixel) { return d3d9_control_live_shaders(pixel); }
};

TEST_F(kind_start_up_test, EachKindCreatesItsRowsProgramsWithTheirConstantTables) {
  for (const shader_kind_row& row : shader_kind_table()) {
    SCOPED_TRACE(row.kind);
    // Index 0 is the vertex stage and 1 the pixel stage, so a bool picks the list below.
    const std::vector<std::string> programs[2] = {shader_kind_programs(row, false), shader_kind_programs(row, true)};
    // Shaders of the kinds before this one stay alive, so each kind is measured by the difference.
    const size_t before[2] = {live(false), live(true)};
    registered(row.kind)->init();
    // The bright filter also makes the screen programs of the pause blur
    // and the zoom map outside its row.
    const bool bright = std::string(row.kind) == "qn_bright_filter";
    // For the bright filter this means 6 + 1 vertex and 41 + 4 pixel shaders.
    EXPECT_EQ(live(false) - before[0], programs[0].size() + (bright ? 1 : 0));
    EXPECT_EQ(live(true) - before[1], programs[1].size() + (bright ? 4 : 0));

    const ngl_kind_shaders handles = ngl_kind_shader_handles(row.kind);
    // The handles are read by the names' index below, so unequal lengths must end the test here.
    ASSERT_EQ(handles.vertex.size(), programs[0].size());
    ASSERT_EQ(handles.pixel.size(), programs[1].size());
    for (const bool pixel : {false, true}) {
      std::set<const void*> distinct;
      for (size_t i = 0; i < programs[pixel].size(); ++i) {
        const std::string& name = programs[pixel][i];
        IUnknown* handle =
            pixel ? static_cast<IUnknown*>(handles.pixel[i]) : static_cast<IUnknown*>(handles.vertex[i]);
        ASSERT_NE(handle, nullptr) << name;
        distinct.insert(handle);
        // The blob is that program: its native family and its constant
        // table as the set's register table has it (none for a program
        // the set does not hold yet).
        const std::shared_ptr<const d3d9_shader_info> info = d3d9_control_shader_info(handle);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->program_id, compute_string_hash(name.c_str())) << name;
        std::vector<std::string> table, declared;
        // Each constant becomes one text of name, set, first register and count. The vectors are
        // compared in order, so the blob must declare its constants in the order of the register
        // table.
        for (const shader_register_row& r : shader_program_registers())
          if (name == r.program)
            table.push_back(std::string(r.constant) + " " + std::to_string(r.register_set) + " " +
                            std::to_string(r.first) + " " + std::to_string(r.count));
        for (const d3d9_blob::constant& c : info->constants)
          declared.push_back(c.name + " " + std::to_string(c.register_set) + " " +
                             std::to_string(c.register_index) + " " + std::to_string(c.register_count));
        EXPECT_EQ(declared, table) << name;
      }
      // Two places sharing a handle would make the set smaller than the list.
      EXPECT_EQ(distinct.size(), programs[pixel].size());
    }
  }
  // qn_phat in full: its two vertex programs and all 357 variants.
  const ngl_kind_shaders phat = ngl_kind_shader_handles("qn_phat");
  EXPECT_EQ(std::set<const void*>(phat.pixel.begin(), phat.pixel.end()).size(), 357u);
  EXPECT_EQ(std::set<const void*>(phat.vertex.begin(), phat.vertex.end()).size(), 2u);
}

// The blob of one variant a shader-model-4 version: the device refuses it, and every
// other program of the kind and of the kinds after it is still made.
const uint32_t* damaged_variant(const char* program) {
  // Static, because the caller gets a pointer into the vector and reads it after this function has
  // returned. The blob carries the variant's own name hash.
  static const std::vector<uint32_t> damaged = d3d9_blob::damaged(
      d3d9_blob::make(d3d9_blob::pixel_version, d3d9_blob::native_program{compute_string_hash("phat_ps_g05_v03"), {}},
                      {}),
      d3d9_blob::damage::bad_version);
  if (std::string(program) == "phat_ps_g05_v03") return damaged.data();
  // Other names take the ordinary lookup, and null goes back for a name that the set does not
  // hold.
  const shader_program* p = shader_program_find(program);
  return p != nullptr ? shader_program_code(*p) : nullptr;
}

TEST_F(kind_start_up_test, ADamagedBlobLeavesOneNullHandleAndStartUpGoesOn) {
  {
    // Works on a copy of the current services, so the other functions in it stay as they are.
    render_game_services s = render_game();
    s.program_code = damaged_variant;
    render_game.install(s);
  }
  debug_capture capture;
  const size_t before = live(true);
  registered("qn_phat")->init();
  registered("qn_retrofit")->init();
  // One of qn_phat's 357 programs is refused, which leaves 356, and qn_retrofit adds its single
  // pixel program.
  EXPECT_EQ(live(true) - before, 356u + 1u);
  const ngl_kind_shaders phat = ngl_kind_shader_handles("qn_phat");
  ASSERT_EQ(phat.pixel.size(), 357u);
  // The refused program keeps its place as a null handle at index 87. If the list closed up
  // instead, every later variant would be found one place too early.
  for (size_t i = 0; i < phat.pixel.size(); ++i)
    EXPECT_EQ(phat.pixel[i] == nullptr, i == (5 - 1) * 21 + 3) << i;
  ASSERT_EQ(ngl_kind_shader_handles("qn_retrofit").pixel.size(), 1u);
  EXPECT_NE(ngl_kind_shader_handles("qn_retrofit").pixel[0], nullptr);
  // One refused blob gives one message over both inits, and it names the program.
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_TRUE(capture.contains("phat_ps_g05_v03")) << capture.text();
}

}  // namespace
