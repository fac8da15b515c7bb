/*
 * Checks the outdoor daylight, the per-frame caches and the sky path objects by building
 * serialised images in memory, streaming them in as packs and comparing the resulting fields. The
 * fixture installs a clock that reads two globals, so a test sets time and act by writing them,
 * and it empties the process-wide caches before and after each test. Evaluation tests mostly pass
 * time and act directly, while cache tests go through the shared records and count builds. The
 * threaded ones race requesters against each other or against resets. The last group places path
 * objects and reads back what a draw added to the frame.
 */
#include "render/materials/outdoors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/base/service_table.h"
#include "fixtures/city/world_data_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/environment_record.h"
#include "render/render_game_services.h"
#include "render/materials/nodes/cowbell_node.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/shaders/kinds/render_body_functions.h"
#include "render/world_data/world_data.h"
#include "resources/packs/pack_test_support.h"

namespace {

// Answers null to each lookup, so nothing here needs a real mesh; the submission test puts its own
// into the path objects.
void* no_mesh(uint32_t) { return nullptr; }

// Both globals are read at the moment of a call, so a test can move the clock between two
// requests. The fixture does not restore them: a test that changes one sets it back to zero at its
// end.
float g_seconds = 0.0f;
int32_t g_act = 0;

// The services are members, so they are installed before SetUp runs and stay until after TearDown
// has streamed the pack out.
class OutdoorsTest : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    install_world_data_resource_handlers();
    environment_frame_caches_reset();
    // The tints are process-wide and a black day light leaves them alone, so values from an
    // earlier test would linger without this.
    building_lod_day_tints[0] = building_lod_day_tints[1] = vector4(0, 0, 0, 0);
  }
  void TearDown() override {
    // Sky and environment entries are keyed by objects inside the pack, so they are dropped while
    // the pack is still loaded.
    environment_frame_caches_reset();
    // Some tests, such as the one filling the region cache, load no pack.
    if (loaded_) stream_out_packs();
    system_test::TearDown();
  }

  void load_pack(const pack_writer& w) {
    stream_in_pack(w);
    loaded_ = true;
  }
  const Outdoors* load(const outdoors_image_desc& d) {
    pack_writer w;
    w.add("outdoors", 46, outdoors_image(d));
    load_pack(w);
    // The result points into the loaded pack, so it holds only until TearDown streams the pack
    // out.
    return find_loaded<Outdoors>("outdoors", 46);
  }
  // Two Outdoors in one pack.
  std::pair<const Outdoors*, const Outdoors*> load_two(const outdoors_image_desc& a, const outdoors_image_desc& b) {
    pack_writer w;
    w.add("a", 46, outdoors_image(a));
    w.add("b", 46, outdoors_image(b));
    load_pack(w);
    return {find_loaded<Outdoors>("a", 46), find_loaded<Outdoors>("b", 46)};
  }

  // The daylight of one Outdoors at f in the act.
  environment_daylight evaluate(const outdoors_image_desc& d, float f, int32_t act) {
    environment_daylight out{};
    const Outdoors* o = load(d);
    // An expectation rather than an assertion, because gtest's ASSERT macros return without a
    // value and cannot stand in a function that returns one. On null the caller gets the zeroed
    // record.
    EXPECT_NE(o, nullptr);
    if (o != nullptr) outdoors_evaluate_at(*o, out, f, act);
    return out;
  }

  bool loaded_ = false;

  scoped_install<resource_renderer_services> renderer{resource_renderer, {.mesh_lookup = no_mesh}};
  scoped_install<render_game_services> clock{
      render_game, {.game_time = [] { return g_seconds; }, .current_act = [] { return g_act; }}};
};

void expect_vec(const vector4& v, float x, float y, float z, float w, float tol = 1e-6f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
  EXPECT_NEAR(v.w, w, tol);
}

