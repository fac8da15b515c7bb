/*
 * Puts the impostor crowd in a known state, runs a frame, a single step or a draw, and reads back
 * the records, the pooled peds, the segments' counts or the draw lists. The usual order is ready
 * to size the array, stand to pose records in it, then frame or fake_peds_draw. FakePeds resets
 * the shared globals around each test; FakePedsCity adds a road grid with spawn results,
 * FakePedsThreaded adds three workers to that, and FakePedsRender opens a render scene instead.
 * The game frame number is set by hand, because the promotion limit counts per game frame.
 */
#include "world/peds/crowd/fake_peds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ai/civilian/wander/wander_test_support.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/traffic/road/road_network.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/shaders/fake_peds_render_node.h"
#include "world/peds/crowd/ped_city_test_support.h"
#include "world/peds/crowd/ped_frame.h"
#include "world/peds/crowd/ped_job_types.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/crowd/ped_settings.h"
#include "world/peds/placement/ped_spawn_position_search.h"
#include "world/peds/crowd/scripted_ped_lists.h"
#include "world/peds/placement/viewer_spawn_placement.h"

namespace {

constexpr float frame_dt = 1.0f / 30.0f;
const vector3d ahead{0, 0, 1};

// A pooled ped out of play whose model has the given name.
class model_ped : public ai_test::ai_actor {
 public:
  // The core keeps the raw address of this object, so a ped must not move once built.
  explicit model_ped(const char* model) : ai_actor("ped"), model_name(model) {
    core->owner = this;
    core->alive = 1;
    core->add_inode(new ai_wander_inode());
  }
  const named_hash& get_model_name() const override { return model_name; }
  named_hash model_name;
};

// The spawn results are global and outlive a test, so they are emptied both before and after each
// one. Slots are overwritten first and the count of 0 is published last.
void clear_fake_results() {
  for (auto& r : g_ped_spawn_results[ped_spawn_pair_fake]) {
    for (auto& s : r.slots) s = sidewalk_link();
    r.publish(0);
  }
}

// The job callbacks of one frame: each batch's first record and count.
struct batch_note {
  // The record's address as the job payload carries it, in one 32-bit word; the batch test
  // compares it with the array's address cast the same way.
  uint32_t first;
  uint32_t count;
};
std::vector<batch_note> g_batches;
// Stands in for the real callback and still runs it, so the frame does its normal work. The vector
// it appends to has no lock: install it only where the batches run one after another on the test's
// thread.
void noting_job(jq_job* job) {
  g_batches.push_back({job->payload[0], job->payload[3]});
  fake_peds_job(job);
}

class FakePeds : public wander_test::fixture {
 protected:
  void SetUp() override {
    // The base fixture comes up first and goes down last, since the crowd's own state is set on
    // top of it. max_peds() hands back a reference, so its old value is kept here and written back
    // at the end.
    fixture::SetUp();
    fake_peds_restore_defaults();
    clear_fake_results();
    g_peds_enabled = 1;
    g_peds_in_play_count = 0;
    saved_max_peds = max_peds();
    max_peds() = 100;
  }
  void TearDown() override {
    fake_peds_restore_defaults();
    clear_fake_results();
    // The list holds handles of the peds, so it is emptied before the peds themselves are
    // destroyed.
    ped_lists().clear();
    peds.clear();
    g_peds_enabled = 0;
    g_peds_in_play_count = 0;
    max_peds() = saved_max_peds;
    fixture::TearDown();
  }
  // n records, every one initialised, none placed.
  void ready(int32_t n) {
    // The setting is made equal to the new capacity so that the next frame finds nothing to
    // resize, and ready_count is raised by hand to skip the start-up of five records a frame. The
    // fixed shade of 192 gives a known grey and a walking speed of 2 units a second. With n = 0
    // there is no array and the loop does nothing.
    g_fake_ped_settings.max_fake_peds = n;
    fake_peds_resize(n);
    g_fake_peds.ready_count = n;
    for (int32_t i = 0; i < n; ++i) g_fake_peds.records[i].shade = 192;
  }
  // The reference points into the array, so fetch it again after anything that resizes or frees
  // the records.
  fake_ped& record(int32_t i) { return g_fake_peds.records[i]; }
  // A steady impostor standing at `at`, facing `facing`, walking toward a
  // point 10 units ahead of it.
  void stand(fake_ped& r, const vector3d& at, const vector3d& facing, uint8_t kind,
             const sidewalk_link& link = sidewalk_link()) {
    // Shade, visible and view_bits are left as they were, so a test that depends on them sets them
    // itself. At shade 192 a frame's step is 2 / 30, about 0.07 units, so the target 10 units
    // ahead is not reached within a frame. The default link is invalid, which means there is no
    // further leg to walk.
    r.transform.set_from_facing_up(facing, vector3d(0, 1, 0), at);
    r.target = vector3d_add_scaled(at, facing, 10.0f);
    *r.link = link;
    r.alpha = 255;
    r.drawn_alpha = 255;
    r.fade_step = 0;
    r.kind = kind;
  }
  // Hero and camera share one point, so the camera's height also sets the crowd radius: a camera
  // at height 0 gives 300.
  void frame(const vector3d& camera, const vector3d& forward = ahead) {
    fake_peds_frame(frame_dt, camera, camera, forward);
  }
  // The handle goes on the list in the same order as the ped goes into peds, so an index into one
  // matches the other. Tests rely on this to say which ped a promotion should take.
  model_ped& add_ped(const char* model) {
    peds.push_back(std::make_unique<model_ped>(model));
    ped_lists().peds.push_back(peds.back()->handle);
    return *peds.back();
  }
  // Peds are added out of play, so a visible one is a ped that a promotion took.
  int visible_peds() const {
    int n = 0;
    for (const auto& p : peds) n += p->is_visible_now() ? 1 : 0;
    return n;
  }
  // Held by pointer, so that growth of the vector moves the pointers and leaves the peds where
  // their cores and handles expect them.
  std::vector<std::unique_ptr<model_ped>> peds;
  LONG saved_max_peds = 0;
};

// Between height 0 and 20 the radius blends from 300 to 750, and outside that range it is clamped.
// Height 10 is halfway: 300 + 0.5 * 450 = 525. With no impostors wanted the frame still works out
// the radius.
TEST_F(FakePeds, TheCrowdRadiusFollowsTheHerosHeight) {
  const struct {
    float height;
    float radius;
  } rows[] = {{-5.0f, 300.0f}, {0.0f, 300.0f}, {10.0f, 525.0f}, {20.0f, 750.0f}, {40.0f, 750.0f}};
  EXPECT_EQ(g_fake_ped_settings.radius, 500.0f) << "before the first frame";
  g_fake_ped_settings.max_fake_peds = 0;
  for (const auto& row : rows) {
    fake_peds_frame(frame_dt, vector3d(0, row.height, 0), vector3d(0, 0, 0), ahead);
    EXPECT_FLOAT_EQ(g_fake_ped_settings.radius, row.radius) << row.height;
  }
}

// Twelve is no multiple of five, so the third frame has only two records left to initialise and
// the fourth has none: 5, 10, 12, 12.
TEST_F(FakePeds, FiveRecordsAFrameAreInitialisedAndATextureStartsThemAgain) {
  g_fake_ped_settings.max_fake_peds = 12;
  const int32_t expected[] = {5, 10, 12, 12};
  for (int32_t want : expected) {
    frame(vector3d(0, 0, 0));
    EXPECT_EQ(g_fake_peds.ready_count, want);
  }
  EXPECT_EQ(g_fake_peds.capacity, 12);
  for (int32_t i = 0; i < 12; ++i) {
    EXPECT_GE(record(i).shade, 128);
    EXPECT_EQ(record(i).drawn_alpha, 255);
  }

  fake_peds_set_texture(fake_ped_view_front, 1, "PED2_FRONT_B", 6);
  EXPECT_EQ(g_fake_peds.ready_count, 0);
  EXPECT_STREQ(g_fake_peds.by_view[fake_ped_view_front][1].name.c_str(), "PED2_FRONT_B");
  EXPECT_STREQ(g_fake_peds.by_kind[1][fake_ped_view_front].name.c_str(), "PED2_FRONT_B");
  EXPECT_EQ(g_fake_peds.by_kind[1][fake_ped_view_front].frames, 6);
  // The two tables are indexed in opposite orders; the neighbouring picture of the same kind must
  // keep its default name.
  EXPECT_STREQ(g_fake_peds.by_kind[1][fake_ped_view_side].name.c_str(), "CH_PED2_SIDE_ANIM");
  frame(vector3d(0, 0, 0));
  EXPECT_EQ(g_fake_peds.ready_count, 5);

  // Kinds run from 0 to 2. A refused call must also leave ready_count alone, where an accepted one
  // would have set it back to 0.
  fake_peds_set_texture(fake_ped_view_top, 3, "NOWHERE", 2);
  EXPECT_EQ(g_fake_peds.ready_count, 5) << "a kind beyond 2 is refused";
}

// The rows sit on both sides of the batch size: 200 records make one full batch with no empty one
// after it, 201 make a batch of 200 and one of 1, and no records make no batch. Batch k starts at
// record 200 * k.
TEST_F(FakePeds, TheReadyRecordsGoInBatchesOfTwoHundred) {
  struct case_row {
    int32_t ready;
    std::vector<uint32_t> counts;
  };
  const case_row rows[] = {{0, {}}, {1, {1}}, {200, {200}}, {201, {200, 1}}, {400, {200, 200}}, {1000, {200, 200, 200, 200, 200}}};
  jq_callback saved = fake_ped_job_type.descriptor.callback;
  // The job type is shared by the whole program, so its callback has to be put back. Between the
  // swap and the restore there are only EXPECT checks, which carry on after a failure, so the
  // restore is reached.
  fake_ped_job_type.descriptor.callback = noting_job;
  for (const case_row& row : rows) {
    ready(row.ready);
    g_batches.clear();
    frame(vector3d(0, 0, 0));
    std::vector<uint32_t> counts;
    for (const batch_note& b : g_batches) counts.push_back(b.count);
    EXPECT_EQ(counts, row.counts) << row.ready;
    for (size_t k = 0; k < g_batches.size(); ++k)
      EXPECT_EQ(g_batches[k].first, reinterpret_cast<uint32_t>(g_fake_peds.records + 200 * k)) << row.ready;
  }
  fake_ped_job_type.descriptor.callback = saved;
}

TEST_F(FakePeds, AResizeWaitsOneFrameAfterADrawAndZeroFreesTheArray) {
  g_fake_ped_settings.max_fake_peds = 3;
  frame(vector3d(0, 0, 0));
  ASSERT_EQ(g_fake_peds.capacity, 3);
  stand(record(0), vector3d(0, 0, 100), vector3d(0, 0, -1), 0);
  record(0).visible = 1;
  record(0).view_bits = 2;
  fake_peds_draw();
  EXPECT_EQ(g_fake_peds.resize_hold, 1);

  g_fake_ped_settings.max_fake_peds = 6;
  // This frame uses up the hold the draw set and keeps the 3 records; the next one finds no hold
  // and resizes to 6.
  frame(vector3d(0, 0, 0));
  EXPECT_EQ(g_fake_peds.capacity, 3) << "the draw still held the old array";
  frame(vector3d(0, 0, 0));
  EXPECT_EQ(g_fake_peds.capacity, 6);

  jq_callback saved = fake_ped_job_type.descriptor.callback;
  fake_ped_job_type.descriptor.callback = noting_job;
  g_batches.clear();
  g_fake_ped_settings.max_fake_peds = 0;
  // No draw has run since the last resize, so nothing holds this one back: the array goes in the
  // same frame and no batch is opened for it.
  frame(vector3d(0, 0, 0));
  fake_ped_job_type.descriptor.callback = saved;
  EXPECT_EQ(g_fake_peds.records, nullptr);
  EXPECT_EQ(g_fake_peds.capacity, 0);
  EXPECT_TRUE(g_batches.empty());

  // More records than the address space holds: reported, and the crowd
  // stays off rather than failing again each frame.
  g_fake_ped_settings.max_fake_peds = 2000000000;
  // The transform alone is 64 bytes, so two billion records would need more than 128 billion
  // bytes, far beyond 32-bit addresses. Setting max_fake_peds to 0 is what keeps later frames from
  // trying again.
  frame(vector3d(0, 0, 0));
  EXPECT_EQ(g_fake_peds.records, nullptr);
  EXPECT_EQ(g_fake_ped_settings.max_fake_peds, 0);
}

TEST_F(FakePeds, ASegmentTakesItsSpawnRatePerTwentyUnitsShrunkNearTheCamera) {
  const struct {
    const char* what;
    vector3d a, b, camera;
    int32_t rate;
    int32_t capacity;
  } rows[] = {
      {"40 units far away", {0, 0, 0}, {40, 0, 0}, {20, 0, 500}, 5, 10},
      {"40 units, midpoint 30 away", {0, 0, 0}, {40, 0, 0}, {20, 0, 30}, 5, 1},
      {"40 units, midpoint at the minimum radius", {0, 0, 0}, {40, 0, 0}, {20, 0, 60}, 5, 10},
      {"a long street, capped", {0, 0, 0}, {6000, 0, 0}, {0, 0, 9000}, 5, 255},
      {"spawn rate 0", {0, 0, 0}, {40, 0, 0}, {20, 0, 500}, 0, 0},
  };
  // At rate 5, 40 units give 40 / 20 * 5 = 10. With the midpoint 30 away and a minimum radius of
  // 60 the factor is (30 / 60) cubed = 0.125, so 5 units remain and 1.25 is cut to 1. At exactly
  // 60 the factor is 1 and the answer is 10 again. The 6000-unit street would give 1500 and stops
  // at 255.
  for (const auto& row : rows) {
    g_fake_ped_settings.spawn_rate = row.rate;
    EXPECT_EQ(fake_ped_segment_capacity(row.a, row.b, row.camera), row.capacity) << row.what;
  }
}

// A 6 x 6 city with the far search's results around its middle.
class FakePedsCity : public FakePeds {
 protected:
  void SetUp() override {
    FakePeds::SetUp();
    desc.columns = desc.rows = 6;
    city = std::make_unique<ped_test_city>(desc);
    ASSERT_TRUE(city->ok);
    // The search and its direction ring keep state between calls, so both are reset before the
    // searches to give every test the same start. The searches run ahead of the first frame
    // because placements draw their spawn points from these results.
    ped_spawn_position_search_reset();
    spawn_direction_ring_reset();
    for (int i = 0; i < 12; ++i) search();
  }
  void TearDown() override {
    // The crowd is freed while the city still stands, because a placed record's link names a
    // segment of that city's road network. The base tear-down then finds no records left.
    fake_peds_free();
    city.reset();
    FakePeds::TearDown();
  }
  void search() {
    // The 60 is the minimum radius: the placement test checks that no new impostor appears closer
    // to the camera than this.
    ped_spawn_position_request r{camera, ahead, 500.0f, 60.0f, ped_spawn_pair_fake, 1};
    ped_spawn_position_search(r);
  }
  uint32_t segment_count() const { return g_road_network->segments.count; }
  road_grid_desc desc;
  std::unique_ptr<ped_test_city> city;
  const vector3d camera{300, 5, 300};
};

TEST_F(FakePedsCity, PlacementsStopAtFiftyAFrameAndKeepToTheirSegmentsCapacity) {
  ready(1000);
  int32_t placed_before = 0;
  for (int f = 0; f < 20; ++f) {
    // The frame consumes the present results and the search then refreshes them for the next
    // frame. The camera stays put for all twenty frames, so a segment's capacity is the same each
    // time it is checked.
    frame(camera);
    search();
    int32_t placed = 0;
    for (int32_t i = 0; i < 1000; ++i) {
      const fake_ped& r = record(i);
      if (r.alpha == 0) continue;
      ++placed;
      // A fade-in goes from 0 to 32 and on to 64 in the next frame, so alpha 32 with a step of +32
      // picks out records placed in this very frame. Older ones may have walked, and their
      // distance is not checked.
      if (r.alpha != 32 || r.fade_step != 32) continue;
      // Placed this frame.
      EXPECT_LT(r.kind, 3);
      EXPECT_TRUE(r.link->valid());
      // The distance is taken on the ground plane, leaving out the camera's height of 5.
      const float dx = r.transform.m[3][0] - camera.x, dz = r.transform.m[3][2] - camera.z;
      EXPECT_GE(dx * dx + dz * dz, 60.0f * 60.0f) << "never inside the minimum radius";
    }
    EXPECT_LE(placed - placed_before, 50) << "frame " << f;
    placed_before = placed;
    for (uint32_t s = 0; s < segment_count(); ++s) {
      const road_segment* seg = road_network_segment(s);
      vector3d a, b;
      ASSERT_TRUE(road_segment_points(seg, a, b));
      EXPECT_LE(seg->fake_ped_count, fake_ped_segment_capacity(a, b, camera)) << "segment " << s;
    }
  }
  EXPECT_GT(placed_before, 0);
}

TEST_F(FakePedsCity, ASegmentAtItsCapacityTakesNoImpostor) {
  // Capacity never exceeds 255, so a count of 255 makes every segment full whatever its length or
  // distance.
  for (uint32_t s = 0; s < segment_count(); ++s) road_network_segment(s)->fake_ped_count = 255;
  ready(200);
  frame(camera);
  for (int32_t i = 0; i < 200; ++i) EXPECT_EQ(record(i).alpha, 0) << i;
}

// Sixty peds face fifty impostors. The first frame promotes 40 and leaves 20 peds; a second pass
// with the same game frame number adds none; the next number starts a new count, and the 20
// remaining peds run out before the limit does.
TEST_F(FakePedsCity, PromotionsStopAtFortyAGameFrameAndAtTheMaximumOfPeds) {
  for (int i = 0; i < 60; ++i) add_ped("ch_pedm_01");
  const sidewalk_link leg = sidewalk_link::from_segment(road_grid_street(desc, true, 2, 3), 0);
  ASSERT_TRUE(leg.valid());
  ready(50);
  // Posing the impostors again sets alpha to 255 and the fade step to 0, so those already fading
  // out can ask for a promotion once more.
  auto stand_all_near = [&] {
    for (int32_t i = 0; i < 50; ++i)
      stand(record(i), vector3d(camera.x + 20.0f, 0.7f, camera.z + 0.5f * i), ahead, 0, leg);
  };
  entity_test::g_frame = 100;
  stand_all_near();
  frame(camera);
  EXPECT_EQ(visible_peds(), 40);
  for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(record(i).fade_step, -32) << "every impostor near the camera fades out";

  stand_all_near();
  frame(camera);
  EXPECT_EQ(visible_peds(), 40) << "the same game frame takes no more";

  entity_test::g_frame = 101;
  stand_all_near();
  frame(camera);
  EXPECT_EQ(visible_peds(), 60) << "a new frame takes the 20 left";

  for (auto& p : peds) ped_reset(p.get());
  // A new frame number makes sure the forty-a-frame limit is not what stops the promotions here:
  // only the in-play count, set equal to the maximum, can do so.
  entity_test::g_frame = 102;
  g_peds_in_play_count = max_peds();
  stand_all_near();
  frame(camera);
  EXPECT_EQ(visible_peds(), 0) << "none while max_peds peds are in play";
  for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(record(i).fade_step, -32);
}

// Sex is read from the model name's seventh character: "ch_pedf_01" has f there and is female,
// while "ffffffmf" has m and is not, despite its other letters. "ped" has no seventh character and
// counts as not female, so a male impostor may take it. The list is searched in order, and peds of
// the wrong sex are passed over.
TEST_F(FakePedsCity, AFemaleImpostorTakesOnlyAFemaleModelAndAMaleOnlyAnother) {
  const sidewalk_link leg = sidewalk_link::from_segment(road_grid_street(desc, true, 2, 3), 0);
  const struct {
    const char* what;
    uint8_t kind;
    std::vector<const char*> models;
    int promoted;  // index into models, -1 for none
  } rows[] = {
      {"female impostor, male peds only", 2, {"ch_pedm_01", "ch_pedm_02"}, -1},
      {"female impostor", 2, {"ch_pedm_01", "ch_pedf_01"}, 1},
      {"male impostor passes a female", 0, {"ch_pedf_01", "ch_pedm_01"}, 1},
      {"second male kind", 1, {"ch_pedf_01", "ped"}, 1},
      {"only the seventh character counts", 0, {"ffffffmf"}, 0},
      {"a seven-letter female name", 2, {"ffffffmf", "abcdeff"}, 1},
  };
  ready(1);
  int32_t frame_number = 200;
  for (const auto& row : rows) {
    ped_lists().clear();
    peds.clear();
    for (const char* m : row.models) add_ped(m);
    entity_test::g_frame = static_cast<uint32_t>(frame_number++);
    stand(record(0), vector3d(camera.x + 20.0f, 0.7f, camera.z), ahead, row.kind, leg);
    frame(camera);
    // Every ped in the row is checked, so a second promotion would show up too. With promoted at
    // -1 no index matches and all must stay hidden.
    for (size_t i = 0; i < peds.size(); ++i)
      EXPECT_EQ(peds[i]->is_visible_now(), static_cast<int>(i) == row.promoted) << row.what << ": " << row.models[i];
    EXPECT_EQ(record(0).fade_step, -32) << row.what << ": the impostor fades out either way";
  }
}

TEST_F(FakePedsCity, SwitchingThePedSystemOffClearsEveryImpostorInOneFrame) {
  ready(30);
  for (int f = 0; f < 5; ++f) {
    frame(camera);
    search();
  }
  int placed = 0;
  for (int32_t i = 0; i < 30; ++i) placed += record(i).alpha > 0 ? 1 : 0;
  ASSERT_GT(placed, 0);
  // Record 29 is made free but still carries a fade step, to show that switching off also resets
  // records whose alpha is already 0.
  record(29).alpha = 0;
  record(29).fade_step = 32;
  *record(29).link = sidewalk_link();
  g_peds_enabled = 0;
  frame(camera);
  for (int32_t i = 0; i < 30; ++i) {
    EXPECT_EQ(record(i).alpha, 0) << i;
    EXPECT_EQ(record(i).fade_step, 0) << i;
    EXPECT_FALSE(record(i).link->valid()) << i;
  }
}

// The rows lie on one line: speed = 3.92 - 0.01 * shade, so 128 walks 2.64 units a second and 255
// walks 1.37. With a dt of one second the distance covered is the speed, and it stays short of the
// target 10 units away.
TEST_F(FakePeds, BrighterImpostorsWalkSlower) {
  const struct {
    uint8_t shade;
    float per_second;
  } rows[] = {{128, 2.64f}, {192, 2.0f}, {255, 1.37f}};
  ready(1);
  for (const auto& row : rows) {
    fake_ped& r = record(0);
    stand(r, vector3d(0, 0, 0), vector3d(1, 0, 0), 0);
    r.shade = row.shade;
    fake_ped_move(r, 1.0f);
    EXPECT_NEAR(r.transform.m[3][0], row.per_second, 1e-5f) << int(row.shade);
    EXPECT_NEAR(r.transform.m[2][0], 1.0f, 1e-6f) << "it faces its target";
  }
}

TEST_F(FakePeds, AnImpostorThatArrivesWithoutALegFadesOut) {
  ready(1);
  fake_ped& r = record(0);
  stand(r, vector3d(0, 0, 0), vector3d(1, 0, 0), 0);
  // A frame's step is about 0.07 units, so the target 1.5 units off could not be reached by
  // walking. It counts as arrived all the same, and with an invalid link there is no next leg, so
  // it fades where it stands.
  r.target = vector3d(1.5f, 0, 0);
  fake_ped_move(r, frame_dt);
  EXPECT_EQ(r.fade_step, -32);
  EXPECT_EQ(r.transform.m[3][0], 0.0f) << "it stays where it arrived";
}

// The radius itself still belongs to the crowd. Record 1 walks toward the camera, but its step of
// about 0.07 units does not make up the half unit it is outside by. The first fade step is taken
// in the same frame: 255 - 32 = 223, for the drawn alpha as well.
TEST_F(FakePeds, AtTheCrowdRadiusAnImpostorStaysAndBeyondItFades) {
  ready(2);
  const float radius = 300.0f;  // the hero at height 0
  stand(record(0), vector3d(0, 0, radius), vector3d(0, 0, -1), 0);
  stand(record(1), vector3d(0, 0, radius + 0.5f), vector3d(0, 0, -1), 0);
  frame(vector3d(0, 0, 0));
  EXPECT_EQ(record(0).fade_step, 0);
  EXPECT_EQ(record(0).alpha, 255);
  EXPECT_EQ(record(1).fade_step, -32);
  EXPECT_EQ(record(1).alpha, 223);
  EXPECT_EQ(record(1).drawn_alpha, 223);
}

TEST_F(FakePeds, TheViewTestPicksThePicturesFacingTheCamera) {
  const struct {
    const char* what;
    vector3d at, facing;
    uint8_t visible;
    uint8_t bits;
  } rows[] = {
      {"facing the camera: front", {0, 0, 100}, {0, 0, -1}, 1, 2},
      {"walking across the view: side", {0, 0, 100}, {1, 0, 0}, 1, 1},
      {"seen from above: front and top", {0, -101, 100}, {0, 0, -1}, 1, 6},
      {"behind the camera", {0, 0, -100}, {0, 0, 1}, 0, 0},
      {"outside the 35 degree cone", {100, 0, 100}, {0, 0, -1}, 0, 0},
  };
  ready(1);
  for (const auto& row : rows) {
    stand(record(0), row.at, row.facing, 0);
    // No draw runs in this test to clear the marks, so each row clears them itself and reads only
    // what its own frame set.
    record(0).visible = 0;
    record(0).view_bits = 0;
    // The row below the camera lies about 45 degrees under the horizon, outside the 35 degree
    // cone, so the camera is turned straight at it. Front (2) and top (4) then both face the
    // camera, giving 6.
    const vector3d forward = row.at.y < 0 ? vector3d_unit(row.at) : ahead;
    frame(vector3d(0, 0, 0), forward);
    EXPECT_EQ(record(0).visible, row.visible) << row.what;
    EXPECT_EQ(record(0).view_bits, row.bits) << row.what;
  }
}

// Record 0 shows two pictures and so lands in two lists. Records 1 and 2 share kind and picture
// but differ in drawn alpha, 254 against 255, and so split into two bins with the opaque one
// first. The result is side, front opaque, front translucent, top. The grey of record 0 is 200 *
// 0.5 / 255.
TEST_F(FakePeds, TheDrawSortsByKindPictureAndOpacityAndClearsTheMarks) {
  ready(4);
  g_fake_ped_settings.tint = 0.5f;
  for (int32_t i = 0; i < 4; ++i) stand(record(i), vector3d(0, 0, 100), vector3d(0, 0, -1), 2);
  record(0).view_bits = 0b101;  // side and top
  record(1).view_bits = 0b010;
  record(1).drawn_alpha = 254;
  record(2).view_bits = 0b010;
  record(3).view_bits = 0b010;
  record(3).kind = 0;
  for (int32_t i = 0; i < 3; ++i) record(i).visible = 1;  // record 3 is out of view
  record(0).shade = 200;
  fake_peds_draw();
  const fake_ped_draw_list* lists = nullptr;
  const uint32_t n = fake_peds_last_draw(&lists);
  ASSERT_EQ(n, 4u) << "record 3 is out of view";
  EXPECT_EQ(lists[0].view, fake_ped_view_side);
  EXPECT_TRUE(lists[0].opaque);
  EXPECT_EQ(lists[0].count, 1u);
  EXPECT_STREQ(lists[0].texture->name.c_str(), "CH_PEDF_SIDE_ANIM");
  EXPECT_NEAR(lists[0].instances[0].grey, 100.0f / 255.0f, 1e-6f);
  EXPECT_EQ(lists[1].view, fake_ped_view_front);
  EXPECT_TRUE(lists[1].opaque) << "alpha 255 is opaque";
  EXPECT_EQ(lists[2].view, fake_ped_view_front);
  EXPECT_FALSE(lists[2].opaque) << "alpha 254 is translucent";
  EXPECT_NEAR(lists[2].instances[0].alpha, 254.0f / 255.0f, 1e-6f);
  EXPECT_EQ(lists[3].view, fake_ped_view_top);
  for (uint32_t k = 0; k < n; ++k) {
    EXPECT_EQ(lists[k].kind, 2) << k;
    EXPECT_EQ(lists[k].count, 1u) << k;
  }
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(record(i).view_bits, 0) << i;
    EXPECT_EQ(record(i).visible, 0) << i;
  }
  EXPECT_EQ(g_fake_peds.resize_hold, 1);

