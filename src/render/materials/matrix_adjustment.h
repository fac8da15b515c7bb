// The matrix adjustments of material animation: each changes a texture-
// coordinate matrix handed to it. Loaded as mashed objects; a pivot holds
// the adjustment it wraps.
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "resources/classes/mash_class_glue.h"

class MatrixAdjustment : public mash_virtual_base {
  MASH_CLASS(MatrixAdjustment, "MatrixAdjustment", mash_virtual_base)

 public:
  MatrixAdjustment() = default;
  // Changes m and hands it back; the base changes nothing.
  virtual matrix4x4& apply(matrix4x4& m) const { return m; }
};

// Every row times (x, y, z, 0): the axes and the position are scaled and
// every w is cleared.
class MatrixAdjustmentScale : public MatrixAdjustment {
  MASH_CLASS(MatrixAdjustmentScale, "MatrixAdjustmentScale", MatrixAdjustment)

 public:
  MatrixAdjustmentScale() = default;
  matrix4x4& apply(matrix4x4& m) const override;

  float x, y, z;
};

// (x, y, z, 0) added to the position row.
class MatrixAdjustmentOffset : public MatrixAdjustment {
  MASH_CLASS(MatrixAdjustmentOffset, "MatrixAdjustmentOffset", MatrixAdjustment)

 public:
  MatrixAdjustmentOffset() = default;
  matrix4x4& apply(matrix4x4& m) const override;

  float x, y, z;
};

// m := m x S, S being the scale on the diagonal and the offset as its
// position row (with w 0 throughout).
class MatrixAdjustmentScaleOffset : public MatrixAdjustment {
  MASH_CLASS(MatrixAdjustmentScaleOffset, "MatrixAdjustmentScaleOffset", MatrixAdjustment)

 public:
  MatrixAdjustmentScaleOffset() = default;
  matrix4x4& apply(matrix4x4& m) const override;

  float scale_x, scale_y, scale_z;
  float offset_x, offset_y, offset_z;
};

// Runs the inner adjustment about the pivot instead of the origin.
class MatrixAdjustmentPivot : public MatrixAdjustment {
  MASH_CLASS(MatrixAdjustmentPivot, "MatrixAdjustmentPivot", MatrixAdjustment)

 public:
  MatrixAdjustmentPivot() = default;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  matrix4x4& apply(matrix4x4& m) const override;

  float pivot_x, pivot_y, pivot_z;
  MatrixAdjustment* inner;  // may be null
};

// Turns the first three entries of every row about the axis by the angle in
// degrees. The fourth entry of each row is left as it was.
class MatrixAdjustmentRotation : public MatrixAdjustment {
  MASH_CLASS(MatrixAdjustmentRotation, "MatrixAdjustmentRotation", MatrixAdjustment)

 public:
  MatrixAdjustmentRotation() = default;
  matrix4x4& apply(matrix4x4& m) const override;

  float axis_x, axis_y, axis_z;
  float angle;  // degrees
};
