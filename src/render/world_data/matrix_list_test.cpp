/*
 * Appends two matrices, checks the links, the count and the copied values, then clears the list
 * and expects the count and both pointers back at zero.
 */
#include "render/world_data/matrix_list.h"

#include <gtest/gtest.h>

namespace {

// Element [r][c] is base + 4r + c, so the values tell matrices and places apart: base 100 gives
// 109 at [2][1].
matrix4x4 numbered(float base) {
  matrix4x4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = base + static_cast<float>(r * 4 + c);
  return m;
}

TEST(MatrixList, AppendsCopiesAtTheTailInOrder) {
  matrix_list list{};
  matrix4x4 a = numbered(0.0f), b = numbered(100.0f);
  matrix_list_node* first = matrix_list_append(list, a);
  a.m[3][3] = -1.0f;  // the list holds its own copy
  matrix_list_node* second = matrix_list_append(list, b);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(list.head, first);
  EXPECT_EQ(list.tail, second);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_EQ(first->matrix.m[3][3], 15.0f);
  EXPECT_EQ(second->matrix.m[2][1], 109.0f);
  matrix_list_clear(list);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
}

}  // namespace
