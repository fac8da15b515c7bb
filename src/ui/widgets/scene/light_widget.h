#pragma once
// One light of the UI scene: a widget that is never drawn, whose layout
// record carries the light (its two distances and its colour). The UI root
// keeps three of them for each of its four light sets.

#include <cstdint>

#include "core/math/vector3d.h"
#include "ui/widgets/widget.h"

class IGO3DUILightWidget : public IGO3DWidget {
 public:
  explicit IGO3DUILightWidget(uint32_t name_hash) : IGO3DWidget(name_hash) {}

  // A light neither moves nor fades.
  void Update(float) override {}
  // The light's colour, each channel clamped to [0, 1]; it replaces the
  // widget's tint, which a light never draws with.
  void SetColor(float r, float g, float b) override;

  virtual void SetFirstDistance(float d);
  virtual void SetSecondDistance(float d);
  virtual float GetFirstDistance() const;
  virtual float GetSecondDistance() const;
  // Copies the colour into the caller's vector and returns it.
  virtual vector3d& GetColor(vector3d& out) const;
};