  // Nothing is drawn while the array waits for its resize.
  record(0).visible = 1;
  record(0).view_bits = 1;
  g_fake_peds.resize_hold = 0;
  // The setting now differs from the capacity of 4, so the draw skips its work. It must also leave
  // the hold at 0, or the resize it is waiting for would be put off by another frame.
  g_fake_ped_settings.max_fake_peds = 8;
  fake_peds_draw();
  EXPECT_EQ(fake_peds_last_draw(nullptr), 0u);
  EXPECT_EQ(g_fake_peds.resize_hold, 0);
}

// The draw's render nodes: one per kind, picture and bin that has records,
// opaque ones on the scene's opaque list; each 80-byte instance spans the
// picture's two rows of the record's transform (side: z and y, front: x and
// y, top: x and z) at half the sizes 1, 2, 1, centred 0.25 above the record.
class FakePedsRender : public FakePeds {
 protected:
  void SetUp() override {
    FakePeds::SetUp();
    // The arena and the scene's frame state are reset before the scene opens, so the scene's lists
    // hold nothing but what this test's draw adds. That is also what makes the cast in nodes
    // valid.
    ngl_frame_arena_reset();
    ngl_scene_frame_begin();
    scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
  }
  void TearDown() override {
    nglListEndScene();
    FakePeds::TearDown();
  }
  static std::vector<qn_fake_peds_render_node*> nodes(const ngl_node_list& list) {
    std::vector<qn_fake_peds_render_node*> out;
    for (nglRenderNode* n = list.head; n != nullptr; n = n->next) out.push_back(static_cast<qn_fake_peds_render_node*>(n));
    return out;
  }
  nglScene* scene = nullptr;
};