TEST_F(OutdoorsTest, ActTablesTakeTheNearestLowerKeyOfTheDay) {
  outdoors_image_desc d;
  // Two keys of four floats: red from midnight, green from noon.
  d.acts[1].colour = {1, 0, 0, 0, 0, 1, 0, 0};
  const Outdoors* o = load(d);
  ASSERT_NE(o, nullptr);
  // The key is the day fraction times two, rounded down: 0.4999 gives key 0 and 0.99 gives key 1,
  // with no blending between them. 1.25 lies past the day and reads like 0.25, key 0.
  struct row {
    float f;
    float green;
  } rows[] = {{0.5f, 1.0f}, {0.4999f, 0.0f}, {0.0f, 0.0f}, {0.99f, 1.0f}, {1.25f, 0.0f}};
  for (const row& r : rows) {
    environment_daylight out;
    outdoors_evaluate_at(*o, out, r.f, 1);
    EXPECT_FLOAT_EQ(out.act_colour.y, r.green) << r.f;
    EXPECT_FLOAT_EQ(out.act_colour.x, 1.0f - r.green) << r.f;
  }
}

TEST_F(OutdoorsTest, ActColourIsScaledAndTheSkyColoursSquared) {
  outdoors_image_desc d;
  d.acts[0].colour = {0.1f, 0.2f, 0.3f, 0.4f};
  // The scale multiplies the colour, 0.1 x 2 = 0.2, and the 0.4 in w is dropped for 0.
  d.acts[0].scale = {2.0f};
  // Length 5, so it comes out as (0, 0.6, 0.8).
  d.acts[0].direction = {0, 3, 4};
  d.acts[0].colours[0] = {0.5f, 0.5f, 0.5f, 0.5f};
  d.acts[0].colours[1] = {9, 9, 9, 9};  // colours 2 and 3 are not read
  // Only x, y and z are squared: -0.3 loses its sign and becomes 0.09, while w stays 7.
  d.acts[0].colours[3] = {0.2f, -0.3f, 1.0f, 7.0f};
  d.sun_size = 0.75f;
  const environment_daylight out = evaluate(d, 0.3f, 0);
  expect_vec(out.act_colour, 0.2f, 0.4f, 0.6f, 0.0f);
  expect_vec(out.act_direction, 0.0f, 0.6f, 0.8f, 0.0f);
  expect_vec(out.act_colour1_squared, 0.25f, 0.25f, 0.25f, 0.5f);
  expect_vec(out.act_colour4_squared, 0.04f, 0.09f, 1.0f, 7.0f);
  EXPECT_FLOAT_EQ(out.sun_size, 0.75f);
}

TEST_F(OutdoorsTest, EmptyTablesGiveTheirDefaults) {
  outdoors_image_desc d;
  // Without keys the pair falls back to (5, 0), which shows up split: 5 in w of day_colour2 and 0
  // in w of day_direction2.
  d.empty_day_pair = true;
  const environment_daylight out = evaluate(d, 0.6f, 2);
  expect_vec(out.act_colour, 0, 0, 0, 0);
  expect_vec(out.act_direction, 0, 1, 0, 0);
  expect_vec(out.day_colour, 0, 0, 0, 0);
  expect_vec(out.day_direction, 0, -1, 0, 0);
  expect_vec(out.act_colour1_squared, 0, 0, 0, 1);
  expect_vec(out.act_colour4_squared, 0, 0, 0, 1);
  // The pair's default (5, 0).
  expect_vec(out.day_colour2, 0, 0, 0, 5);
  expect_vec(out.day_direction2, 0, 0, 0, 0);
  expect_vec(out.day_colour4, 0, 0, 0, 1);
  EXPECT_EQ(out.sky_words[0], 0u);
  EXPECT_EQ(out.sky_words[1], 0u);
}

TEST_F(OutdoorsTest, ZeroActDirectionStaysZero) {
  outdoors_image_desc d;
  // Normalising a zero vector would divide by zero. The expected result is zero itself, not the
  // (0, 1, 0) that an empty table gives.
  d.acts[0].direction = {0, 0, 0};
  const environment_daylight out = evaluate(d, 0.1f, 0);
  expect_vec(out.act_direction, 0, 0, 0, 0);
}

