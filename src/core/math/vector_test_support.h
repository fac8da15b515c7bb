#pragma once
// A test's check that two vectors agree component by component within a
// tolerance; each component failing reports on its own.

#include <gtest/gtest.h>

#include "core/math/vector3d.h"

#define EXPECT_VEC_NEAR(a, b, tol)  \
  do {                              \
    const vector3d a_ = (a);        \
    const vector3d b_ = (b);        \
    EXPECT_NEAR(a_.x, b_.x, tol);   \
    EXPECT_NEAR(a_.y, b_.y, tol);   \
    EXPECT_NEAR(a_.z, b_.z, tol);   \
  } while (0)
