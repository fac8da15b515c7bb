/*
 * Each adjustment edits the caller's scale and offset pair in place and returns that same pair, so
 * calls can be nested with the innermost running first.
 */
#include "render/materials/cowbell_phat_adjustment.h"

cowbell_phat_pair& CowbellPhatRegular::apply(cowbell_phat_pair& pair) const {
  pair.scale = 1.0f;
  pair.offset = 0.0f;
  return pair;
}

cowbell_phat_pair& CowbellPhatSet::apply(cowbell_phat_pair& pair) const {
  pair.scale = 0.0f;
  pair.offset = value;
  return pair;
}

cowbell_phat_pair& CowbellPhatIncrease::apply(cowbell_phat_pair& pair) const {
  pair.offset += value;
  return pair;
}

cowbell_phat_pair& CowbellPhatDecrease::apply(cowbell_phat_pair& pair) const {
  pair.offset -= value;
  return pair;
}

cowbell_phat_pair& CowbellPhatMultiply::apply(cowbell_phat_pair& pair) const {
  // Both halves take the factor because the whole result is multiplied: (0.5, 0.25) by 3 becomes
  // (1.5, 0.75).
  pair.scale *= value;
  pair.offset *= value;
  return pair;
}

cowbell_phat_pair& CowbellPhatInvert::apply(cowbell_phat_pair& pair) const {
  pair.scale = -pair.scale;
  pair.offset += 1.0f;
  return pair;
}

cowbell_phat_pair& CowbellPhatFancy::apply(cowbell_phat_pair& pair) const {
  pair.scale = scale;
  pair.offset = offset;
  return pair;
}
