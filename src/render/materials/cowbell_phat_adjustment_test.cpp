/*
 * Checks the adjustments alone and chained, then the property nodes that write pairs into the draw
 * state. The first test runs a table of input and expected pairs, the second shows that order
 * matters, and the last gives nodes hand-made keys and reads back the slots they wrote. Nothing is
 * loaded from resources here; the nodes and their key storage are local variables.
 */
#include "render/materials/cowbell_phat_adjustment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // The returned reference must be the argument itself, as chained calls work on one pair and a
    // returned copy would lose the changes.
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
  // The inner call runs first: (1, 0) becomes (-1, 1), then (-2, 2). With the doubling first it is
  // (2, 0), then (-2, 1).
  twice.apply(invert.apply(a));
  EXPECT_FLOAT_EQ(a.scale, -2.0f);
  EXPECT_FLOAT_EQ(a.offset, 2.0f);
  cowbell_phat_pair b{1.0f, 0.0f};
  invert.apply(twice.apply(b));
  EXPECT_FLOAT_EQ(b.scale, -2.0f);
  EXPECT_FLOAT_EQ(b.offset, 1.0f);
}

TEST(CowbellPhat, EachPropertyClassWritesItsOwnSlot) {
  CowbellPhatDiffuse diffuse;
  CowbellPhatEmissive emissive;
  CowbellPhatAmbience ambience;
  CowbellPhatSpecularExponent exponent;
  CowbellPhatOpacity opacity;
  CowbellPhatSpecularity specularity;
  CowbellPhatReflectivity reflectivity;
  CowbellPhat* nodes[] = {&diffuse, &emissive, &ambience, &exponent, &opacity, &specularity, &reflectivity};
  // One key per node: the looping curve through it is that key at any phase.
  cowbell_phat_pair keys[7];
  for (uint32_t k = 0; k < 7; ++k) {
    keys[k] = {2.0f + k, 0.5f + k};
    nodes[k]->rate = 0.7f;
    nodes[k]->keys.count = 1;
    nodes[k]->keys.data = &keys[k];
  }
  // Scales and offsets lie in separate vectors, four properties to a vector: slots 0 to 3 use
  // vectors 0 and 1, slots 4 to 7 use 2 and 3. The offset of slot 5 is thus the second component
  // of vector 3.
  const auto slot = [](const CowbellState& s, uint32_t k, int which) {
    return (&s.texture_vectors[(k < 4 ? 0 : 2) + which].x)[k % 4];
  };
  for (uint32_t k = 0; k < 7; ++k) {
    CowbellState s{};
    s.time = 3.3f;
    nodes[k]->apply(s);
    // Slot 7 belongs to none of the seven classes, so it must stay zero for every node.
    for (uint32_t j = 0; j < 8; ++j) {
      EXPECT_EQ(slot(s, j, 0), j == k ? 2.0f + k : 0.0f) << "node " << k << " scale of slot " << j;
      EXPECT_EQ(slot(s, j, 1), j == k ? 0.5f + k : 0.0f) << "node " << k << " offset of slot " << j;
    }
  }
  // Without keys the slot gets the identity pair.
  CowbellPhatSpecularity bare;
  bare.rate = 1.0f;
  bare.keys.count = 0;
  bare.keys.data = nullptr;
  CowbellState s{};
  bare.apply(s);
  EXPECT_EQ(slot(s, 5, 0), 1.0f);
  EXPECT_EQ(slot(s, 5, 1), 0.0f);
  // The key array is local and was declared after the nodes, so it ends before they do. The
  // borrowed pointers are dropped first.
  for (CowbellPhat* n : nodes) n->keys.data = nullptr;
}

}  // namespace
