/*
 * Runs two kinds of press: one that Update ends by adding up time, and one that ignores time and
 * drives its label's highlight and visibility instead.
 */
#include "ui/widgets/menus/nav_button.h"

#include "ui/text/text.h"

void SimpleNavButton::Activate(float duration_seconds) {
  duration = duration_seconds;
  active = 1;
  timer = 0.0f;
}

void SimpleNavButton::Update(float dt) {
  if (active == 0) return;
  timer += dt;
  if (timer >= duration) active = 0;
}

SimpleTextNavButton::~SimpleTextNavButton() { delete label; }

void SimpleTextNavButton::Activate(float) {
  if (label != nullptr) label->SetHighlighted(false);
  value = 0.0f;
  state = 0;
  active = 1;
}

void SimpleTextNavButton::Update(float) {
  if (label == nullptr) return;
  const bool visible = label->IsVisible();
  // The shown flag starts at 0, so a visible label is hidden by the first update unless
  // SetShown(true) came earlier. The setter is called only on a mismatch.
  if (shown != 0 && !visible) label->SetVisible(true);
  else if (shown == 0 && visible) label->SetVisible(false);
}

void SimpleTextNavButton::Deactivate() {
  if (label != nullptr) label->SetHighlighted(true);
  value = 0.0f;
  state = 3;
  active = 0;
}

void SimpleTextNavButton::SetShown(bool on) {
  shown = on ? 1 : 0;
  if (label != nullptr) label->SetVisible(on);
}
