/*
 * Checks the values an environment's record takes from its tables, the once-per-frame record
 * cache, the light lists and the drawing of the sky. Environments come either from a pack image
 * that is streamed in or from memory as a held_environment. Time, act and zoom map come from three
 * globals behind the installed services. The fixture clears the frame caches, the frame and the
 * view planes on both sides of a case, since a record or a plane left behind would reach the next
 * one.
 */
#include "render/environment_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/service_table.h"
#include "fixtures/city/world_data_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/debug_capture.h"
#include "render/render_game_services.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/lights/light_record.h"
#include "render/lights/view_culling.h"
#include "render/materials/environment_boxes.h"
#include "render/materials/outdoors.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/world_data/world_data.h"
#include "resources/packs/pack_test_support.h"

namespace {

// Answers null for each mesh, so loaded images carry no meshes unless a case puts one in.
void* no_mesh(uint32_t) { return nullptr; }

// The clock services are captureless lambdas, so what they answer lives in globals; SetUp sets
// them back before each case.
float g_seconds = 0.0f;
int32_t g_act = 0;
bool g_zoom_map = false;

class EnvironmentRecordTest : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    install_world_data_resource_handlers();
    environment_frame_caches_reset();
    ngl_reset_frame();
    g_seconds = 0.0f;
    g_act = 0;
    g_zoom_map = false;
    // An all-zero plane puts each point at distance 0, so lights with a positive range pass until
    // a case sets a real plane.
    const vector4 open[view_plane_count] = {};
    set_current_view_planes(open);
  }
  void TearDown() override {
    const vector4 open[view_plane_count] = {};
    set_current_view_planes(open);
    environment_frame_caches_reset();
    ngl_reset_frame();
    // Cases that build in memory have streamed in no pack; one that streams a pack without load
    // has to set loaded_ itself.
    if (loaded_) stream_out_packs();
    system_test::TearDown();
  }

  // Goes through the pack path: writes a one-entry pack, streams it in and looks the entry up by
  // name and type. The pointer is good until the packs are streamed out.
  const Environment* load(const environment_image_desc& d, const char* name = "env") {
    pack_writer w;
    w.add(name, 30, environment_image(d));
    stream_in_pack(w);
    loaded_ = true;
    return find_loaded<Environment>(name, 30);
  }

  bool loaded_ = false;
  scoped_install<resource_renderer_services> renderer{resource_renderer, {.mesh_lookup = no_mesh}};
  scoped_install<render_game_services> clock{render_game,
                                              {.game_time = [] { return g_seconds; },
                                               .current_act = [] { return g_act; },
                                               .zoom_map_open = [] { return g_zoom_map; }}};
};

void expect_vec(const vector4& v, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
  EXPECT_FLOAT_EQ(v.w, w);
}

// An environment built in memory. Its vectors point at the test's own
// storage, so they are let go before it dies rather than freed.
struct held_environment {
  Environment e;
  held_environment() {
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.scale = 1.0f;
  }
  ~held_environment() { std::memset(static_cast<void*>(&e), 0, sizeof e); }
  // The vectors in e may point into a case's storage, and a copy would hold the same pointers, so
  // copying is ruled out.
  held_environment(const held_environment&) = delete;
  held_environment& operator=(const held_environment&) = delete;
};

// Table t of an act with the given keys, at the element width the engine
// reads that table with.
void set_table(environment_image_desc& d, int act, uint32_t t, std::vector<float> keys) {
  // Element sizes are in bytes and widths in floats, so a 16-byte vector key has width 4.
  d.act_tables[act][t].width = environment_act_element_sizes[t] / 4;
  d.act_tables[act][t].keys = std::move(keys);
}

