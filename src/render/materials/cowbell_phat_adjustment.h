// The Phat adjustments of material animation: each changes a (scale, offset)
// pair that a Phat property node then stores into one surface property of
// the material being drawn. They are loaded as mashed objects and answer one
// operation, apply.
#pragma once

#include <cstdint>

#include "resources/classes/mash_class_glue.h"

// Scale then offset; a material's final value is authored value x scale +
// offset, so (1, 0) leaves it alone.
struct cowbell_phat_pair {
  float scale;
  float offset;
};
static_assert(sizeof(cowbell_phat_pair) == 8);

class CowbellPhatAdjustment : public mash_virtual_base {
  MASH_CLASS(CowbellPhatAdjustment, "CowbellPhatAdjustment", mash_virtual_base)

 public:
  CowbellPhatAdjustment() = default;
  // Changes the pair and hands it back; the base changes nothing.
  virtual cowbell_phat_pair& apply(cowbell_phat_pair& pair) const { return pair; }
};

// Back to the identity pair.
class CowbellPhatRegular : public CowbellPhatAdjustment {
  MASH_CLASS(CowbellPhatRegular, "CowbellPhatRegular", CowbellPhatAdjustment)

 public:
  CowbellPhatRegular() = default;
  cowbell_phat_pair& apply(cowbell_phat_pair& pair) const override;
};

// The property becomes the constant value, whatever was authored.
class CowbellPhatSet : public CowbellPhatAdjustment {
  MASH_CLASS(CowbellPhatSet, "CowbellPhatSet", CowbellPhatAdjustment)

 public:
  CowbellPhatSet() = default;
  cowbell_phat_pair& apply(cowbell_phat_pair& pair) const override;

  float value;
};

class CowbellPhatIncrease : public CowbellPhatAdjustment {
  MASH_CLASS(CowbellPhatIncrease, "CowbellPhatIncrease", CowbellPhatAdjustment)

 public:
  CowbellPhatIncrease() = default;
  cowbell_phat_pair& apply(cowbell_phat_pair& pair) const override;

  float value;
};

class CowbellPhatDecrease : public CowbellPhatAdjustment {
  MASH_CLASS(CowbellPhatDecrease, "CowbellPhatDecrease", CowbellPhatAdjustment)

 public:
  CowbellPhatDecrease() = default;
  cowbell_phat_pair& apply(cowbell_phat_pair& pair) const override;

  float value;
};

class CowbellPhatMultiply : public CowbellPhatAdjustment {
  MASH_CLASS(CowbellPhatMultiply, "CowbellPhatMultiply", CowbellPhatAdjustment)

 public:
  CowbellPhatMultiply() = default;
  cowbell_phat_pair& apply(cowbell_phat_pair& pair) const override;

  float value;
};

// 1 - x on top of what the pair already does.
class CowbellPhatInvert : public CowbellPhatAdjustment {
  MASH_CLASS(CowbellPhatInvert, "CowbellPhatInvert", CowbellPhatAdjustment)

 public:
  CowbellPhatInvert() = default;
  cowbell_phat_pair& apply(cowbell_phat_pair& pair) const override;
};

// Replaces the pair with its own.
class CowbellPhatFancy : public CowbellPhatAdjustment {
  MASH_CLASS(CowbellPhatFancy, "CowbellPhatFancy", CowbellPhatAdjustment)

 public:
  CowbellPhatFancy() = default;
  cowbell_phat_pair& apply(cowbell_phat_pair& pair) const override;

  float scale;
  float offset;
};
