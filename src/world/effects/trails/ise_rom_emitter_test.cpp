#include "world/effects/trails/ise_rom_emitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/effects/ise_library_writer.h"
#include "fixtures/support/debug_capture.h"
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

// The owner's matrix (moved by the test), the camera, and what was asked.
class matrix_listener : public ise_test::sound_listener {
 public:
  matrix4x4 owner;
  matrix4x4 camera;
  std::vector<std::string> calls;
  matrix_listener() {
    owner.set_identity();
    camera.set_identity();
  }
  void get_owner_po(matrix4x4& out) override {
    calls.push_back("owner");
    out = owner;
  }
  void get_member_po(matrix4x4& out, uint32_t) override {
    calls.push_back("member");
    out.set_identity();
  }
  void get_camera_po(matrix4x4& out) override { out = camera; }
};

Ise::RomSplineMatrixEmitter* record(uint32_t segments, uint32_t subdivisions) {
  auto* e = new Ise::RomSplineMatrixEmitter();
  std::memset(reinterpret_cast<uint8_t*>(e) + 4, 0, sizeof(Ise::RomSplineMatrixEmitter) - 4);
  e->segments = segments;
  e->subdivisions = subdivisions;
  e->part_name = h("entity");
  e->width = 1.0f;
  e->post_unmash();
  return e;
}

Ise::RomSplineMatrixEmitter* live(const Ise::RomSplineMatrixEmitter* def, Ise::Listener* l) {
  auto* e = static_cast<Ise::RomSplineMatrixEmitter*>(def->Clone());
  e->SetLifetime(3.0f);
  e->SetListener(l);
  return e;
}

// A library with the trail "sword" (segments 4, its emitter following the
// owner), after a camera shake when `shake_first`.
std::vector<uint8_t> sword_library(uint32_t subdivisions, bool shake_first) {
  ise_library_writer w(shake_first ? 2 : 1);
  if (shake_first) w.cam_shake("shake", {1.0f, 10.0f, 2.0f}, {1, 0, 0, 0});
  ise_trail t;
  t.emitter_class = "RomSplineMatrixEmitter";
  t.emitter_size = 192;
  t.segments = 4;
  t.subdivisions = subdivisions;
  size_t emitter_at = 0;
  w.trail("sword", t, nullptr, &emitter_at);
  w.patch_u32(emitter_at + 80, h("entity"));
  return w.finish();
}

