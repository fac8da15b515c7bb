#pragma once
// The base of the HUD strips that slide onto the screen, stay, and slide
// away: the enemy and grunt bars, the combo meter and the ally summon strip.
// A slide is the widget's eased move (ease-out in, ease-in out) with a state
// that tells the owner where the strip is; an owner may also hold a shown
// strip for a fixed time.

#include <cstdint>

#include "ui/widgets/widget.h"

struct vector3d;

class IGO3DSlideableWidget : public IGO3DWidget {
 public:
  enum slide_state_t : int32_t {
    slide_hidden = 0,
    slide_sliding_in = 1,
    slide_shown = 2,
    slide_holding = 3,
    slide_hold_over = 4,
    slide_sliding_out = 5,
  };

  explicit IGO3DSlideableWidget(uint32_t name_hash) : IGO3DWidget(name_hash) {}

  // The move starts unless the model animates (the state changes anyway);
  // callers show the widget themselves.
  void SlideIn(float duration, const vector3d& from, const vector3d& to);
  void SlideOut(float duration, const vector3d& from, const vector3d& to);
  // Only at rest, shown or holding, with a duration that is not negative.
  void StartHold(float duration);
  // The move advances, then the state: hidden hides a visible widget, a
  // finished slide in shows, a hold counts down, a finished slide out hides
  // on the next update.
  void Update(float dt) override;
  // Neither the model's animation nor a move is under way.
  bool AtRest() const { return moving == 0 && !IsAnimPlaying(); }
  // Shown, holding or hold over: on screen and not moving away.
  bool IsIn() const { return slide_state >= slide_shown && slide_state <= slide_hold_over; }

  float hold_time = 0.0f;
  float hold_duration = 0.0f;
  uint8_t holding = 0;
  int32_t slide_state = slide_hidden;
};