bool near4(const vector4& a, const vector4& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f &&
         std::fabs(a.w - b.w) < 1e-5f;
}
vector4 row4(const fake_ped& r, int i, float scale) {
  return vector4(r.transform.m[i][0] * scale, r.transform.m[i][1] * scale, r.transform.m[i][2] * scale,
                 r.transform.m[i][3] * scale);
}

TEST_F(FakePedsRender, EachBinBecomesANodeOfInstancesSpanningItsPicturesRows) {
  ready(3);
  g_fake_ped_settings.tint = 0.5f;
  // The facing has both an x and a z part, so the side and forward rows differ in both and an
  // instance built from the wrong row would not match.
  stand(record(0), vector3d(3, 1, 100), vector3d(0.6f, 0, -0.8f), 2);
  stand(record(1), vector3d(-4, 2, 90), vector3d(0, 0, -1), 1);
  stand(record(2), vector3d(0, 0, 80), vector3d(0, 0, -1), 0);
  record(0).view_bits = 0b101;  // side and top
  record(0).shade = 200;
  record(1).view_bits = 0b010;
  record(1).drawn_alpha = 254;
  record(2).view_bits = 0b111;  // out of view: nothing
  record(0).visible = record(1).visible = 1;
  fake_peds_draw();

  const std::vector<qn_fake_peds_render_node*> opaque = nodes(scene->opaque);
  const std::vector<qn_fake_peds_render_node*> blended = nodes(scene->transparent);
  ASSERT_EQ(opaque.size(), 2u);
  ASSERT_EQ(blended.size(), 1u);
  struct want {
    const fake_ped* r;
    int across, up;
    float half_across, half_up, grey, alpha;
  };
  const float g0 = 100.0f / 255.0f, g1 = 192.0f * 0.5f / 255.0f;
  const want opaque_want[] = {{&record(0), 2, 1, 0.5f, 1.0f, g0, 1.0f}, {&record(0), 0, 2, 0.5f, 0.5f, g0, 1.0f}};
  const want blended_want = {&record(1), 0, 1, 0.5f, 1.0f, g1, 254.0f / 255.0f};
  auto matches = [](const fake_ped_render_instance& in, const want& w) {
    const matrix4x4& t = w.r->transform;
    return near4(in.centre, vector4(t.m[3][0], t.m[3][1] + 0.25f, t.m[3][2], t.m[3][3])) &&
           near4(in.half_side, row4(*w.r, w.across, w.half_across)) && near4(in.half_up, row4(*w.r, w.up, w.half_up)) &&
           near4(in.colour, vector4(w.grey, w.grey, w.grey, w.alpha)) && in.frame == g_fake_peds.animation_frame;
  };
  // The order of nodes within the scene's list is not assumed: each expected instance must match
  // exactly one node, wherever it stands.
  for (const want& w : opaque_want) {
    int found = 0;
    for (const qn_fake_peds_render_node* n : opaque) {
      ASSERT_EQ(n->count, 1u);
      EXPECT_EQ(n->blend_mode, qn_fake_peds_render_node::blend_opaque);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(n->entries) % 16, 0u);
      found += matches(n->entries[0], w) ? 1 : 0;
    }
    EXPECT_EQ(found, 1) << "row " << w.across << " across";
  }
  ASSERT_EQ(blended[0]->count, 1u);
  EXPECT_EQ(blended[0]->blend_mode, qn_fake_peds_render_node::blend_alpha);
  EXPECT_TRUE(matches(blended[0]->entries[0], blended_want));
  EXPECT_EQ(blended[0]->frames, static_cast<uint32_t>(g_fake_peds.by_kind[1][fake_ped_view_front].frames));
}

