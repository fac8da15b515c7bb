/*
 * Keeps a strip's slide state in step with the base widget's move. SlideIn and SlideOut set the
 * state at once, and Update moves it on when AtRest reports the move over. A finished hold only
 * becomes slide_hold_over: the owner must then call SlideOut.
 */
#include "ui/hud/meters/slideable_widget.h"

#include "core/math/vector3d.h"

void IGO3DSlideableWidget::SlideIn(float duration, const vector3d& from, const vector3d& to) {
  MoveTo(duration, from.x, from.y, from.z, to.x, to.y, to.z, 1);
  slide_state = slide_sliding_in;
}

void IGO3DSlideableWidget::SlideOut(float duration, const vector3d& from, const vector3d& to) {
  MoveTo(duration, from.x, from.y, from.z, to.x, to.y, to.z, 0);
  slide_state = slide_sliding_out;
}

void IGO3DSlideableWidget::StartHold(float duration) {
  if (!AtRest() || duration < 0.0f) return;
  // Hold over is refused too, so a hold that has run out cannot be started again in place.
  if (slide_state != slide_shown && slide_state != slide_holding) return;
  holding = 1;
  hold_time = 0.0f;
  hold_duration = duration;
  slide_state = slide_holding;
}

void IGO3DSlideableWidget::Update(float dt) {
  IGO3DWidget::Update(dt);
  switch (slide_state) {
    case slide_hidden:
      if (IsVisible()) SetVisible(false);
      break;
    case slide_sliding_in:
      if (AtRest()) slide_state = slide_shown;
      break;
    case slide_holding:
      if (holding) {
        hold_time += dt;
        if (hold_time >= hold_duration) {
          holding = 0;
          slide_state = slide_hold_over;
        }
      }
      break;
    case slide_sliding_out:
      if (AtRest()) slide_state = slide_hidden;
      break;
    default:
      break;
  }
}