TEST_F(EnvironmentRecordTest, StepTablesPickTheKeyOfTheDayInTheCurrentAct) {
  environment_image_desc d;
  // Table 1 (the first fog value) gives its key index plus 10 x the act.
  for (int act = 0; act < 3; ++act) {
    std::vector<float> keys;
    for (int k = 0; k < 4; ++k) keys.push_back(static_cast<float>(10 * act + k));
    set_table(d, act, 1, keys);
  }
  const Environment* e = load(d);
  ASSERT_NE(e, nullptr);
  // With four keys, day 0.3 in act 1 gives floor(1.2) = 1, so key 11; day -0.1 gives floor(-0.4) =
  // -1, which wraps to key 3.
  struct row {
    float day;
    int32_t act;
    float fog;  // table 1's key; 0: the defaults
    bool reported;  // the same unknown act again is not reported again
  } rows[] = {
      {0.5f, 0, 2.0f, false},  {0.99f, 0, 3.0f, false}, {0.0f, 0, 0.0f, false},  {0.5f, 2, 22.0f, false},
      {0.3f, 1, 11.0f, false}, {-0.1f, 0, 3.0f, false}, {0.5f, 3, 0.0f, true},   {0.9f, 3, 0.0f, false},
      {0.5f, -1, 0.0f, true},  {0.5f, 0, 2.0f, false},  {0.5f, -1, 0.0f, true},
  };
  // The order of the rows matters, because the report memory outlives a row. Act 3 prints once in
  // two rows, and the act 0 row between the two -1 rows makes the second -1 print again.
  for (const row& r : rows) {
    debug_capture capture;
    environment_state s{};
    environment_evaluate_at(*e, s, r.day, r.act, false);
    EXPECT_FLOAT_EQ(s.fog_values[0], r.fog) << r.day << " act " << r.act;
    EXPECT_FLOAT_EQ(s.day.steps[0], r.fog) << r.day << " act " << r.act;
    EXPECT_EQ(capture.messages() > 0, r.reported) << r.act;
    if (r.reported) {
      EXPECT_FLOAT_EQ(s.depthfog_start, 1000.0f);
      EXPECT_FLOAT_EQ(s.depthfog_end, 2000.0f);
    }
  }
}

TEST_F(EnvironmentRecordTest, ColourDistanceAndVectorTablesAndTheirDefaults) {
  environment_image_desc d;
  // The three colour parts are squared and the fourth is dropped: 0.5, 2 and 3 become 0.25, 4 and
  // 9. One key per table makes the day irrelevant.
  set_table(d, 0, 19, {0.5f, 2.0f, 3.0f, 9.0f});
  set_table(d, 0, 20, {150.0f});
  set_table(d, 0, 21, {900.0f});
  set_table(d, 0, 22, {0.25f});
  set_table(d, 0, 17, {1, 2, 3, 4});
  const Environment* e = load(d);
  ASSERT_NE(e, nullptr);
  environment_state s{};
  environment_evaluate_at(*e, s, 0.25f, 0, false);
  expect_vec(s.fog_colour, 0.25f, 4.0f, 9.0f, 0.0f);
  expect_vec(s.depthfog_colour, 0.25f, 4.0f, 9.0f, 0.0f);
  EXPECT_FLOAT_EQ(s.depthfog_start, 150.0f);
  EXPECT_FLOAT_EQ(s.depthfog_end, 900.0f);
  EXPECT_FLOAT_EQ(s.depthfog_third, 1.0f);  // never below 1
  expect_vec(s.day.step_17, 1, 2, 3, 4);
  expect_vec(s.day.step_18, 0, 0, 0, 1);  // empty: its default
  EXPECT_FLOAT_EQ(s.fog_block_scalar, -2.0f);
  expect_vec(s.ambient_direction, 0, 1, 0, 0);
  // The zoom map pushes the distances out whatever the tables hold, and
  // drops curve F's default.
  environment_evaluate_at(*e, s, 0.25f, 0, true);
  EXPECT_FLOAT_EQ(s.depthfog_start, 8000.0f);
  EXPECT_FLOAT_EQ(s.depthfog_end, 20000.0f);
  EXPECT_FLOAT_EQ(s.day.curve_f, 0.0f);
  // The same record is evaluated again, which shows that curve F's default is written on each
  // call.
  environment_evaluate_at(*e, s, 0.25f, 0, false);
  EXPECT_FLOAT_EQ(s.day.curve_f, 1.5f);
}

TEST_F(EnvironmentRecordTest, ColourKeysBlendAroundTheTimeOfDayAndNoneGiveWhite) {
  held_environment held;
  Environment& e = held.e;
  environment_state s{};
  environment_evaluate_at(e, s, 0.3f, 0, false);
  for (int c = 0; c < 8; ++c) {
    expect_vec(s.ambient_lo[c], 1, 1, 1, 1);
    expect_vec(s.ambient_hi[c], 1, 1, 1, 1);
  }
  // Two records: first halves 0.1 x record and second halves 0.2 x record.
  plain_bytes<256> records[2];
  plain_bytes<256>* pointers[2] = {&records[0], &records[1]};
  for (int r = 0; r < 2; ++r) {
    float f[64];
    // Record 0 holds 0.1 and 0.2 in its halves, record 1 holds 0.2 and 0.4. At x = 1.5 the half
    // blend gives 0.15 for ambient_hi and 0.3 for ambient_lo.
    for (int i = 0; i < 64; ++i) f[i] = (i < 32 ? 0.1f : 0.2f) * static_cast<float>(r + 1);
    std::memcpy(records[r].bytes, f, sizeof f);
  }
  e.records.count = 2;
  e.records.data = pointers;
  // 0.75 of the day over two records: record 1 blended a half into record 0.
  environment_evaluate_at(e, s, 0.75f, 0, false);
  expect_vec(s.ambient_lo[7], 0.3f, 0.3f, 0.3f, 0.3f);
  expect_vec(s.ambient_hi[0], 0.15f, 0.15f, 0.15f, 0.15f);
}

