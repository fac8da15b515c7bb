/*
 * Open and Close only start a fade; Update advances it and hides the panel at alpha 0.
 */
#include "ui/pause/options_sub_panel.h"

void IGO3DScrapbook_Options_SubPanel::Update(float dt) {
  UpdateFade(dt);
  // Tested after the fade step, so the update that reaches 0 hides it.
  if (GetAlpha() == 0.0f) SetVisible(false);
}

void IGO3DScrapbook_Options_SubPanel::OnCancel() {
  if (IsVisible() && !IsFading() && IsReady()) Close();
}

void IGO3DScrapbook_Options_SubPanel::Open() {
  const bool was_visible = IsVisible();
  SetVisible(true);
  if (!was_visible) FadeIn(fade_seconds, 0.0f, 1.0f, 0.0f);
}

void IGO3DScrapbook_Options_SubPanel::Close() {
  if (IsVisible() && !IsFading()) FadeOut(fade_seconds, 1.0f, 0.0f, 0.0f);
}
