#pragma once
// The prompt bar at the foot of the scrapbook (and of the main menu): a row
// of button prompts that the current page fills. The bar's anchor prompt is
// a placeholder that is never drawn itself: where the widget tree reaches
// it, the bar draws its prompts instead, left to right from the anchor's
// place, each spaced by its label's width and 45 units.

#include <cstdint>
#include <vector>

#include "core/strings/mstring.h"
#include "ui/widgets/widget.h"

class IGO3DNavButtonWidget;

class IGO3DScrapbookSubTabPages : public IGO3DWidget {
 public:
  // Units between two prompts beyond the first's label, and the share of
  // the row's width the anchor moves left by.
  static constexpr float label_pad = 20.0f;
  static constexpr float prompt_gap = 25.0f;
  static constexpr float anchor_shift = 0.16f;

  // The scrapbook's bar: "ui_shell_tab_bar_bottom", anchor
  // "ui_shell_sub_tab_bar_lb_btn".
  IGO3DScrapbookSubTabPages();
  IGO3DScrapbookSubTabPages(const char* bar_name, const char* anchor_name);
  ~IGO3DScrapbookSubTabPages() override;

  // The bar holds still: its prompts take no time.
  void Update(float) override {}
  // The widget's binding, then the anchor among the children.
  void BindAssets() override;
  // The anchor is drawn as the row of prompts; any other child as usual.
  void RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement, const matrix4x4& world,
                         const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // Deletes every prompt.
  void ClearTabs();
  void ClearNavButtons() { ClearTabs(); }
  // A prompt labelled with global text `index` upper-cased and the glyph,
  // in the keyboard's face while the player's device is the keyboard;
  // appended and returned (null when it cannot be made).
  IGO3DNavButtonWidget* AddTab(int32_t index, const mString& glyph);
  IGO3DNavButtonWidget* AddNavButton(int32_t index, const mString& glyph) { return AddTab(index, glyph); }
  // The row's width; the bar at x = that width, the anchor moved left from
  // its home by a share of it.
  void Layout();
  // The row's width: each prompt's label and pad, and a gap between two.
  float RowWidth() const;
  // Back at the bar's home position.
  void ResetToHome() { SetPosition(home_position[0], home_position[1], home_position[2]); }

  std::vector<IGO3DNavButtonWidget*> prompts;  // owned, in order
  IGO3DNavButtonWidget* anchor = nullptr;      // owned
  float home_position[3] = {0.0f, 0.0f, 0.0f};
  float anchor_home[3] = {0.0f, 0.0f, 0.0f};
};
