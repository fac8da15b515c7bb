#pragma once
// What the scene-node tests share: a register compared component by
// component.

#include <gtest/gtest.h>

#include "core/math/vector4.h"

inline void expect_vector(const vector4& got, const vector4& want, const char* what) {
  EXPECT_FLOAT_EQ(got.x, want.x) << what;
  EXPECT_FLOAT_EQ(got.y, want.y) << what;
  EXPECT_FLOAT_EQ(got.z, want.z) << what;
  EXPECT_FLOAT_EQ(got.w, want.w) << what;
}