TEST_F(OutdoorsTest, DayCurvesAreSampledAndTheDayDirectionNormalised) {
  outdoors_image_desc d;
  // Black at midnight and (1, 0.5, 0.25) at noon: a quarter day gives half of that, times the
  // intensity 2. The 9 in w does not reach the result.
  d.body_colour[1] = {0, 0, 0, 0, 1, 0.5f, 0.25f, 9};
  d.body_intensity[1] = {2, 2};
  // Halfway between the keys lies (0.5, -0.5, 0), of length 0.7071, hence the 0.7071 in x and y
  // after normalising.
  d.body_direction[1] = {0, -1, 0, 1, 0, 0};
  d.day_curves[0] = {0, 0, 0, 0, 4, 8, 12, 0};  // day colour 2
  d.day_curves[3] = {1, 1, 1, 5, 1, 1, 1, 5};   // day colour 4
  // Two keys of two values, (2, 3) and (4, 5). Their midpoint (3, 4) fills w of day_colour2 and of
  // day_direction2.
  d.day_pair = {2, 3, 4, 5};
  const Outdoors* o = load(d);
  ASSERT_NE(o, nullptr);
  environment_daylight out;
  outdoors_evaluate_at(*o, out, 0.25f, 0);
  // Halfway between the two keys.
  expect_vec(out.day_colour, 1.0f, 0.5f, 0.25f, 0.0f);
  expect_vec(out.day_direction, 0.70710677f, -0.70710677f, 0.0f, 0.0f);
  expect_vec(out.day_colour2, 2.0f, 4.0f, 6.0f, 3.0f);
  expect_vec(out.day_colour4, 1, 1, 1, 1);
  EXPECT_FLOAT_EQ(out.day_direction2.w, 4.0f);
  vector4 dir;
  EXPECT_EQ(&outdoors_day_direction(*o, dir, 0.25f), &dir);
  expect_vec(dir, 0.70710677f, -0.70710677f, 0.0f, 0.0f);
}

TEST_F(OutdoorsTest, EmptyDayLightCurvesCopyTheActColourAndPublishTheDayTints) {
  outdoors_image_desc d;
  d.acts[0].colour = {0.25f, 0.5f, 0.75f, 1};
  d.day_pair = {6, 7};
  // The second Outdoors keeps its default black colours; evaluating it after the lit one shows
  // whether the tints survive.
  auto [o, dark] = load_two(d, outdoors_image_desc{});
  ASSERT_NE(o, nullptr);
  ASSERT_NE(dark, nullptr);
  environment_daylight out;
  outdoors_evaluate_at(*o, out, 0.5f, 0);
  expect_vec(out.day_colour3, 0.25f, 0.5f, 0.75f, 1.0f);
  expect_vec(out.day_direction2, 0.25f, 0.5f, 0.75f, 7.0f);
  // The tints take field 7 as it was before the pair's value.
  expect_vec(building_lod_day_tints[0], 0.25f, 0.5f, 0.75f, 1.0f);
  expect_vec(building_lod_day_tints[1], 0.25f, 0.5f, 0.75f, 1.0f);

  // A black day-light colour leaves the tints as they were.
  outdoors_evaluate_at(*dark, out, 0.5f, 0);
  expect_vec(building_lod_day_tints[0], 0.25f, 0.5f, 0.75f, 1.0f);
}

TEST_F(OutdoorsTest, ActsOutsideTheStoryAreClampedAndReported) {
  outdoors_image_desc d;
  // Red marks act 0 and blue act 2, so the colour tells which end an act was clamped to: -1 to
  // red, 3 and 1000 to blue.
  d.acts[0].colour = {1, 0, 0, 0};
  d.acts[2].colour = {0, 0, 1, 0};
  const Outdoors* o = load(d);
  ASSERT_NE(o, nullptr);
  struct row {
    int32_t act;
    float red, blue;
    bool reported;
  } rows[] = {{-1, 1, 0, true}, {0, 1, 0, false}, {2, 0, 1, false}, {3, 0, 1, true}, {1000, 0, 1, true}};
  for (const row& r : rows) {
    // A fresh capture for each row keeps the report of one act from counting for the next.
    debug_capture capture;
    environment_daylight out;
    outdoors_evaluate_at(*o, out, 0.5f, r.act);
    EXPECT_FLOAT_EQ(out.act_colour.x, r.red) << r.act;
    EXPECT_FLOAT_EQ(out.act_colour.z, r.blue) << r.act;
    EXPECT_EQ(capture.count() != 0, r.reported) << r.act;
  }
}

