#include "world/effects/trails/ise_spline_emitter.h"

#include <gtest/gtest.h>

#include <new>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/effects/ise_library_writer.h"
#include "world/effects/ise_component.h"
#include "world/effects/ise_library.h"
#include "world/effects/ise_manager.h"
#include "world/effects/ise_test_effects.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Answers the part and owner queries with fixed values and logs them.
class placing_listener : public ise_test::sound_listener {
 public:
  vector3d part{1.0f, 2.0f, 3.0f};
  vector3d other_part{1.0f, 2.0f, 3.0f};
  matrix4x4 owner;
  std::vector<std::string> calls;
  placing_listener() { owner.set_identity(); }
  void get_member_position(vector3d& out, uint32_t member) override {
    calls.push_back("position");
    out = member == h("tip") ? other_part : part;
  }
  void get_member_po(matrix4x4& out, uint32_t) override {
    calls.push_back("member matrix");
    out.set_identity();
  }
  void get_owner_po(matrix4x4& out) override {
    calls.push_back("owner matrix");
    out = owner;
  }
};

// A record as loaded: the configuration set, the rest as its post-load
// step leaves it.
template <class E>
E* record(uint32_t segments, uint32_t subdivisions) {
  auto* e = new E();
  std::memset(reinterpret_cast<uint8_t*>(e) + 4, 0, sizeof(E) - 4);
  e->segments = segments;
  e->subdivisions = subdivisions;
  e->post_unmash();
  return e;
}

// The clone a trail makes: lifetime first, then the listener.
template <class E>
E* live(const E* def, float lifetime, Ise::Listener* listener) {
  auto* e = static_cast<E*>(def->Clone());
  e->SetLifetime(lifetime);
  e->SetListener(listener);
  return e;
}

TEST(SplineFitter, EachCubicContinuesThePreviousAndMeetsTheLastTwoSamples) {
  Ise::SplineFitter f{};
  f.Add(0.0f);
  f.Add(4.0f);
  const float* c = f.Newest();
  // 0 - s^2 + s^3: 0 at s = 1, 4 at s = 2.
  EXPECT_EQ(bits(c[0]), bits(0.0f));
  EXPECT_EQ(bits(c[1]), bits(0.0f));
  EXPECT_EQ(bits(c[2]), bits(-1.0f));
  EXPECT_EQ(bits(c[3]), bits(1.0f));
  EXPECT_EQ(f.count, 2u);
  struct row {
    std::vector<float> samples;
  } rows[] = {{{0.0f, 4.0f, 1.0f}}, {{2.0f, -1.0f, 3.5f, 3.5f}}, {{1.0f, 1.0f, 1.0f, 8.0f, -2.0f}}};
  for (const row& r : rows) {
    Ise::SplineFitter g{};
    for (size_t i = 0; i < r.samples.size(); ++i) {
      float prev[4] = {0, 0, 0, 0};
      if (g.count > 0) std::memcpy(prev, g.Newest(), sizeof prev);
      g.Add(r.samples[i]);
      if (i == 0) continue;
      const float* n = g.Newest();
      auto at = [&](double s) { return ((n[3] * s + n[2]) * s + n[1]) * s + n[0]; };
      EXPECT_EQ(n[0], static_cast<float>(static_cast<double>(prev[0]) + prev[1] + prev[2] + prev[3]));
      EXPECT_EQ(n[1], static_cast<float>(3.0 * prev[3] + 2.0 * prev[2] + prev[1]));
      EXPECT_NEAR(at(1.0), r.samples[i - 1], 1e-5);
      EXPECT_NEAR(at(2.0), r.samples[i], 1e-5);
    }
  }
}

