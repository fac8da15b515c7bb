#pragma once
// The member widgets of the UI root whose own classes are still to come, in
// their provisional form: the loading screen, which the root uses without a
// test (the scrapbook lives in ui/igo_scrapbook.h, the objectives dialog and
// the conversation menu in ui/dialogs), and the letterbox.
// Each keeps only what the root's update and mode operations read and set.
//
// TODO(ui): each class is completed in place by its own widget's work.

#include <cstdint>

#include "ui/widgets/debug_widgets.h"
#include "ui/widgets/light_widget.h"
#include "ui/widgets/widget.h"

// The black loading screen. TODO(ui): its model, hint texts, fades and sound.
class IGO3DLoadingScreen : public IGO3DWidget {
 public:
  IGO3DLoadingScreen();
  // Shows the black screen (fading in over `fade` seconds); holds the hero
  // with one counted freeze unless `no_hero_hold` is set.
  void BlackscreenOn(float fade, bool manual, int8_t hold, bool silent, bool no_hero_hold, float time_out);
  // Hidden at once, alpha 0, the fade-in stopped.
  void HideNow();
  bool Shows() const { return IsVisible(); }

  uint8_t hold = 0;        // set while a caller holds the black screen up
  uint8_t muted = 0;       // the black screen was brought up silently
  uint8_t fading_in = 0;
  uint8_t hint_picked = 0;
  int32_t hero_freezes = 0;  // freezes this screen made and has not released
  float fade_time = 0.0f;
  float fade_elapsed = 0.0f;
  float time_out = 0.0f;
};

// The letterbox bars: a plain widget with the default record and the five
// floats of its slide. TODO(ui): its drawing.
class IGO3DLetterbox : public IGO3DWidget {
 public:
  IGO3DLetterbox();
  void Set(float time, float amount);
  // The bars are in: visible and slid in by any amount.
  bool Shows() const { return IsVisible() && progress > 0.0f; }

  float progress = 0.0f;
  float amount = 0.0f;
  float time = -1.0f;
  float elapsed = 0.0f;
  float target = 0.0f;
};