TEST_F(OutdoorsTest, TheCurrentTimeAndActComeFromTheMissionClock) {
  outdoors_image_desc d;
  d.acts[2].colour = {0, 0, 0, 0, 0, 1, 0, 0};
  const Outdoors* o = load(d);
  ASSERT_NE(o, nullptr);
  // 12 x 3600 / 3600 / 24 = 0.5, exactly where the second, green key begins.
  g_seconds = 12.0f * 3600.0f;
  g_act = 2;
  EXPECT_FLOAT_EQ(outdoors_day_fraction(), 0.5f);
  environment_daylight out;
  outdoors_evaluate(*o, out);
  EXPECT_FLOAT_EQ(out.act_colour.y, 1.0f);
  g_seconds = 0.0f;
  g_act = 0;
}

TEST_F(OutdoorsTest, EachOutdoorsIsEvaluatedOncePerFrame) {
  outdoors_image_desc d;
  // Black from midnight, green from noon: the colour reveals the time at which a record was
  // evaluated.
  d.acts[0].colour = {0, 0, 0, 0, 0, 1, 0, 0};
  auto [o, other] = load_two(d, d);
  ASSERT_NE(o, nullptr);
  ASSERT_NE(other, nullptr);
  g_seconds = 0.0f;
  const environment_daylight* first = outdoors_daylight_get(o);
  g_seconds = 12.0f * 3600.0f;  // a later request this frame does not re-evaluate
  EXPECT_EQ(outdoors_daylight_get(o), first);
  EXPECT_FLOAT_EQ(first->act_colour.y, 0.0f);
  EXPECT_NE(outdoors_daylight_get(other), first);
  EXPECT_EQ(environment_cache_build_count(cache_sky), 2u);
  EXPECT_EQ(outdoors_daylight_get(nullptr), nullptr);

  environment_frame_caches_reset();
  EXPECT_EQ(environment_cache_entry_count(cache_sky), 0u);
  // The clock still stands at noon, so the new evaluation takes the second key.
  EXPECT_FLOAT_EQ(outdoors_daylight_get(o)->act_colour.y, 1.0f);
  // One and not three, because the reset clears the build count along with the entries.
  EXPECT_EQ(environment_cache_build_count(cache_sky), 1u);
  g_seconds = 0.0f;
}

// Hands the key back as its own record, so a result can be matched to its key by address. The
// pointer is for comparing, not for reading through.
environment_state* record_of_key(const void* key) {
  return reinterpret_cast<environment_state*>(const_cast<void*>(key));
}

TEST_F(OutdoorsTest, AFrameWithMoreKeysThanTheCacheHoldsStillBuildsEachOnce) {
  // 45 bytes whose addresses serve as distinct keys; their contents do not matter. The last five
  // go past the capacity of 40.
  static uint8_t keys[environment_cache_capacity + 5];
  for (auto& k : keys) EXPECT_EQ(environment_region_cache_get(&k, record_of_key), record_of_key(&k));
  EXPECT_EQ(environment_cache_entry_count(cache_region), environment_cache_capacity + 5);
  // Asking again, before and past the capacity, finds the entries built.
  EXPECT_EQ(environment_region_cache_get(&keys[3], record_of_key), record_of_key(&keys[3]));
  EXPECT_EQ(environment_region_cache_get(&keys[environment_cache_capacity + 2], record_of_key),
            record_of_key(&keys[environment_cache_capacity + 2]));
  // Still 45 after 47 requests: the two repeats built nothing.
  EXPECT_EQ(environment_cache_build_count(cache_region), environment_cache_capacity + 5);
  environment_frame_caches_reset();
  EXPECT_EQ(environment_cache_entry_count(cache_region), 0u);
}

