// The material animation nodes that write a draw's surface parameters: the
// colour matrix (tint, fixed colour transforms, per-family transforms from a
// list or an adjustment layers library), the phat opacity scale, the whole
// phat block, the height band, fresnel, rim light, normal scale, texture
// filters and the mesh-kill flag. The seven phat pair classes are in
// cowbell_phat.h; their shared step is defined here beside the others.
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "render/materials/key_curves.h"
#include "render/materials/nodes/cowbell_colour_nodes.h"
#include "render/materials/nodes/cowbell_node.h"
#include "resources/mash/mash_vector.h"


// c := c x e, affine: the colour c gives is then transformed by e. c's
// fourth column is read as (0, 0, 0, 1) and every row's fourth element
// becomes 0.
void cowbell_colour_matrix_apply(matrix4x4& c, const cowbell_colour_key& e);


// Scales the colour per channel by the colour keys' looping linear curve
// (default white); the keys' fourth component is not used.
class CowbellTint : public CowbellBasic {
  MASH_CLASS(CowbellTint, "CowbellTint", CowbellBasic)

 public:
  CowbellTint() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  mash_vector<key_color> keys;
};

// Multiplies the opacity pair (phat slot 4) by the keys' curve (default 1).
class CowbellAlpha : public CowbellBasic {
  MASH_CLASS(CowbellAlpha, "CowbellAlpha", CowbellBasic)

 public:
  CowbellAlpha() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  mash_vector<float> keys;
};

// Replaces all eight phat pairs, in the state's block order (scales of
// slots 0-3, their offsets, scales of slots 4-7, their offsets).
class CowbellSimplePhat : public Cowbell {
  MASH_CLASS(CowbellSimplePhat, "CowbellSimplePhat", Cowbell)

 public:
  CowbellSimplePhat() = default;
  void apply(CowbellState& state) const override;

  float block[4][4];
};

class CowbellPhatHeight : public Cowbell {
  MASH_CLASS(CowbellPhatHeight, "CowbellPhatHeight", Cowbell)

 public:
  CowbellPhatHeight() = default;
  void apply(CowbellState& state) const override;

  float lower, upper;
};

// Nodes that set one four-float field of the state to their values.
#define RUVADE_COWBELL_FOUR_VALUES(X, FIELD)                         \
  class X : public Cowbell {                                        \
    MASH_CLASS(X, #X, Cowbell)                                      \
                                                                    \
   public:                                                          \
    X() = default;                                                  \
    void apply(CowbellState& state) const override {                \
      state.FIELD = vector4(values[0], values[1], values[2], values[3]); \
    }                                                               \
                                                                    \
    float values[4];                                                \
  };

// Both fresnel classes set the same parameters.
RUVADE_COWBELL_FOUR_VALUES(CowbellFresnel, fresnel)
RUVADE_COWBELL_FOUR_VALUES(CowbellAwesomeFresnel, fresnel)
RUVADE_COWBELL_FOUR_VALUES(CowbellRimLight, rim_lighting)
RUVADE_COWBELL_FOUR_VALUES(CowbellNormalScale, normal_decode)

#undef RUVADE_COWBELL_FOUR_VALUES

// The three texture filter codes by mode: 0 (1, 1, 1), 1 (2, 2, 1), 2 and 3
// (2, 2, 2); other modes leave them.
class CowbellFilter : public Cowbell {
  MASH_CLASS(CowbellFilter, "CowbellFilter", Cowbell)

 public:
  CowbellFilter() = default;
  void apply(CowbellState& state) const override;

  uint32_t mode;
};

// The draw's mesh is not drawn.
class CowbellMeshKill : public Cowbell {
  MASH_CLASS(CowbellMeshKill, "CowbellMeshKill", Cowbell)

 public:
  CowbellMeshKill() = default;
  void apply(CowbellState& state) const override;
};

// One fixed colour transform after the colour matrix.
class CowbellAdjustment : public Cowbell {
  MASH_CLASS(CowbellAdjustment, "CowbellAdjustment", Cowbell)

 public:
  CowbellAdjustment() = default;
  void apply(CowbellState& state) const override;

  cowbell_colour_key matrix;
};

// The colour transform of the draw's family: entry (variation mod count).
class CowbellAdjustments : public Cowbell {
  MASH_CLASS(CowbellAdjustments, "CowbellAdjustments", Cowbell)

 public:
  CowbellAdjustments() : entries{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  mash_vector<cowbell_colour_key> entries;
};


// Binds the surface node classes to the class registry.
void bind_cowbell_surface_mash_classes();