// The first sample fills the ring with the constant and places the times; a
// second one at the same time, or within 1e-8 s, changes nothing.
// A library places its records on 4-byte boundaries: a definition that lies
// 4 off an 8-byte boundary keeps no lock of its own, and its live copy's lock
// is aligned and works.
TEST(SplineEmitter, ADefinitionOffAnEightByteBoundaryLeavesTheLockToItsLiveCopy) {
  static_assert(alignof(Ise::SplinePointEmitter) == 4);
  alignas(8) static uint8_t room[sizeof(Ise::SplinePointEmitter) + 8];
  auto* def = new (room + 4) Ise::SplinePointEmitter();
  std::memset(reinterpret_cast<uint8_t*>(def) + 4, 0xEE, sizeof(Ise::SplinePointEmitter) - 4);  // stale bytes
  def->segments = 8;
  def->subdivisions = 4;
  std::memset(&def->channels, 0, sizeof def->channels);
  def->post_unmash();
  ASSERT_EQ(reinterpret_cast<uintptr_t>(def) % 8, 4u);
  EXPECT_EQ(def->lock, nullptr);
  def->Lock();  // nothing to take
  def->Unlock();
  placing_listener l;
  auto* e = live(def, 2.0f, &l);
  ASSERT_NE(e->lock, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&e->lock->owner) % 8, 0u);
  e->Lock();
  e->Lock();
  EXPECT_EQ(e->lock->owner, static_cast<uint64_t>(recursive_lock_thread_id()));
  EXPECT_EQ(e->lock->count, 2u);
  e->Unlock();
  e->Unlock();
  EXPECT_EQ(e->lock->owner, 0u);
  delete e;
  def->~SplinePointEmitter();
}

TEST(SplineEmitter, TheFirstSampleFillsTheRingAndARepeatedTimeIsIgnored) {
  auto* def = record<Ise::SplinePointEmitter>(8, 4);
  placing_listener l;
  auto* e = live(def, 2.0f, &l);
  EXPECT_EQ(e->spacing, 0.25f);
  e->PushSample(0, 5.0f, 1.0f);
  const Ise::SplineChannel& ch = e->channels.data[0];
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(ch.ring.data[i].c[0], 5.0f);
    EXPECT_EQ(ch.ring.data[i].c[1], 0.0f);
    EXPECT_EQ(e->EvaluateChannel(0, i, 0.7f), 5.0f);
  }
  EXPECT_EQ(ch.start_time, 1.0f - 8 * 0.25f);
  EXPECT_EQ(ch.next_time, 1.25f);
  Ise::SplineChannel before = ch;
  std::vector<Ise::SplineSegment> ring(ch.ring.data, ch.ring.data + 8);
  e->PushSample(0, 9.0f, 1.0f);
  e->PushSample(0, 9.0f, 1.0f + 5e-9f);
  EXPECT_EQ(0, std::memcmp(&before, &ch, sizeof ch));
  EXPECT_EQ(0, std::memcmp(ring.data(), ch.ring.data, 8 * sizeof(Ise::SplineSegment)));
  delete e;
  delete def;
}

// segments 8, subdivisions 4: 33 points at most; lifetime 2 and one second
// of ribbon give 16. After emission stops at 5 the last point has aged out
// only once now passes 7.
TEST(SplineEmitter, PointCountsAndTheFinishFollowHeadAndTail) {
  auto* def = record<Ise::SplinePointEmitter>(8, 4);
  placing_listener l;
  auto* e = live(def, 2.0f, &l);
  EXPECT_EQ(e->GetMaxPointCount(), 33u);
  struct step {
    float dt;
    bool emitting;
    uint32_t points;
    bool finished;
  } steps[] = {
      {1.0f, true, 16, false},   // now 1: head 1, tail 0
      {0.5f, true, 24, false},   // now 1.5
      {1.0f, true, 33, false},   // now 2.5: a whole lifetime
      {2.5f, true, 33, false},   // now 5
      {0.5f, false, 24, false},  // head frozen at 5, now 5.5
      {1.4f, false, 1, false},   // now 6.9
      {0.1f, false, 0, false},   // now 7: tail meets the head
      {0.25f, false, 0, true},   // now 7.25
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    e->Update(steps[i].dt, steps[i].emitting);
    EXPECT_EQ(e->GetPointCount(), steps[i].points) << "step " << i;
    EXPECT_EQ(e->IsFinished(), steps[i].finished) << "step " << i;
  }
  EXPECT_EQ(e->head_time, 5.0f);
  delete e;
  delete def;
}