TEST_F(FakePedsRender, AFullArenaDropsTheBinWithAReportAndTheFrameGoesOn) {
  ready(2);
  stand(record(0), vector3d(0, 0, 100), vector3d(0, 0, -1), 2);
  record(0).view_bits = 0b001;
  record(0).visible = 1;
  alignas(16) uint8_t block[64] = {};
  // The scene was opened from the usual arena; only the draw sees these 64 bytes. By the time the
  // 80-byte instance is asked for, 32 are left, so the request fails. The arena is set back before
  // the block goes out of scope.
  ngl_frame_arena_set(block, sizeof block);
  debug_capture capture;
  fake_peds_draw();
  ngl_frame_arena_set(nullptr, 0);
  EXPECT_TRUE(capture.contains("Render list allocation overflow. Reserved = 64 Requested = 80 Free = 32.\n"));
  EXPECT_EQ(scene->opaque.count, 0u);
  EXPECT_EQ(fake_peds_last_draw(nullptr), 1u) << "the list is still recorded";
  EXPECT_EQ(record(0).view_bits, 0);
  EXPECT_EQ(record(0).visible, 0);
}

// The batches on three workers: the placement and promotion limits hold
// across them and no ped is taken twice.
class FakePedsThreaded : public FakePedsCity {
 protected:
  void SetUp() override {
    FakePedsCity::SetUp();
    jobs_were = jobs_enabled;
    jobs_enabled = true;
    // The queue is initialised and sized, given its workers and told of the job type before any
    // frame can submit a batch. Tear-down goes the other way, and takes the type off while the
    // queue still runs.
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(8);
    jq_set_worker_count(3);
    fake_ped_job_type.register_type();
  }
  void TearDown() override {
    fake_ped_job_type.unregister_type();
    jq_stop();
    jq_shutdown();
    jobs_enabled = jobs_were;
    FakePedsCity::TearDown();
  }
  bool jobs_were = false;
};

