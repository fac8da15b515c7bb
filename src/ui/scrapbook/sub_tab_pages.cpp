/*
 * Builds a row of button prompts that is drawn where a single placeholder widget, the anchor,
 * would otherwise appear. AddTab fills the row and ClearTabs empties it, but neither repositions
 * anything, so Layout has to run after the set of prompts or their labels change. Layout and
 * RenderChildWidget both measure the labels afresh, and their spacing rules must stay in step.
 */
#include "ui/scrapbook/sub_tab_pages.h"

#include <new>

#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "resources/text/global_text_table.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/text/text.h"

namespace {

// A prompt without a label text counts as zero width, yet still takes up its padding and gap in
// the row.
float label_width(const IGO3DNavButtonWidget* prompt) {
  return prompt->label_text != nullptr ? prompt->label_text->MeasureWidestLine() : 0.0f;
}

}  // namespace

IGO3DScrapbookSubTabPages::IGO3DScrapbookSubTabPages()
    : IGO3DScrapbookSubTabPages("ui_shell_tab_bar_bottom", "ui_shell_sub_tab_bar_lb_btn") {}

IGO3DScrapbookSubTabPages::IGO3DScrapbookSubTabPages(const char* bar_name, const char* anchor_name)
    : IGO3DWidget(compute_string_hash(bar_name)) {
  anchor = new (std::nothrow) IGO3DNavButtonWidget(anchor_name);
  if (anchor == nullptr) debug_printf("IGO3DScrapbookSubTabPages: out of memory for the anchor\n");
  if (anchor != nullptr) anchor->SetTexts(mString("TEST"), mString("~confirm"));
  home_position[0] = GetX();
  home_position[1] = GetY();
  home_position[2] = GetDepth();
  // The anchor's starting position is kept because Layout measures its shift from here.
  if (anchor != nullptr) {
    anchor_home[0] = anchor->GetX();
    anchor_home[1] = anchor->GetY();
    anchor_home[2] = anchor->GetDepth();
  }
}

IGO3DScrapbookSubTabPages::~IGO3DScrapbookSubTabPages() {
  ClearTabs();
  // The list holds a bare pointer to the anchor, so the entry goes before the object is deleted.
  free_widgets.remove(anchor);
  delete anchor;
}

void IGO3DScrapbookSubTabPages::BindAssets() {
  IGO3DWidget::BindAssets();
  if (anchor != nullptr) free_widgets.push_back(anchor);
}

void IGO3DScrapbookSubTabPages::ClearTabs() {
  for (IGO3DNavButtonWidget* p : prompts) delete p;
  prompts.clear();
}

// The row owns the new prompt; the returned pointer dangles once ClearTabs runs. On allocation
// failure the result is null and the row is unchanged.
IGO3DNavButtonWidget* IGO3DScrapbookSubTabPages::AddTab(int32_t index, const mString& glyph) {
  IGO3DNavButtonWidget* prompt = ui_prompts_use_keyboard_face()
                                     ? new (std::nothrow) IGO3DNavButtonWidget("nav_button_text", "nav_button_face_PC_FIGS")
                                     : new (std::nothrow) IGO3DNavButtonWidget();
  if (prompt == nullptr) {
    debug_printf("IGO3DScrapbookSubTabPages: out of memory for a prompt\n");
    return nullptr;
  }
  prompt->SetPrompt(index, glyph);
  prompts.push_back(prompt);
  return prompt;
}

float IGO3DScrapbookSubTabPages::RowWidth() const {
  float total = 0.0f;
  int32_t shown = 0;
  for (const IGO3DNavButtonWidget* p : prompts) {
    if (p == nullptr) continue;
    // The gap falls only between prompts: labels 40 and 60 with pad 10 and gap 5 give 50 + 5 + 70
    // = 125.
    if (shown++ > 0) total += prompt_gap;
    total += label_width(p) * 1.0f + label_pad;
  }
  return total;
}

void IGO3DScrapbookSubTabPages::Layout() {
  const float total = RowWidth();
  SetPosition(total, GetY(), GetDepth());
  // Working from the stored home position keeps repeated calls from adding up their shifts.
  if (anchor != nullptr) anchor->SetPosition2D(anchor_home[0] - anchor_shift * total, anchor_home[1]);
}

void IGO3DScrapbookSubTabPages::RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement,
                                                  const matrix4x4& world, const mesh_instance_record* render_flags,
                                                  mesh_instance_params* params) {
  if (child == nullptr || child != anchor) {
    IGO3DWidget::RenderChildWidget(child, placement, world, render_flags, params);
    return;
  }
  // The prompts stand in the anchor's place, each moved along its frame's
  // x by the labels before it.
  float x = 0.0f;
  for (IGO3DNavButtonWidget* p : prompts) {
    if (p == nullptr) continue;
    const float w = label_width(p);
    matrix4x4 shift, at;
    matrix4x4_translation(shift, vector3d(x * 0.01f, 0.0f, 0.0f));
    matrix4x4_multiply(at, shift, world);
    IGO3DWidget::RenderChildWidget(p, placement, at, render_flags, params);
    // With those same widths the second prompt starts at x = 40 + 10 + 5 = 55, which the
    // translation scales to 0.55.
    x = x + w * 1.0f + label_pad + prompt_gap;
  }
}