TEST_F(EnvironmentRecordTest, MatrixCurvesAreCombinedWithCurveA) {
  // One key per curve: the curve holds it all day.
  auto key = [](float scale, float tx) {
    // Three scaled axis rows, then the translation row with tx in x.
    float k[12] = {scale, 0, 0, 0, scale, 0, 0, 0, scale, tx, 0, 0};
    plain_bytes<48> b;
    std::memcpy(b.bytes, k, sizeof k);
    return b;
  };
  plain_bytes<48> a = key(2.0f, 1.0f), c = key(3.0f, 0.0f), dk = key(5.0f, 7.0f);
  held_environment held;
  Environment& e = held.e;
  // Tables 0, 1 and 3 are curves A, C and D. B and E stay empty and so sample as the identity.
  e.tables[0].count = 1;
  e.tables[0].data = &a;
  e.tables[1].count = 1;
  e.tables[1].data = &c;
  e.tables[3].count = 1;
  e.tables[3].data = &dk;
  environment_state s{};
  environment_evaluate_at(e, s, 0.6f, 0, false);
  // C then A: scale 6, translation 0 x 2 + 1.
  EXPECT_FLOAT_EQ(s.ambient_colour_matrix.m[0][0], 6.0f);
  EXPECT_FLOAT_EQ(s.ambient_colour_matrix.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(s.ambient_colour_matrix.m[3][3], 1.0f);
  // B is empty (the identity): B then A is A.
  EXPECT_FLOAT_EQ(s.light_colour_matrix.m[1][1], 2.0f);
  EXPECT_FLOAT_EQ(s.light_colour_matrix.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(s.surface_colour_matrix.m[2][2], 5.0f);
  EXPECT_FLOAT_EQ(s.surface_colour_matrix.m[3][0], 7.0f);
  EXPECT_FLOAT_EQ(s.day.colour_matrix_e.m[0][0], 1.0f);
}

TEST_F(EnvironmentRecordTest, FogCurvesGiveTheDirectionFromGToH) {
  environment_image_desc d;
  d.curve_g = {1, 1, 1};
  d.curve_h = {1, 4, 5};
  d.curve_j = {3.0f};
  d.curve_i = {0.5f};
  const Environment* e = load(d);
  ASSERT_NE(e, nullptr);
  environment_state s{};
  environment_evaluate_at(*e, s, 0.1f, 0, false);
  expect_vec(s.fog_positions[0], 1, 1, 1, s.fog_positions[0].w);
  // H - G = (0, 3, 4) has length 5, so the unit direction is (0, 0.6, 0.8).
  expect_vec(s.fog_normal, 0.0f, 0.6f, 0.8f, 0.0f);
  EXPECT_FLOAT_EQ(s.day.curve_j, 1.0f);
  EXPECT_FLOAT_EQ(s.day.curve_i, 0.5f);
  d.curve_h = d.curve_g;
  // The pointer e leads into the first pack and must not be used past this line.
  stream_out_packs();
  const Environment* same = load(d, "same");
  ASSERT_NE(same, nullptr);
  environment_evaluate_at(*same, s, 0.1f, 0, false);
  expect_vec(s.fog_normal, 0, 0, 0, 0);
}

TEST_F(EnvironmentRecordTest, TheFrameRecordReadsTheMissionClockAndIsBuiltOncePerFrame) {
  environment_image_desc d;
  set_table(d, 2, 20, {10, 20, 30, 40});
  const Environment* e = load(d);
  ASSERT_NE(e, nullptr);
  // 43200 seconds are half of an 86400-second day, and day 0.5 over four keys picks key 2, the 30
  // checked below.
  g_seconds = 43200.0f;
  g_act = 2;
  environment_state* r = environment_frame_record_get(e, false);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->day.time_of_day, 0.5f);
  EXPECT_FLOAT_EQ(r->depthfog_start, 30.0f);
  EXPECT_EQ(r->day.no_outdoors, 1);
  EXPECT_EQ(r->daylight, nullptr);
  // Later in the same frame: the same record, not evaluated again.
  g_seconds = 0.0f;
  g_zoom_map = true;
  EXPECT_EQ(environment_frame_record_get(e, true), r);
  // The clock and the zoom map have both changed, so a second evaluation would show as 8000 here.
  EXPECT_FLOAT_EQ(r->depthfog_start, 30.0f);
  EXPECT_EQ(environment_cache_build_count(cache_environment), 1u);
  // The next frame evaluates again, now with the zoom map up.
  environment_frame_caches_reset();
  r = environment_frame_record_get(e, false);
  EXPECT_FLOAT_EQ(r->day.time_of_day, 0.0f);
  // The zoom map replaces the table's distance; key 0 alone would give 10.
  EXPECT_FLOAT_EQ(r->depthfog_start, 8000.0f);
}

// Requesters on two threads: one evaluation, one record, and neither sees
// it before it is whole (its lights listed, its distances read).
TEST_F(EnvironmentRecordTest, TwoThreadsGetOneWholeRecord) {
  environment_image_desc d;
  set_table(d, 0, 21, {1234.0f});
  const Environment* e = load(d);
  ASSERT_NE(e, nullptr);
  for (int round = 0; round < 50; ++round) {
    environment_frame_caches_reset();
    // Both threads spin on this flag, so their requests start close together; fifty rounds give a
    // race more chances to show.
    std::atomic<bool> go{false};
    environment_state* seen[2] = {};
    bool whole[2] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        seen[t] = environment_frame_record_get(e, false);
        // Tested on the requesting thread right after the call. depthfog_end is among the last
        // values an evaluation writes, so a record handed out too early would fail here.
        whole[t] = seen[t] != nullptr && seen[t]->depthfog_end == 1234.0f && seen[t]->fog_block_scalar == -2.0f;
      });
    go.store(true);
    // seen and whole are plain arrays, so they are read only after both threads have ended.
    for (auto& th : threads) th.join();
    EXPECT_EQ(seen[0], seen[1]) << round;
    EXPECT_TRUE(whole[0] && whole[1]) << round;
    EXPECT_EQ(environment_cache_build_count(cache_environment), 1u) << round;
  }
}