TEST_F(FakePedsThreaded, TheLimitsHoldAcrossTheBatches) {
  ready(1000);
  frame(camera);
  int32_t placed = 0;
  for (int32_t i = 0; i < 1000; ++i) placed += record(i).alpha > 0 ? 1 : 0;
  EXPECT_GT(placed, 0);
  EXPECT_LE(placed, 50);

  for (int i = 0; i < 100; ++i) add_ped(i % 2 == 0 ? "ch_pedm_01" : "ch_pedf_01");
  const sidewalk_link leg = sidewalk_link::from_segment(road_grid_street(desc, true, 2, 3), 0);
  // One impostor in twenty stands near the camera: every batch promotes.
  for (int32_t i = 0; i < 1000; ++i) {
    // Of 1000 records, 50 stand near, ten in each of the five batches. By kind, 17 of them are
    // female and 33 male, with 50 peds of either sex to choose from, so the limit of 40 is what
    // ends the promotions, not a shortage of peds.
    const float away = i % 20 == 0 ? 20.0f : 150.0f;
    stand(record(i), vector3d(camera.x + away + 0.01f * i, 0.7f, camera.z), ahead, static_cast<uint8_t>(i % 3), leg);
  }
  entity_test::g_frame = 300;
  frame(camera);
  // Forty promotions counted and forty different peds visible: had two batches taken the same ped,
  // fewer would show.
  EXPECT_EQ(visible_peds(), 40);
  EXPECT_EQ(g_fake_peds.promotions.load(), 40);
}