TEST(SplineEmitter, AnEmitterStoppedBeforeItsFirstUpdateHasNoRibbonAndAgesOut) {
  auto* def = record<Ise::SplinePointEmitter>(8, 4);
  placing_listener l;
  auto* e = live(def, 2.0f, &l);
  e->Update(0.5f, false);
  EXPECT_EQ(e->head_time, 0.0f);
  EXPECT_EQ(e->GetPointCount(), 0u);
  EXPECT_FALSE(e->IsFinished());
  EXPECT_FALSE(e->IsStarted());
  e->Update(1.5f, false);
  EXPECT_FALSE(e->IsFinished());
  e->Update(0.25f, false);
  EXPECT_TRUE(e->IsFinished());
  delete e;
  delete def;
}

// No spacing or no ring: nothing is sampled and nothing is placed; the
// emitter finishes as soon as it stops emitting.
TEST(SplineEmitter, BadDataLeavesTheEmitterInert) {
  struct row {
    uint32_t segments;
    float lifetime;
  } rows[] = {{0, 2.0f}, {8, 0.0f}, {8, -1.0f}};
  for (const row& r : rows) {
    auto* def = record<Ise::SplinePointEmitter>(r.segments, 4);
    placing_listener l;
    auto* e = live(def, r.lifetime, &l);
    for (int f = 0; f < 50; ++f) e->Update(0.1f, true);
    EXPECT_TRUE(l.calls.empty()) << r.segments << " " << r.lifetime;
    EXPECT_EQ(e->GetPointCount(), 0u);
    EXPECT_FALSE(e->IsStarted());
    EXPECT_FALSE(e->IsFinished());
    float v[4] = {9, 9, 9, 9};
    e->GetVertex(v, 0, 0);
    EXPECT_EQ(v[0], 0.0f);
    e->Update(0.1f, false);
    EXPECT_TRUE(e->IsFinished());
    delete e;
    delete def;
  }
}

// The ring wraps about one lifetime after the first sample.
TEST(SplineEmitter, ItStartsOnceChannelZeroHasWrapped) {
  auto* def = record<Ise::SplinePointEmitter>(8, 4);
  placing_listener l;
  auto* e = live(def, 2.0f, &l);
  int frames = 0;
  while (!e->IsStarted() && frames < 100) {
    l.part.x += 0.1f;
    e->Update(0.05f, true);
    ++frames;
  }
  EXPECT_TRUE(e->IsStarted());
  EXPECT_NEAR(frames * 0.05, 2.0, 0.3);
  delete e;
  delete def;
}

class SplineVertices : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(block, 0, sizeof block);
    trail = ::new (block) Ise::Trail();
    trail->named.init();
    trail->is_definition = 1;
    trail->AttachInstanceData();
    scale = new Ise::Constant();
    std::memset(reinterpret_cast<uint8_t*>(scale) + 4, 0, sizeof(Ise::Constant) - 4);
    scale->value = 0.5f;
    trail->instance_data->holders.data[Ise::trail_parameter_scale_s]->object = scale;
  }
  void TearDown() override {
    trail->DetachInstanceData();
    trail->~Trail();
  }
  template <class E>
  void run(E* e, int frames) {
    e->SetParameterBindings(trail->instance_data);
    for (int f = 0; f < frames; ++f) e->Update(0.1f, true);
  }
  alignas(16) unsigned char block[sizeof(Ise::Trail)];
  Ise::Trail* trail;
  Ise::Constant* scale;
};

