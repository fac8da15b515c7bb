/*
 * Checks ngl_sort_pairs against std::sort under the same (rank, address) order, and checks the
 * float-to-rank mapping through the order it produces. Pairs are built with made-up node addresses
 * that encode an index, so a result can be traced back to its input by address alone. As the
 * addresses within an array differ, no two pairs compare equal and even an unstable sort has just
 * one correct result.
 */
#include "render/ngl/frame/ngl_send_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool reference_before(const ngl_sort_pair& a, const ngl_sort_pair& b) {
  return a.rank < b.rank || (a.rank == b.rank && a.node < b.node);
}

// Copies the bytes because reading a float through an integer pointer is undefined behaviour.
uint32_t bits_of(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Fake node addresses, distinct and increasing with i (never dereferenced).
nglRenderNode* node_at(uint32_t i) { return reinterpret_cast<nglRenderNode*>(static_cast<uintptr_t>(0x1000 + i * 16)); }

enum class shape { random, few_values, sorted, reversed, all_equal, organ_pipe, sawtooth, killer };

// The same kind, n and seed give the same array, so a failure repeats. Node indices are i * 7919
// mod n, which stay distinct while n is not a multiple of the prime 7919: n = 4 gives 0, 3, 2, 1.
std::vector<ngl_sort_pair> make(shape kind, uint32_t n, uint32_t seed) {
  std::vector<ngl_sort_pair> pairs(n);
  uint32_t state = seed;
  auto next = [&state] {
    state = state * 214013u + 2531011u;
    return state;
  };
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t rank = 0;
    switch (kind) {
      case shape::random:
        rank = next();
        break;
      case shape::few_values:
        // The low bits of this generator repeat after a few steps, so the value is taken from the
        // upper half.
        rank = (next() >> 16) % 4;
        break;
      case shape::sorted:
        rank = i;
        break;
      case shape::reversed:
        rank = n - i;
        break;
      case shape::all_equal:
        rank = 7;
        break;
      case shape::organ_pipe:
        rank = i < n / 2 ? i : n - i;
        // n = 6 gives 0, 1, 2, 3, 2, 1.
        break;
      case shape::sawtooth:
        rank = i % 37;
        break;
      // Middle-of-three pivots meet the smallest values over and over:
      // plain quicksort goes quadratic here, the depth limit must not.
      case shape::killer:
        // n = 8 gives 0, 9, 2, 11, 4, 13, 6, 15.
        rank = (i % 2 == 0) ? i : n + i;
        break;
    }
    // Addresses shuffled against the ranks so the tie-break matters.
    pairs[i] = {node_at((i * 7919u) % n), rank};
  }
  return pairs;
}

TEST(ngl_send_sort, orders_every_shape_as_the_reference_compare_does) {
  for (shape kind : {shape::random, shape::few_values, shape::sorted, shape::reversed, shape::all_equal,
                     shape::organ_pipe, shape::sawtooth, shape::killer}) {
    // 16 is the longest run left wholly to the insertion sort and 17 the shortest that gets
    // partitioned. With 0 the fill loop never reaches its modulo by n.
    for (uint32_t n : {0u, 1u, 2u, 3u, 15u, 16u, 17u, 100u, 1000u, 20000u}) {
      std::vector<ngl_sort_pair> pairs = make(kind, n, n + 1);
      std::vector<ngl_sort_pair> expected = pairs;
      std::sort(expected.begin(), expected.end(), reference_before);
      ngl_sort_pairs(pairs.data(), n);
      for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(pairs[i].node, expected[i].node) << "shape " << static_cast<int>(kind) << " n " << n << " at " << i;
        ASSERT_EQ(pairs[i].rank, expected[i].rank);
      }
    }
  }
}

TEST(ngl_send_sort, float_ranks_put_deeper_first_and_equal_depths_in_address_order) {
  const float keys[] = {1.0f, -2.5f, 300.0f, 1.0f, 0.0f, -0.0f, -1e30f, 1e30f, 1.0f};
  std::vector<ngl_sort_pair> pairs;
  for (uint32_t i = 0; i < 9; ++i) pairs.push_back({node_at(i), ngl_sort_rank_descending_f32(bits_of(keys[i]))});
  ngl_sort_pairs(pairs.data(), static_cast<uint32_t>(pairs.size()));
  // 1e30, 300, the three 1.0 in address order, +0 and -0 as one value in
  // address order, -2.5, -1e30.
  const uint32_t order[] = {7, 2, 0, 3, 8, 4, 5, 1, 6};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(pairs[i].node, node_at(order[i])) << i;
}

// Ranks are compared as integers, so a NaN key still has a definite place and the order stays
// strict.
TEST(ngl_send_sort, not_a_number_keys_sort_somewhere_without_harm) {
  std::vector<ngl_sort_pair> pairs;
  for (uint32_t i = 0; i < 200; ++i) {
    float key = i % 3 == 0 ? std::nanf("") : static_cast<float>(i % 17);
    pairs.push_back({node_at(i), ngl_sort_rank_descending_f32(bits_of(key))});
  }
  ngl_sort_pairs(pairs.data(), 200);
  // Every node is still there once, and the numbers around the NaNs are in
  // descending order.
  std::vector<nglRenderNode*> nodes;
  float last = INFINITY;
  for (const ngl_sort_pair& p : pairs) {
    nodes.push_back(p.node);
    // Undoes node_at: address 0x1050 gives index 5, whose key was 5 % 17.
    uint32_t i = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p.node) - 0x1000) / 16);
    if (i % 3 == 0) continue;
    float key = static_cast<float>(i % 17);
    // Equal neighbours are allowed because keys repeat: indices 1 and 35 both carry 1.0.
    EXPECT_LE(key, last);
    last = key;
  }
  // std::unique only compares neighbours, so duplicates have to be brought together first.
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(std::unique(nodes.begin(), nodes.end()), nodes.end());
  EXPECT_EQ(nodes.size(), 200u);
}

}  // namespace