TEST_F(EnvironmentRecordTest, PastFortyEnvironmentsEachRequestEvaluatesUnlistedReportedOnce) {
  std::vector<held_environment> held(41);
  std::vector<Environment*> envs;
  for (held_environment& h : held) envs.push_back(&h.e);
  debug_capture capture;
  std::vector<environment_state*> records;
  for (int i = 0; i < 40; ++i) records.push_back(environment_frame_record_get(envs[i], false));
  EXPECT_EQ(capture.messages(), 0u);
  // The list is full by now, so this request prints the one report.
  records.push_back(environment_frame_record_get(envs[40], false));
  EXPECT_EQ(environment_cache_entry_count(cache_environment), 40u);
  // The 41st has a record of its own for each request, evaluated each time.
  environment_state* extra = environment_frame_record_get(envs[40], false);
  ASSERT_NE(records[40], nullptr);
  ASSERT_NE(extra, nullptr);
  EXPECT_NE(extra, records[40]);
  for (int i = 0; i < 40; ++i) EXPECT_NE(records[i], records[40]);
  expect_vec(extra->ambient_lo[3], 1, 1, 1, 1);
  EXPECT_FLOAT_EQ(extra->depthfog_end, 2000.0f);
  EXPECT_EQ(capture.messages(), 1u);
  EXPECT_NE(capture.text().find("unlisted"), std::string::npos);
  // A full list still answers its listed environments with the same record.
  EXPECT_EQ(environment_frame_record_get(envs[3], false), records[3]);
  // A new frame reports again.
  environment_frame_caches_reset();
  // Again 41 environments, so just the last goes unlisted and adds one message.
  for (Environment* e : envs) environment_frame_record_get(e, false);
  EXPECT_EQ(capture.messages(), 2u);
}

