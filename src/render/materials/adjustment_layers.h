// Colour grade layers: each composes one colour operation onto a colour
// matrix (affine, in rows: colour' = r row 0 + g row 1 + b row 2 + row 3,
// first three columns). An array stacks them; applied to the identity a
// stack gives the grade's whole colour matrix. Loaded as mashed objects.
//
// The luma and chroma layers work in YUV through the two conversion
// matrices below, whose product is not exactly the identity: a neutral YUV
// layer changes a matrix very slightly, and that is how grades were tuned.
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"

// RGB to YUV and back (analog BT.601 to three decimals), rows for row
// vectors, zero fourth rows and columns.
extern const matrix4x4 adjustment_rgb_to_yuv;
extern const matrix4x4 adjustment_yuv_to_rgb;

struct adjustment_colour {
  float r, g, b;
};

class Adjustment : public mash_virtual_base {
  MASH_CLASS(Adjustment, "Adjustment", mash_virtual_base)

 public:
  Adjustment() = default;
  // c becomes c followed by this layer; the base changes nothing.
  virtual void apply(matrix4x4& c) const {}
};

class AdjustmentColor : public Adjustment {
  MASH_CLASS(AdjustmentColor, "AdjustmentColor", Adjustment)

 public:
  AdjustmentColor() = default;

  adjustment_colour colour;
};

#define RUVADE_ADJUSTMENT_LAYER(X, BASE, ...) \
  class X : public BASE {                     \
    MASH_CLASS(X, #X, BASE)                   \
                                              \
   public:                                    \
    X() = default;                            \
    void apply(matrix4x4& c) const override;  \
    __VA_ARGS__                               \
  };

// Chroma scaled by saturation (0: every colour its luma).
RUVADE_ADJUSTMENT_LAYER(AdjustmentSaturation, Adjustment, float saturation;)
// Luma scaled by value.
RUVADE_ADJUSTMENT_LAYER(AdjustmentValue, Adjustment, float value;)
// Luma offset by brightness - 1 (1 is neutral).
RUVADE_ADJUSTMENT_LAYER(AdjustmentBrightness, Adjustment, float brightness;)
// Luma scaled about mid grey.
RUVADE_ADJUSTMENT_LAYER(AdjustmentContrast, Adjustment, float contrast;)
// Chroma turned about the luma axis by the angle in degrees.
RUVADE_ADJUSTMENT_LAYER(AdjustmentHue, Adjustment, float angle;)
// Each channel 1 minus itself.
RUVADE_ADJUSTMENT_LAYER(AdjustmentInvert, Adjustment)
// Luma 1 minus itself, chroma kept.
RUVADE_ADJUSTMENT_LAYER(AdjustmentInvertLuma, Adjustment)
// Each channel maps 0 to dark and 1 to light.
RUVADE_ADJUSTMENT_LAYER(AdjustmentDuotone, Adjustment, adjustment_colour dark; adjustment_colour light;)
RUVADE_ADJUSTMENT_LAYER(AdjustmentMultiply, AdjustmentColor)
// Add and Subtract move the offset row only; every fourth element stays.
RUVADE_ADJUSTMENT_LAYER(AdjustmentAdd, AdjustmentColor)
RUVADE_ADJUSTMENT_LAYER(AdjustmentSubtract, AdjustmentColor)
// Every colour becomes the colour.
RUVADE_ADJUSTMENT_LAYER(AdjustmentSet, AdjustmentColor)
// Luma kept, chroma replaced by the colour's.
RUVADE_ADJUSTMENT_LAYER(AdjustmentColorize, AdjustmentColor)
// The offset row (all four elements) moves toward (colour, 0) by amount;
// the colour rows stay.
RUVADE_ADJUSTMENT_LAYER(AdjustmentBlend, AdjustmentColor, float amount;)
// Chroma scaled by along on the colour's hue direction and by across
// perpendicular to it; an almost grey colour does nothing.
RUVADE_ADJUSTMENT_LAYER(AdjustmentComplement, AdjustmentColor, float along; float across;)

#undef RUVADE_ADJUSTMENT_LAYER

// The layers in stored order (null ones skipped).
class AdjustmentArray : public Adjustment {
  MASH_CLASS(AdjustmentArray, "AdjustmentArray", Adjustment)

 public:
  AdjustmentArray() : layers{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(matrix4x4& c) const override;

  mash_ptr_vector<Adjustment> layers;
};

// Binds the layer classes to the class registry.
void bind_adjustment_layer_mash_classes();
