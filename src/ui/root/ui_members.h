#pragma once
// The member widgets of the UI root whose own classes are still to come, in
// their provisional form: the letterbox (the loading screen lives in
// ui/screens, the scrapbook in ui/igo_scrapbook.h, the objectives dialog and
// the conversation menu in ui/dialogs).
// Each keeps only what the root's update and mode operations read and set.
//
// TODO(ui): each class is completed in place by its own widget's work.

#include <cstdint>

#include "ui/screens/loading_screen.h"
#include "ui/widgets/debug_widgets.h"
#include "ui/widgets/light_widget.h"
#include "ui/widgets/widget.h"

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
