#include "render/materials/cowbell_phat_adjustment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "render/materials/cowbell_phat.h"

namespace {

TEST(CowbellPhatAdjustment, EachStepChangesThePair) {
  CowbellPhatRegular regular;
  CowbellPhatSet set;
  set.value = 0.75f;
  CowbellPhatIncrease increase;
  increase.value = 0.5f;
  CowbellPhatDecrease decrease;
  decrease.value = 0.5f;
  CowbellPhatMultiply multiply;
  multiply.value = 3.0f;
  CowbellPhatInvert invert;
  CowbellPhatFancy fancy;
  fancy.scale = -2.0f;
  fancy.offset = 4.0f;
  CowbellPhatAdjustment none;

  const struct {
    const char* what;
    const CowbellPhatAdjustment* step;
    cowbell_phat_pair in, out;
  } cases[] = {
      {"regular", &regular, {0.5f, 0.25f}, {1.0f, 0.0f}},
      {"set", &set, {0.5f, 0.25f}, {0.0f, 0.75f}},
      {"increase", &increase, {0.5f, 0.25f}, {0.5f, 0.75f}},
      {"decrease", &decrease, {0.5f, 0.25f}, {0.5f, -0.25f}},
      {"multiply", &multiply, {0.5f, 0.25f}, {1.5f, 0.75f}},
      // 1 - x: on the identity pair (-1, 1), on (0.5, 0.25) it is (-0.5, 1.25).
      {"invert identity", &invert, {1.0f, 0.0f}, {-1.0f, 1.0f}},
      {"invert", &invert, {0.5f, 0.25f}, {-0.5f, 1.25f}},
      {"fancy", &fancy, {0.5f, 0.25f}, {-2.0f, 4.0f}},
      {"base", &none, {0.5f, 0.25f}, {0.5f, 0.25f}},
  };
  for (const auto& c : cases) {
    cowbell_phat_pair pair = c.in;
    cowbell_phat_pair& back = c.step->apply(pair);
    EXPECT_EQ(&back, &pair) << c.what;
    EXPECT_FLOAT_EQ(pair.scale, c.out.scale) << c.what;
    EXPECT_FLOAT_EQ(pair.offset, c.out.offset) << c.what;
  }
}

TEST(CowbellPhatAdjustment, StepsChainInOrder) {
  // Invert then multiply by 2: 2 (1 - x); the other order gives 1 - 2x.
  CowbellPhatInvert invert;
  CowbellPhatMultiply twice;
  twice.value = 2.0f;
  cowbell_phat_pair a{1.0f, 0.0f};
  twice.apply(invert.apply(a));
  EXPECT_FLOAT_EQ(a.scale, -2.0f);
  EXPECT_FLOAT_EQ(a.offset, 2.0f);
  cowbell_phat_pair b{1.0f, 0.0f};
  invert.apply(twice.apply(b));
  EXPECT_FLOAT_EQ(b.scale, -2.0f);
  EXPECT_FLOAT_EQ(b.offset, 1.0f);
}

TEST(CowbellPhat, EachPropertyClassPassesItsOwnSlot) {
  CowbellPhatDiffuse diffuse;
  CowbellPhatEmissive emissive;
  CowbellPhatAmbience ambience;
  CowbellPhatSpecularExponent exponent;
  CowbellPhatOpacity opacity;
  CowbellPhatSpecularity specularity;
  CowbellPhatReflectivity reflectivity;
  const CowbellPhat* nodes[] = {&diffuse, &emissive, &ambience, &exponent, &opacity, &specularity, &reflectivity};
  // The state is not read by the step as it stands; any bytes will do.
  alignas(16) unsigned char state_bytes[64] = {};
  CowbellState& state = *reinterpret_cast<CowbellState*>(state_bytes);
  frame_trace_scope trace;
  platform::call_log_clear();
  for (const CowbellPhat* node : nodes) node->apply(state);
  std::vector<std::string> slots;
  for (const auto& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == "cowbell_phat_apply_property") slots.push_back(r.args);
  EXPECT_EQ(slots, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
}

}  // namespace
