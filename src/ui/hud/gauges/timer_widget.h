#pragma once
// The mission timer of the HUD: a clock that scripts set, run, freeze and
// show, counting down to 0 (where it stays and runs on) or up to 599.999 s
// (where it halts). It runs in game time, follows the hero's time scale and
// stands still while the game is paused or the hero is out of the loaded
// world, and, unless told to run when hidden, while it is hidden.

#include <cstdint>

#include "ui/widgets/widget.h"

class IGO3DText;
class mString;

// The clock text of a time: minutes without leading zeros, ":", the tens
// and units of the seconds, the separator, the tenths, and with hundredths
// (or thousandths) one (two) digits more. Every digit is truncated from what
// the step before left, in single precision, and kept within 0..9: a time a
// script set far beyond the hour leaves remainders that single precision no
// longer holds.
mString timer_time_text(float seconds, bool hundredths, bool thousandths, const char* separator);

class IGO3DTimerWidget : public IGO3DWidget {
 public:
  static constexpr float count_up_limit = 600.0f;
  static constexpr float count_up_halt = 599.999f;
  // The decimal separator is this global text.
  static constexpr int32_t separator_text = 258;

  IGO3DTimerWidget();
  ~IGO3DTimerWidget() override;

  // The corner form is never asked of a plain show.
  void SetVisible(bool on) override { SetCornerVisible(on, false); }
  void Update(float dt) override;
  void Draw() override;
  void BindAssets() override;

  // The clock text of that time.
  virtual void SetTime(float seconds, bool hundredths, bool thousandths);
  // 0xAARRGGBB.
  virtual void SetTextColour(uint32_t argb);
  // Stores the display mode; a change of visibility stores the corner form.
  virtual void SetTimerVisible(bool visible, bool corner, int32_t mode);
  virtual void SetCornerVisible(bool visible, bool corner) { SetTimerVisible(visible, corner, 0); }

  // The time scale the clock runs at this frame.
  static float GameTimeScale();
  // The hero is out of the world (in limbo, or in no region).
  static bool HeroHoldsClock();

  float time = 0.0f;
  float start_time = 0.0f;
  float flash_time = 0.0f;
  float speed = 1.0f;
  uint8_t counting_down = 1;
  uint8_t running = 0;
  uint8_t halted = 0;
  uint8_t corner = 0;
  uint8_t run_when_hidden = 0;
  uint8_t hundredths = 0;
  uint8_t thousandths = 0;
  // 0: the update writes the text every frame; other modes leave it.
  int32_t display_mode = 0;
  IGO3DText* text = nullptr;
};