TEST_F(OutdoorsTest, EnvironmentRecordsTakeTheirSkyFromTheOutdoors) {
  pack_writer w;
  environment_image_desc env;
  // The environment refers to its Outdoors by name, so both images go into one pack and the link
  // is checked before the record is requested.
  env.outdoors = "outdoors";
  w.add("global", 30, environment_image(env));
  outdoors_image_desc d;
  d.acts[0].colours[0] = {0.5f, 0.5f, 0.5f, 0.5f};
  w.add("outdoors", 46, outdoors_image(d));
  load_pack(w);
  const auto* e = find_loaded<Environment>("global", 30);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->outdoors.target, nullptr);
  environment_state* r = environment_frame_record_get(e, true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(environment_frame_record_get(e, true), r);
  // The act's first colour, 0.5 squared with w kept, has come through the daylight record into the
  // sky colours.
  expect_vec(r->sky.colours[0], 0.25f, 0.25f, 0.25f, 0.5f);
  EXPECT_EQ(environment_cache_build_count(cache_environment), 1u);
  EXPECT_EQ(environment_cache_build_count(cache_sky), 1u);
  EXPECT_EQ(environment_frame_record_get(nullptr, true), &environment_neutral_record());
}

// The Outdoors of the threaded tests, and whether a record handed out is
// its whole evaluation.
outdoors_image_desc threaded_outdoors() {
  outdoors_image_desc d;
  d.acts[0].colour = {0.1f, 0.2f, 0.3f, 0};
  d.sun_size = 2.5f;
  return d;
}
// Looks at one plain field and one that comes from the act tables, compared exactly, to expose a
// record handed out before its evaluation had finished.
bool evaluated(const environment_daylight* r) {
  return r != nullptr && r->sun_size == 2.5f && r->act_colour.z == 0.3f;
}

// Requesters on several threads while the frame's caches are emptied
// between rounds: every requester gets a record that is fully evaluated
// (the ready flag), each Outdoors is evaluated once per round, and the
// reset's lock order never deadlocks with the requests.
TEST_F(OutdoorsTest, ConcurrentRequestsGetOneReadyRecordPerFrame) {
  auto [a, b] = load_two(threaded_outdoors(), threaded_outdoors());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int round = 0; round < 50; ++round) {
    // Done while no requester thread exists, so each round starts with empty caches and a build
    // count of zero.
    environment_frame_caches_reset();
    std::atomic<int> bad{0};
    // Holds the threads back until all four are started, so that their first requests are likely
    // to collide.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        for (int k = 0; k < 20; ++k) {
          // Threads 0 and 2 start on a, 1 and 3 on b, and each alternates. That makes 80 requests
          // a round for only two builds.
          const environment_daylight* r = outdoors_daylight_get((t + k) % 2 == 0 ? a : b);
          // Failures are counted here and checked on the main thread after the join.
          if (!evaluated(r)) bad.fetch_add(1);
        }
      });
    go.store(true);
    // The threads hold references to this round's locals, so they must end before the round does.
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0) << round;
    EXPECT_EQ(environment_cache_build_count(cache_sky), 2u) << round;
  }
}

// The reset takes the three locks in its fixed order while requesters on
// other threads take them one at a time: it never deadlocks with them, and
// every record a requester gets is a ready one.
TEST_F(OutdoorsTest, ResetsDuringRequestsNeverDeadlockOrHandOutUnreadyRecords) {
  auto [a, b] = load_two(threaded_outdoors(), threaded_outdoors());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::atomic<int> bad{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; !stop.load(); ++k) {
        const environment_daylight* r = outdoors_daylight_get((t + k) % 2 == 0 ? a : b);
        // Only the sun size: a reset may let the next frame's evaluation
        // rewrite the other fields under a reader of this one.
        if (r == nullptr || r->sun_size != 2.5f) bad.fetch_add(1);
        // Touches a second cache with its own lock, so the resets contend with requesters on the
        // region lock as well as the sky lock. The answer is not needed.
        environment_region_cache_get(r, record_of_key);
      }
    });
  // Runs on the main thread, as the reset demands, while the three requesters keep going; they are
  // stopped only afterwards.
  for (int i = 0; i < 2000; ++i) environment_frame_caches_reset();
  stop.store(true);
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  // Zero, one or two entries, depending on what the threads still requested after the last reset.
  EXPECT_LE(environment_cache_entry_count(cache_sky), 2u);
}