TEST_F(EnvironmentRecordTest, ANullEnvironmentAnswersTheNeutralRecord) {
  const environment_state* r = environment_frame_record_get(nullptr, true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r, &environment_neutral_record());
  expect_vec(r->ambient_lo[0], 1, 1, 1, 1);
  EXPECT_FLOAT_EQ(r->ambient_colour_matrix.m[1][1], 1.0f);
  EXPECT_FLOAT_EQ(r->depthfog_start, 1000.0f);
  EXPECT_EQ(r->directional_count, 0u);
  EXPECT_EQ(r->daylight, nullptr);
}

// An environment held in memory with lights of the given placements.
struct lit_environment {
  held_environment held;
  Environment& e = held.e;
  std::vector<qn3_light> lights;
  std::vector<qn3_light*> pointers;

  explicit lit_environment(size_t n) : lights(n) {
    for (qn3_light& l : lights) {
      std::memset(static_cast<void*>(&l), 0, sizeof l);
      l.intensity = 1.0f;
      l.colour[0] = l.colour[1] = l.colour[2] = l.colour[3] = 1.0f;
      // Unit axes; the range stays 0, so a light is global until a case gives it one.
      l.x_axis[0] = l.y_axis[1] = l.z_axis[2] = 1.0f;
    }
  }
  // Takes pointers into lights, so the vector must not be resized afterwards; a light's fields may
  // still change.
  void finish() {
    pointers.clear();
    for (qn3_light& l : lights) pointers.push_back(&l);
    e.lights.count = static_cast<uint32_t>(pointers.size());
    e.lights.data = pointers.data();
  }
};

void set_flags(qn3_light& l, bool a, bool b) {
  // Flag A is read as a non-zero word, so the light's own address serves as a marker.
  l.projector = a ? reinterpret_cast<light_projector*>(&l) : nullptr;
  uint8_t byte = b ? 1 : 0;
  std::memcpy(reinterpret_cast<uint8_t*>(&l) + 40, &byte, 1);
}

TEST_F(EnvironmentRecordTest, LocalLightsFallIntoFourListsByTheirTwoFlags) {
  // Four local lights, one of each flag pair (A, B), plus a global one.
  lit_environment env(5);
  const bool flags[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (int i = 0; i < 4; ++i) {
    env.lights[i].range[1] = 5.0f;
    // x carries the light's index, so the lists below can be compared as plain numbers.
    env.lights[i].position[0] = static_cast<float>(i);
  }
  env.lights[4].range[1] = 0.0f;
  env.finish();
  // The projectors are not real: give each light its flags only after the
  // pointers are taken, and build without forwarding (a null target).
  light_projector none{0, nullptr};
  for (int i = 0; i < 4; ++i) {
    set_flags(env.lights[i], flags[i][0], flags[i][1]);
    if (flags[i][0]) env.lights[i].projector = &none;
  }
  environment_state s{};
  environment_lights_build(env.e, s, false);
  auto positions = [&s](int list) {
    std::vector<float> out;
    for (uint32_t i = 0; i < s.local_counts[list]; ++i) out.push_back(s.local_lights[list][i]->world.m[3][0]);
    return out;
  };
  EXPECT_EQ(positions(2), (std::vector<float>{0, 1, 2, 3}));  // every visible local light
  EXPECT_EQ(positions(3), (std::vector<float>{1, 3}));        // flag A
  EXPECT_EQ(positions(0), (std::vector<float>{0, 1}));        // without flag B
  EXPECT_EQ(positions(1), (std::vector<float>{1}));           // without B, with A
  ASSERT_EQ(s.directional_count, 1u);
  EXPECT_EQ(s.directional_lights[0]->range[1], 0.0f);
  // Each state is seeded from its light's address, twice tempered.
  const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&env.lights[2]));
  EXPECT_EQ(s.local_lights[2][2]->sort_key, mt_temper(mt_temper(address)));
}

TEST_F(EnvironmentRecordTest, LightStatesHoldNothingOfWhatTheArenaHeldBefore) {
  lit_environment env(2);
  // One local and one global light, so both parts of the record block are looked at.
  env.lights[0].range[1] = 4.0f;
  env.finish();
  // Last frame's bytes where this frame's states will go.
  ngliListInit();
  void* old = render_list_alloc(4096, 16);
  ASSERT_NE(old, nullptr);
  // The arena is rewound after this, so the light block lands on these bytes and a field the build
  // leaves out shows as 0xAB.
  std::memset(old, 0xAB, 4096);
  ngliListInit();
  environment_state s{};
  environment_lights_build(env.e, s, false);
  ASSERT_EQ(s.local_counts[2], 1u);
  ASSERT_EQ(s.directional_count, 1u);
  const light_render_record* built[2] = {s.local_lights[2][0], s.directional_lights[0]};
  for (int i = 0; i < 2; ++i) {
    // Starts from zero and is built by the same call, so the comparison covers padding and tail
    // bytes too.
    alignas(16) light_render_record expected;
    std::memset(static_cast<void*>(&expected), 0, sizeof expected);
    expected.sort_key = light_sort_key(&env.lights[i]);
    light_record_build(expected, env.lights[i]);
    EXPECT_EQ(std::memcmp(built[i], &expected, sizeof expected), 0) << i;
  }
}

