#include "world/effects/particles/draw/efx_marks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/simulation/efx_random_table.h"
#include "world/effects/particles/efx_state.h"
#include "world/effects/particles/efx_test_support.h"

namespace {

constexpr uint32_t separate_height = 0x10000000;

void put_i(FxElement& e, uint32_t offset, int32_t value) {
  std::memcpy(reinterpret_cast<uint8_t*>(&e) + offset, &value, 4);
}

// A type-12 element with one visual (its "material" is a tag value) and two
// visual samples whose width, height and depth have no random range.
struct mark_element {
  FxElement e;
  float samples[2][12];

  explicit mark_element(uintptr_t material, float width = 2.0f, float height = 3.0f, float depth = 4.0f,
                        int32_t life_min = 0) {
    std::memset(&e, 0, sizeof e);
    std::memset(samples, 0, sizeof samples);
    e.type = 12;
    e.visual_count = 1;
    e.visuals.pointer = reinterpret_cast<void*>(material);
    e.flags = separate_height;
    put_i(e, 0x30, life_min);
    e.visual_interval_count = 1;  // one visual interval
    const float* p = samples[0];
    std::memcpy(&e.visual_samples, &p, sizeof p);
    for (auto& s : samples) {
      s[3] = width;
      s[4] = height;
      s[5] = depth;
      const uint32_t rgba = 0x11223344u;  // red high, alpha low
      std::memcpy(&s[0], &rgba, 4);
      std::memcpy(&s[6], &rgba, 4);
    }
  }
};

matrix4x4 at(float x, float y, float z) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

FxParticle* owner(int i) { return reinterpret_cast<FxParticle*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

std::vector<uint16_t> draw_order() {
  std::vector<uint16_t> out;
  efx_marks* m = efx_get_marks();
  for (uint16_t q = m->draw_head; q != efx_no_mark; q = m->records[q].next) out.push_back(q);
  return out;
}

class EfxMarks : public ::testing::Test {
 protected:
  void SetUp() override { efx_marks_init(); }
  void TearDown() override { efx_marks_init(); }
};

TEST_F(EfxMarks, TheCounterStartsAtOneSoAMarkBeforeTheFirstFrameIsNeverFree) {
  efx_marks* m = efx_get_marks();
  ASSERT_NE(m, nullptr);
  // The table is cleared once when it is made; every later init keeps the
  // counter where the frames left it.
  EXPECT_GE(m->frame_counter, 1);
  mark_element el(1);
  const int32_t before = m->frame_counter;
  uint32_t h = efx_mark_create(el.e, at(0, 0, 0), 0, owner(0));
  EXPECT_EQ(m->records[h].stamp, before - 1);
  EXPECT_NE(m->records[h].stamp, efx_mark_free_stamp);
  EXPECT_EQ(draw_order(), std::vector<uint16_t>{static_cast<uint16_t>(h)});
}

TEST_F(EfxMarks, TheFrameCounterWrapsToOne) {
  efx_marks* m = efx_get_marks();
  const int32_t kept = m->frame_counter;
  for (int32_t start : {INT_MAX, -5, 0}) {
    m->frame_counter = start;
    efx_marks_next_frame();
    EXPECT_EQ(m->frame_counter, 1) << start;
  }
  m->frame_counter = 41;
  efx_marks_next_frame();
  EXPECT_EQ(m->frame_counter, 42);
  m->frame_counter = kept;
}

TEST_F(EfxMarks, The1025thMarkRecyclesTheOldest) {
  efx_marks* m = efx_get_marks();
  mark_element el(1);
  std::vector<uint32_t> handles;
  for (int i = 0; i < efx_mark_capacity; ++i) {
    // Far apart and of one material, so linking is a plain insert.
    handles.push_back(efx_mark_create(el.e, at(100.0f * i, 0, 0), 0, owner(i)));
    efx_marks_next_frame();
  }
  EXPECT_EQ(m->free_head, efx_no_mark);
  uint32_t recycled = efx_mark_create(el.e, at(-500, 0, 0), 0, owner(9999));
  EXPECT_EQ(recycled, handles[0]);
  EXPECT_EQ(m->records[recycled].owner, owner(9999));
  EXPECT_EQ(draw_order().size(), static_cast<size_t>(efx_mark_capacity));
  // The old owner's release now names someone else's record: it is refused
  // by the caller's owner check, and the refresh by the mark's.
  efx_mark_visual v{};
  v.frame = at(0, 0, 0);
  v.width = v.height = v.depth = 9.0f;
  efx_mark_refresh(recycled, owner(0), v);
  EXPECT_NE(m->records[recycled].half_width, 9.0f);
}

TEST_F(EfxMarks, AmongEqualStampsTheLowestNumberIsRecycled) {
  mark_element el(1);
  for (int i = 0; i < efx_mark_capacity; ++i) efx_mark_create(el.e, at(100.0f * i, 0, 0), 0, owner(i));
  EXPECT_EQ(efx_mark_create(el.e, at(0, 0, 0), 0, owner(7)), 0u);
}

TEST_F(EfxMarks, FreeingTheHeadMakesItsSuccessorTheHead) {
  efx_marks* m = efx_get_marks();
  mark_element el(1);
  uint32_t a = efx_mark_create(el.e, at(0, 0, 0), 0, owner(0));
  uint32_t b = efx_mark_create(el.e, at(100, 0, 0), 0, owner(1));
  ASSERT_EQ(draw_order(), (std::vector<uint16_t>{uint16_t(b), uint16_t(a)}));  // same material: before it
  efx_mark_release(b);
  EXPECT_EQ(draw_order(), std::vector<uint16_t>{uint16_t(a)});
  EXPECT_EQ(m->records[a].prev, efx_no_mark);
  EXPECT_EQ(m->free_head, b);
  efx_mark_release(a);
  EXPECT_EQ(m->draw_head, efx_no_mark);
  // A second release of a freed record changes nothing.
  efx_mark_release(a);
  EXPECT_EQ(m->free_head, a);
  EXPECT_EQ(m->records[a].next, b);
}

TEST_F(EfxMarks, ANewMarkGoesBeforeItsMaterialUnlessItOverlapsAnEarlierMark) {
  struct order_case {
    const char* name;
    float x;  // the new mark's position; the list is at 0, 100 and 200
    std::vector<int> expected;  // list positions, 3 = the new mark
  };
  const order_case cases[] = {
      {"clear of the first two: before its material", 500, {0, 1, 3, 2}},
      {"overlapping the first: at the head", 1, {3, 0, 1, 2}},
      {"overlapping the second: at the head", 101, {3, 0, 1, 2}},
  };
  for (const order_case& c : cases) {
    efx_marks_init();
    mark_element m1(1), m2(2), m3(3);
    uint32_t h[4];
    // Each material in turn appends (no match, no overlap).
    h[0] = efx_mark_create(m1.e, at(0, 0, 0), 0, owner(0));
    h[1] = efx_mark_create(m2.e, at(100, 0, 0), 0, owner(1));
    h[2] = efx_mark_create(m3.e, at(200, 0, 0), 0, owner(2));
    h[3] = efx_mark_create(m3.e, at(c.x, 0, 0), 0, owner(3));
    std::vector<uint16_t> expected;
    for (int i : c.expected) expected.push_back(static_cast<uint16_t>(h[i]));
    EXPECT_EQ(draw_order(), expected) << c.name;
  }
}

TEST_F(EfxMarks, AStaticMarkHasItsAgeZeroBoxAndAnAnimatedOneWaitsForItsOwner) {
  efx_marks* m = efx_get_marks();
  mark_element still(7, 2.0f, 3.0f, 4.0f, 0);
  uint32_t s = efx_mark_create(still.e, at(5, 6, 7), 0, owner(0));
  const FxMark& sm = m->records[s];
  EXPECT_EQ(sm.material, 7u);
  EXPECT_FLOAT_EQ(sm.half_width, 2.0f);
  EXPECT_FLOAT_EQ(sm.half_height, 3.0f);
  EXPECT_FLOAT_EQ(sm.half_depth, 2.0f);
  EXPECT_FLOAT_EQ(sm.radius, std::sqrt(4.0f + 9.0f + 4.0f));
  EXPECT_EQ(sm.colour, 0x44112233u);  // alpha moved to the top
  EXPECT_FLOAT_EQ(sm.transform.m[3][0], 5.0f);
  EXPECT_FLOAT_EQ(sm.transform.m[3][2], 7.0f);

  mark_element moving(8, 2.0f, 3.0f, 4.0f, 500);
  uint32_t a = efx_mark_create(moving.e, at(50, 0, 0), 0, owner(1));
  EXPECT_EQ(m->records[a].radius, 0.0f);
  uint16_t drawn[FX_MARKS_LIMIT];
  ASSERT_EQ(efx_draw_mark_list(m, drawn), 1);
  EXPECT_EQ(drawn[0], s);

  efx_mark_visual v{};
  v.frame = at(50, 1, 0);
  v.width = 1.0f;
  v.height = 1.5f;
  v.depth = 2.0f;
  v.colour = 0xFF00FF00u;
  const float tex[6] = {2, 0, 0.5f, 0, 2, 0.25f};
  std::memcpy(v.texture_transform, tex, sizeof tex);
  efx_mark_refresh(a, owner(2), v);  // not its owner
  EXPECT_EQ(m->records[a].radius, 0.0f);
  efx_mark_refresh(a, owner(1), v);
  EXPECT_FLOAT_EQ(m->records[a].half_depth, 1.0f);
  EXPECT_FLOAT_EQ(m->records[a].transform.m[3][1], 1.0f);
  EXPECT_EQ(m->records[a].colour, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(m->records[a].texture_transform[2], 0.5f);
  EXPECT_EQ(efx_draw_mark_list(m, drawn), 2);
}

TEST_F(EfxMarks, AMarkWithAHalfSizeNotAboveZeroIsNotDrawn) {
  struct size_case {
    const char* name;
    float width, height, depth;
    bool drawn;
  };
  const size_case cases[] = {
      {"all sides", 1, 1, 1, true},   {"no width", 0, 1, 1, false},      {"no height", 1, 0, 1, false},
      {"no depth", 1, 1, 0, false},   {"negative width", -1, 1, 1, false},
  };
  for (const size_case& c : cases) {
    efx_marks_init();
    mark_element el(1, c.width, c.height, c.depth);
    efx_mark_create(el.e, at(0, 0, 0), 0, owner(0));
    uint16_t drawn[FX_MARKS_LIMIT];
    EXPECT_EQ(efx_draw_mark_list(efx_get_marks(), drawn), c.drawn ? 1 : 0) << c.name;
  }
}

TEST_F(EfxMarks, ABrokenListIsCutAtTheLimitWithAReport) {
  efx_marks* m = efx_get_marks();
  mark_element el(1);
  uint32_t a = efx_mark_create(el.e, at(0, 0, 0), 0, owner(0));
  m->records[a].next = static_cast<uint16_t>(a);  // a loop
  debug_capture capture;
  uint16_t drawn[FX_MARKS_LIMIT];
  EXPECT_EQ(efx_draw_mark_list(m, drawn), FX_MARKS_LIMIT);
  EXPECT_TRUE(capture.contains("numvisited >= FX_MARKS_LIMIT"));
  m->records[a].next = efx_no_mark;
}

TEST(EfxMarkBox, TheProjectionMapsTheCentreToAHalfAndTheFarCornerToOne) {
  FxMark mark{};
  mark.transform = at(10, 20, 30);
  // Turned a quarter about y: x axis (0, 0, -1), z axis (1, 0, 0).
  mark.transform.m[0][0] = 0;
  mark.transform.m[0][2] = -1;
  mark.transform.m[2][0] = 1;
  mark.transform.m[2][2] = 0;
  mark.half_width = 2;
  mark.half_height = 3;
  mark.half_depth = 4;
  float corners[8][3];
  float p[4][4];
  efx_mark_corners(mark, corners);
  efx_mark_projection(mark, p);
  auto project = [&](const float* q, int row) {
    return p[row][0] * q[0] + p[row][1] * q[1] + p[row][2] * q[2] + p[row][3];
  };
  const float centre[3] = {10, 20, 30};
  for (int row = 0; row < 3; ++row) EXPECT_NEAR(project(centre, row), 0.5f, 1e-5f) << row;
  // Corner 2 is C + X + Y + Z.
  EXPECT_NEAR(corners[2][0], 10 + 3, 1e-5f);
  EXPECT_NEAR(corners[2][1], 20 + 4, 1e-5f);
  EXPECT_NEAR(corners[2][2], 30 - 2, 1e-5f);
  for (int row = 0; row < 3; ++row) EXPECT_NEAR(project(corners[2], row), 1.0f, 1e-5f) << row;
  // Corner 4 is corner 0 minus 2Y: the far face of the projection.
  EXPECT_NEAR(project(corners[4], 2), 0.0f, 1e-5f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p[3][k], 0.0f);
}

// Marks through the runtime: a type-12 element's emission takes a mark for
// its particle, and the particle gives it back when it goes.
class EfxMarkParticles : public efx_runtime_test {
 protected:
  // One type-12 element in group A with the given life; its visual samples
  // size a static mark 2 x 3 x 4.
  struct mark_effect : efx_test_effect {
    float visual_samples[2][12];
    explicit mark_effect(int32_t life_ms) : efx_test_effect(0) {
      std::memset(visual_samples, 0, sizeof visual_samples);
      FxElement& e = elements[0];
      e.type = fx_element_mark;
      e.visual_count = 1;
      e.visuals.pointer = reinterpret_cast<void*>(uintptr_t{0x40});
      e.flags = separate_height;
      life(0, life_ms);
      const float* samples = visual_samples[0];
      std::memcpy(&e.visual_samples, &samples, sizeof samples);
      for (auto& sample : visual_samples) {
        sample[3] = 2.0f;
        sample[4] = 3.0f;
        sample[5] = 4.0f;
      }
    }
  };
  static int live_marks() {
    int n = 0;
    for (const FxMark& mark : efx_get_marks()->records) n += mark.stamp != efx_mark_free_stamp;
    return n;
  }
};

TEST_F(EfxMarkParticles, AnAnimatedMarkBelongsToItsParticleAndStaysHiddenUntilItsRefresh) {
  mark_effect e(100);
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  std::vector<FxParticle*> made = particles(instance);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(instance->other_list, efx_particle_link(state, made[0]));  // types 7 to 12
  const uint32_t handle = made[0]->per_type & 0xFFFFu;
  ASSERT_LT(handle, static_cast<uint32_t>(efx_mark_capacity));
  const FxMark& mark = efx_get_marks()->records[handle];
  EXPECT_EQ(mark.owner, made[0]);
  EXPECT_EQ(mark.radius, 0.0f);
  EXPECT_EQ(mark.material, 0x40u);
  EXPECT_EQ(draw_order(), std::vector<uint16_t>{static_cast<uint16_t>(handle)});
  frame(50);
  EXPECT_EQ(particles(instance).size(), 1u);
  EXPECT_EQ(mark.owner, made[0]);
  efx_instance_release(instance);
}

TEST_F(EfxMarkParticles, AStaticMarkLivesAloneWithItsBoxFixed) {
  mark_effect e(0);
  FxInstance* instance = spawn(e, 0.0, efx_test_at(5, 0, 0));
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(particles(instance).empty());
  EXPECT_EQ(efx_instance_count(instance), 1u);  // only the creator's: no particle holds it
  ASSERT_EQ(live_marks(), 1);
  const FxMark& mark = efx_get_marks()->records[efx_get_marks()->draw_head];
  EXPECT_EQ(mark.owner, nullptr);
  EXPECT_EQ(mark.half_width, 2.0f);
  EXPECT_EQ(mark.half_height, 3.0f);
  EXPECT_EQ(mark.half_depth, 2.0f);
  EXPECT_EQ(mark.transform.m[3][0], 5.0f);
  efx_instance_release(instance);
  EXPECT_EQ(live_marks(), 1);  // it stays until it is recycled
}

// However a mark particle goes, its mark goes back to the table with it.
TEST_F(EfxMarkParticles, AMarkParticleGivesItsMarkBackHoweverItGoes) {
  enum class end { life_over, stopped, dead_when_emitted };
  for (end how : {end::life_over, end::stopped, end::dead_when_emitted}) {
    efx_marks_init();
    mark_effect e(100);
    state->time_ms = how == end::dead_when_emitted ? 5000 : 0;
    FxInstance* instance = spawn(e);
    ASSERT_NE(instance, nullptr);
    if (how == end::life_over) {
      ASSERT_EQ(live_marks(), 1);
      frame(100);
    } else if (how == end::stopped) {
      ASSERT_EQ(live_marks(), 1);
      global_lock hold;
      efx_instance_stop(instance);
    }
    EXPECT_TRUE(particles(instance).empty()) << static_cast<int>(how);
    EXPECT_EQ(live_marks(), 0) << static_cast<int>(how);
    EXPECT_EQ(efx_get_marks()->draw_head, efx_no_mark) << static_cast<int>(how);
    efx_instance_release(instance);
  }
}

// A full table recycles the particle's mark for a newer one: the particle
// dies at its next step, and its going frees nothing of the new owner's.
TEST_F(EfxMarkParticles, AParticleWhoseMarkWasRecycledDiesAndLeavesTheNewMark) {
  mark_effect e(1000);
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(particles(instance).size(), 1u);
  const uint32_t handle = particles(instance)[0]->per_type & 0xFFFFu;
  mark_element other(2);
  for (int i = 0; i < efx_mark_capacity; ++i) efx_mark_create(other.e, at(100.0f * i, 50, 0), 0, owner(i));
  ASSERT_EQ(efx_get_marks()->records[handle].owner, owner(efx_mark_capacity - 1));
  frame(10);
  EXPECT_TRUE(particles(instance).empty());
  EXPECT_EQ(efx_get_marks()->records[handle].owner, owner(efx_mark_capacity - 1));
  EXPECT_EQ(live_marks(), efx_mark_capacity);
  efx_instance_release(instance);
}

}  // namespace
