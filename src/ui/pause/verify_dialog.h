#pragma once
// The scrapbook pages' yes/no panel: a question and the "~confirm" and
// "~cancel" prompts, sliding in from the left of the screen over 0.35 s.
// It takes no input of its own: the owning page keeps the scrapbook's
// events and, while the panel is shown and idle, reads confirm as yes and
// cancel as no. The one-button form keeps only the confirm prompt, midway
// between the two places, for notices.

#include <cstdint>

#include "core/strings/mstring.h"
#include "ui/hud/meters/slideable_widget.h"

class IGO3DNavButtonWidget;
class IGO3DText;

class IGO3DScrapbookVerifyDialogWidget : public IGO3DSlideableWidget {
 public:
  static constexpr float slide_seconds = 0.35f;
  static constexpr float off_screen_x = -600.0f;

  IGO3DScrapbookVerifyDialogWidget();
  ~IGO3DScrapbookVerifyDialogWidget() override;
  // Only while visible: the fade, the move and the slide state; a dialog
  // faded to nothing is hidden.
  void Update(float dt) override;
  // The base binding, the question as a text child, the "fade" member, the
  // prompts as child widgets.
  void BindAssets() override;

  void SetText(const mString& text);
  // Visible, moving from off screen to home (a running move starts over).
  void Show();
  // Moving from home to off screen; the update hides it when the move ends.
  void Dismiss();
  // Hidden off screen at once.
  void HideNow();
  bool IsShownAndIdle() const { return IsVisible() && IsIn(); }
  bool IsMoving() const { return IsVisible() && !IsIn(); }

  IGO3DText* message = nullptr;
  int32_t fade_member = -1;
  IGO3DNavButtonWidget* confirm_prompt = nullptr;
  IGO3DNavButtonWidget* cancel_prompt = nullptr;
  float home[3] = {0.0f, 0.0f, 0.0f};
};

class IGO3DOneButtonVerifyDialogWidget : public IGO3DScrapbookVerifyDialogWidget {
 public:
  IGO3DOneButtonVerifyDialogWidget();
};