// Loads the bytes from a 16-aligned buffer, as a pack places a resource.
Ise::Library* load_library(const std::vector<uint8_t>& bytes) {
  alignas(16) static uint8_t buffer[4096];
  if (bytes.size() > sizeof buffer) {
    ADD_FAILURE() << "library of " << bytes.size() << " bytes";
    return nullptr;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  return Ise::ise_library_load(buffer, static_cast<uint32_t>(bytes.size()), 0);
}

// Registers the library with a cleared manager and plays "sword" for the
// listener: the trail, or null.
Ise::Trail* play_sword(Ise::Library* lib, Ise::Listener* l) {
  Ise::Manager* m = Ise::Manager::instance();
  m->clear_effects();
  m->register_library(lib);
  return static_cast<Ise::Trail*>(m->create_effect(h("sword"), l, 0));
}

// Ends what play_sword started and takes the library apart.
void drop_library(Ise::Library* lib) {
  Ise::Manager* m = Ise::Manager::instance();
  m->clear_effects();
  m->unregister_library(lib);
  Ise::ise_library_teardown(lib);
}

TEST(RomEmitter, TheFirstSampleIsStoredTwiceWithACopyAhead) {
  auto* def = record(4, 3);
  matrix_listener l;
  l.owner.m[3][0] = 7.0f;
  auto* e = live(def, &l);
  EXPECT_EQ(e->GetLifetime(), 0.0f);
  e->Update(0.1f, true);
  EXPECT_EQ(e->GetPointCount(), 1u);
  const Ise::RomChannel& x = e->channels.data[9];
  EXPECT_EQ(x.valid_count, 2u);
  EXPECT_EQ(x.write_index, 2u);
  EXPECT_EQ(x.ring_size, 6u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(x.ring.data[i], 7.0f);
  EXPECT_EQ(l.calls, std::vector<std::string>{"owner"});
  delete e;
  delete def;
}

// segments 4, subdivisions 3: at most 10 points, grown by a segment per
// update and dropped by one per update once stopped; the trail-facing
// answers follow.
TEST(RomEmitter, PointCountsGrowAndShrinkBySegments) {
  auto* def = record(4, 3);
  matrix_listener l;
  auto* e = live(def, &l);
  EXPECT_EQ(e->GetMaxPointCount(), 10u);
  struct step {
    bool emitting;
    uint32_t points;
    uint32_t first_segment;
    bool started;
    bool finished;
  } steps[] = {
      {true, 1, 0, false, true},   {true, 4, 0, false, false}, {true, 7, 0, false, false},
      {true, 10, 0, false, false}, {true, 10, 0, true, false},  {true, 10, 0, true, false},
      {false, 7, 1, true, false},  {false, 4, 2, true, false}, {false, 1, 3, true, true},
      {false, 0, 4, true, true},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    l.owner.m[3][0] = static_cast<float>(i);
    e->Update(0.1f, steps[i].emitting);
    EXPECT_EQ(e->GetPointCount(), steps[i].points) << "step " << i;
    EXPECT_EQ(e->GetFirstSegment(), steps[i].first_segment) << "step " << i;
    EXPECT_EQ(e->IsStarted(), steps[i].started) << "step " << i;
    EXPECT_EQ(e->IsFinished(), steps[i].finished) << "step " << i;
  }
  delete e;
  delete def;
}

// Stopped before it ever grew, the count stays 0 instead of wrapping, so
// the emitter (and its trail) finish.
TEST(RomEmitter, StoppedBeforeItsFirstUpdateTheCountStaysAtZero) {
  auto* def = record(4, 3);
  matrix_listener l;
  auto* e = live(def, &l);
  e->Update(0.1f, false);
  EXPECT_EQ(e->GetPointCount(), 0u);
  EXPECT_TRUE(e->IsFinished());
  e->Update(0.1f, true);
  e->Update(0.1f, false);
  EXPECT_EQ(e->GetPointCount(), 0u);
  delete e;
  delete def;
}

// The spline runs from P1 at t = 0 to P2 at t = 1, and the last point of
// the ribbon sits at t = 1 of its segment.
TEST(RomEmitter, TheSplineMeetsItsMiddleSamplesAndTheLastPointEndsItsSegment) {
  auto* def = record(4, 3);
  matrix_listener l;
  auto* e = live(def, &l);
  const float xs[] = {1.5f, 4.25f, -2.0f};
  for (float x : xs) {
    l.owner.m[3][0] = x;
    e->Update(0.1f, true);
  }
  ASSERT_EQ(e->GetPointCount(), 7u);
  // Samples: 1.5, 1.5, 4.25, -2 (and the copy -2 ahead).
  EXPECT_EQ(bits(e->EvaluateRom(9, 0, 0.0f)), bits(1.5f));
  EXPECT_EQ(bits(e->EvaluateRom(9, 0, 1.0f)), bits(4.25f));
  EXPECT_EQ(bits(e->EvaluateRom(9, 1, 0.0f)), bits(4.25f));
  EXPECT_EQ(bits(e->EvaluateRom(9, 1, 1.0f)), bits(-2.0f));
  struct row {
    uint32_t i, segment;
    float t;
  } rows[] = {{0, 0, 0.0f}, {2, 0, 2.0f / 3}, {3, 1, 0.0f}, {5, 1, 2.0f / 3}, {6, 1, 1.0f}};
  for (const row& r : rows) {
    uint32_t segment;
    float t;
    e->MapPoint(r.i, segment, t);
    EXPECT_EQ(segment, r.segment) << r.i;
    EXPECT_FLOAT_EQ(t, r.t) << r.i;
  }
  // The newest point's vertices straddle the newest sample by row 0 (x):
  // ScaleS reads 0 without bindings.
  float v[4];
  e->GetVertex(v, 6, 1);
  EXPECT_EQ(v[0], -2.0f);
  EXPECT_FLOAT_EQ(e->GetPointAge(6), 0.0f);
  EXPECT_FLOAT_EQ(e->GetPointAge(0), 6.0f / 9.0f);
  delete e;
  delete def;
}

// Facing the camera, a step of 0.005 keeps the previous sample's
// orientation; a real step builds one from the motion and the view.
TEST(RomEmitter, ACameraFacingRibbonKeepsItsOrientationOverATinyStep) {
  auto* def = record(4, 3);
  def->face_camera = 1;
  matrix_listener l;
  l.camera.m[3][0] = 1.0f;  // the camera looks along +z at the moved owner
  l.camera.m[3][2] = -10.0f;
  auto* e = live(def, &l);
  e->Update(0.1f, true);
  l.owner.m[3][0] = 1.0f;  // move along x
  e->Update(0.1f, true);
  const matrix4x4 built = e->ReadNewestMatrix();
  // n = x, m = z: row 0 = z cross x = y, row 2 = n.
  EXPECT_NEAR(built.m[0][1], 1.0f, 1e-6);
  EXPECT_NEAR(built.m[2][0], 1.0f, 1e-6);
  l.owner.m[3][0] = 1.005f;
  l.owner.m[0][0] = 0.0f;  // an orientation of the owner that must not show
  e->Update(0.1f, true);
  const matrix4x4 kept = e->ReadNewestMatrix();
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(kept.m[r][j], built.m[r][j]) << r << j;
  EXPECT_EQ(kept.m[3][0], 1.005f);
  delete e;
  delete def;
}

// Records stand on 4-byte boundaries in a library; here a camera shake ahead
// of the trail puts the emitter on 4 mod 8. It loads, and the copy a trail
// plays takes and leaves its lock on an 8-byte boundary, recursively.
TEST(RomEmitter, AnEmitterOffAnEightByteBoundaryLoadsAndLocksAligned) {
  Ise::register_ise_classes();
  Ise::Library* lib = load_library(sword_library(3, true));
  ASSERT_NE(lib, nullptr);
  auto* def = static_cast<Ise::Trail*>(Ise::ise_library_find(lib, h("sword")));
  ASSERT_NE(def, nullptr);
  ASSERT_NE(def->emitter, nullptr);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(def->emitter) % 8, 4u);

  matrix_listener l;
  Ise::Trail* trail = play_sword(lib, &l);
  ASSERT_NE(trail, nullptr);
  auto* e = static_cast<Ise::RomSplineMatrixEmitter*>(trail->emitter);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->lock, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&e->lock->owner) % 8, 0u);
  for (int f = 0; f < 5; ++f) {
    l.owner.m[3][0] = static_cast<float>(f);
    Ise::Manager::instance()->update(0.1f);
  }
  EXPECT_EQ(trail->state, Ise::state_running);
  EXPECT_EQ(e->ReadNewestMatrix().m[3][0], 4.0f);
  e->Lock();
  e->Lock();
  EXPECT_EQ(e->lock->owner, static_cast<uint64_t>(recursive_lock_thread_id()));
  EXPECT_EQ(e->lock->count, 2u);
  e->Unlock();
  e->Unlock();
  EXPECT_EQ(e->lock->owner, 0u);
  drop_library(lib);
}