// Placements racing for the same few segments: each segment's count is
// checked against its capacity and raised in one step, so it never passes
// the capacity and always equals the impostors standing on the segment.
TEST_F(FakePedsThreaded, TheSegmentsCountsMatchTheirImpostorsAcrossTheBatches) {
  g_fake_ped_settings.spawn_rate = 1;  // a few impostors a segment
  ready(1000);
  std::vector<int32_t> on_segment(segment_count());
  bool full = false;
  // Up to 50 placements a frame; the impostors are still fading in, so none
  // walks on to another segment.
  for (int f = 0; f < 5; ++f) {
    // After five frames a fade-in that started in the first has reached 5 * 32 = 160, still short
    // of 255.
    frame(camera);
    search();
    std::fill(on_segment.begin(), on_segment.end(), 0);
    for (int32_t i = 0; i < 1000; ++i)
      if (record(i).alpha > 0 && record(i).link->segment < segment_count()) ++on_segment[record(i).link->segment];
    for (uint32_t s = 0; s < segment_count(); ++s) {
      const road_segment* seg = road_network_segment(s);
      vector3d a, b;
      ASSERT_TRUE(road_segment_points(seg, a, b));
      const int32_t capacity = fake_ped_segment_capacity(a, b, camera);
      EXPECT_EQ(seg->fake_ped_count, on_segment[s]) << "frame " << f << ", segment " << s;
      EXPECT_LE(on_segment[s], capacity) << "frame " << f << ", segment " << s;
      // Segments with no capacity are left out, as they would count as full without any impostor
      // having been placed.
      full = full || (capacity > 0 && on_segment[s] == capacity);
    }
  }
  EXPECT_TRUE(full) << "some segment filled up, so tries met a full segment";
}