// ---- sky path objects ----

sky_path_desc straight_path() {
  sky_path_desc p;
  p.period = 1.0f;
  // Doubles the path's offsets: the key (1, 0, 0) moves the object by 2 along x.
  p.path_scale = 2.0f;
  p.lead_time = 3600.0f;
  p.lower[0] = -10;
  p.lower[1] = 0;
  p.lower[2] = -10;
  p.upper[0] = 10;
  p.upper[1] = 5;
  p.upper[2] = 10;
  // A square loop in x-z.
  p.points = {1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, -1};
  return p;
}

TEST_F(OutdoorsTest, SkyPathObjectsAreAnchoredInTheirBoxAndFaceAlongThePath) {
  outdoors_image_desc d;
  d.sky_paths = {straight_path()};
  const Outdoors* o = load(d);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->mesh_records.count, 1u);
  const sky_path_object& s = *o->mesh_records.data[0];
  EXPECT_FLOAT_EQ(s.path_scale, 2.0f);
  // The anchor is the camera clamped to the box on each axis: (500, -40, -900) gives (10, 0, -10).
  // The path then adds 2 in x, which puts the object at (12, 0, -10).
  struct row {
    vector4 camera;
    vector3d anchor;
  } rows[] = {{{1, 2, 3, 1}, {1, 2, 3}},                 // inside: follows the camera
              {{500, -40, -900, 1}, {10, 0, -10}},      // far outside: the nearest corner
              {{10, 5, 10, 1}, {10, 5, 10}}};           // on the corner
  for (const row& r : rows) {
    matrix4x4 m;
    ASSERT_TRUE(sky_path_object_place(s, 0.0f, r.camera, m));
    // At f = 0 the path stands on its first key.
    EXPECT_NEAR(m.m[3][0], r.anchor.x + 2.0f, 1e-5f);
    EXPECT_NEAR(m.m[3][1], r.anchor.y, 1e-5f);
    EXPECT_NEAR(m.m[3][2], r.anchor.z, 1e-5f);
    // The position row ends in 0 like the three axis rows, not in the 1 of a usual affine matrix.
    EXPECT_EQ(m.m[3][3], 0.0f);
    // An orthonormal frame with Y up (the path is level).
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-5f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m.m[i][3], 0.0f);
      const float len = m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2];
      EXPECT_NEAR(len, 1.0f, 1e-5f);
    }
  }
}

TEST_F(OutdoorsTest, SkyPathObjectsWithoutAMoveOrAPeriodAreNotPlaced) {
  sky_path_desc equal = straight_path();
  // Equal keys leave the object in the same place after its lead time, so there is no direction to
  // face.
  equal.points = {3, 4, 5, 3, 4, 5, 3, 4, 5};
  sky_path_desc no_period = straight_path();
  no_period.period = 0.0f;
  sky_path_desc negative = straight_path();
  negative.period = -1.0f;
  sky_path_desc no_lead = straight_path();
  // With no lead the two positions compared are the same one, although the path itself moves.
  no_lead.lead_time = 0.0f;
  outdoors_image_desc d;
  d.sky_paths = {equal, no_period, negative, no_lead};
  const Outdoors* o = load(d);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->mesh_records.count, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    matrix4x4 m;
    EXPECT_FALSE(sky_path_object_place(*o->mesh_records.data[i], 0.3f, vector4(0, 0, 0, 1), m)) << i;
  }
}