TEST_F(EnvironmentRecordTest, LightsOutsideTheViewAreSkippedButGlobalLightsNever) {
  // One plane: x >= 0.
  vector4 planes[view_plane_count] = {};
  planes[0] = vector4(1, 0, 0, 0);
  set_current_view_planes(planes);
  lit_environment env(4);
  // Distance plus range decides: -10 + 1 is out, 3 + 1 and -0.5 + 1 are in, and the third light
  // has range 0 and is not tested.
  const float xs[4] = {-10.0f, 3.0f, -10.0f, -0.5f};
  const float ranges[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    env.lights[i].position[0] = xs[i];
    env.lights[i].range[1] = ranges[i];
  }
  env.finish();
  environment_state s{};
  environment_lights_build(env.e, s, false);
  // The culled light's slot went to the next one.
  ASSERT_EQ(s.local_counts[2], 2u);
  EXPECT_EQ(s.local_lights[2][0]->world.m[3][0], 3.0f);
  EXPECT_EQ(s.local_lights[2][1]->world.m[3][0], -0.5f);
  // A culled light's slot is reused, yet two kept lights must not share one.
  EXPECT_NE(s.local_lights[2][0], s.local_lights[2][1]);
  // Range 0: global, however far outside.
  ASSERT_EQ(s.directional_count, 1u);
  EXPECT_EQ(s.directional_lights[0]->world.m[3][0], -10.0f);
}

TEST_F(EnvironmentRecordTest, TheSkyIsDrawnOnceWithTheCamerasRecord) {
  pack_writer w;
  environment_image_desc env;
  env.outdoors = "outdoors";
  w.add("global", 30, environment_image(env));
  outdoors_image_desc o;
  // Size 2, and direction (0, 3, 4) normalised to (0, 0.6, 0.8); at distance 100 that is 60 up and
  // 80 along z.
  o.body_intensity[0] = {2.0f};
  o.body_direction[0] = {0, 3, 4};
  w.add("outdoors", 46, outdoors_image(o));
  stream_in_pack(w);
  loaded_ = true;
  const auto* e = find_loaded<Environment>("global", 30);
  ASSERT_NE(e, nullptr);
  auto* out = static_cast<Outdoors*>(e->outdoors.target);
  ASSERT_NE(out, nullptr);
  nglMesh sun{};
  sun.sphere = {0, 0, 0, 1};
  // The mesh lookup answers null, so the mesh is linked by hand; the other bodies stay without one
  // and are skipped, which leaves a single add.
  out->mesh_blocks[0].mesh.target = &sun;
  const float distance = 100.0f;
  std::memcpy(out->mesh_blocks[0].plain40, &distance, sizeof distance);

  mesh_params_register();
  ASSERT_NE(nglListBeginScene(0), nullptr);
  const environment_state* record = environment_frame_record_get(e, true);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->daylight, nullptr);
  environment_global_forget();
  resource_context_scope scope(slot());  // the game's packs, as a frame sees them
  // With a null region the answer is the record already made this frame for the environment packed
  // as global.
  EXPECT_EQ(environment_record_for_draw(vector3d(0, 0, 0), nullptr), record);
  environment_render_sky();

  const auto& adds = ngl_current_frame().meshes;
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0].mesh, &sun);
  const vector4 camera = nglGetCurrentScene()->camera_position;
  EXPECT_FLOAT_EQ(adds[0].transform.m[3][1], camera.y + 60.0f);
  EXPECT_FLOAT_EQ(adds[0].transform.m[3][2], camera.z + 80.0f);
  EXPECT_EQ(adds[0].record.flags, 66u);
  EXPECT_FLOAT_EQ(adds[0].record.scale[0], 2.0f);
  EXPECT_EQ(adds[0].params[2 + mesh_param.lights], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)));
  // The mesh lives on this function's stack, so the link is cut before TearDown streams the pack
  // out.
  out->mesh_blocks[0].mesh.target = nullptr;
  environment_global_forget();
}

}  // namespace