// The threaded frame gives the inline frame's crowd: the batches race for
// the frame's fifty tries, for the segments' room and for the forty
// promotions, and each record draws its spawn points; whichever thread runs
// which batch, the same records are placed at the same points, and the
// same impostors become the same peds.
TEST_F(FakePedsThreaded, TheBatchesGiveTheInlineFramesCrowd) {
  g_fake_ped_settings.spawn_rate = 1;  // the segments fill: tries meet full ones
  for (int i = 0; i < 100; ++i) add_ped(i % 2 == 0 ? "ch_pedm_01" : "ch_pedf_01");
  const sidewalk_link leg = sidewalk_link::from_segment(road_grid_street(desc, true, 2, 3), 0);
  struct record_state {
    uint8_t alpha;
    int8_t fade_step;
    uint8_t kind;
    uint32_t segment;
    float x, z;
    bool operator==(const record_state&) const = default;
  };
  struct crowd {
    std::vector<record_state> records;
    std::vector<bool> peds_in_play;
    std::vector<int32_t> segment_counts;
    bool operator==(const crowd&) const = default;
  };
  // Puts back what a run changes before starting the next: peds, segment counts, first result slot
  // and promotion count. Clearing promotion_frame lets frame 400 count as new again. No search
  // runs inside, so every run reads the spawn results the set-up left.
  auto play = [&](bool threaded) {
    jobs_enabled = threaded;
    for (auto& p : peds) ped_reset(p.get());
    for (uint32_t s = 0; s < segment_count(); ++s) road_network_segment(s)->fake_ped_count = 0;
    g_fake_peds.placement_slot = 0;
    g_fake_peds.promotions = 0;
    g_fake_peds.promotion_frame = 0;
    ready(1000);
    // One record in twenty stands near the camera, in every batch; the
    // rest are free and try placements.
    for (int32_t i = 0; i < 1000; i += 20)
      stand(record(i), vector3d(camera.x + 20.0f + 0.01f * i, 0.7f, camera.z), ahead, static_cast<uint8_t>(i % 3),
            leg);
    crowd c;
    for (int f = 0; f < 6; ++f) {
      entity_test::g_frame = 400 + f;
      frame(camera);
    }
    for (int32_t i = 0; i < 1000; ++i) {
      const fake_ped& r = record(i);
      c.records.push_back({r.alpha, r.fade_step, r.kind, r.link->segment, r.transform.m[3][0], r.transform.m[3][2]});
    }
    for (const auto& p : peds) c.peds_in_play.push_back(p->is_visible_now());
    for (uint32_t s = 0; s < segment_count(); ++s) c.segment_counts.push_back(road_network_segment(s)->fake_ped_count);
    return c;
  };
  const crowd inline_crowd = play(false);
  int32_t placed = 0;
  // Six steps of 32 reach 192, so even those placed in the first frame still have a positive step.
  // The impostors near the camera are fading out and are not counted.
  for (const record_state& r : inline_crowd.records) placed += r.alpha > 0 && r.fade_step > 0 ? 1 : 0;
  // Six frames of fifty tries on segments with room for far fewer.
  ASSERT_GT(placed, 0);
  // Six frames of fifty tries make 300, so fewer placements mean that some tries failed.
  ASSERT_LT(placed, 300);
  ASSERT_EQ(std::count(inline_crowd.peds_in_play.begin(), inline_crowd.peds_in_play.end(), true), 40)
      << "the first frame's forty promotions";
  // The comparison is exact, positions included, and looks at each ped and segment by index rather
  // than at totals. Thread timing varies from run to run, so it is repeated.
  for (int run = 0; run < 3; ++run) EXPECT_TRUE(play(true) == inline_crowd) << "threaded run " << run;
}

}  // namespace
