/*
 * Builds a panel from a question text and up to two button prompts, then slides it between its
 * home and a place off screen. Show and Dismiss only start a move and set slide_state; later
 * Update calls carry the fade and the slide forward. The dialog owns the text and the prompts
 * while BindAssets also enters them in the base widget's lists, so lists and pointers must stay in
 * step.
 */
#include "ui/pause/verify_dialog.h"

#include <new>

#include "core/strings/string_hash.h"
#include "hwospc/input/input_mgr.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/text/text.h"

namespace {

IGO3DNavButtonWidget* make_prompt(const char* widget_name, bool keyboard) {
  const char* glyph_asset = "ui_shell_confirmation_button_text";
  const char* label_asset = "ui_shell_confirmation_label_text";
  if (keyboard) return new (std::nothrow) IGO3DNavButtonWidget(widget_name, glyph_asset, label_asset, true);
  return new (std::nothrow) IGO3DNavButtonWidget(widget_name, glyph_asset, label_asset);
}

}  // namespace

IGO3DScrapbookVerifyDialogWidget::IGO3DScrapbookVerifyDialogWidget()
    : IGO3DSlideableWidget(compute_string_hash("ui_shell_confirmation")) {
  hold_time = 0.0f;
  slide_state = slide_hidden;
  message = new (std::nothrow) IGO3DText(compute_string_hash("ui_HUD_dialog_verify_text"));
  if (message != nullptr) message->SetText(mString(""));
  SetVisible(false);
  // Without an input manager there is no device to draw the buttons of:
  // the question shows alone.
  if (g_input_mgr != nullptr) {
    const bool keyboard = ui_prompts_use_keyboard_face();
    confirm_prompt = make_prompt("ui_shell_confirmation_ok_btn", keyboard);
    cancel_prompt = make_prompt("ui_shell_confirmation_cancel_btn", keyboard);
  }
  if (confirm_prompt != nullptr) confirm_prompt->SetPrompt(241, mString("~confirm"));
  if (cancel_prompt != nullptr) cancel_prompt->SetPrompt(234, mString("~cancel"));
  // Home is read once, at construction, and the moves of Show and Dismiss work from this copy; a
  // position set later does not change where the panel comes to rest.
  home[0] = GetX();
  home[1] = GetY();
  home[2] = GetDepth();
}

IGO3DScrapbookVerifyDialogWidget::~IGO3DScrapbookVerifyDialogWidget() {
  // The lists give up their pointers before the objects are deleted, so the base destructor, which
  // runs after this body, meets none that dangle.
  free_texts.remove(message);
  free_widgets.remove(confirm_prompt);
  free_widgets.remove(cancel_prompt);
  delete message;
  delete confirm_prompt;
  delete cancel_prompt;
}

void IGO3DScrapbookVerifyDialogWidget::BindAssets() {
  IGO3DWidget::BindAssets();
  if (message != nullptr) free_texts.push_back(message);
  fade_member = FindMemberIndex(compute_string_hash("fade"));
  if (confirm_prompt != nullptr) free_widgets.push_back(confirm_prompt);
  if (cancel_prompt != nullptr) free_widgets.push_back(cancel_prompt);
}

void IGO3DScrapbookVerifyDialogWidget::Update(float dt) {
  if (!IsVisible()) return;
  UpdateFade(dt);
  IGO3DSlideableWidget::Update(dt);
  // Visibility is tested again because the calls above may already have hidden the dialog.
  if (IsVisible() && GetAlpha() <= 0.0f) SetVisible(false);
}

void IGO3DScrapbookVerifyDialogWidget::SetText(const mString& text) {
  if (message != nullptr) message->SetText(text);
}

void IGO3DScrapbookVerifyDialogWidget::Show() {
  SetVisible(true);
  MoveTo(slide_seconds, off_screen_x, home[1], home[2], home[0], home[1], home[2], 2);
  slide_state = slide_sliding_in;
}

void IGO3DScrapbookVerifyDialogWidget::Dismiss() {
  MoveTo(slide_seconds, home[0], home[1], home[2], off_screen_x, home[1], home[2], 2);
  slide_state = slide_sliding_out;
}

void IGO3DScrapbookVerifyDialogWidget::HideNow() {
  slide_state = slide_hidden;
  SetVisible(false);
  SetPosition(off_screen_x, home[1], home[2]);
}

IGO3DOneButtonVerifyDialogWidget::IGO3DOneButtonVerifyDialogWidget() {
  // The base constructor has built both prompts but BindAssets has not run, so cancel is not yet
  // in free_widgets and can be deleted once its x is read. With confirm at x 100 and cancel at
  // 300, confirm moves to 200.
  const float cancel_x = cancel_prompt != nullptr ? cancel_prompt->GetX() : 0.0f;
  delete cancel_prompt;
  cancel_prompt = nullptr;
  if (confirm_prompt != nullptr)
    confirm_prompt->SetPosition2D((confirm_prompt->GetX() + cancel_x) * 0.5f, confirm_prompt->GetY());
}