// "ScaleS" 0.5 and the direction (0, 1, 0): the edges lie 0.5 below and
// above the spline point; a local direction turns with the owner.
TEST_F(SplineVertices, ThePointKindsEdgesLieAlongTheScaledDirection) {
  auto* def = record<Ise::SplinePointEmitter>(8, 4);
  def->direction[1] = 1.0f;
  placing_listener l;
  auto* e = live(def, 2.0f, &l);
  run(e, 30);
  ASSERT_GT(e->GetPointCount(), 2u);
  for (uint32_t i : {0u, e->GetPointCount() / 2, e->GetPointCount() - 1}) {
    float lo[4], hi[4];
    e->GetVertex(lo, i, 0);
    e->GetVertex(hi, i, 1);
    EXPECT_EQ(lo[0], 1.0f);
    EXPECT_EQ(lo[1], 1.5f);
    EXPECT_EQ(lo[2], 3.0f);
    EXPECT_EQ(hi[1], 2.5f);
  }
  delete e;
  def->direction_is_local = 1;
  l.owner.m[1][0] = 1.0f;  // the owner's y row points along x
  l.owner.m[1][1] = 0.0f;
  e = live(def, 2.0f, &l);
  run(e, 30);
  float hi[4];
  e->GetVertex(hi, 0, 1);
  EXPECT_EQ(hi[0], 1.5f);
  EXPECT_EQ(hi[1], 2.0f);
  delete e;
  delete def;
}

TEST_F(SplineVertices, TheRadialKindWithScaleOneGivesTheTwoTrackedPositions) {
  scale->value = 1.0f;
  auto* def = record<Ise::SplineRadial2Emitter>(8, 4);
  def->part_a = h("hilt");
  def->part_b = h("tip");
  placing_listener l;
  l.part = vector3d(1.0f, 0.0f, 0.0f);
  l.other_part = vector3d(1.0f, 3.0f, 4.0f);
  auto* e = live(def, 2.0f, &l);
  run(e, 30);
  float a[4], b[4];
  e->GetVertex(a, 3, 0);
  e->GetVertex(b, 3, 1);
  EXPECT_NEAR(a[0], 1.0f, 1e-5);
  EXPECT_NEAR(a[1], 0.0f, 1e-5);
  EXPECT_NEAR(b[1], 3.0f, 1e-5);
  EXPECT_NEAR(b[2], 4.0f, 1e-5);
  delete e;
  delete def;
}

// The radial-vector kind's edges swing the tracked radius about the path:
// without a swing both edges are the radius' tip; with one they mirror each
// other about the plane of the path and the radius.
TEST_F(SplineVertices, TheRadialVectorKindSwingsItsRadiusAboutThePath) {
  scale->value = 1.0f;
  auto* def = record<Ise::SplineRadialVecEmitter>(8, 4);
  def->part_name = h("hilt");
  def->radial_vector[1] = 2.0f;  // along the owner's y row
  placing_listener l;
  l.part = vector3d(0.0f, 0.0f, 0.0f);
  auto* e = live(def, 2.0f, &l);
  e->SetParameterBindings(trail->instance_data);
  for (int f = 0; f < 30; ++f) {
    l.part.x += 0.1f;  // the path runs along x
    e->Update(0.1f, true);
  }
  for (const std::string& c : l.calls) EXPECT_NE(c, "member matrix");  // matrix_part 0: the owner
  float a[4], b[4];
  e->GetVertex(a, 4, 0);
  e->GetVertex(b, 4, 1);
  EXPECT_NEAR(a[1], 2.0f, 1e-3);
  EXPECT_NEAR(b[1], 2.0f, 1e-3);
  EXPECT_NEAR(a[2], 0.0f, 1e-3);
  delete e;
  def->swing_angle = 0.5f;
  e = live(def, 2.0f, &l);
  e->SetParameterBindings(trail->instance_data);
  for (int f = 0; f < 30; ++f) {
    l.part.x += 0.1f;
    e->Update(0.1f, true);
  }
  e->GetVertex(a, 4, 0);
  e->GetVertex(b, 4, 1);
  EXPECT_NEAR(a[1], b[1], 1e-3);
  EXPECT_NEAR(a[1], 2.0f * std::cos(0.5f), 1e-3);
  EXPECT_NEAR(a[2], -b[2], 1e-3);
  EXPECT_NEAR(std::fabs(a[2]), 2.0f * std::sin(0.5f), 1e-3);
  delete e;
  delete def;
}