// A record without subdivisions refuses its library with one report; with
// them, the trail plays and ends through the emitter.
TEST(RomEmitter, ZeroSubdivisionsRefuseTheLibraryAndATrailRunsOnTheRest) {
  Ise::register_ise_classes();
  for (uint32_t subdivisions : {0u, 3u}) {
    std::vector<uint8_t> bytes = sword_library(subdivisions, false);
    debug_capture capture;
    Ise::Library* lib = load_library(bytes);
    if (subdivisions == 0) {
      EXPECT_EQ(lib, nullptr);
      EXPECT_EQ(capture.messages(), 1);
      EXPECT_NE(capture.text().find("0 subdivisions"), std::string::npos);
      continue;
    }
    ASSERT_NE(lib, nullptr);
    Ise::Manager* m = Ise::Manager::instance();
    matrix_listener l;
    Ise::Trail* trail = play_sword(lib, &l);
    ASSERT_NE(trail, nullptr);
    ASSERT_NE(trail->emitter, nullptr);
    EXPECT_STREQ(trail->emitter->GetTypeName(), "rom-matrix");
    for (int f = 0; f < 4; ++f) {
      m->update(0.1f);
      EXPECT_EQ(trail->state, Ise::state_started) << f;
    }
    m->update(0.1f);  // the fifth push (segments + 1) wraps the ring
    EXPECT_EQ(trail->state, Ise::state_running);
    trail->Stop(0);
    for (int f = 0; f < 2; ++f) m->update(0.1f);
    EXPECT_EQ(trail->state, Ise::state_stopping);
    m->update(0.1f);
    EXPECT_EQ(trail->state, Ise::state_finished);
    drop_library(lib);
  }
}

}  // namespace
