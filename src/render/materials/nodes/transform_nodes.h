// The material animation nodes that move, scale and turn a draw's object
// matrix and texture-coordinate matrix, and play texture-sheet animations.
// Every edit applies after what the matrix already holds, so a vertex or
// texture coordinate goes through the earlier nodes first.
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "render/materials/matrix_adjustment.h"
#include "render/materials/nodes/cowbell_node.h"
#include "render/world_data/world_data.h"
#include "resources/packs/pack_format.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"

// Every row times s element by element (s.w is 0 from the samplers, so the
// fourth column is cleared).
void cowbell_matrix_scale(matrix4x4& m, const vector4& s);
// Each row's (x, y, z) times the rotation by angle (radians, right-handed)
// about the unit axis; every row's fourth element becomes 0.
void cowbell_matrix_rotate(matrix4x4& m, const float (&axis)[3], float angle);

// The looping cubic curve of vector3d keys at a phase; the fallback when
// there are no keys.
vector4 cowbell_sample_vector_keys(const mash_vector<vector3d>& keys, float phase, const vector4& fallback);

// A rate node with a vector3d key curve whose apply edits a matrix.
#define RUVADE_COWBELL_VECTOR_KEYS(X)                                        \
  class X : public CowbellBasic {                                           \
    MASH_CLASS(X, #X, CowbellBasic)                                         \
                                                                            \
   public:                                                                  \
    X() : keys{} {}                                                         \
    void unmash(mash_info& info, void* owner, uint32_t section) override;   \
    void release_members() override { keys.release(); }                     \
    void apply(CowbellState& state) const override;                         \
                                                                            \
    mash_vector<vector3d> keys;                                             \
  };

// The object matrix moves by the curve (default 0).
RUVADE_COWBELL_VECTOR_KEYS(CowbellPosition)
// The object matrix scales by the curve (default (1, 1, 1, 0)).
RUVADE_COWBELL_VECTOR_KEYS(CowbellScale)
// The texture matrix scales by the curve (default (1, 1, 1, 0)).
RUVADE_COWBELL_VECTOR_KEYS(CowbellTexcoordScale)
// The texture matrix moves by the curve (default 0).
RUVADE_COWBELL_VECTOR_KEYS(CowbellTexcoordPath)

#undef RUVADE_COWBELL_VECTOR_KEYS

// One full turn of the object matrix about the axis per cycle.
class CowbellSpin : public CowbellAxis {
  MASH_CLASS(CowbellSpin, "CowbellSpin", CowbellAxis)

 public:
  CowbellSpin() = default;
  void apply(CowbellState& state) const override;
};

// One full turn of the texture matrix about the axis per cycle.
class CowbellTexcoordSpin : public CowbellAxis {
  MASH_CLASS(CowbellTexcoordSpin, "CowbellTexcoordSpin", CowbellAxis)

 public:
  CowbellTexcoordSpin() = default;
  void apply(CowbellState& state) const override;
};

// The object matrix turns about the axis by the angle curve (radians,
// default 0).
class CowbellOscillate : public CowbellAxis {
  MASH_CLASS(CowbellOscillate, "CowbellOscillate", CowbellAxis)

 public:
  CowbellOscillate() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  mash_vector<float> keys;
};

// The texture slides once along the direction per cycle and jumps back.
class CowbellTexcoordScroll : public CowbellBasic {
  MASH_CLASS(CowbellTexcoordScroll, "CowbellTexcoordScroll", CowbellBasic)

 public:
  CowbellTexcoordScroll() = default;
  void apply(CowbellState& state) const override;

  float direction[3];
};

// A sheet of columns x rows cells on one or more pages, played once per
// cycle: frame trunc(frame count x phase), or the listed frame numbers
// when there are any. A sheet with fewer than one column, row or page is
// refused when it loads and draws nothing of its own.
class CowbellTexcoordAnimation : public CowbellBasic {
  MASH_CLASS(CowbellTexcoordAnimation, "CowbellTexcoordAnimation", CowbellBasic)

 public:
  CowbellTexcoordAnimation() : frames{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(CowbellState& state) const override;
  // Whether the sheet has at least one column, row and page.
  bool valid() const;

  float columns, rows, pages;
  float cell_width, cell_height, cell_depth;
  int32_t frame_count;
  mash_vector<uint32_t> frames;
};

// Applies each present child in order.
class MatrixAdjustmentArray : public MatrixAdjustment {
  MASH_CLASS(MatrixAdjustmentArray, "MatrixAdjustmentArray", MatrixAdjustment)

 public:
  MatrixAdjustmentArray() : children{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  matrix4x4& apply(matrix4x4& m) const override;

  mash_ptr_vector<MatrixAdjustment> children;
};

// An image file list played once per cycle: the frame of the phase becomes
// the draw's texture. The frames' textures are found after loading.
class CowbellIFL : public CowbellBasic {
  MASH_CLASS(CowbellIFL, "CowbellIFL", CowbellBasic)

 public:
  CowbellIFL() : frames{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  mash_record_vector<ifl_frame> frames;
};

// What a UVAnimation works on: a texture matrix and the time in seconds
// that its user sets.
struct uv_animation_record {
  matrix4x4 texture;
  float time;
};

// A texture matrix animation driven by its user's time (decals).
class UVAnimation : public mash_virtual_base {
  MASH_CLASS(UVAnimation, "UVAnimation", mash_virtual_base)

 public:
  UVAnimation() = default;
  virtual void apply(uv_animation_record& record) const {}
};

// The texture slides by speed x time, without wrapping.
class UVScroll : public UVAnimation {
  MASH_CLASS(UVScroll, "UVScroll", UVAnimation)

 public:
  UVScroll() = default;
  void apply(uv_animation_record& record) const override;

  float speed_u, speed_v;
};

// The texture follows two looping curves over one period each. A period of
// 0 is refused when it loads and the node does nothing.
class UVPath : public UVAnimation {
  MASH_CLASS(UVPath, "UVPath", UVAnimation)

 public:
  UVPath() : u_keys{}, v_keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(uv_animation_record& record) const override;
  bool valid() const;

  mash_vector<float> u_keys;
  mash_vector<float> v_keys;
  float period;  // seconds
};

// Applies each present child in order to the same record.
class UVAnimationArray : public UVAnimation {
  MASH_CLASS(UVAnimationArray, "UVAnimationArray", UVAnimation)

 public:
  UVAnimationArray() : children{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(uv_animation_record& record) const override;

  mash_ptr_vector<UVAnimation> children;
};

// Binds the transform node classes to the class registry.
void bind_cowbell_transform_mash_classes();