TEST_F(OutdoorsTest, AVerticalSkyPathTakesTheZAxisAsItsReference) {
  sky_path_desc up = straight_path();
  // Runs straight up y to 20 and back. An up reference along y would be parallel to the path and
  // give a zero cross product.
  up.points = {0, 0, 0, 0, 10, 0, 0, 20, 0, 0, 10, 0};
  outdoors_image_desc d;
  d.sky_paths = {up};
  const Outdoors* o = load(d);
  ASSERT_NE(o, nullptr);
  matrix4x4 m;
  // At f = 0.125 the object climbs from key 0 towards key 1 and looks back
  // down the path: Z straight along y.
  ASSERT_TRUE(sky_path_object_place(*o->mesh_records.data[0], 0.125f, vector4(0, 0, 0, 1), m));
  EXPECT_NEAR(std::fabs(m.m[2][1]), 1.0f, 1e-5f);
  for (int i = 0; i < 3; ++i) {
    // Normalising a zero cross product would produce NaN, which this catches.
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(m.m[i][c]));
    const float len = m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2];
    EXPECT_NEAR(len, 1.0f, 1e-5f) << i;
  }
  // Y is the z axis with the path's component taken out.
  EXPECT_NEAR(std::fabs(m.m[1][2]), 1.0f, 1e-5f);
}

TEST_F(OutdoorsTest, SkyPathObjectsAreSubmittedWithTheirPlacementRecordAndSeed) {
  sky_path_desc moving = straight_path();
  sky_path_desc still = straight_path();
  still.points = {1, 1, 1, 1, 1, 1};
  // Arrives as the x, y and z scale of the submitted record, whose fourth scale is 0.
  moving.value = 0.5f;
  outdoors_image_desc d;
  d.sky_paths = {moving, still};
  const Outdoors* o = load(d);
  ASSERT_NE(o, nullptr);
  // The parameter slots have to be registered before the draw, as the checks below find the lights
  // and seed words through them.
  mesh_params_register();
  ngl_reset_frame();
  // The draw adds to the current scene, so one must be open.
  ASSERT_NE(nglListBeginScene(0), nullptr);
  nglSetSceneName("sky");
  nglMesh mesh{};
  mesh.sphere = {0, 0, 0, 1};
  // Both objects get the mesh, so the missing second submission is due to its equal keys and not
  // to a missing mesh.
  for (uint32_t i = 0; i < 2; ++i) o->mesh_records.data[i]->mesh.target = &mesh;
  alignas(16) static environment_state record{};
  const vector4 camera(1, 2, 3, 1);
  for (uint32_t i = 0; i < 2; ++i) sky_path_object_draw(*o->mesh_records.data[i], 0.0f, camera, 0.0f, &record);

  const auto& adds = ngl_current_frame().meshes;
  ASSERT_EQ(adds.size(), 1u);  // equal keys submit nothing
  const ngl_mesh_add& add = adds[0];
  EXPECT_EQ(add.mesh, &mesh);
  matrix4x4 expected;
  ASSERT_TRUE(sky_path_object_place(*o->mesh_records.data[0], 0.0f, camera, expected));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(add.transform.m[r][c], expected.m[r][c]) << r << c;
  ASSERT_TRUE(add.has_record);
  EXPECT_EQ(add.record.flags, 66u);
  EXPECT_EQ(add.record.scale[0], 0.5f);
  EXPECT_EQ(add.record.scale[1], 0.5f);
  EXPECT_EQ(add.record.scale[2], 0.5f);
  EXPECT_EQ(add.record.scale[3], 0.0f);
  // The slots start two words into the parameters, so the seed word sits at 2 + its slot.
  ASSERT_GE(add.params.size(), 2u + mesh_param.seed + 1);
  // The parameter word is 32 bits wide, so the record's address is compared by its low half on a
  // 64-bit build.
  EXPECT_EQ(add.params[2 + mesh_param.lights], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&record)));
  // The seed comes from the object's own address, tempered and then advanced one step, so two
  // objects of the same mesh can differ.
  uint32_t seed = mt_temper(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(o->mesh_records.data[0])));
  EXPECT_EQ(add.params[2 + mesh_param.seed], cowbell_lcg_next(seed));
  // The mesh is a local of this test while the path objects live on in the pack, so the pointers
  // are cleared before it goes.
  for (uint32_t i = 0; i < 2; ++i) o->mesh_records.data[i]->mesh.target = nullptr;
  ngl_reset_frame();
}

}  // namespace
