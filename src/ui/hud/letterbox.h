#pragma once
// The letterbox bars of cinematic moments: two black bars that grow in from
// the top and the bottom of the 640 x 480 virtual screen while they fade
// in, and later shrink and fade away. Opening is linear in the elapsed
// share of the transition; closing multiplies the current height by the
// share still to go every frame, so the bars leave faster than linearly.
// The UI root owns the one instance and forwards its requests to it.

#include "ui/widgets/widget.h"

class IGO3DLetterbox : public IGO3DWidget {
 public:
  // Below this a time or a height counts as none.
  static constexpr float epsilon = 0.0001f;
  static constexpr float bar_depth = 201.0f;

  IGO3DLetterbox();

  // Starts a transition of `time` seconds toward bars of `target` height; a
  // time of (almost) 0 finishes it at once. A new request restarts the
  // clock from wherever the bars are.
  void SetLetterbox(float time, float target);
  // Hidden, no bars.
  void Init() override;
  // Advances the transition, only while visible.
  void Update(float dt) override;
  // The two bars into the current scene, only while visible.
  void Draw() override;

  // The bars are in: visible and of some height.
  bool Shows() const { return IsVisible() && height > 0.0f; }

  float bar_alpha = 0.0f;
  float height = 0.0f;
  float duration = -1.0f;
  float elapsed = 0.0f;
  float target = 0.0f;

 private:
  void Finish();
};