TEST_F(SplineVertices, TheMatrixKindNamedEntityTracksTheOwner) {
  auto* def = record<Ise::SplineMatrixEmitter>(8, 4);
  def->part_name = h("entity");
  def->width = 2.0f;
  def->post_unmash();  // angles 0: local_rotation is the identity
  EXPECT_EQ(def->local_rotation[0][0], 1.0f);
  EXPECT_EQ(def->local_rotation[1][1], 1.0f);
  placing_listener l;
  l.owner.m[3][0] = 10.0f;
  l.owner.m[3][2] = -4.0f;
  auto* e = live(def, 2.0f, &l);
  run(e, 30);
  for (const std::string& c : l.calls) EXPECT_EQ(c, "owner matrix");
  float lo[4], hi[4];
  e->GetVertex(lo, 1, 0);
  e->GetVertex(hi, 1, 1);
  // 10 -/+ row 0 (the x axis) * width 2 * ScaleS 0.5; the rotation rows
  // of angle 0 carry the rotation routine's rounding.
  EXPECT_NEAR(lo[0], 9.0f, 1e-5);
  EXPECT_NEAR(hi[0], 11.0f, 1e-5);
  EXPECT_NEAR(hi[2], -4.0f, 1e-5);
  delete e;
  delete def;
}

// A loaded trail with a point emitter: its clone samples the owner, starts
// once the ring has wrapped, and after a stop finishes one lifetime later.
TEST(SplineTrail, ALoadedTrailRunsItsStatesThroughItsSplineEmitter) {
  Ise::register_ise_classes();
  ise_trail t;
  t.lifetime = 1.0f;
  t.emitter_class = "SplinePointEmitter";
  t.emitter_size = 208;
  t.segments = 8;
  t.subdivisions = 2;
  ise_library_writer w(1);
  w.trail("ribbon", t);
  std::vector<uint8_t> bytes = w.finish();
  alignas(16) static uint8_t buffer[4096];
  ASSERT_LE(bytes.size(), sizeof buffer);
  std::memcpy(buffer, bytes.data(), bytes.size());
  Ise::Library* lib = Ise::ise_library_load(buffer, static_cast<uint32_t>(bytes.size()), 0);
  ASSERT_NE(lib, nullptr);
  auto* def = static_cast<Ise::Trail*>(Ise::ise_library_find(lib, h("ribbon")));
  ASSERT_NE(def, nullptr);
  ASSERT_NE(def->emitter, nullptr);
  EXPECT_STREQ(def->emitter->GetTypeName(), "hindsight-point");
  EXPECT_EQ(static_cast<Ise::SplineEmitter*>(def->emitter)->head_time, -1.0f);

  Ise::Manager* m = Ise::Manager::instance();
  m->clear_effects();
  m->register_library(lib);
  placing_listener l;
  auto* trail = static_cast<Ise::Trail*>(m->create_effect(h("ribbon"), &l, 0));
  ASSERT_NE(trail, nullptr);
  ASSERT_NE(trail->emitter, nullptr);
  EXPECT_NE(trail->emitter, def->emitter);
  EXPECT_EQ(trail->emitter->GetLifetime(), 1.0f);
  int frames = 0;
  while (trail->state == Ise::state_started && frames < 100) {
    m->update(0.05f);
    ++frames;
  }
  EXPECT_EQ(trail->state, Ise::state_running);
  EXPECT_FALSE(l.calls.empty());
  EXPECT_EQ(trail->emitter->GetPointCount(), 17u);
  trail->Stop(0);
  frames = 0;
  while (trail->state == Ise::state_stopping && frames < 100) {
    m->update(0.05f);
    ++frames;
  }
  EXPECT_EQ(trail->state, Ise::state_finished);
  EXPECT_NEAR(frames * 0.05, 1.0, 0.11);
  m->clear_effects();
  m->unregister_library(lib);
  Ise::ise_library_teardown(lib);
}

}  // namespace
